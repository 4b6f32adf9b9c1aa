#include "TFrmChgPass.h"

#include "DialogParts.h"

#include <QScopeGuard>
#include <QVBoxLayout>

TFrmChgPass::TFrmChgPass(TAccountOperations& operations, QWidget* parent)
    : QDialog(parent), m_operations(operations)
{
    SetUpDialog(this, QStringLiteral("更改密码"));
    auto* form = new QFormLayout;
    Edit1 = LabelledEdit(form, "Edit1", QStringLiteral("原密码"), true);
    Edit2 = LabelledEdit(form, "Edit2", QStringLiteral("新密码"), true);
    Edit3 = LabelledEdit(form, "Edit3", QStringLiteral("密码验证"), true);
    Edit1->setMinimumWidth(220);
    Button1 = Named(new QPushButton(QStringLiteral("更改")), "Button1", QStringLiteral("更改"));
    Button2 = PlainButton("Button2", QStringLiteral("关闭"));
    LayOutFormDialog(this, form, Button1, Button2);
    connect(Button1, &QPushButton::clicked, this, [this] {
        const bool changed = RunAction([this] {
            QString oldPassword = Edit1->text();
            QString newPassword = Edit2->text();
            QString repeated = Edit3->text();
            const auto writeBack = qScopeGuard([&] {
                Edit1->setText(oldPassword);
                Edit2->setText(newPassword);
                Edit3->setText(repeated);
            });
            m_operations.ChangePassword(oldPassword, newPassword, repeated);
        });
        if (changed)
            accept();
    });
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}
