/*
 * Converts the engine's state to and from JSON and keeps it in run/engine-state.json. Write
 * replaces the file in one step through QSaveFile. Read parses it and rejects it unless pid,
 * written time and state are all present. Value sums the metric samples whose labels match a given
 * subset. Fresh judges whether the file can still be trusted from its age and whether the writing
 * process still exists.
 */
#include "EngineStateFile.h"

#include "ProcessTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

namespace {

// A subset match: every wanted key must have an equal value. An empty `wanted` matches every
// sample, and a missing key reads as undefined, which does not match.
bool labelsInclude(const QJsonObject& labels, const QJsonObject& wanted)
{
    for (auto it = wanted.begin(); it != wanted.end(); ++it) {
        if (labels.value(it.key()) != it.value())
            return false;
    }
    return true;
}

} // namespace

std::optional<double> TEngineState::Value(const QString& name, const QJsonObject& labels) const
{
    std::optional<double> sum;
    for (const QJsonValue& sample : metrics.value(name).toArray()) {
        const QJsonObject s = sample.toObject();
        if (!labelsInclude(s.value(QStringLiteral("labels")).toObject(), labels))
            continue;
        // Histogram samples carry "count" instead of "value", so their count is what gets summed.
        const QJsonValue v = s.contains(QStringLiteral("value")) ? s.value(QStringLiteral("value"))
                                                                 : s.value(QStringLiteral("count"));
        // `sum` stays empty when no sample matches, which keeps "no sample" apart from a zero
        // value. Two matching samples of 3 and 4 give 7.
        sum = sum.value_or(0) + v.toDouble();
    }
    return sum;
}

bool TEngineState::Fresh(const QDateTime& now) const
{
    if (state == QLatin1String("stopped"))
        return true;
    // A period of 5 gives a limit of 15 s; a period of 0 still gives 3 s because of the max.
    const qint64 limit = 3 * std::max(periodSeconds, 1);
    if (!written.isValid() || written.secsTo(now) > limit)
        return false;
    // A pid of 0 in the result means the process is gone; a zombie has exited but not yet been
    // reaped.
    const TProcessEntry process = ReadProcess(pid);
    return process.pid != 0 && !process.zombie;
}

QJsonObject TEngineState::ToJson() const
{
    QJsonObject json{
        {QStringLiteral("pid"), static_cast<double>(pid)},
        {QStringLiteral("written"), written.toUTC().toString(Qt::ISODateWithMs)},
        {QStringLiteral("periodSeconds"), periodSeconds},
        {QStringLiteral("state"), state},
        {QStringLiteral("metricsUrl"), metricsUrl},
        {QStringLiteral("metrics"), metrics},
    };
    if (!stoppedBy.isEmpty())
        json.insert(QStringLiteral("stoppedBy"), stoppedBy);
    return json;
}

std::optional<TEngineState> TEngineState::FromJson(const QJsonObject& json)
{
    TEngineState s;
    // The pid is stored as a JSON number, which is a double, and cast back here.
    s.pid = static_cast<qint64>(json.value(QStringLiteral("pid")).toDouble());
    s.written = QDateTime::fromString(json.value(QStringLiteral("written")).toString(), Qt::ISODateWithMs);
    s.periodSeconds = json.value(QStringLiteral("periodSeconds")).toInt();
    s.state = json.value(QStringLiteral("state")).toString();
    s.stoppedBy = json.value(QStringLiteral("stoppedBy")).toString();
    s.metricsUrl = json.value(QStringLiteral("metricsUrl")).toString();
    s.metrics = json.value(QStringLiteral("metrics")).toObject();
    if (s.pid <= 0 || !s.written.isValid() || s.state.isEmpty())
        return std::nullopt;
    return s;
}

// `appPath` must end in "/", because the path is made by plain concatenation.
TEngineStateFile::TEngineStateFile(const QString& appPath)
    : m_path(appPath + QStringLiteral("run/engine-state.json"))
{
}

bool TEngineStateFile::Write(const TEngineState& state) const
{
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(state.ToJson()).toJson(QJsonDocument::Indented));
    // commit() puts the new file in place only if every write succeeded; otherwise it returns
    // false and the old file stays.
    return file.commit();
}

std::optional<TEngineState> TEngineStateFile::Read() const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    if (!doc.isObject())
        return std::nullopt;
    return TEngineState::FromJson(doc.object());
}
