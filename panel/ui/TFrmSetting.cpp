/*
 * Runs the settings dialog: load copies the values LoadSettingsInput derives from TGlobal into the
 * controls, and Input reads them back into a TSettingsInput that save passes to SaveSettings with
 * the prompt and the data module. Testing the store and creating the tables go through
 * TDatabaseTools, which is set to run its work through RunBusy. A save that ends early throws
 * TActionEnded and leaves the dialog open; only a successful save accepts it.
 */
#include "TFrmSetting.h"

#include "ui_TFrmSetting.h"

#include "BusyRunner.h"
#include "DialogParts.h"
#include "Global.h"
#include "TConnBuilder.h"

#include <QScopeGuard>

// The field order in the header matters: ui is set up before the control pointers read from it,
// and m_boxPrompt exists before m_prompt may bind to it. m_givenPrompt keeps the caller's prompt,
// which may be null, apart from the fallback.
TFrmSetting::TFrmSetting(TGlobal& settings, TDM* dataModule, TPrompt* prompt, QWidget* parent)
    : QDialog(parent), ui(SetUpForm<Ui::TFrmSetting>(this)), m_databaseType(ui->ComboBox1),
      m_connectionString(ui->Memo1), m_webServiceMethod(ui->RR0), m_socketMethod(ui->RR1),
      m_soapMethod(ui->RR2), m_webServiceAddress(ui->EURL0), m_socketAddress(ui->EURL1),
      m_soapAddress(ui->EURL2), m_queryCount(ui->EDIT1X), m_queryInterval(ui->EDIT3X),
      m_sendInterval(ui->EDIT4X), m_sendWindow(ui->ESENDWINDOW), m_receiveInterval(ui->EDIT5X),
      m_useProxy(ui->CheckBox1), m_proxyUser(ui->EPROXYUSER), m_proxyPassword(ui->EPROXYPASS),
      m_smsSending(ui->CC1), m_smsReceiving(ui->CC2), m_mmsSending(ui->CC3), m_mmsReceiving(ui->CC4),
      m_settings(settings), m_dataModule(dataModule), m_boxPrompt(this), m_givenPrompt(prompt),
      m_prompt(prompt ? *prompt : m_boxPrompt), m_tools(settings.AppPath, m_prompt)
{
    m_tools.SetRunner(RunBusy);
    // The edit field is what a screen reader meets first: it carries the name too.
    m_databaseType->lineEdit()->setAccessibleName(m_databaseType->accessibleName());
    // The types are listed before load runs, so load's findText can find the stored type.
    m_databaseType->addItems(DatabaseTypes());
    TabToSelected({m_webServiceMethod, m_socketMethod, m_soapMethod});

    // save rethrows TActionEnded, so it runs through RunAction like the test and the table
    // creation.
    connect(ui->BtnSave, &QPushButton::clicked, this, [this] { RunAction([this] { save(); }); });
    connect(ui->BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->BtnSet, &QPushButton::clicked, this, &TFrmSetting::chooseDatabase);
    connect(ui->BtnTest, &QPushButton::clicked, this, [this] { RunAction([this] { testConnection(); }); });
    connect(ui->BtnCreateTable3, &QPushButton::clicked, this,
            [this] { RunAction([this] { createTables(); }); });
    // Filled last, after the list of types exists and the buttons are connected.
    load();
}

TFrmSetting::~TFrmSetting() = default;

