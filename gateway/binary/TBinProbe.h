#pragma once
// Finds the framing a gateway speaks: one harmless call per candidate, and which of them it answers.

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

class TRoChannel;

struct TProbeResult
{
    QString framing;
    bool answered = false; // the answer was a readable binary message (a result or a remote exception)
    QString detail;        // the call's result, the remote exception, or why the answer was unreadable
};

class TBinProbe
{
public:
    // The harmless call: GetValue of this statement.
    static constexpr const char* ProbeSql = "SELECT 1";

    // Tries each candidate on `wire` (the HTTP channel without framing) and returns one result per
    // candidate, in order; stops after the first that answers unless `tryAll`.
    static QList<TProbeResult> run(TRoChannel& wire, const QString& keyText, std::int32_t port,
                                   const QStringList& candidates, bool tryAll = false);
    // The first framing that answered, or an empty text.
    static QString firstAnswering(const QList<TProbeResult>& results);
    // One line per candidate, for the console.
    static QString report(const QList<TProbeResult>& results);
};
