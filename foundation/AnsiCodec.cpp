#include "AnsiCodec.h"

#include "TextUtils.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>
#include <mutex>

namespace {

std::mutex codePageLock;
QString codePageName = QStringLiteral("UTF-8");

bool isUtf8(const QString& name)
{
    const QString n = name.trimmed().toUpper();
    return n.isEmpty() || n == QLatin1String("UTF-8") || n == QLatin1String("UTF8");
}

// Runs iconv over the whole input. On an invalid or unconvertible sequence `onBad` is appended to the
// output and `badInputStep` bytes of input are skipped, so any byte input gives a defined result.
bool convert(const char* to, const char* from, const QByteArray& in, QByteArray& out, const QByteArray& onBad,
             size_t badInputStep)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    out.clear();
    out.reserve(in.size() * 2 + 16);
    char* src = const_cast<char*>(in.constData());
    size_t srcLeft = static_cast<size_t>(in.size());
    char buffer[4096];
    while (srcLeft > 0) {
        char* dst = buffer;
        size_t dstLeft = sizeof buffer;
        const size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buffer, static_cast<qsizetype>(sizeof buffer - dstLeft));
        if (rc != static_cast<size_t>(-1))
            continue;
        if (errno == E2BIG)
            continue;
        // EILSEQ or EINVAL (truncated sequence at the end): replace and skip.
        out.append(onBad);
        const size_t step = std::min(badInputStep, srcLeft);
        src += step;
        srcLeft -= step;
    }
    char* dst = buffer;
    size_t dstLeft = sizeof buffer;
    iconv(cd, nullptr, nullptr, &dst, &dstLeft);
    out.append(buffer, static_cast<qsizetype>(sizeof buffer - dstLeft));
    iconv_close(cd);
    return true;
}

} // namespace

void SetAnsiCodePage(const QString& name)
{
    std::lock_guard guard(codePageLock);
    codePageName = isUtf8(name) ? QStringLiteral("UTF-8") : name.trimmed();
}

QString AnsiCodePage()
{
    std::lock_guard guard(codePageLock);
    return codePageName;
}

bool IsKnownCodePage(const QString& name)
{
    if (isUtf8(name))
        return true;
    iconv_t cd = iconv_open("UTF-16LE", name.toLatin1().constData());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    iconv_close(cd);
    return true;
}

QByteArray ToCodePage(const QString& text, const QString& codePage)
{
    if (isUtf8(codePage))
        return text.toUtf8();
    QByteArray utf16(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    QByteArray out;
    // A character the code page cannot hold is one UTF-16 unit (a surrogate pair gives two '?').
    if (!convert(codePage.toLatin1().constData(), "UTF-16LE", utf16, out, QByteArrayLiteral("?"), 2))
        return text.toUtf8();
    return out;
}

QString FromCodePage(const QByteArray& bytes, const QString& codePage)
{
    if (isUtf8(codePage))
        return TextFromUtf8(bytes);
    QByteArray out;
    const QByteArray replacement("\xFD\xFF", 2); // U+FFFD in UTF-16LE
    if (!convert("UTF-16LE", codePage.toLatin1().constData(), bytes, out, replacement, 1))
        return TextFromUtf8(bytes);
    return QString(reinterpret_cast<const QChar*>(out.constData()), out.size() / 2);
}

QByteArray ToAnsi(const QString& text)
{
    return ToCodePage(text, AnsiCodePage());
}

QString FromAnsi(const QByteArray& bytes)
{
    return FromCodePage(bytes, AnsiCodePage());
}
