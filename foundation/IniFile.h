#pragma once
// Reader and writer of initialisation files with the semantics of the classic profile-string functions.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// Section and key names match without regard to letter case; the first matching key of the first
// matching section wins; spaces and tabs around names and values are ignored, and one pair of matching
// quotes around a value is removed. Writing a key rewrites only that key's line (or adds it) and keeps
// every other line as it was; the file is created when missing and always written with mode 0600.
// Values are bytes in the ANSI code page.
class TIniFile
{
public:
    explicit TIniFile(QString path);

    const QString& path() const { return m_path; }

    // Re-reads the file; a missing or unreadable file reads as empty.
    void reload();

    bool hasKey(const QByteArray& section, const QByteArray& key) const;
    // The raw value, or `fallback` when the section or key is missing.
    QByteArray readBytes(const QByteArray& section, const QByteArray& key,
                         const QByteArray& fallback = {}) const;
    QString readString(const QByteArray& section, const QByteArray& key, const QString& fallback = {}) const;

    // Writes one key, re-reading the file first so that changes made meanwhile by others are kept.
    // Line breaks in the value become blanks. Returns false when the file cannot be written.
    bool writeBytes(const QByteArray& section, const QByteArray& key, const QByteArray& value);
    bool writeString(const QByteArray& section, const QByteArray& key, const QString& value);
    // Writes several keys of one section in one save: the file holds all of them or none.
    bool writeStrings(const QByteArray& section, const QList<QPair<QByteArray, QString>>& values);

private:
    void setLine(const QByteArray& section, const QByteArray& key, const QByteArray& value);
    bool save();
    // Index of the line of `key` in `section`, or -1; `sectionEnd` receives the index after the
    // section's last key line (or -1 when the section is missing).
    qsizetype find(const QByteArray& section, const QByteArray& key, qsizetype* sectionEnd) const;

    QString m_path;
    QList<QByteArray> m_lines;
};
