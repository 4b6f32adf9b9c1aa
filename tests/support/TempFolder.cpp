/*
 * Gives each test its own temporary program folder. The helpers write and read files there, and
 * loadGlobal builds a settings object from that folder and points the process-wide Global at it.
 * TearDown destroys that object and sets the ANSI code page back to UTF-8.
 */
#include "TempFolder.h"

#include "AnsiCodec.h"

#include <QDir>
#include <QFile>

void TempFolderTest::SetUp()
{
    ASSERT_TRUE(dir.isValid());
}

void TempFolderTest::TearDown()
{
    global.reset();
    SetAnsiCodePage(QStringLiteral("UTF-8"));
}

QString TempFolderTest::appPath() const
{
    return dir.path() + QLatin1Char('/');
}

void TempFolderTest::writeSettings(const QStringList& lines) const
{
    writeFile(QStringLiteral("Setting.ini"), lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n");
}

void TempFolderTest::writeFile(const QString& name, const QByteArray& data) const
{
    QFile f(appPath() + name);
    // On failure the assertion returns from this function, so nothing is written.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

QByteArray TempFolderTest::readFile(const QString& name) const
{
    QFile f(appPath() + name);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

TGlobal& TempFolderTest::loadGlobal(TGlobal::Role role)
{
    // Destroys the previous object before the new one is built.
    global.reset();
    global = std::make_unique<TGlobal>(role, appPath());
    Global = global.get();
    return *global;
}
