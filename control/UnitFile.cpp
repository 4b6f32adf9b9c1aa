/*
 * Builds the engine's systemd unit by putting the setup's values into the compiled-in template,
 * and writes the result to the unit folder. Values are escaped for unit syntax: "%" is doubled
 * everywhere, quoted words also escape backslash and double quote, and ExecStart doubles "$".
 * WriteUnitFile takes User= from the program folder's owner, refuses an empty text, and replaces
 * the file in one step through QSaveFile.
 */
#include "UnitFile.h"

#include "ServiceManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <pwd.h>
#include <sys/stat.h>

namespace {

// Every unit setting expands "%" specifiers.
QString escapeSpecifiers(QString text)
{
    // "50%" becomes "50%%", so systemd reads it as a literal percent sign.
    return text.replace(QLatin1Char('%'), QStringLiteral("%%"));
}

// A double-quoted word of a unit line; ExecStart also expands "$".
QString quoted(const QString& text, bool command)
{
    // Backslashes are doubled before quotes are escaped, so the backslash added before a quote is
    // not doubled again. In ExecStart, /a"b$ becomes "/a\"b$$".
    QString inner = escapeSpecifiers(text);
    inner.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('"'), QStringLiteral("\\\""));
    if (command)
        inner.replace(QLatin1Char('$'), QStringLiteral("$$"));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

} // namespace

QString BuildUnitFile(const TServiceSetup& setup, const QString& user)
{
    const QString folder = QDir(setup.appPath).absolutePath();
    // A line break would end the unit line and start a new setting, so these setups give an empty
    // text.
    if (setup.appPath.contains(QLatin1Char('\n')) || setup.exeName.contains(QLatin1Char('\n')) ||
        user.contains(QLatin1Char('\n')) || setup.displayName.contains(QLatin1Char('\n')))
        return {};
    QString text = UnitTemplate();
    text.replace(QStringLiteral("@DESCRIPTION@"), escapeSpecifiers(setup.displayName));
    text.replace(QStringLiteral("@EXEC_START@"), quoted(setup.ExePath(), true) + QStringLiteral(" -run"));
    text.replace(QStringLiteral("@WORKING_DIRECTORY@"), escapeSpecifiers(folder));
    text.replace(QStringLiteral("@ENVIRONMENT@"),
                 quoted(QStringLiteral("ZUVO_HOME=") + setup.appPath, false));
    text.replace(QStringLiteral("@USER@"),
                 user.isEmpty() ? QString() : QStringLiteral("User=") + user + QLatin1Char('\n'));
    return text;
}

QString ProgramFolderOwner(const QString& appPath)
{
    struct stat info
    {
    };
    // A folder that cannot be read by stat, or that root owns, gives an empty name and so no User=
    // line.
    if (::stat(QFile::encodeName(appPath).constData(), &info) != 0 || info.st_uid == 0)
        return {};
    const passwd* entry = ::getpwuid(info.st_uid);
    // A uid with no passwd entry is written as its number, which User= also accepts.
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString::number(info.st_uid);
}

bool WriteUnitFile(const TServiceSetup& setup, QString* error)
{
    const QString text = BuildUnitFile(setup, ProgramFolderOwner(setup.appPath));
    if (text.isEmpty()) {
        if (error)
            *error = QStringLiteral("程序目录的路径不能写入服务单元: ") + setup.appPath;
        return false;
    }
    // The result of mkpath is not checked; a folder it could not create shows up as the open
    // failure below.
    QDir().mkpath(setup.unitDir);
    QSaveFile file(setup.UnitPath());
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        if (error)
            *error = file.errorString() + QStringLiteral(": ") + setup.UnitPath();
        return false;
    }
    // The permissions are set after commit, so the file ends up 0644 whatever permissions
    // QSaveFile gave it.
    QFile::setPermissions(setup.UnitPath(),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    return true;
}
