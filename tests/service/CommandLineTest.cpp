// The engine's command-line switches.
#include "CommandLine.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

using Action = TCommandLine::Action;

TEST(CommandLineTest, ParsesSwitchesAfterSlashOrDashInAnyCase)
{
    struct Case
    {
        QStringList arguments;
        Action action;
        bool silent;
    };
    // No arguments means run in the foreground, not silent. Switch order does not matter, and one
    // action given twice is not a conflict.
    const Case cases[] = {
        {{}, Action::Run, false},
        {{QStringLiteral("-run")}, Action::Run, false},
        {{QStringLiteral("/INSTALL")}, Action::Install, false},
        {{QStringLiteral("-Install"), QStringLiteral("/silent")}, Action::Install, true},
        {{QStringLiteral("-SILENT"), QStringLiteral("-uninstall")}, Action::Uninstall, true},
        {{QStringLiteral("/UnInstall")}, Action::Uninstall, false},
        {{QStringLiteral("-status")}, Action::Status, false},
        {{QStringLiteral("/START")}, Action::Start, false},
        {{QStringLiteral("-stop")}, Action::Stop, false},
        {{QStringLiteral("-Pause")}, Action::Pause, false},
        {{QStringLiteral("/continue")}, Action::Continue, false},
        {{QStringLiteral("-install"), QStringLiteral("/install")}, Action::Install, false},
        {{QStringLiteral("/?")}, Action::Help, false},
        {{QStringLiteral("-ACCOUNT"), QStringLiteral("corp01")}, Action::Account, false},
        {{QStringLiteral("-Supervise")}, Action::Supervise, false},
    };
    for (const Case& c : cases) {
        const TCommandLine parsed = TCommandLine::Parse(c.arguments);
        EXPECT_EQ(parsed.action, c.action) << c.arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(parsed.silent, c.silent) << c.arguments.join(QLatin1Char(' ')).toStdString();
    }
    // The word after -account is taken as the id, as given.
    EXPECT_EQ(TCommandLine::Parse({QStringLiteral("-account"), QStringLiteral("corp01")}).account,
              QStringLiteral("corp01"));
    // -boot is a flag beside the action and is false unless given.
    const TCommandLine boot = TCommandLine::Parse({QStringLiteral("-install"), QStringLiteral("/BOOT")});
    EXPECT_EQ(boot.action, Action::Install);
    EXPECT_TRUE(boot.boot);
    EXPECT_FALSE(TCommandLine::Parse({QStringLiteral("-install")}).boot);
}

TEST(CommandLineTest, RejectsUnknownWordsAndConflictingActions)
{
    // A double dash, a shortened switch, a bare dash, two actions, a word after an action, and
    // -account without an id or followed by a switch instead of an id.
    const QStringList bad[] = {
        {QStringLiteral("install")}, // no "/" or "-"
        {QStringLiteral("--install")},
        {QStringLiteral("-instal")},
        {QStringLiteral("-")},
        {QStringLiteral("-install"), QStringLiteral("-uninstall")},
        {QStringLiteral("-start"), QStringLiteral("extra")},
        {QStringLiteral("-account")}, // the account id is missing
        {QStringLiteral("-account"), QStringLiteral("-start")},
    };
    for (const QStringList& arguments : bad) {
        const TCommandLine parsed = TCommandLine::Parse(arguments);
        EXPECT_EQ(parsed.action, Action::Invalid) << arguments.join(QLatin1Char(' ')).toStdString();
        // Every rejection also carries a non-empty explanation.
        EXPECT_FALSE(parsed.invalid.isEmpty());
    }
}

TEST(CommandLineTest, OnlyTheManagerRequestsAreControlActions)
{
    const auto isControl = [](Action action) {
        // A default command with only the action set, so the answer depends on the action alone.
        TCommandLine command;
        command.action = action;
        return command.IsControlAction();
    };
    for (const Action action : {Action::Status, Action::Start, Action::Stop, Action::Pause, Action::Continue})
        EXPECT_TRUE(isControl(action));
    // Help, Account and Invalid are checked in neither list.
    for (const Action action : {Action::Run, Action::Install, Action::Uninstall, Action::Supervise})
        EXPECT_FALSE(isControl(action));
}

} // namespace
