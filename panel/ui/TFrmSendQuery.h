#pragma once
// The send record browsers "短信发送记录" and "彩信发送记录": the filter bar, the grid read page by page
// as it scrolls, the "Count:#" footer, the export to a workbook, and the column layout kept per browser.

#include "MessageBoxPrompt.h"
#include "RecordSearch.h"

#include <QDialog>

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QTableView;
class TBoundEdit;
class TGlobal;

namespace Ui {
class TFrmSendQuery;
}

class TFrmSendQuery : public QDialog
{
    Q_OBJECT

public:
    // `prompt` receives the browser's messages (message boxes when none is given).
    TFrmSendQuery(TGlobal& settings, TMessageKind kind, TPrompt* prompt = nullptr, QWidget* parent = nullptr);
    ~TFrmSendQuery() override;

    // The form's controls by their names, for the tests.
    Ui::TFrmSendQuery& Controls() { return *ui; }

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

    // The settings key of the grid's layout: RootKey + "GridSendQuery" or "GridSendQueryMMS".
    QString LayoutKey() const;

private:
    // A page read while the grid scrolled failed: the grid is cleared and the error shown.
    void pageFailed();
    void saveLayout() const;
    // False when no layout was stored.
    bool restoreLayout();
    void updateFooter();

    std::unique_ptr<Ui::TFrmSendQuery> ui;
    TBoundEdit* const m_sentFrom;
    TBoundEdit* const m_sentTo;
    TBoundEdit* const m_delayFrom;
    TBoundEdit* const m_delayTo;
    QComboBox* const m_status;
    QLineEdit* const m_phone;
    QTableView* const m_grid;
    QLabel* const m_footer;
    TGlobal& m_settings;
    TMessageKind m_kind;
    TMessageBoxPrompt m_boxPrompt;
    TPrompt& m_prompt;
    TRecordModel m_model;
};
