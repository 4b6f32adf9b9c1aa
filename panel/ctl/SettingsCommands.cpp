// zuvoctl settings show | settings set KEY=VALUE... ; zuvoctl db test | db create-tables [--yes]
#include "Command.h"
#include "DatabaseTools.h"
#include "Global.h"
#include "SettingsForm.h"
#include "TDM.h"

#include <QRegularExpression>
#include <QTextStream>

#include <cstdio>

namespace {

using Input = TSettingsInput;

// The keys the settings dialog edits, in the order it writes them.
struct TextKey
{
    const char* key;
    QString Input::*field;
};
const TextKey textKeys[] = {
    {"ConnStr", &Input::connStr},
    {"PROXYUSER", &Input::proxyUser},
    {"PROXYPASS", &Input::proxyPass},
    {"URL0", &Input::url0},
    {"URL1", &Input::url1},
    {"URl2", &Input::url2},
    {"QUERYCNT", &Input::queryCnt},
    {"SLEEPX", &Input::sleepX},
    {"SLEEPY", &Input::sleepY},
    {"SLEEPREV", &Input::sleepRev},
    {"SendWindow", &Input::sendWindow},
    {"DBTYPE", &Input::dbType},
};
struct FlagKey
{
    const char* key;
    bool Input::*field;
};
const FlagKey flagKeys[] = {
    {"PROXY", &Input::proxy},           {"CanSend", &Input::canSend},     {"CanRev", &Input::canRev},
    {"CanSendMMS", &Input::canSendMMS}, {"CanRevMMS", &Input::canRevMMS},
};

const QString masked = QStringLiteral("******");

// The connection string with the values of its password keys masked.
QString maskConnStr(QString connStr)
{
    static const QRegularExpression password(
        QStringLiteral(
            R"(((?:^|;)\s*(?:Password|PWD)\s*=\s*)("(?:[^"]|"")*"|'(?:[^']|'')*'|\{[^}]*\}|[^;]*))"),
        QRegularExpression::CaseInsensitiveOption);
    return connStr.replace(password, QStringLiteral("\\1") + masked);
}

int settingsShow(TCtlContext& context)
{
    const Input input = LoadSettingsInput(context.settings);
    PrintOut(QStringLiteral("method=") + context.settings.method);
    for (const TextKey& k : textKeys) {
        QString value = input.*k.field;
        if (QLatin1String(k.key) == QLatin1String("PROXYPASS") && !value.isEmpty())
            value = masked;
        else if (QLatin1String(k.key) == QLatin1String("ConnStr"))
            value = maskConnStr(value);
        else if (QLatin1String(k.key) == QLatin1String("DBTYPE"))
            value = context.settings.DBTYPE;
        PrintOut(QLatin1String(k.key) + QLatin1Char('=') + value);
    }
    for (const FlagKey& k : flagKeys)
        PrintOut(QLatin1String(k.key) + QLatin1Char('=') +
                 (input.*k.field ? QLatin1Char('1') : QLatin1Char('0')));
    PrintOut(QStringLiteral("MetricsAddr=") + context.settings.MetricsAddr);
    return ExitOk;
}

int settingsSet(TCtlContext& context, const QStringList& assignments)
{
    const TCommand& self = *FindCommand(QStringLiteral("settings"));
    if (assignments.isEmpty())
        return UsageError(self, QStringLiteral("set needs KEY=VALUE"));
    Input input = LoadSettingsInput(context.settings);
    // The stored type counts as chosen when it is one of the list, as the dialog shows it.
    input.dbType = context.settings.DBTYPE;
    input.dbTypeListed = IsListedDatabaseType(input.dbType);
    for (const QString& assignment : assignments) {
        const qsizetype eq = assignment.indexOf(QLatin1Char('='));
        if (eq <= 0)
            return UsageError(self, QStringLiteral("not KEY=VALUE: ") + assignment);
        const QString key = assignment.left(eq).trimmed();
        QString value = assignment.mid(eq + 1);
        const auto is = [&](const char* name) {
            return key.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
        };
        if (is("method")) {
            if (value == QLatin1String("webservice"))
                input.method = Input::Method::WebService;
            else if (value == QLatin1String("socket"))
                input.method = Input::Method::Socket;
            else if (value == QLatin1String("soap"))
                input.method = Input::Method::Soap;
            else
                return UsageError(self, QStringLiteral("method is webservice, socket or soap"));
            continue;
        }
        if (is("PROXYPASS")) {
            // A password on the command line would stand in the process list and the shell's history.
            if (value != QLatin1String("-"))
                return UsageError(self,
                                  QStringLiteral("PROXYPASS is read from standard input: give PROXYPASS=-"));
            QTextStream in(stdin);
            value = in.readLine();
        }
        bool known = is("MetricsAddr");
        if (known)
            input.metricsAddr = value;
        for (const TextKey& k : textKeys) {
            if (is(k.key)) {
                input.*k.field = value;
                known = true;
            }
        }
        for (const FlagKey& k : flagKeys) {
            if (is(k.key)) {
                if (value != QLatin1String("0") && value != QLatin1String("1"))
                    return UsageError(self, key + QStringLiteral(" is 0 or 1"));
                input.*k.field = value == QLatin1String("1");
                known = true;
            }
        }
        if (!known)
            return UsageError(self, QStringLiteral("unknown key ") + key +
                                        QStringLiteral(" (the keys of zuvoctl settings show)"));
        if (is("DBTYPE"))
            input.dbTypeListed = IsListedDatabaseType(value);
    }
    return RunAction([&] { SaveSettings(context.settings, input, context.prompt, DM); }) ? ExitOk
                                                                                         : ExitFailed;
}

} // namespace

int RunSettings(TCtlContext& context, const QStringList& arguments)
{
    const TCommand& self = *FindCommand(QStringLiteral("settings"));
    if (arguments == QStringList{QStringLiteral("show")})
        return settingsShow(context);
    if (!arguments.isEmpty() && arguments.first() == QLatin1String("set"))
        return settingsSet(context, arguments.mid(1));
    return UsageError(self, QStringLiteral("show or set"));
}

int RunDb(TCtlContext& context, const QStringList& arguments)
{
    const TCommand& self = *FindCommand(QStringLiteral("db"));
    TDatabaseTools tools(context.settings.AppPath, context.prompt);
    QString connStr = context.settings.ConnStr;
    if (arguments == QStringList{QStringLiteral("test")})
        return RunAction([&] { tools.TestConnection(connStr); }) ? ExitOk : ExitFailed;
    if (arguments == QStringList{QStringLiteral("create-tables")}) {
        bool created = false;
        RunAction([&] {
            created = tools.CreateTables(context.settings.DBTYPE,
                                         IsListedDatabaseType(context.settings.DBTYPE), connStr);
        });
        return created ? ExitOk : ExitFailed;
    }
    return UsageError(self, QStringLiteral("test or create-tables"));
}
