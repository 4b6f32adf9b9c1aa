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
    setup.backend = QString::fromLatin1(qgetenv("ZUVO_SERVICE_MANAGER")).trimmed().toLower();
    return setup;
}

QString TServiceSetup::UnitPath() const
{
    return QDir(unitDir).filePath(UnitName());
}

bool TServiceSetup::SystemdAvailable() const
{
    return QFileInfo(systemdProbe).isDir();
}

std::unique_ptr<TServiceManager> CreateServiceManager(const TServiceSetup& setup)
{
    const bool systemd = setup.backend == QLatin1String("systemd") ||
                         (setup.backend != QLatin1String("supervisor") && setup.SystemdAvailable());
    if (systemd)
        return std::make_unique<TSystemdServiceManager>(setup);
    return std::make_unique<TSupervisorServiceManager>(setup);
}
