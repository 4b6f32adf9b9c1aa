#include "TFrmSetting.h"

#include "BusyRunner.h"
#include "DialogParts.h"
#include "Global.h"
#include "TConnBuilder.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QVBoxLayout>

TFrmSetting::TFrmSetting(TGlobal& settings, TDM* dataModule, TPrompt* prompt, QWidget* parent)
    : QDialog(parent), m_settings(settings), m_dataModule(dataModule), m_boxPrompt(this),
      m_givenPrompt(prompt), m_prompt(prompt ? *prompt : m_boxPrompt), m_tools(settings.AppPath, m_prompt)
{
    SetUpDialog(this, QStringLiteral("设置"));
    m_tools.SetRunner(RunBusy);

    // The store.
    auto* dbBox = new QGroupBox(QStringLiteral("数据库连接"));
    auto* dbForm = new QFormLayout;
    ComboBox1 = Named(new QComboBox, "ComboBox1", QStringLiteral("数据库类型"));
    ComboBox1->setEditable(true);
    // The edit field is what a screen reader meets first: it carries the name too.
    ComboBox1->lineEdit()->setAccessibleName(QStringLiteral("数据库类型"));
    ComboBox1->addItems(DatabaseTypes());
    dbForm->addRow(QStringLiteral("数据库类型"), ComboBox1);
    Memo1 = Named(new QLineEdit, "Memo1", QStringLiteral("数据库连接"));
    Memo1->setMinimumWidth(460);
    dbForm->addRow(QStringLiteral("连接字符串"), Memo1);
    BtnSet = PlainButton("BtnSet", QStringLiteral("设置数据库"));
    BtnTest = PlainButton("BtnTest", QStringLiteral("测试数据库连接"));
    BtnCreateTable3 = PlainButton("BtnCreateTable3", QStringLiteral("创建表"));
    dbForm->addRow(LeftRow({BtnSet, BtnTest, BtnCreateTable3}));
    dbBox->setLayout(dbForm);

    // The transport and its addresses.
    auto* methodBox = new QGroupBox(QStringLiteral("运行方式"));
    RR0 = Named(new QRadioButton(QStringLiteral("WebService")), "RR0", QStringLiteral("WebService"));
    RR1 = Named(new QRadioButton(QStringLiteral("Socket")), "RR1", QStringLiteral("Socket"));
    RR2 = Named(new QRadioButton(QStringLiteral("Soap")), "RR2", QStringLiteral("Soap"));
    auto* methods = new QButtonGroup(this);
    for (QRadioButton* r : {RR0, RR1, RR2})
        methods->addButton(r);
    TabToSelected({RR0, RR1, RR2});
    methodBox->setLayout(LeftRow({RR0, RR1, RR2}));

    auto* urlBox = new QGroupBox(QStringLiteral("接入点"));
    auto* urlForm = new QFormLayout;
    EURL0 = LabelledEdit(urlForm, "EURL0", QStringLiteral("WebService地址"));
    EURL1 = LabelledEdit(urlForm, "EURL1", QStringLiteral("SOCKET地址"));
    EURL2 = LabelledEdit(urlForm, "EURL2", QStringLiteral("Soap地址"));
    urlBox->setLayout(urlForm);

    // Intervals, proxy and switches.
    auto* setBox = new QGroupBox(QStringLiteral("设置"));
    auto* setGrid = new QGridLayout;
    auto* numbers = new QFormLayout;
    EDIT1X = LabelledEdit(numbers, "EDIT1X", QStringLiteral("每查询数(20-1000)"));
    EDIT3X = LabelledEdit(numbers, "EDIT3X", QStringLiteral("查询间隔( 毫秒)"));
    EDIT4X = LabelledEdit(numbers, "EDIT4X", QStringLiteral("发送间隔( 毫秒)"));
    ESENDWINDOW = LabelledEdit(numbers, "ESENDWINDOW", QStringLiteral("同时发送数(1-64)"));
    EDIT5X = LabelledEdit(numbers, "EDIT5X", QStringLiteral("接收间隔( 秒)"));
    auto* proxy = new QFormLayout;
    CheckBox1 = Named(new QCheckBox(QStringLiteral("使用代理服务器(限socket和Soap方式)")), "CheckBox1",
                      QStringLiteral("使用代理服务器(限socket和Soap方式)"));
    proxy->addRow(CheckBox1);
    EPROXYUSER = LabelledEdit(proxy, "EPROXYUSER", QStringLiteral("代理账户"));
    EPROXYPASS = LabelledEdit(proxy, "EPROXYPASS", QStringLiteral("代理密码"));
    EPROXYPASS->setEchoMode(QLineEdit::Password);
    CC1 = Named(new QCheckBox(QStringLiteral("短信发送")), "CC1", QStringLiteral("短信发送"));
    CC2 = Named(new QCheckBox(QStringLiteral("短信接收")), "CC2", QStringLiteral("短信接收"));
    CC3 = Named(new QCheckBox(QStringLiteral("彩信发送")), "CC3", QStringLiteral("彩信发送"));
    CC4 = Named(new QCheckBox(QStringLiteral("彩信接收")), "CC4", QStringLiteral("彩信接收"));
    QHBoxLayout* switches = LeftRow({CC1, CC2, CC3, CC4});
    setGrid->addLayout(numbers, 0, 0);
    setGrid->addLayout(proxy, 0, 1);
    setGrid->addLayout(switches, 1, 0, 1, 2);
    setBox->setLayout(setGrid);

    BtnSave = Named(new QPushButton(QStringLiteral("保存")), "BtnSave", QStringLiteral("保存"));
    BtnSave->setDefault(true);
    BtnCancel = PlainButton("BtnCancel", QStringLiteral("取消"));
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(BtnSave);
    bottom->addWidget(BtnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(dbBox);
    layout->addWidget(methodBox);
    layout->addWidget(urlBox);
    layout->addWidget(setBox);
    layout->addLayout(bottom);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(BtnSave, &QPushButton::clicked, this, [this] { RunAction([this] { save(); }); });
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(BtnSet, &QPushButton::clicked, this, &TFrmSetting::chooseDatabase);
    connect(BtnTest, &QPushButton::clicked, this, [this] { RunAction([this] { testConnection(); }); });
    connect(BtnCreateTable3, &QPushButton::clicked, this, [this] { RunAction([this] { createTables(); }); });
    load();
}

void TFrmSetting::load()
{
    const TSettingsInput input = LoadSettingsInput(m_settings);
    Memo1->setText(input.connStr);
    RR0->setChecked(input.method == TSettingsInput::Method::WebService);
    RR1->setChecked(input.method == TSettingsInput::Method::Socket);
    RR2->setChecked(input.method == TSettingsInput::Method::Soap);
    EURL0->setText(input.url0);
    EURL1->setText(input.url1);
    EURL2->setText(input.url2);
    CheckBox1->setChecked(input.proxy);
    EDIT1X->setText(input.queryCnt);
    EDIT3X->setText(input.sleepX);
    EDIT4X->setText(input.sleepY);
    ESENDWINDOW->setText(input.sendWindow);
    EDIT5X->setText(input.sleepRev);
    EPROXYUSER->setText(input.proxyUser);
    EPROXYPASS->setText(input.proxyPass);
    ComboBox1->setCurrentIndex(input.dbTypeListed ? ComboBox1->findText(input.dbType) : -1);
    CC1->setChecked(input.canSend);
    CC2->setChecked(input.canRev);
    CC3->setChecked(input.canSendMMS);
    CC4->setChecked(input.canRevMMS);
}

TSettingsInput TFrmSetting::Input() const
{
    TSettingsInput input;
    input.dbType = ComboBox1->currentText();
    input.dbTypeListed = ComboBox1->findText(input.dbType, Qt::MatchExactly) >= 0;
    input.connStr = Memo1->text();
    input.method = RR1->isChecked()   ? TSettingsInput::Method::Socket
                   : RR2->isChecked() ? TSettingsInput::Method::Soap
                   : RR0->isChecked() ? TSettingsInput::Method::WebService
                                      : TSettingsInput::Method::None;
    input.url0 = EURL0->text();
    input.url1 = EURL1->text();
    input.url2 = EURL2->text();
    input.queryCnt = EDIT1X->text();
    input.sleepX = EDIT3X->text();
    input.sleepY = EDIT4X->text();
    input.sleepRev = EDIT5X->text();
    input.sendWindow = ESENDWINDOW->text();
    input.proxy = CheckBox1->isChecked();
    input.proxyUser = EPROXYUSER->text();
    input.proxyPass = EPROXYPASS->text();
    input.canSend = CC1->isChecked();
    input.canRev = CC2->isChecked();
    input.canSendMMS = CC3->isChecked();
    input.canRevMMS = CC4->isChecked();
    return input;
}

void TFrmSetting::save()
{
    TSettingsInput input = Input();
    // The trimmed numbers show in the edits whether or not the checks pass.
    const auto showTrimmed = [&] {
        EDIT1X->setText(input.queryCnt);
        EDIT3X->setText(input.sleepX);
        EDIT4X->setText(input.sleepY);
        ESENDWINDOW->setText(input.sendWindow);
        EDIT5X->setText(input.sleepRev);
    };
    try {
        SaveSettings(m_settings, input, m_prompt, m_dataModule);
    } catch (const TActionEnded&) {
        if (input.dbTypeListed)
            showTrimmed();
        throw;
    }
    showTrimmed();
    accept();
}

void TFrmSetting::chooseDatabase()
{
    TConnBuilder builder(m_settings.AppPath, Memo1->text(), this, m_givenPrompt);
    if (builder.exec() == QDialog::Accepted)
        Memo1->setText(builder.ConnStr());
}

void TFrmSetting::testConnection()
{
    QString connStr = Memo1->text();
    const auto writeBack = qScopeGuard([&] { Memo1->setText(connStr); });
    m_tools.TestConnection(connStr);
}

void TFrmSetting::createTables()
{
    QString connStr = Memo1->text();
    const auto writeBack = qScopeGuard([&] { Memo1->setText(connStr); });
    m_tools.CreateTables(ComboBox1->currentText(), ComboBox1->findText(ComboBox1->currentText()) >= 0,
                         connStr);
}
