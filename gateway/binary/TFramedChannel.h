#pragma once
// A channel that frames each message (compression and DES) before handing it to the wire channel below.

#include "TBinFraming.h"
#include "TRoChannel.h"

class TFramedChannel : public TRoChannel
{
public:
    TFramedChannel(TRoChannel& wire, const TBinFraming& framing, qint64 maxMessageSize = 64 * 1024 * 1024)
        : wire_(wire), framing_(framing), maxMessageSize_(maxMessageSize)
    {
    }

    QByteArray dispatch(const QByteArray& request) override;

    const TBinFraming& framing() const { return framing_; }
    // Whether the wire brought an answer to a request (readable or not) since the channel was made.
    bool answered() const { return answered_; }

private:
    TRoChannel& wire_;
    TBinFraming framing_;
    qint64 maxMessageSize_;
    bool answered_ = false;
};
