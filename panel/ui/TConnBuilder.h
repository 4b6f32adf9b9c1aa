#pragma once
// The connection builder behind "设置数据库": builds the store's connection string from a few fields for
// each kind of store, starting from the settings dialog's current text, with a test button.

#include "ConnectionBuilder.h"
#include "DatabaseTools.h"
#include "MessageBoxPrompt.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TConnBuilder;
}

class TConnBuilder : public QDialog
{
    Q_OBJECT

public:
    TConnBuilder(const QString& appPath, const QString& connStr, QWidget* parent = nullptr,
                 TPrompt* prompt = nullptr);
    ~TConnBuilder() override;

    // The string built when the dialog was confirmed.
    QString ConnStr() const { return m_connStr; }
    TConnectionForm Form() const;

    // The form's controls by their names, for the tests.
    Ui::TConnBuilder& Controls() { return *ui; }

private:
    void showFieldsOf(TConnectionForm::Kind kind);
    void browse();
    void test();
    void confirm();
    // The string of the fields; a missing field ends the action with its message.
    QString built();

    std::unique_ptr<Ui::TConnBuilder> ui;
    QString m_appPath;
    // The keys of the string it was opened on that no field shows: kept as they were.
    QList<QPair<QString, QString>> m_otherKeys;
    TConnectionForm::Kind m_otherKeysKind = TConnectionForm::Kind::Sqlite;
    TMessageBoxPrompt m_boxPrompt;
    TPrompt& m_prompt;
    TDatabaseTools m_tools;
    QString m_connStr;
};
