/*
 * Builds a service setup from the environment, picks the backend, and holds the path helpers both
 * backends share. PackagedUnitPath searches the package unit folders for a unit whose
 * WorkingDirectory names this program folder. The folders are compared through SameFolderPath, so
 * links and differing spellings of the same folder still match.
 */
#include "ServiceManager.h"

#include "SupervisorServiceManager.h"
#include "SystemdServiceManager.h"

#include <QDir>
#include <QFileInfo>

TServiceSetup TServiceSetup::FromEnvironment(const QString& appPath, const QString& serviceName)
{
    TServiceSetup setup;
    setup.serviceName = serviceName;
    setup.appPath = appPath;
    const QByteArray unitDir = qgetenv("ZUVO_UNIT_DIR");
    if (!unitDir.isEmpty())
        setup.unitDir = QFile::decodeName(unitDir);
    // Trimmed and lower-cased, so " Systemd " still forces systemd. An unset variable gives an
    // empty string, which CreateServiceManager treats as choosing by the probe.
    setup.backend = QString::fromLatin1(qgetenv("ZUVO_SERVICE_MANAGER")).trimmed().toLower();
    return setup;
}

TServiceManager::Presence TServiceManager::Probe(QString*)
{
    // A backend that can always answer (the supervisor reads its own files).
    return IsInstalled() ? Presence::Installed : Presence::Missing;
}

QString TServiceSetup::UnitPath() const
{
    return QDir(unitDir).filePath(UnitName());
}

QString TServiceSetup::PackagedUnitPath() const
{
    const QString folder = SameFolderPath(appPath);
    for (const QString& dir : packagedUnitDirs) {
        QFile unit(QDir(dir).filePath(UnitName()));
        if (!unit.open(QIODevice::ReadOnly))
            continue;
        // Only the first 65536 bytes of each unit are scanned.
        const QList<QByteArray> lines = unit.read(65536).split('\n');
        for (const QByteArray& line : lines) {
            if (!line.startsWith("WorkingDirectory="))
                continue;
            // Written as the unit generator writes it: "%" doubled, the rest literal.
            const QString named =
                QFile::decodeName(line.mid(17).trimmed()).replace(QStringLiteral("%%"), QStringLiteral("%"));
            // The first unit in packagedUnitDirs order whose folder matches wins. mid(17) skips
            // the 17 characters of "WorkingDirectory=".
            if (!named.isEmpty() && SameFolderPath(named) == folder)
                return unit.fileName();
        }
    }
    return {};
}

bool TServiceSetup::SystemdAvailable() const
{
    return QFileInfo(systemdProbe).isDir();
}

QString SameFolderPath(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist, so the cleaned absolute path is
    // used instead. For example, "run/../x/" with /opt as the working folder becomes "/opt/x".
    return canonical.isEmpty() ? QDir::cleanPath(QDir(path).absolutePath()) : canonical;
}

std::unique_ptr<TServiceManager> CreateServiceManager(const TServiceSetup& setup)
{
    // A forced "systemd" wins without probing. Any other value except "supervisor", a misspelling
    // included, falls back to the probe.
    const bool systemd = setup.backend == QLatin1String("systemd") ||
                         (setup.backend != QLatin1String("supervisor") && setup.SystemdAvailable());
    if (systemd)
        return std::make_unique<TSystemdServiceManager>(setup);
    return std::make_unique<TSupervisorServiceManager>(setup);
}
