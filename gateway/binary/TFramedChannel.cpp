/*
 * Frames each request for the wire, then unframes its answer; answered_ is set before decoding.
 */
#include "TFramedChannel.h"

QByteArray TFramedChannel::dispatch(const QByteArray& request)
{
    const QByteArray answer = wire_.dispatch(framing_.encode(request));
    answered_ = true;
    return framing_.decode(answer, maxMessageSize_);
}
