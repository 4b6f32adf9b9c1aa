/*
 * Button1 runs chargeUp through RunAction and leaves the dialog open for another card; Button2
 * rejects.
 */
#include "TFrmAccCharge.h"

#include "ui_TFrmAccCharge.h"

#include "DialogParts.h"

#include <QScopeGuard>

TFrmAccCharge::TFrmAccCharge(TAccountOperations& operations, QWidget* parent)
    : QDialog(parent), ui(SetUpForm<Ui::TFrmAccCharge>(this)), m_card(ui->Edit1), m_cardPassword(ui->Edit2),
      m_forMms(ui->RadioButton2), m_operations(operations)
{
    connect(ui->Button1, &QPushButton::clicked, this, [this] { RunAction([this] { chargeUp(); }); });
    connect(ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
}

TFrmAccCharge::~TFrmAccCharge() = default;

void TFrmAccCharge::chargeUp()
{
    QString card = m_card->text();
    QString password = m_cardPassword->text();
    // The guard writes both texts back into the fields on every exit, a throw included, so the
    // fields show the texts as they stand after ChargeUp.
    const auto writeBack = qScopeGuard([&] {
        m_card->setText(card);
        m_cardPassword->setText(password);
    });
    m_operations.ChargeUp(card, password, m_forMms->isChecked());
}