void TFrmSetting::load()
{
    const TSettingsInput input = LoadSettingsInput(m_settings);
    m_connectionString->setText(input.connStr);
    m_webServiceMethod->setChecked(input.method == TSettingsInput::Method::WebService);
    m_socketMethod->setChecked(input.method == TSettingsInput::Method::Socket);
    m_soapMethod->setChecked(input.method == TSettingsInput::Method::Soap);
    m_webServiceAddress->setText(input.url0);
    m_socketAddress->setText(input.url1);
    m_soapAddress->setText(input.url2);
    m_useProxy->setChecked(input.proxy);
    m_queryCount->setText(input.queryCnt);
    m_queryInterval->setText(input.sleepX);
    m_sendInterval->setText(input.sleepY);
    m_sendWindow->setText(input.sendWindow);
    m_receiveInterval->setText(input.sleepRev);
    m_proxyUser->setText(input.proxyUser);
    m_proxyPassword->setText(input.proxyPass);
    // A stored type that is not listed leaves the combo on index -1 instead of picking some other
    // entry.
    m_databaseType->setCurrentIndex(input.dbTypeListed ? m_databaseType->findText(input.dbType) : -1);
    m_smsSending->setChecked(input.canSend);
    m_smsReceiving->setChecked(input.canRev);
    m_mmsSending->setChecked(input.canSendMMS);
    m_mmsReceiving->setChecked(input.canRevMMS);
}

TSettingsInput TFrmSetting::Input() const
{
    TSettingsInput input;
    input.dbType = m_databaseType->currentText();
    // Text typed into the editable combo that matches no entry gives false here, and save then
    // skips showing the trimmed numbers.
    input.dbTypeListed = m_databaseType->findText(input.dbType, Qt::MatchExactly) >= 0;
    input.connStr = m_connectionString->text();
    // The checks are read in the order socket, SOAP, web service, so socket wins if more than one
    // is checked. With none checked the method is None.
    input.method = m_socketMethod->isChecked()       ? TSettingsInput::Method::Socket
                   : m_soapMethod->isChecked()       ? TSettingsInput::Method::Soap
                   : m_webServiceMethod->isChecked() ? TSettingsInput::Method::WebService
                                                     : TSettingsInput::Method::None;
    input.url0 = m_webServiceAddress->text();
    input.url1 = m_socketAddress->text();
    input.url2 = m_soapAddress->text();
    input.queryCnt = m_queryCount->text();
    input.sleepX = m_queryInterval->text();
    input.sleepY = m_sendInterval->text();
    input.sleepRev = m_receiveInterval->text();
    input.sendWindow = m_sendWindow->text();
    input.proxy = m_useProxy->isChecked();
    input.proxyUser = m_proxyUser->text();
    input.proxyPass = m_proxyPassword->text();
    input.canSend = m_smsSending->isChecked();
    input.canRev = m_smsReceiving->isChecked();
    input.canSendMMS = m_mmsSending->isChecked();
    input.canRevMMS = m_mmsReceiving->isChecked();
    return input;
}

void TFrmSetting::save()
{
    TSettingsInput input = Input();
    // The trimmed numbers show in the edits whether or not the checks pass.
    const auto showTrimmed = [&] {
        m_queryCount->setText(input.queryCnt);
        m_queryInterval->setText(input.sleepX);
        m_sendInterval->setText(input.sleepY);
        m_sendWindow->setText(input.sendWindow);
        m_receiveInterval->setText(input.sleepRev);
    };
    // When the save ends early, the trimmed numbers are shown only if the type was listed. The
    // exception is then rethrown so the dialog stays open with the edits as they are.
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
    // The builder gets the caller's prompt, not the fallback: when it is null, the builder shows
    // its own message boxes, parented to itself.
    TConnBuilder builder(m_settings.AppPath, m_connectionString->text(), this, m_givenPrompt);
    if (builder.exec() == QDialog::Accepted)
        m_connectionString->setText(builder.ConnStr());
}

void TFrmSetting::testConnection()
{
    QString connStr = m_connectionString->text();
    // The guard writes connStr back to the edit even when the test throws, so whatever the tools
    // leave in connStr reaches the screen.
    const auto writeBack = qScopeGuard([&] { m_connectionString->setText(connStr); });
    m_tools.TestConnection(connStr);
}

void TFrmSetting::createTables()
{
    QString connStr = m_connectionString->text();
    const auto writeBack = qScopeGuard([&] { m_connectionString->setText(connStr); });
    // The listed flag uses findText's default exact, case-sensitive match on the combo's current
    // text.
    m_tools.CreateTables(m_databaseType->currentText(),
                         m_databaseType->findText(m_databaseType->currentText()) >= 0, connStr);
}
