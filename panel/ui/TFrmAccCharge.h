#pragma once
// The top-up dialog "账户充值": a recharge card for SMS or MMS; stays open for another card.

#include "AccountOperations.h"

#include <QDialog>

class QLineEdit;
class QPushButton;
class QRadioButton;

class TFrmAccCharge : public QDialog
{
    Q_OBJECT

public:
    TFrmAccCharge(TAccountOperations& operations, QWidget* parent = nullptr);

    QLineEdit* Edit1;
    QLineEdit* Edit2;
    QRadioButton* RadioButton1;
    QRadioButton* RadioButton2;
    QPushButton* Button1;
    QPushButton* Button2;

private:
    TAccountOperations& m_operations;
};
