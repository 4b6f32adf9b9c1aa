#pragma once
// The transport under a binary message: sends one request's bytes and returns the answer's bytes.

#include <QByteArray>

// Implementations: the HTTP channel of the data module, the framing decorator (TFramedChannel) and, in
// tests, an in-memory loopback to a dispatcher. Failures are raised as TRoError.
class TRoChannel
{
public:
    virtual ~TRoChannel() = default;
    virtual QByteArray dispatch(const QByteArray& request) = 0;
};
