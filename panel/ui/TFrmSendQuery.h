#pragma once
// The send record browsers "短信发送记录" and "彩信发送记录": the filter bar, the grid read page by page
// as it scrolls, the "Count:#" footer, the export to a workbook, and the column layout kept per browser.

#include "MessageBoxPrompt.h"
#include "RecordSearch.h"

#include <QDateTimeEdit>
#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class TGlobal;

// A date and time editor that can be cleared (an open bound), with buttons for now and today.
class TBoundEdit : public QWidget
{
    Q_OBJECT

public:
    TBoundEdit(const char* objectName, const QString& accessibleName, QWidget* parent = nullptr);

    // The bound; invalid when cleared.
    QDateTime Value() const;
    void SetValue(const QDateTime& value);
    void Clear() { SetValue({}); }

    QDateTimeEdit* editor;
    QPushButton* clearButton;
    QPushButton* nowButton;
    QPushButton* todayButton;
};

class TFrmSendQuery : public QDialog
{
    Q_OBJECT

public:
    // `exportPath` chooses the export file (default: a save dialog starting at the proposed path).
    TFrmSendQuery(TGlobal& settings, TMessageKind kind, TPrompt* prompt = nullptr, QWidget* parent = nullptr);
    ~TFrmSendQuery() override;

    // The filter of the bar's current values.
    TRecordFilter Filter() const;
    // The search button; false when the database refused it (its message shown, the grid cleared).
    bool Search();
    // The export button with the file chosen: the search the grid shows (as it was when "查询" ran), its
    // columns in the order on screen; ".xlsx" is added to a name without a suffix. `Export()` asks for
    // the file first; neither does anything while the grid shows no search result.
    void ExportTo(const QString& path);
    void Export();
    // The grid's columns as the user arranged them: indexes into RecordColumns, hidden ones left out.
    QList<int> ColumnsOnScreen() const;
    TRecordModel& Model() { return m_model; }

    TBoundEdit* D1;
    TBoundEdit* D2;
    TBoundEdit* D3;
    TBoundEdit* D4;
    QComboBox* ComboBox1;
    QLineEdit* Edit1;
    QPushButton* BtnSearch;
    QPushButton* BtnExport;
    QTableView* Grid1;
    QLabel* Footer;

    // The settings key of the grid's layout: RootKey + "GridSendQuery" or "GridSendQueryMMS".
    QString LayoutKey() const;

private:
    // A page read while the grid scrolled failed: the grid is cleared and the error shown.
    void pageFailed();
    void saveLayout() const;
    // False when no layout was stored.
    bool restoreLayout();
    void updateFooter();

    TGlobal& m_settings;
    TMessageKind m_kind;
    TMessageBoxPrompt m_boxPrompt;
    TPrompt& m_prompt;
    TRecordModel m_model;
};
