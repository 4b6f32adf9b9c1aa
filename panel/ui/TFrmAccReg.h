#pragma once
// The registration dialog "账户注册": the account and the company data, filled from the gateway when an
// account exists.

#include "AccountOperations.h"

#include <QDialog>

#include <memory>

class QLineEdit;
class QPlainTextEdit;

namespace Ui {
class TFrmAccReg;
}

class TFrmAccReg : public QDialog
{
    Q_OBJECT

public:
    // Fills the fields through `operations.Prefill()` (its message, if any, shows before the dialog).
    TFrmAccReg(TAccountOperations& operations, QWidget* parent = nullptr);
    ~TFrmAccReg() override;

    // The form's controls by their names, for the tests.
    Ui::TFrmAccReg& Controls() { return *ui; }

private:
    TRegistration enteredFields() const;
    void showFields(const TRegistration& fields);
    void registerAccount();

    std::unique_ptr<Ui::TFrmAccReg> ui;
    QLineEdit* const m_corpId;
    QLineEdit* const m_password;
    QLineEdit* const m_corpName;
    QLineEdit* const m_linkMan;
    QLineEdit* const m_tel;
    QLineEdit* const m_mobile;
    QLineEdit* const m_email;
    QPlainTextEdit* const m_memo;
    TAccountOperations& m_operations;
};
