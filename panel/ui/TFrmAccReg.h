#pragma once
// The registration dialog "账户注册": the account and the company data, filled from the gateway when an
// account exists.

#include "AccountOperations.h"
#include "MessageBoxPrompt.h"

#include <QDialog>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TFrmAccReg : public QDialog
{
    Q_OBJECT

public:
    // Fills the fields through `operations.Prefill()` (its message, if any, shows before the dialog).
    TFrmAccReg(TAccountOperations& operations, QWidget* parent = nullptr);

    QLineEdit* ECorpID;
    QLineEdit* EPwd;
    QLineEdit* Edit1;
    QLineEdit* Edit2;
    QLineEdit* Edit3;
    QLineEdit* Edit4;
    QLineEdit* Edit5;
    QPlainTextEdit* Memo1;
    QPushButton* Button1;
    QPushButton* Button2;

private:
    void registerAccount();

    TAccountOperations& m_operations;
};
