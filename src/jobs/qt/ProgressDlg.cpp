/*
 * Runs an export or protocol job behind a small fixed-size window with a progress bar and a cancel
 * button. StartJob lets the user confirm the settings when a protocol is wanted, writes the chosen
 * workbooks into the selection, and wraps the matching job function with copies of its input.
 * Execute in the base class then shows the window and starts the worker, and polled progress comes
 * back through OnProgress.
 */
#include "jobs/qt/ProgressDlg.h"

#include "jobs/qt/Desktop.h"
#include "jobs/qt/DialogUnits.h"

#include <QApplication>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <limits>

namespace pelmatic::jobs {

namespace {

int ToBar(std::uint32_t value)
{
    // Qt's bar takes int, so larger values stop at its maximum: 3000000000 becomes 2147483647.
    return static_cast<int>(std::min<std::uint32_t>(value, std::numeric_limits<int>::max()));
}

} // namespace

CProgressDlg::CProgressDlg(std::unique_ptr<SettingsDialog> settings, JobSet jobs, Desktop* desktop)
    : CProgressDlgBase(nullptr, desktop), m_settings(std::move(settings)), m_jobs(std::move(jobs))
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    const DialogUnits units(font());
    setFixedSize(units.Size(212, 62));

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("progress"));
    m_progress->setGeometry(units.Rect(7, 18, 198, 11));
    m_progress->setTextVisible(false);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);

    m_cancel = new QPushButton(QStringLiteral("Отмена"), this);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_cancel->setGeometry(units.Rect(81, 41, 50, 14));
    m_cancel->setDefault(true);
    m_cancel->setAutoDefault(true);
    connect(m_cancel, &QPushButton::clicked, this, &CProgressDlgBase::OnCancel);
}

CProgressDlg::~CProgressDlg() = default;

int CProgressDlg::StartJob(archive::RecordSelection& job)
{
    if (job.JobKind == archive::JobKindProtocol) {
        if (m_settings->DoModal() != IDOK)
            return IDCANCEL;
        const protocol::ProtocolSettings& settings = m_settings->Settings();
        // The caller's selection is changed in place: a workbook replaces the record's path, and
        // the source marker changes with it so the job knows what kind of file to read.
        if (settings.VoltageFromExcel) {
            job.Voltage.Path = settings.VoltageExcelFile;
            job.VoltageSource = archive::EntrySource::Workbook;
        }
        if (settings.HarmonicsFromExcel) {
            job.Harmonics.Path = settings.HarmonicsExcelFile;
            job.HarmonicsSource = archive::EntrySource::Workbook;
        }
        // Checked after the replacement, so an Excel choice with an empty file name counts as no
        // source. One source of the two is enough.
        if (job.Voltage.Path.empty() && job.Harmonics.Path.empty()) {
            desktop().ShowMessage(nullptr,
                                  QStringLiteral("Нет ни одного источника данных для\nсоздания протокола."),
                                  QStringLiteral("Внимание"), MB_ICONEXCLAMATION);
            return IDCANCEL;
        }
    }
    return Execute(RunJob(job));
}

Job CProgressDlg::RunJob(const archive::RecordSelection& job) const
{
    // The worker gets copies: an abandoned worker may outlive this dialog.
    switch (job.JobKind) {
    case archive::JobKindExport:
        // Calling an empty std::function would throw, so a job that was not supplied falls through
        // to the one that does nothing.
        if (m_jobs.exportJob)
            return [run = m_jobs.exportJob, job](JobHost& host) { return run(host, job); };
        break;
    case archive::JobKindProtocol:
        if (m_jobs.protocolJob)
            return [run = m_jobs.protocolJob, job, settings = m_settings->Settings()](JobHost& host) {
                return run(host, job, settings);
            };
        break;
    default:
        break;
    }
    // An unknown kind still opens the dialog, which closes by itself as soon as this returns.
    return [](JobHost&) -> std::uint32_t { return 0; };
}

void CProgressDlg::OnInitDialog()
{
    setCursor(Qt::BusyCursor);
    CProgressDlgBase::OnInitDialog();
    // Replaces the base's one second. Setting it after the worker has started is early enough: it
    // is read only while the dialog ends, and that runs later on this same thread.
    m_nWaitTimeout = 10000;
}

void CProgressDlg::OnProgress(const JobLink::Progress& progress)
{
    if (IsClosing())
        setCursor(Qt::WaitCursor);
    const int lower = ToBar(progress.lower);
    // A reversed range collapses to a single point at `lower`, which also keeps std::clamp below
    // valid, as it needs lower <= upper.
    const int upper = std::max(lower, ToBar(progress.upper));
    if (m_progress->minimum() != lower || m_progress->maximum() != upper)
        m_progress->setRange(lower, upper);
    // Added in 64 bits because the sum may exceed int. Surplus steps stop at the end: range 10 to
    // 20 with 15 steps gives 25, shown as 20.
    const std::int64_t position = std::int64_t{lower} + progress.position;
    m_progress->setValue(static_cast<int>(std::clamp<std::int64_t>(position, lower, upper)));
}

} // namespace pelmatic::jobs
