#pragma once
// The password dialog "更改密码": the old password, the new one and its repetition.

#include "AccountOperations.h"

#include <QDialog>

#include <memory>

class QLineEdit;

namespace Ui {
class TFrmChgPass;
}

class TFrmChgPass : public QDialog
{
    Q_OBJECT

public:
    TFrmChgPass(TAccountOperations& operations, QWidget* parent = nullptr);
    ~TFrmChgPass() override;

    // The form's controls by their names, for the tests.
    Ui::TFrmChgPass& Controls() { return *ui; }

private:
    void changePassword();

    std::unique_ptr<Ui::TFrmChgPass> ui;
    QLineEdit* const m_oldPassword;
    QLineEdit* const m_newPassword;
    QLineEdit* const m_repeatedPassword;
    TAccountOperations& m_operations;
};
