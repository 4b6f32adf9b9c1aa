/*
 * Maps the dialog's eight fields to and from a TRegistration. The constructor shows Prefill's
 * values; registerAccount reads the fields, passes them to Register and writes them back.
 */
#include "TFrmAccReg.h"

#include "ui_TFrmAccReg.h"

#include "DialogParts.h"

TFrmAccReg::TFrmAccReg(TAccountOperations& operations, QWidget* parent)
    : QDialog(parent), ui(SetUpForm<Ui::TFrmAccReg>(this)), m_corpId(ui->ECorpID), m_password(ui->EPwd),
      m_corpName(ui->Edit1), m_linkMan(ui->Edit2), m_tel(ui->Edit3), m_mobile(ui->Edit4), m_email(ui->Edit5),
      m_memo(ui->Memo1), m_operations(operations)
{
    connect(ui->Button1, &QPushButton::clicked, this, [this] { RunAction([this] { registerAccount(); }); });
    connect(ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
    showFields(m_operations.Prefill());
}

TFrmAccReg::~TFrmAccReg() = default;

TRegistration TFrmAccReg::enteredFields() const
{
    return {m_corpId->text(), m_password->text(), m_corpName->text(), m_linkMan->text(),
            m_tel->text(),    m_mobile->text(),   m_email->text(),    m_memo->toPlainText()};
}

void TFrmAccReg::showFields(const TRegistration& fields)
{
    m_corpId->setText(fields.corpId);
    m_password->setText(fields.password);
    m_corpName->setText(fields.corpName);
    m_linkMan->setText(fields.linkMan);
    m_tel->setText(fields.tel);
    m_mobile->setText(fields.mobile);
    m_email->setText(fields.email);
    m_memo->setPlainText(fields.memo);
}

void TFrmAccReg::registerAccount()
{
    TRegistration entered = enteredFields();
    // The trimmed texts show in the fields whatever the outcome.
    try {
        m_operations.Register(entered);
    } catch (const TActionEnded&) {
        showFields(entered);
        throw;
    }
    showFields(entered);
    // The dialog is accepted only after a Register that returned normally.
    accept();
}
