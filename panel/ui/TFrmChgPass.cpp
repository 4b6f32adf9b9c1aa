/*
 * Button1 runs changePassword through RunAction and closes the dialog only when RunAction returns
 * true. The three texts are written back into the fields on every exit.
 */
#include "TFrmChgPass.h"

#include "ui_TFrmChgPass.h"

#include "DialogParts.h"

#include <QScopeGuard>

TFrmChgPass::TFrmChgPass(TAccountOperations& operations, QWidget* parent)
    : QDialog(parent), ui(SetUpForm<Ui::TFrmChgPass>(this)), m_oldPassword(ui->Edit1),
      m_newPassword(ui->Edit2), m_repeatedPassword(ui->Edit3), m_operations(operations)
{
    connect(ui->Button1, &QPushButton::clicked, this, [this] {
        // A true result from RunAction counts as success; any other outcome leaves the dialog open
        // for another try.
        if (RunAction([this] { changePassword(); }))
            accept();
    });
    connect(ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
}

TFrmChgPass::~TFrmChgPass() = default;

void TFrmChgPass::changePassword()
{
    QString oldPassword = m_oldPassword->text();
    QString newPassword = m_newPassword->text();
    QString repeated = m_repeatedPassword->text();
    const auto writeBack = qScopeGuard([&] {
        m_oldPassword->setText(oldPassword);
        m_newPassword->setText(newPassword);
        m_repeatedPassword->setText(repeated);
    });
    m_operations.ChangePassword(oldPassword, newPassword, repeated);
}
