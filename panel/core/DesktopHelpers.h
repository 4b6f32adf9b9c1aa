#pragma once
// Desktop places and shortcuts of the panel: the user's desktop, documents and autostart folders as
// the XDG base directories name them, and shortcuts written as XDG desktop entries.

#include <QString>
#include <QStringList>

// The folders the panel asks for, numbered as the historic shell folders.
enum TSpecialFolder
{
    CSIDL_DESKTOP = 0,
    CSIDL_PERSONAL = 5, // the documents folder
    CSIDL_STARTUP = 7,  // the autostart folder ($XDG_CONFIG_HOME/autostart)
};

// Trims blanks around `path`; an empty result stays empty. With `add` a missing final "/" is appended,
// without it one final "/" is removed.
QString SetTrailingBackslash(const QString& path, bool add);
// The folder's path ending in "/", created when missing; empty for a number that names no folder.
QString GetSpecialFolder(int csidl);

// The text of a desktop entry that starts `target` with `arguments` in the target's folder.
QString DesktopEntryText(const QString& target, const QStringList& arguments, const QString& name,
                         bool autostart);
// One word of an Exec= line, quoted and escaped as desktop entries require.
QString QuoteExecArgument(const QString& argument);

// Writes the shortcut `name`.desktop into the desktop folder and, with `alsoStartup`, into the
// autostart folder; existing entries of that name are replaced. Throws std::runtime_error on failure.
void CreateShortcut(const QString& target, const QStringList& arguments, const QString& name,
                    bool alsoStartup);
