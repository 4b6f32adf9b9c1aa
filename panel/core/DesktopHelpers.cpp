/*
 * Creates freedesktop .desktop launchers for a program in the desktop and autostart folders.
 * GetSpecialFolder maps the CSIDL constants to standard locations and creates those folders.
 * DesktopEntryText composes the entry, with an Exec line quoted by QuoteExecArgument and values
 * escaped by entryValue, and writeEntry stores it with execute permissions. CreateShortcut drives
 * the three and reports failure by throwing std::runtime_error.
 */
#include "DesktopHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <stdexcept>

namespace {

// A value of a desktop entry's key: the escapes of the format for the characters that end or break it.
QString entryValue(const QString& text)
{
    QString out;
    for (const QChar c : text) {
        // A tab becomes the two characters \t and a backslash becomes \\, so every value stays on
        // one line and reads back unchanged.
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else if (c == QLatin1Char('\t'))
            out += QStringLiteral("\\t");
        else
            out += c;
    }
    return out;
}

void writeEntry(const QString& folder, const QString& fileName, const QString& text)
{
    // An empty folder comes from GetSpecialFolder when a location is unknown.
    if (folder.isEmpty())
        throw std::runtime_error("no folder for the shortcut");
    const QString path = folder + fileName;
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any existing entry as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error((path + QStringLiteral(": ") + file.errorString()).toStdString());
    file.write(text.toUtf8());
    // Desktops start only entries that are marked executable from the desktop folder.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                        QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                        QFileDevice::ExeOther);
    if (!file.commit())
        throw std::runtime_error((path + QStringLiteral(": ") + file.errorString()).toStdString());
}

} // namespace

QString SetTrailingBackslash(const QString& path, bool add)
{
    // The separator is "/": " /home/u " with add gives "/home/u/"; removing takes off only one
    // "/", so "/a//" gives "/a/".
    QString result = path.trimmed();
    if (result.isEmpty())
        return result;
    const bool ends = result.endsWith(QLatin1Char('/'));
    if (add && !ends)
        result += QLatin1Char('/');
    else if (!add && ends)
        result.chop(1);
    return result;
}

QString GetSpecialFolder(int csidl)
{
    QString folder;
    switch (csidl) {
    case CSIDL_DESKTOP:
        folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        break;
    case CSIDL_PERSONAL:
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        break;
    case CSIDL_STARTUP: {
        const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        if (!config.isEmpty())
            folder = config + QStringLiteral("/autostart");
        break;
    }
    default:
        break;
    }
    // An unknown constant or a location Qt cannot determine gives an empty result, which
    // writeEntry rejects.
    if (folder.isEmpty())
        return {};
    // The folder is created when missing, so writeEntry can open a file in it.
    QDir().mkpath(folder);
    return SetTrailingBackslash(folder, true);
}

QString QuoteExecArgument(const QString& argument)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QString escaped;
    // An empty argument is quoted so it stays a separate argument: "".
    bool quote = argument.isEmpty();
    for (const QChar c : argument) {
        if (reserved.contains(c))
            quote = true;
        // These four are escaped only inside quotes: each of them is also in reserved, so their
        // presence forces the quotes.
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            escaped += QLatin1Char('\\');
        // A field code starts with "%"; a literal one is doubled.
        if (c == QLatin1Char('%'))
            escaped += QLatin1Char('%');
        escaped += c;
    }
    // /opt/my app/run becomes "/opt/my app/run", while 50% becomes 50%% without quotes.
    return quote ? QLatin1Char('"') + escaped + QLatin1Char('"') : escaped;
}

QString DesktopEntryText(const QString& target, const QStringList& arguments, const QString& name,
                         bool autostart)
{
    QStringList exec{QuoteExecArgument(target)};
    for (const QString& argument : arguments)
        exec.append(QuoteExecArgument(argument));
    const QString folder = SetTrailingBackslash(QFileInfo(target).absolutePath(), true);
    QString text = QStringLiteral("[Desktop Entry]\n"
                                  "Type=Application\n"
                                  "Version=1.0\n");
    text += QStringLiteral("Name=") + entryValue(name) + QLatin1Char('\n');
    text += QStringLiteral("Comment=") + entryValue(name) + QLatin1Char('\n');
    // The Exec line is escaped twice, once per argument and once as a value: an argument a\b
    // becomes "a\\b" and then "a\\\\b" in the file.
    text += QStringLiteral("Exec=") + entryValue(exec.join(QLatin1Char(' '))) + QLatin1Char('\n');
    // Path makes the program start in its own folder.
    text += QStringLiteral("Path=") + entryValue(folder) + QLatin1Char('\n');
    text += QStringLiteral("Terminal=false\n");
    if (autostart)
        text += QStringLiteral("X-GNOME-Autostart-enabled=true\n");
    return text;
}

void CreateShortcut(const QString& target, const QStringList& arguments, const QString& name,
                    bool alsoStartup)
{
    QString fileName = name;
    // A "/" in the name would put the file in a subfolder, so "A/B" becomes A_B.desktop.
    fileName.replace(QLatin1Char('/'), QLatin1Char('_'));
    fileName += QStringLiteral(".desktop");
    // The autostart entry is written first; if writing it throws, no desktop entry is written.
    if (alsoStartup)
        writeEntry(GetSpecialFolder(CSIDL_STARTUP), fileName,
                   DesktopEntryText(target, arguments, name, true));
    writeEntry(GetSpecialFolder(CSIDL_DESKTOP), fileName, DesktopEntryText(target, arguments, name, false));
}
