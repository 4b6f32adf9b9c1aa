/*
 * The dialog holds a TConnectionForm's fields in its controls. The constructor parses the given
 * string into them, the kind list shows only the rows of the chosen kind, and Form reads them
 * back. Test and OK both build the string through built, which reports a build error through the
 * prompt. Test hands the string to the database tools under the busy runner; OK keeps it and
 * accepts. Keys of the original string that no field shows go back out unchanged.
 */
#include "TConnBuilder.h"

#include "ui_TConnBuilder.h"

#include "BusyRunner.h"
#include "DialogParts.h"

#include <QDir>
#include <QFileDialog>

namespace {

using Kind = TConnectionForm::Kind;

// The kinds in the order of the list.
const Kind kinds[] = {Kind::Sqlite, Kind::MySql, Kind::PostgreSql, Kind::Odbc, Kind::SqlServer};

QString kindCaption(Kind kind)
{
    switch (kind) {
    case Kind::Sqlite:
        return QStringLiteral("SQLite 数据库文件");
    case Kind::MySql:
        return QStringLiteral("MariaDB / MySQL");
    case Kind::PostgreSql:
        return QStringLiteral("PostgreSQL");
    case Kind::Odbc:
        return QStringLiteral("ODBC 数据源");
    case Kind::SqlServer:
        return QStringLiteral("SQL Server (FreeTDS)");
    }
    return {};
}

} // namespace

TConnBuilder::TConnBuilder(const QString& appPath, const QString& connStr, QWidget* parent, TPrompt* prompt)
    : QDialog(parent), ui(SetUpForm<Ui::TConnBuilder>(this)), m_appPath(appPath), m_boxPrompt(this),
      m_prompt(prompt ? *prompt : m_boxPrompt), m_tools(appPath, m_prompt)
{
    // Tool work such as the connection test runs through RunBusy, off the window's thread.
    m_tools.SetRunner(RunBusy);
    for (const Kind kind : kinds)
        ui->CbKind->addItem(kindCaption(kind));
    ui->CbDataSource->addItems(OdbcDataSources());

    connect(ui->CbKind, &QComboBox::currentIndexChanged, this, [this](int index) {
        // An index of -1 comes when the list has no current item and names no kind.
        if (index >= 0)
            showFieldsOf(kinds[index]);
    });
    connect(ui->BtnBrowse, &QPushButton::clicked, this, &TConnBuilder::browse);
    // Both go through RunAction, so an error shown by built ends the action before the test runs
    // or the dialog is accepted.
    connect(ui->BtnTestConn, &QPushButton::clicked, this, [this] { RunAction([this] { test(); }); });
    connect(ui->BtnOk, &QPushButton::clicked, this, [this] { RunAction([this] { confirm(); }); });
    connect(ui->BtnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Start from the settings dialog's text.
    const TConnectionForm form = TConnectionForm::Parse(connStr);
    m_otherKeys = form.otherKeys;
    m_otherKeysKind = form.otherKeysKind;
    ui->EFile->setText(form.file);
    ui->EServer->setText(form.server);
    ui->EPort->setText(form.port);
    ui->EDatabase->setText(form.database);
    ui->EUser->setText(form.user);
    ui->EPassword->setText(form.password);
    ui->CbDataSource->setCurrentText(form.dataSource);
    ui->EOdbcText->setText(form.odbcText);
    // The parsed kind's position in the list's order; PostgreSql, for example, gives 2.
    const int index =
        static_cast<int>(std::find(std::begin(kinds), std::end(kinds), form.kind) - std::begin(kinds));
    ui->CbKind->setCurrentIndex(index);
    // Called directly as well, because setting the index the list already holds, such as 0, emits
    // no change.
    showFieldsOf(form.kind);
}

TConnBuilder::~TConnBuilder() = default;

void TConnBuilder::showFieldsOf(Kind kind)
{
    // The three server kinds share host, port, database, user and password; ODBC shows only user
    // and password beside its data source and text.
    const bool server = kind == Kind::MySql || kind == Kind::PostgreSql || kind == Kind::SqlServer;
    const auto show = [&](QWidget* field, bool visible) { ui->Fields->setRowVisible(field, visible); };
    show(ui->FileRow, kind == Kind::Sqlite);
    show(ui->CbDataSource, kind == Kind::Odbc);
    show(ui->EOdbcText, kind == Kind::Odbc);
    show(ui->EServer, server);
    show(ui->EPort, server);
    show(ui->EDatabase, server);
    show(ui->EUser, server || kind == Kind::Odbc);
    show(ui->EPassword, server || kind == Kind::Odbc);
}

TConnectionForm TConnBuilder::Form() const
{
    TConnectionForm form;
    // qMax turns the -1 of a list without a current item into the first kind.
    form.kind = kinds[qMax(0, ui->CbKind->currentIndex())];
    form.file = ui->EFile->text();
    form.server = ui->EServer->text();
    // Port and data source are trimmed; the other texts go as typed.
    form.port = ui->EPort->text().trimmed();
    form.database = ui->EDatabase->text();
    form.user = ui->EUser->text();
    form.password = ui->EPassword->text();
    form.dataSource = ui->CbDataSource->currentText().trimmed();
    form.odbcText = ui->EOdbcText->text();
    form.otherKeys = m_otherKeys;
    form.otherKeysKind = m_otherKeysKind;
    return form;
}

void TConnBuilder::browse()
{
    // A save dialog, so that a new file can be named; no overwrite question, since the file is
    // only picked here and not written.
    const QString file =
        QFileDialog::getSaveFileName(this, QStringLiteral("数据库文件"), m_appPath + ui->EFile->text(),
                                     QStringLiteral("SQLite (*.db *.sqlite *.sqlite3);;* (*)"), nullptr,
                                     QFileDialog::DontConfirmOverwrite);
    if (file.isEmpty())
        return;
    // A file in the program folder is kept relative: the folder may move as a whole.
    const QString relative = QDir(m_appPath).relativeFilePath(file);
    // A path that climbs out of the folder, such as "../data/z.db", is kept absolute instead.
    ui->EFile->setText(relative.startsWith(QLatin1String("..")) ? file : relative);
}

QString TConnBuilder::built()
{
    QString error;
    const QString text = Form().Build(&error);
    // Empty text marks failure; the error text comes from Build.
    if (text.isEmpty())
        ShowInfo(m_prompt, error, true);
    return text;
}

void TConnBuilder::test()
{
    QString text = built();
    m_tools.TestConnection(text);
}

void TConnBuilder::confirm()
{
    m_connStr = built();
    // accept follows built, so ConnStr is set before the dialog reports Accepted.
    accept();
}
