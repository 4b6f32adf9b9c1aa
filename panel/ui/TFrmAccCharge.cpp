#include "TFrmAccCharge.h"

#include "DialogParts.h"

#include <QHBoxLayout>
#include <QRadioButton>
#include <QScopeGuard>
#include <QVBoxLayout>

TFrmAccCharge::TFrmAccCharge(TAccountOperations& operations, QWidget* parent)
    : QDialog(parent), m_operations(operations)
{
    SetUpDialog(this, QStringLiteral("账户充值"));
    auto* form = new QFormLayout;
    Edit1 = LabelledEdit(form, "Edit1", QStringLiteral("充值卡"));
    Edit2 = LabelledEdit(form, "Edit2", QStringLiteral("充值密码"), true);
    Edit1->setMinimumWidth(240);
    RadioButton1 = Named(new QRadioButton(QStringLiteral("短信")), "RadioButton1", QStringLiteral("短信"));
    RadioButton2 = Named(new QRadioButton(QStringLiteral("彩信")), "RadioButton2", QStringLiteral("彩信"));
    RadioButton1->setChecked(true);
    form->addRow(LeftRow({RadioButton1, RadioButton2}));
    Button1 = Named(new QPushButton(QStringLiteral("充值")), "Button1", QStringLiteral("充值"));
    Button2 = PlainButton("Button2", QStringLiteral("关闭"));
    LayOutFormDialog(this, form, Button1, Button2);
    connect(Button1, &QPushButton::clicked, this, [this] {
        RunAction([this] {
            QString card = Edit1->text();
            QString password = Edit2->text();
            const auto writeBack = qScopeGuard([&] {
                Edit1->setText(card);
                Edit2->setText(password);
            });
            m_operations.ChargeUp(card, password, RadioButton2->isChecked());
        });
    });
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}
