/*
 * Probes framings by sending one GetValue call through each candidate's TFramedChannel over the
 * same raw wire, recording whether a readable answer came back.
 */
#include "TBinProbe.h"

#include "TBinFraming.h"
#include "TBinMessage.h"
#include "TDService1_Proxy.h"
#include "TFramedChannel.h"
#include "TRoError.h"

QList<TProbeResult> TBinProbe::run(TRoChannel& wire, const QString& keyText, std::int32_t port,
                                   const QStringList& candidates, bool tryAll)
{
    QList<TProbeResult> results;
    const TBinMessage message;
    for (const QString& name : candidates) {
        TProbeResult result;
        result.framing = name;
        const auto framing = TBinFraming::create(name, keyText);
        // An unknown name is recorded as unanswered and never stops the loop.
        if (!framing) {
            result.detail = QStringLiteral("unknown framing");
            results.append(result);
            continue;
        }
        TFramedChannel channel(wire, *framing, message.maxMessageSize);
        try {
            QString sErr;
            TRoVariant ret;
            CoDService1::Create(message, channel)->GetValue(QLatin1String(ProbeSql), port, sErr, ret);
            result.answered = true;
            // An sErr of exactly "OK" means the call succeeded, so the result text is shown; any
            // other sErr is shown as it came.
            result.detail = sErr == QLatin1String("OK") ? QStringLiteral("OK: ") + ret.toString() : sErr;
        } catch (const TRoRemoteError& e) {
            // A remote exception proves that the server read our request and we read its answer.
            result.answered = true;
            result.detail = e.className() + QStringLiteral(": ") + e.message();
        } catch (const std::exception& e) {
            // Unreadable answers and transport failures alike: this candidate got no answer.
            result.detail = QString::fromUtf8(e.what());
        }
        results.append(result);
        // Without tryAll the first answering candidate ends the probe, so later candidates get no
        // result entry.
        if (result.answered && !tryAll)
            break;
    }
    return results;
}

QString TBinProbe::firstAnswering(const QList<TProbeResult>& results)
{
    for (const TProbeResult& r : results)
        if (r.answered)
            return r.framing;
    // Returns an empty QString when no candidate answered, which includes an empty list.
    return {};
}

QString TBinProbe::report(const QList<TProbeResult>& results)
{
    QString text;
    for (const TProbeResult& r : results)
        text += QStringLiteral("%1\t%2\t%3\n")
                    .arg(r.framing, r.answered ? QStringLiteral("answered") : QStringLiteral("no answer"),
                         r.detail);
    return text;
}
