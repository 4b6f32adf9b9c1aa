#pragma once
// The settings dialog "设置": the store connection and its database type, the transport and its
// addresses, the proxy, the intervals and the four work switches; testing the store and creating the
// message tables.

#include "DatabaseTools.h"
#include "MessageBoxPrompt.h"
#include "SettingsForm.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class TDM;
class TGlobal;

namespace Ui {
class TFrmSetting;
}

class TFrmSetting : public QDialog
{
    Q_OBJECT

public:
    // `prompt` receives the dialog's messages (message boxes when none is given).
    TFrmSetting(TGlobal& settings, TDM* dataModule, TPrompt* prompt = nullptr, QWidget* parent = nullptr);
    ~TFrmSetting() override;

    // The controls' values as saving reads them.
    TSettingsInput Input() const;

    // The form's controls by their names, for the tests.
    Ui::TFrmSetting& Controls() { return *ui; }

private:
    void load();
    void save();
    void chooseDatabase();
    void testConnection();
    void createTables();

    std::unique_ptr<Ui::TFrmSetting> ui;
    QComboBox* const m_databaseType;
    QLineEdit* const m_connectionString;
    QRadioButton* const m_webServiceMethod;
    QRadioButton* const m_socketMethod;
    QRadioButton* const m_soapMethod;
    QLineEdit* const m_webServiceAddress;
    QLineEdit* const m_socketAddress;
    QLineEdit* const m_soapAddress;
    QLineEdit* const m_queryCount;
    QLineEdit* const m_queryInterval;
    QLineEdit* const m_sendInterval;
    QLineEdit* const m_sendWindow;
    QLineEdit* const m_receiveInterval;
    QCheckBox* const m_useProxy;
    QLineEdit* const m_proxyUser;
    QLineEdit* const m_proxyPassword;
    QCheckBox* const m_smsSending;
    QCheckBox* const m_smsReceiving;
    QCheckBox* const m_mmsSending;
    QCheckBox* const m_mmsReceiving;
    TGlobal& m_settings;
    TDM* m_dataModule;
    TMessageBoxPrompt m_boxPrompt;
    TPrompt* m_givenPrompt; // the builder's too; null: each window shows its own message boxes
    TPrompt& m_prompt;
    TDatabaseTools m_tools;
};
