#pragma once
// The binary channel's wire: each framed request is POSTed to the data module's target URL and the
// answer's body comes back whatever the HTTP status. Transport failures are raised as TRoError.

#include "TRoChannel.h"

#include <QString>

#include <memory>

class THttpClient;
struct TChannelSettings;

class THttpRoChannel : public TRoChannel
{
public:
    // The settings are read at every dispatch, so InitServer's changes apply to the next call.
    explicit THttpRoChannel(const TChannelSettings& settings);
    ~THttpRoChannel() override;

    QByteArray dispatch(const QByteArray& request) override;

    // The target when none is set: the local host, port 9911, path /bin.
    static const QString DefaultTarget;

private:
    const TChannelSettings& settings_;
    std::unique_ptr<THttpClient> http_;
};
