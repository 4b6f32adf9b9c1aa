#include "TFrmSendQuery.h"

#include "DialogParts.h"
#include "Global.h"
#include "PanelLook.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressDialog>
#include <QSettings>
#include <QTableView>
#include <QVBoxLayout>

namespace {

const QString dateFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

QString boundText(const TBoundEdit* edit)
{
    const QDateTime value = edit->Value();
    // The store compares the bound in its own date form, not the editor's display text.
    return value.isValid() ? value.toString(dateFormat) : QString();
}

} // namespace

TBoundEdit::TBoundEdit(const char* objectName, const QString& accessibleName, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QLatin1String(objectName));
    editor = Named(new QDateTimeEdit, objectName, accessibleName);
    editor->setObjectName(QLatin1String(objectName) + QStringLiteral("Edit"));
    editor->setDisplayFormat(dateFormat);
    editor->setCalendarPopup(true);
    // The minimum stands for "cleared": it shows as an empty editor.
    editor->setMinimumDateTime(QDateTime(QDate(1900, 1, 1), QTime(0, 0)));
    editor->setSpecialValueText(QStringLiteral(" "));
    clearButton = PlainButton("clear", QStringLiteral("清除"));
    nowButton = PlainButton("now", QStringLiteral("现在"));
    todayButton = PlainButton("today", QStringLiteral("今天"));
    for (QPushButton* b : {clearButton, nowButton, todayButton}) {
        b->setAccessibleName(accessibleName + QLatin1Char(' ') + b->text());
        b->setMaximumWidth(44);
    }
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    row->addWidget(editor);
    row->addWidget(clearButton);
    row->addWidget(nowButton);
    row->addWidget(todayButton);
    connect(clearButton, &QPushButton::clicked, this, [this] { Clear(); });
    connect(nowButton, &QPushButton::clicked, this, [this] { SetValue(QDateTime::currentDateTime()); });
    connect(todayButton, &QPushButton::clicked, this,
            [this] { SetValue(QDateTime(QDate::currentDate(), QTime(0, 0))); });
    Clear();
}

QDateTime TBoundEdit::Value() const
{
    return editor->dateTime() == editor->minimumDateTime() ? QDateTime() : editor->dateTime();
}

void TBoundEdit::SetValue(const QDateTime& value)
{
    editor->setDateTime(value.isValid() ? value : editor->minimumDateTime());
}

TFrmSendQuery::TFrmSendQuery(TGlobal& settings, TMessageKind kind, TPrompt* prompt, QWidget* parent)
    : QDialog(parent), m_settings(settings), m_kind(kind), m_boxPrompt(this),
      m_prompt(prompt ? *prompt : m_boxPrompt), m_model(kind)
{
    const QString caption =
        kind == TMessageKind::Sms ? QStringLiteral("短信发送记录") : QStringLiteral("彩信发送记录");
    SetUpDialog(this, caption);

    // Created in the order of the bar's rows: the tab order follows it.
    D1 = new TBoundEdit("D1", QStringLiteral("实际提交时间 从"));
    D2 = new TBoundEdit("D2", QStringLiteral("实际提交时间 到"));
    ComboBox1 = Named(new QComboBox, "ComboBox1", QStringLiteral("发送状态"));
    ComboBox1->addItems({QStringLiteral("全部"), QStringLiteral("未发送"), QStringLiteral("发送成功"),
                         QStringLiteral("发送失败")});
    BtnSearch = Named(new QPushButton(QStringLiteral("查询")), "BtnSearch", QStringLiteral("查询"));
    BtnSearch->setDefault(true);
    D3 = new TBoundEdit("D3", QStringLiteral("定时时间 从"));
    D4 = new TBoundEdit("D4", QStringLiteral("定时时间 到"));
    Edit1 = Named(new QLineEdit, "Edit1", QStringLiteral("手机号码"));
    BtnExport = PlainButton("BtnExport", QStringLiteral("导出Excel"));

    auto* bar = new QGridLayout;
    bar->addWidget(new QLabel(QStringLiteral("实际提交时间")), 0, 0);
    bar->addWidget(D1, 0, 1);
    bar->addWidget(new QLabel(QStringLiteral("-")), 0, 2);
    bar->addWidget(D2, 0, 3);
    bar->addWidget(new QLabel(QStringLiteral("发送状态")), 0, 4);
    bar->addWidget(ComboBox1, 0, 5);
    bar->addWidget(BtnSearch, 0, 6);
    bar->addWidget(new QLabel(QStringLiteral("定时时间")), 1, 0);
    bar->addWidget(D3, 1, 1);
    bar->addWidget(new QLabel(QStringLiteral("-")), 1, 2);
    bar->addWidget(D4, 1, 3);
    bar->addWidget(new QLabel(QStringLiteral("手机号码")), 1, 4);
    bar->addWidget(Edit1, 1, 5);
    bar->addWidget(BtnExport, 1, 6);

    Grid1 = Named(new QTableView, "Grid1", caption);
    Grid1->setModel(&m_model);
    Grid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid1->horizontalHeader()->setSectionsMovable(true);
    Grid1->horizontalHeader()->setStretchLastSection(true);
    Grid1->verticalHeader()->setDefaultSectionSize(22);
    Grid1->setMinimumSize(900, 420);
    Footer = new QLabel;
    Footer->setObjectName(QStringLiteral("Footer"));
    SetLiveLabel(Footer, QStringLiteral("Count"));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(Grid1);
    layout->addWidget(Footer);
    connect(BtnSearch, &QPushButton::clicked, this, [this] { Search(); });
    connect(BtnExport, &QPushButton::clicked, this, [this] { RunAction([this] { Export(); }); });
    connect(&m_model, &QAbstractItemModel::modelReset, this, &TFrmSendQuery::updateFooter);
    // Queued: the view asks for pages from inside its own scrolling, where no message box may open.
    connect(&m_model, &TRecordModel::pageFailed, this, &TFrmSendQuery::pageFailed, Qt::QueuedConnection);

    // The rows submitted in the last two hours, at once.
    const QDateTime now = QDateTime::currentDateTime();
    D1->SetValue(now.addSecs(-2 * 3600));
    D2->SetValue(now);
    const bool stored = restoreLayout();
    Search();
    // Without a stored layout the columns take the width of the first screen's texts.
    if (!stored) {
        Grid1->resizeColumnsToContents();
        for (int c = 0; c < m_model.columnCount(); ++c)
            Grid1->setColumnWidth(c, qBound(60, Grid1->columnWidth(c) + 8, 320));
    }
}

