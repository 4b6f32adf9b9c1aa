#include "TFramedChannel.h"

QByteArray TFramedChannel::dispatch(const QByteArray& request)
{
    return framing_.decode(wire_.dispatch(framing_.encode(request)), maxMessageSize_);
}
