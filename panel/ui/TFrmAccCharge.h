#pragma once
// The top-up dialog "账户充值": a recharge card for SMS or MMS; stays open for another card.

#include "AccountOperations.h"

#include <QDialog>

#include <memory>

class QLineEdit;
class QRadioButton;

namespace Ui {
class TFrmAccCharge;
}

class TFrmAccCharge : public QDialog
{
    Q_OBJECT

public:
    TFrmAccCharge(TAccountOperations& operations, QWidget* parent = nullptr);
    ~TFrmAccCharge() override;

    // The form's controls by their names, for the tests.
    Ui::TFrmAccCharge& Controls() { return *ui; }

private:
    void chargeUp();

    std::unique_ptr<Ui::TFrmAccCharge> ui;
    QLineEdit* const m_card;
    QLineEdit* const m_cardPassword;
    QRadioButton* const m_forMms;
    TAccountOperations& m_operations;
};
