#pragma once
// A date and time bound of the record browsers' filter bar that can be cleared (an open bound), with
// buttons for now and today.

#include <QDateTime>
#include <QWidget>

class QDateTimeEdit;
class QPushButton;

class TBoundEdit : public QWidget
{
    Q_OBJECT
    // What a screen reader calls the bound ("实际提交时间 从"); its buttons are that name and their caption.
    // Set by the record browser's form, which calls the setter by Qt's name for it.
    Q_PROPERTY(QString boundName READ BoundName WRITE setBoundName)

public:
    explicit TBoundEdit(QWidget* parent = nullptr);

    // The bound; invalid when cleared.
    QDateTime Value() const;
    void SetValue(const QDateTime& value);
    void Clear() { SetValue({}); }

    QString BoundName() const;
    void setBoundName(const QString& name);

private:
    QDateTimeEdit* m_editor;
    QPushButton* m_clearButton;
    QPushButton* m_nowButton;
    QPushButton* m_todayButton;
};
