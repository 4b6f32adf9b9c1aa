#pragma once
// The password dialog "更改密码": the old password, the new one and its repetition.

#include "AccountOperations.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

class TFrmChgPass : public QDialog
{
    Q_OBJECT

public:
    TFrmChgPass(TAccountOperations& operations, QWidget* parent = nullptr);

    QLineEdit* Edit1;
    QLineEdit* Edit2;
    QLineEdit* Edit3;
    QPushButton* Button1;
    QPushButton* Button2;

private:
    TAccountOperations& m_operations;
};
