#include "IniFile.h"

#include "AnsiCodec.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Files larger than this are not settings files; they read as empty rather than exhausting memory.
constexpr qint64 MaxIniSize = 64 * 1024 * 1024;

QByteArray trimBlanks(const QByteArray& s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t'))
        --e;
    return s.mid(b, e - b);
}

bool sameName(const QByteArray& a, const QByteArray& b)
{
    return a.size() == b.size() && qstrnicmp(a.constData(), b.constData(), a.size()) == 0;
}

// The name of a section line "[name]", or a null array when the line is not one.
QByteArray sectionName(const QByteArray& line)
{
    const QByteArray t = trimBlanks(line);
    if (!t.startsWith('['))
        return {};
    const qsizetype close = t.indexOf(']');
    if (close < 0)
        return {};
    QByteArray name = trimBlanks(t.mid(1, close - 1));
    if (name.isNull())
        name = QByteArray("");
    return name;
}

bool splitKey(const QByteArray& line, QByteArray& key, QByteArray& value)
{
    const qsizetype eq = line.indexOf('=');
    if (eq < 0)
        return false;
    key = trimBlanks(line.left(eq));
    value = trimBlanks(line.mid(eq + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return !key.isEmpty();
}

// Writes the whole file through a temporary file of mode 0600 renamed over it, so a reader sees the
// old or the new file, never a part, and the file is never readable by others.
bool writePrivateFile(const QString& path, const QByteArray& data)
{
    const QByteArray target = QFile::encodeName(path);
    const QByteArray temp = target + ".tmp" + QByteArray::number(::getpid());
    // Readable by the owner alone; in a folder shared by a group (set-group-ID, as the installed program
    // folder is: the service user and the desktop users of its group) by that group as well, never by
    // others.
    struct stat folder = {};
    const QByteArray folderName = QFile::encodeName(QFileInfo(path).absolutePath());
    const mode_t mode =
        ::stat(folderName.constData(), &folder) == 0 && (folder.st_mode & S_ISGID) ? 0660 : 0600;
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    ::fchmod(fd, mode);
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, static_cast<size_t>(data.size() - done));
        if (n <= 0) {
            ::close(fd);
            ::unlink(temp.constData());
            return false;
        }
        done += n;
    }
    const bool synced = ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!synced || !closed || std::rename(temp.constData(), target.constData()) != 0) {
        ::unlink(temp.constData());
        return false;
    }
    return true;
}

QByteArray oneLine(QByteArray s)
{
    s.replace('\r', ' ');
    s.replace('\n', ' ');
    return s;
}

} // namespace

TIniFile::TIniFile(QString path) : m_path(std::move(path))
{
    reload();
}

void TIniFile::reload()
{
    m_lines.clear();
    QFile f(m_path);
    if (QFileInfo(f).size() > MaxIniSize || !f.open(QIODevice::ReadOnly))
        return;
    const QByteArray all = f.readAll();
    for (QByteArray line : all.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        m_lines.append(line);
    }
    if (!m_lines.isEmpty() && m_lines.back().isEmpty())
        m_lines.removeLast();
}

qsizetype TIniFile::find(const QByteArray& section, const QByteArray& key, qsizetype* sectionEnd) const
{
    bool inSection = false;
    bool seenSection = false;
    qsizetype end = -1;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const QByteArray name = sectionName(m_lines[i]);
        if (!name.isNull()) {
            if (inSection)
                break; // only the first section of that name counts
            inSection = sameName(name, trimBlanks(section));
            if (inSection) {
                seenSection = true;
                end = i + 1;
            }
            continue;
        }
        if (!inSection)
            continue;
        QByteArray k;
        QByteArray v;
        if (splitKey(m_lines[i], k, v)) {
            end = i + 1;
            if (sameName(k, trimBlanks(key))) {
                if (sectionEnd)
                    *sectionEnd = end;
                return i;
            }
        }
    }
    if (sectionEnd)
        *sectionEnd = seenSection ? end : -1;
    return -1;
}

bool TIniFile::hasKey(const QByteArray& section, const QByteArray& key) const
{
    return find(section, key, nullptr) >= 0;
}

QByteArray TIniFile::readBytes(const QByteArray& section, const QByteArray& key,
                               const QByteArray& fallback) const
{
    const qsizetype i = find(section, key, nullptr);
    if (i < 0)
        return fallback;
    QByteArray k;
    QByteArray v;
    splitKey(m_lines[i], k, v);
    return v;
}

QString TIniFile::readString(const QByteArray& section, const QByteArray& key, const QString& fallback) const
{
    const qsizetype i = find(section, key, nullptr);
    if (i < 0)
        return fallback;
    return FromAnsi(readBytes(section, key));
}

bool TIniFile::writeBytes(const QByteArray& section, const QByteArray& key, const QByteArray& value)
{
    reload();
    setLine(section, key, value);
    return save();
}

bool TIniFile::writeStrings(const QByteArray& section, const QList<QPair<QByteArray, QString>>& values)
{
    reload();
    for (const auto& [key, value] : values)
        setLine(section, key, ToAnsi(value));
    return save();
}

void TIniFile::setLine(const QByteArray& section, const QByteArray& key, const QByteArray& value)
{
    const QByteArray line = oneLine(trimBlanks(key)) + '=' + oneLine(value);
    qsizetype sectionEnd = -1;
    const qsizetype i = find(section, key, &sectionEnd);
    if (i >= 0) {
        m_lines[i] = line;
    } else if (sectionEnd >= 0) {
        m_lines.insert(sectionEnd, line);
    } else {
        m_lines.append('[' + oneLine(trimBlanks(section)) + ']');
        m_lines.append(line);
    }
}

bool TIniFile::save()
{
    QByteArray data;
    for (const QByteArray& l : std::as_const(m_lines))
        data += l + "\r\n";
    if (writePrivateFile(m_path, data))
        return true;
    reload(); // what is in memory stays what is in the file
    return false;
}

bool TIniFile::writeString(const QByteArray& section, const QByteArray& key, const QString& value)
{
    return writeBytes(section, key, ToAnsi(value));
}
