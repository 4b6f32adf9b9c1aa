#include "TFrmSendQuery.h"

#include "ui_TFrmSendQuery.h"

#include "DialogParts.h"
#include "Global.h"
#include "PanelLook.h"
#include "TBoundEdit.h"

#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QProgressDialog>
#include <QSettings>

namespace {

const QString dateFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

QString boundText(const TBoundEdit* edit)
{
    const QDateTime value = edit->Value();
    // The store compares the bound in its own date form, not the editor's display text.
    return value.isValid() ? value.toString(dateFormat) : QString();
}

} // namespace

TFrmSendQuery::TFrmSendQuery(TGlobal& settings, TMessageKind kind, TPrompt* prompt, QWidget* parent)
    : QDialog(parent), ui(SetUpForm<Ui::TFrmSendQuery>(this)), m_sentFrom(ui->D1), m_sentTo(ui->D2),
      m_delayFrom(ui->D3), m_delayTo(ui->D4), m_status(ui->ComboBox1), m_phone(ui->Edit1), m_grid(ui->Grid1),
      m_footer(ui->Footer), m_settings(settings), m_kind(kind), m_boxPrompt(this),
      m_prompt(prompt ? *prompt : m_boxPrompt), m_model(kind)
{
    const QString caption =
        kind == TMessageKind::Sms ? QStringLiteral("短信发送记录") : QStringLiteral("彩信发送记录");
    setWindowTitle(caption);
    setAccessibleName(caption);
    m_grid->setAccessibleName(caption);
    m_grid->setModel(&m_model);
    m_grid->horizontalHeader()->setSectionsMovable(true);

    connect(ui->BtnSearch, &QPushButton::clicked, this, [this] { Search(); });
    connect(ui->BtnExport, &QPushButton::clicked, this, [this] { RunAction([this] { Export(); }); });
    connect(&m_model, &QAbstractItemModel::modelReset, this, &TFrmSendQuery::updateFooter);
    // Queued: the view asks for pages from inside its own scrolling, where no message box may open.
    connect(&m_model, &TRecordModel::pageFailed, this, &TFrmSendQuery::pageFailed, Qt::QueuedConnection);

    // The rows submitted in the last two hours, at once.
    const QDateTime now = QDateTime::currentDateTime();
    m_sentFrom->SetValue(now.addSecs(-2 * 3600));
    m_sentTo->SetValue(now);
    const bool stored = restoreLayout();
    Search();
    // Without a stored layout the columns take the width of the first screen's texts.
    if (!stored) {
        m_grid->resizeColumnsToContents();
        for (int c = 0; c < m_model.columnCount(); ++c)
            m_grid->setColumnWidth(c, qBound(60, m_grid->columnWidth(c) + 8, 320));
    }
    // The last column takes the room the others leave. Stretched only now: stretched while the grid had
    // its columns' first widths, it would keep more room than is left and the grid would scroll sideways.
    m_grid->horizontalHeader()->setStretchLastSection(true);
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
        .setValue(LayoutKey(), m_grid->horizontalHeader()->saveState());
}

bool TFrmSendQuery::restoreLayout()
{
    const QByteArray state =
        QSettings(PanelOrganization(), PanelApplication()).value(LayoutKey()).toByteArray();
    return !state.isEmpty() && m_grid->horizontalHeader()->restoreState(state);
}

TRecordFilter TFrmSendQuery::Filter() const
{
    TRecordFilter filter;
    filter.kind = m_kind;
    filter.isAccess = m_settings.IsAccess;
    filter.sendFrom = boundText(m_sentFrom);
    filter.sendTo = boundText(m_sentTo);
    filter.delayFrom = boundText(m_delayFrom);
    filter.delayTo = boundText(m_delayTo);
    filter.flag = m_status->currentIndex() - 1;
    filter.phone = m_phone->text();
    return filter;
}

bool TFrmSendQuery::Search()
{
    m_phone->setText(m_phone->text().trimmed());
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
    SetLiveText(m_footer, QStringLiteral("Count:") + QString::number(m_model.TotalCount()));
    ui->BtnExport->setEnabled(m_model.HasResult());
}

QList<int> TFrmSendQuery::ColumnsOnScreen() const
{
    const QHeaderView* header = m_grid->horizontalHeader();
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
