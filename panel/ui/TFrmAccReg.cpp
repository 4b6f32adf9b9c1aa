#include "TFrmAccReg.h"

#include "DialogParts.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

TFrmAccReg::TFrmAccReg(TAccountOperations& operations, QWidget* parent)
    : QDialog(parent), m_operations(operations)
{
    SetUpDialog(this, QStringLiteral("账户注册"));
    auto* form = new QFormLayout;
    ECorpID = LabelledEdit(form, "ECorpID", QStringLiteral("企业号"));
    EPwd = LabelledEdit(form, "EPwd", QStringLiteral("密码"), true);
    Edit1 = LabelledEdit(form, "Edit1", QStringLiteral("企业名称"));
    Edit2 = LabelledEdit(form, "Edit2", QStringLiteral("联系人"));
    Edit3 = LabelledEdit(form, "Edit3", QStringLiteral("联系电话"));
    Edit4 = LabelledEdit(form, "Edit4", QStringLiteral("联系手机"));
    Edit5 = LabelledEdit(form, "Edit5", QStringLiteral("E-Mail"));
    Memo1 = Named(new QPlainTextEdit, "Memo1", QStringLiteral("备注"));
    Memo1->setTabChangesFocus(true);
    Memo1->setFixedHeight(80);
    form->addRow(QStringLiteral("备注"), Memo1);
    ECorpID->setMinimumWidth(300);
    Button1 = Named(new QPushButton(QStringLiteral("注册")), "Button1", QStringLiteral("注册"));
    Button2 = PlainButton("Button2", QStringLiteral("关闭"));
    LayOutFormDialog(this, form, Button1, Button2);
    connect(Button1, &QPushButton::clicked, this, [this] { RunAction([this] { registerAccount(); }); });
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);

    const TRegistration filled = m_operations.Prefill();
    ECorpID->setText(filled.corpId);
    EPwd->setText(filled.password);
    Edit1->setText(filled.corpName);
    Edit2->setText(filled.linkMan);
    Edit3->setText(filled.tel);
    Edit4->setText(filled.mobile);
    Edit5->setText(filled.email);
    Memo1->setPlainText(filled.memo);
}

void TFrmAccReg::registerAccount()
{
    TRegistration fields{ECorpID->text(), EPwd->text(),  Edit1->text(), Edit2->text(),
                         Edit3->text(),   Edit4->text(), Edit5->text(), Memo1->toPlainText()};
    // The trimmed texts show in the fields whatever the outcome.
    const auto writeBack = [&] {
        ECorpID->setText(fields.corpId);
        EPwd->setText(fields.password);
        Edit1->setText(fields.corpName);
        Edit2->setText(fields.linkMan);
        Edit3->setText(fields.tel);
        Edit4->setText(fields.mobile);
        Edit5->setText(fields.email);
        Memo1->setPlainText(fields.memo);
    };
    try {
        m_operations.Register(fields);
    } catch (const TActionEnded&) {
        writeBack();
        throw;
    }
    writeBack();
    accept();
}
