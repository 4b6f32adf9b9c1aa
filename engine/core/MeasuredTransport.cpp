/*
 * Wraps another transport. Submit and Receive report to the metrics around the inner call, and the
 * other methods forward unchanged. Failures are recorded and then rethrown, so the caller sees the
 * same exception.
 */
#include "MeasuredTransport.h"

#include "EngineSteps.h"

#include <QFileInfo>

#include <chrono>

TMeasuredTransport::TMeasuredTransport(TTransport& inner, TEngineMetrics& metrics)
    : TTransport(inner.Texts()), m_inner(inner), m_metrics(metrics)
{
}

bool TMeasuredTransport::CheckAccount(TEngineSteps& steps)
{
    return m_inner.CheckAccount(steps);
}

QString TMeasuredTransport::Submit(const TBatch& batch)
{
    // CallStarted comes before the call and CallEnded follows on both paths, so each started call
    // is matched by an end.
    m_metrics.CallStarted(batch.kind, batch.count);
    const auto began = std::chrono::steady_clock::now();
    const auto took = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    };
    try {
        QString answer = m_inner.Submit(batch);
        m_metrics.CallEnded(batch.kind, took());
        return answer;
    } catch (const std::exception& e) {
        m_metrics.CallEnded(batch.kind, took());
        m_metrics.CallFailed(e);
        throw;
    }
}

int TMeasuredTransport::PauseAfter(const QString& answer) const
{
    return m_inner.PauseAfter(answer);
}

void TMeasuredTransport::Receive(TEngineSteps& steps, int kind)
{
    const TMessageKind mk = MessageKindOf(kind);
    const auto spool = [&] { m_metrics.SpoolBytes(mk, QFileInfo(steps.SpoolPath(mk)).size()); };
    try {
        m_inner.Receive(steps, kind);
    } catch (const std::exception& e) {
        m_metrics.CallFailed(e);
        // The spool size is reported on failure too, before the exception is rethrown.
        spool();
        throw;
    }
    // GatewayAnswered is reported only when the receive returned without throwing.
    m_metrics.GatewayAnswered();
    spool();
}

bool TMeasuredTransport::ReceiveForgets() const
{
    return m_inner.ReceiveForgets();
}