TFrmSendQuery::~TFrmSendQuery()
{
    saveLayout();
}

QString TFrmSendQuery::LayoutKey() const
{
    return m_settings.RootKey + (m_kind == TMessageKind::Sms ? QStringLiteral("GridSendQuery")
                                                             : QStringLiteral("GridSendQueryMMS"));
}

void TFrmSendQuery::saveLayout() const
{
    QSettings(PanelOrganization(), PanelApplication())
        .setValue(LayoutKey(), Grid1->horizontalHeader()->saveState());
}

bool TFrmSendQuery::restoreLayout()
{
    const QByteArray state =
        QSettings(PanelOrganization(), PanelApplication()).value(LayoutKey()).toByteArray();
    return !state.isEmpty() && Grid1->horizontalHeader()->restoreState(state);
}

TRecordFilter TFrmSendQuery::Filter() const
{
    TRecordFilter filter;
    filter.kind = m_kind;
    filter.isAccess = m_settings.IsAccess;
    filter.sendFrom = boundText(D1);
    filter.sendTo = boundText(D2);
    filter.delayFrom = boundText(D3);
    filter.delayTo = boundText(D4);
    filter.flag = ComboBox1->currentIndex() - 1;
    filter.phone = Edit1->text();
    return filter;
}

bool TFrmSendQuery::Search()
{
    Edit1->setText(Edit1->text().trimmed());
    QString error;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = m_model.Search(m_settings, Filter(), &error);
    QApplication::restoreOverrideCursor();
    updateFooter();
    if (!ok)
        ShowInfo(m_prompt, error);
    return ok;
}

void TFrmSendQuery::pageFailed()
{
    // A search run since the failure has its own pages.
    const QString error = m_model.PageError();
    if (error.isEmpty())
        return;
    m_model.Clear();
    updateFooter();
    ShowInfo(m_prompt, error);
}

void TFrmSendQuery::updateFooter()
{
    SetLiveText(Footer, QStringLiteral("Count:") + QString::number(m_model.TotalCount()));
    BtnExport->setEnabled(m_model.HasResult());
}

QList<int> TFrmSendQuery::ColumnsOnScreen() const
{
    const QHeaderView* header = Grid1->horizontalHeader();
    QList<int> columns;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical))
            columns.append(logical);
    }
    return columns;
}

void TFrmSendQuery::Export()
{
    if (!m_model.HasResult())
        return;
    QFileDialog dialog(this, QStringLiteral("导出Excel"), ProposedExportPath(windowTitle()),
                       QStringLiteral("Excel (*.xlsx)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("xlsx"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    ExportTo(dialog.selectedFiles().first());
}

void TFrmSendQuery::ExportTo(const QString& chosen)
{
    if (!m_model.HasResult())
        return;
    const QString path = WorkbookPath(chosen);
    // Large exports show their progress and can be cancelled; a cancelled export leaves no file.
    QProgressDialog progress(QStringLiteral("正在导出..."), QStringLiteral("取消"), 0, 100, this);
    progress.setWindowTitle(QStringLiteral("导出Excel"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    const QString error = ExportRecordsXlsx(
        m_settings, m_model.ShownFilter(), windowTitle(), path,
        [&](qint64 done, qint64 total) {
            progress.setValue(total > 0 ? static_cast<int>(done * 100 / total) : 100);
            QApplication::processEvents();
            return !progress.wasCanceled();
        },
        ColumnsOnScreen());
    progress.reset();
    if (!error.isEmpty())
        ShowInfo(m_prompt, QStringLiteral("导出失败:") + error, true);
    ShowInfo(m_prompt, QStringLiteral("导出成功"));
}
