#pragma once
// The engine's figures as the running engine writes them every few seconds to run/engine-state.json of
// the program folder: the same figures its metrics serve, read by `zuvoctl status --json` and the panel.

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

struct TEngineState
{
    qint64 pid = 0;
    QDateTime written;     // when the engine wrote the file
    int periodSeconds = 0; // how often it writes it while it runs
    // "starting", "running", "paused", "stopping", "stopped".
    QString state;
    // With "stopped": "request" (a stop was asked for) or "worker" (the engine ended on its own).
    QString stoppedBy;
    // Where the metrics are served ("http://127.0.0.1:9612/metrics"), or empty.
    QString metricsUrl;
    // Every metric by its name: a list of samples, each {"labels": {...}, "value": N} or, for a
    // histogram, {"labels": {...}, "count": N, "sum": S}.
    QJsonObject metrics;

    // The sum of the values of the samples of `name` whose labels include `labels`; nothing when the
    // metric has no such sample.
    std::optional<double> Value(const QString& name, const QJsonObject& labels = {}) const;
    // Whether the file still tells the truth at `now`: written within three periods by a process that
    // is still there, or saying that the engine stopped.
    bool Fresh(const QDateTime& now) const;

    QJsonObject ToJson() const;
    static std::optional<TEngineState> FromJson(const QJsonObject& json);
};

class TEngineStateFile
{
public:
    // `appPath` is the program folder with a trailing "/".
    explicit TEngineStateFile(const QString& appPath);

    const QString& Path() const { return m_path; }
    // Replaces the file as a whole, so that a reader never sees half of it; false when it cannot.
    bool Write(const TEngineState& state) const;
    // The state, or nothing when the file is missing or unreadable.
    std::optional<TEngineState> Read() const;

private:
    QString m_path;
};
