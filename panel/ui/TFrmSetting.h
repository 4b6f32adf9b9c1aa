#pragma once
// The settings dialog "设置": the store connection and its database type, the transport and its
// addresses, the proxy, the intervals and the four work switches; testing the store and creating the
// message tables.

#include "DatabaseTools.h"
#include "MessageBoxPrompt.h"
#include "SettingsForm.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TDM;
class TGlobal;

class TFrmSetting : public QDialog
{
    Q_OBJECT

public:
    // `prompt` receives the dialog's messages (message boxes when none is given).
    TFrmSetting(TGlobal& settings, TDM* dataModule, TPrompt* prompt = nullptr, QWidget* parent = nullptr);

    // The controls' values as saving reads them.
    TSettingsInput Input() const;
    TDatabaseTools& Tools() { return m_tools; }

    QComboBox* ComboBox1;
    QLineEdit* Memo1;
    QRadioButton* RR0;
    QRadioButton* RR1;
    QRadioButton* RR2;
    QLineEdit* EURL0;
    QLineEdit* EURL1;
    QLineEdit* EURL2;
    QLineEdit* EDIT1X;
    QLineEdit* EDIT3X;
    QLineEdit* EDIT4X;
    QLineEdit* ESENDWINDOW;
    QLineEdit* EDIT5X;
    QCheckBox* CheckBox1;
    QLineEdit* EPROXYUSER;
    QLineEdit* EPROXYPASS;
    QCheckBox* CC1;
    QCheckBox* CC2;
    QCheckBox* CC3;
    QCheckBox* CC4;
    QPushButton* BtnSave;
    QPushButton* BtnCancel;
    QPushButton* BtnSet;
    QPushButton* BtnTest;
    QPushButton* BtnCreateTable3;

private:
    void load();
    void save();
    void chooseDatabase();
    void testConnection();
    void createTables();

    TGlobal& m_settings;
    TDM* m_dataModule;
    TMessageBoxPrompt m_boxPrompt;
    TPrompt* m_givenPrompt; // the builder's too; null: each window shows its own message boxes
    TPrompt& m_prompt;
    TDatabaseTools m_tools;
};
