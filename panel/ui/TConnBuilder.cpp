#include "TConnBuilder.h"

#include "BusyRunner.h"
#include "DialogParts.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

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
    : QDialog(parent), m_appPath(appPath), m_boxPrompt(this), m_prompt(prompt ? *prompt : m_boxPrompt),
      m_tools(appPath, m_prompt)
{
    SetUpDialog(this, QStringLiteral("设置数据库"));
    m_tools.SetRunner(RunBusy);

    m_form = new QFormLayout;
    CbKind = Named(new QComboBox, "CbKind", QStringLiteral("数据库种类"));
    for (const Kind kind : kinds)
        CbKind->addItem(kindCaption(kind));
    m_form->addRow(QStringLiteral("数据库种类"), CbKind);

    EFile = Named(new QLineEdit, "EFile", QStringLiteral("数据库文件"));
    EFile->setMinimumWidth(320);
    BtnBrowse = Named(new QPushButton(QStringLiteral("浏览...")), "BtnBrowse", QStringLiteral("浏览..."));
    BtnBrowse->setAutoDefault(false);
    m_fileRow = new QWidget;
    auto* fileLayout = new QHBoxLayout(m_fileRow);
    fileLayout->setContentsMargins(0, 0, 0, 0);
    fileLayout->addWidget(EFile);
    fileLayout->addWidget(BtnBrowse);
    m_form->addRow(QStringLiteral("数据库文件"), m_fileRow);

    const auto line = [&](const char* objectName, const QString& label) {
        auto* edit = Named(new QLineEdit, objectName, label);
        m_form->addRow(label, edit);
        return edit;
    };
    CbDataSource = Named(new QComboBox, "CbDataSource", QStringLiteral("数据源"));
    CbDataSource->setEditable(true);
    CbDataSource->addItems(OdbcDataSources());
    m_form->addRow(QStringLiteral("数据源"), CbDataSource);
    EOdbcText = line("EOdbcText", QStringLiteral("ODBC连接串"));
    EOdbcText->setPlaceholderText(QStringLiteral("Driver=...;Server=...;Database=..."));
    EServer = line("EServer", QStringLiteral("服务器"));
    EPort = line("EPort", QStringLiteral("端口"));
    EDatabase = line("EDatabase", QStringLiteral("数据库"));
    EUser = line("EUser", QStringLiteral("用户名"));
    EPassword = line("EPassword", QStringLiteral("密码"));
    EPassword->setEchoMode(QLineEdit::Password);

    BtnTestConn =
        Named(new QPushButton(QStringLiteral("测试连接")), "BtnTestConn", QStringLiteral("测试连接"));
    BtnOk = Named(new QPushButton(QStringLiteral("确定")), "BtnOk", QStringLiteral("确定"));
    BtnCancel = Named(new QPushButton(QStringLiteral("取消")), "BtnCancel", QStringLiteral("取消"));
    BtnTestConn->setAutoDefault(false);
    BtnCancel->setAutoDefault(false);
    BtnOk->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BtnTestConn);
    buttons->addStretch();
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(m_form);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(CbKind, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            showFieldsOf(kinds[index]);
    });
    connect(BtnBrowse, &QPushButton::clicked, this, &TConnBuilder::browse);
    connect(BtnTestConn, &QPushButton::clicked, this, [this] { RunAction([this] { test(); }); });
    connect(BtnOk, &QPushButton::clicked, this, [this] { RunAction([this] { confirm(); }); });
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Start from the settings dialog's text.
    const TConnectionForm form = TConnectionForm::Parse(connStr);
    m_otherKeys = form.otherKeys;
    m_otherKeysKind = form.otherKeysKind;
    EFile->setText(form.file);
    EServer->setText(form.server);
    EPort->setText(form.port);
    EDatabase->setText(form.database);
    EUser->setText(form.user);
    EPassword->setText(form.password);
    CbDataSource->setCurrentText(form.dataSource);
    EOdbcText->setText(form.odbcText);
    const int index =
        static_cast<int>(std::find(std::begin(kinds), std::end(kinds), form.kind) - std::begin(kinds));
    CbKind->setCurrentIndex(index);
    showFieldsOf(form.kind);
}

void TConnBuilder::showFieldsOf(Kind kind)
{
    const bool server = kind == Kind::MySql || kind == Kind::PostgreSql || kind == Kind::SqlServer;
    const auto show = [&](QWidget* field, bool visible) { m_form->setRowVisible(field, visible); };
    show(m_fileRow, kind == Kind::Sqlite);
    show(CbDataSource, kind == Kind::Odbc);
    show(EOdbcText, kind == Kind::Odbc);
    show(EServer, server);
    show(EPort, server);
    show(EDatabase, server);
    show(EUser, server || kind == Kind::Odbc);
    show(EPassword, server || kind == Kind::Odbc);
}

TConnectionForm TConnBuilder::Form() const
{
    TConnectionForm form;
    form.kind = kinds[qMax(0, CbKind->currentIndex())];
    form.file = EFile->text();
    form.server = EServer->text();
    form.port = EPort->text().trimmed();
    form.database = EDatabase->text();
    form.user = EUser->text();
    form.password = EPassword->text();
    form.dataSource = CbDataSource->currentText().trimmed();
    form.odbcText = EOdbcText->text();
    form.otherKeys = m_otherKeys;
    form.otherKeysKind = m_otherKeysKind;
    return form;
}

void TConnBuilder::browse()
{
    const QString file =
        QFileDialog::getSaveFileName(this, QStringLiteral("数据库文件"), m_appPath + EFile->text(),
                                     QStringLiteral("SQLite (*.db *.sqlite *.sqlite3);;* (*)"), nullptr,
                                     QFileDialog::DontConfirmOverwrite);
    if (file.isEmpty())
        return;
    // A file in the program folder is kept relative: the folder may move as a whole.
    const QString relative = QDir(m_appPath).relativeFilePath(file);
    EFile->setText(relative.startsWith(QLatin1String("..")) ? file : relative);
}

QString TConnBuilder::built()
{
    QString error;
    const QString text = Form().Build(&error);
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
    accept();
}
