#pragma once
// A fresh program folder per test: its own Setting.ini, Log/ and settings object.

#include "Global.h"
#include "QtPrinters.h"

#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

class TempFolderTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The program folder with a trailing "/".
    QString appPath() const;
    // Writes Setting.ini from lines (CRLF line ends).
    void writeSettings(const QStringList& lines) const;
    void writeFile(const QString& name, const QByteArray& data) const;
    QByteArray readFile(const QString& name) const;
    // Creates the settings object from the folder and makes it the process's one.
    TGlobal& loadGlobal(TGlobal::Role role = TGlobal::Role::Engine);

    QTemporaryDir dir;
    std::unique_ptr<TGlobal> global;
};
