#pragma once
// Test helpers of the binary channel: an in-memory channel and hex literals.

#include "TRoChannel.h"
#include "TRoVariant.h"

#include "QtPrinters.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <ostream>

// Hands each request to a function in the same process, in place of the HTTP exchange.
class TLoopbackChannel : public TRoChannel
{
public:
    explicit TLoopbackChannel(std::function<QByteArray(const QByteArray&)> handler)
        : handler_(std::move(handler))
    {
    }
    QByteArray dispatch(const QByteArray& request) override
    {
        ++calls;
        lastRequest = request;
        return handler_(request);
    }

    int calls = 0;
    QByteArray lastRequest;

private:
    std::function<QByteArray(const QByteArray&)> handler_;
};

// Hex with blanks allowed between bytes.
inline QByteArray Hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// UTF-16LE bytes of ASCII text, for hand-built wide strings.
inline QByteArray Wide(const char* text)
{
    QByteArray out;
    for (const char* p = text; *p; ++p) {
        out.append(*p);
        out.append('\0');
    }
    return out;
}

inline void PrintTo(const TRoVariant& v, std::ostream* os)
{
    *os << "variant(0x" << std::hex << v.code() << std::dec << ": " << v.toString().toStdString() << ", "
        << v.items().size() << " items)";
}
