#include "app/ProgressDlgBase.h"

#include "app/Desktop.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <exception>
#include <system_error>

namespace pelmatic::app {

namespace {

// How often the dialog picks up the worker's progress and looks at the end-of-job wait.
constexpr int PollIntervalMs = 25;

// Workers alive in the process, so that the program can let abandoned ones end before it exits.
std::atomic<int> g_runningWorkers{0};

void RunWorker(const std::shared_ptr<JobLink>& link, const Job& job)
{
    std::uint32_t status = 0;
    try {
        status = job ? job(*link) : 0;
    } catch (const jobs::JobCancelled&) {
        status = 0;
    } catch (const std::exception& error) {
        // A job reports its own failures; one that escapes is still shown, never swallowed.
        link->ShowMessage(error.what(), "Ошибка", jobs::MB_ICONERROR);
        status = StatusAbandoned;
    } catch (...) {
        link->ShowMessage("Непредвиденная ошибка задания.", "Ошибка", jobs::MB_ICONERROR);
        status = StatusAbandoned;
    }
    link->Finish(status);
}

} // namespace

int RunningWorkers()
{
    return g_runningWorkers.load();
}

bool WaitForWorkers(int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (g_runningWorkers.load() > 0) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

CProgressDlgBase::CProgressDlgBase(QWidget* parent, Desktop* desktop)
    : QDialog(parent), m_desktop(desktop ? desktop : &SystemDesktop()), m_link(std::make_shared<JobLink>(this))
{
    // Russian from the first paint: a job that fails before it names itself leaves this one.
    setWindowTitle(QStringLiteral("Выполнение задания"));
    setModal(true);
}

CProgressDlgBase::~CProgressDlgBase()
{
    m_link->RequestCancel();
    m_link->Detach();
    if (m_thread.joinable())
        m_thread.detach();
}

int CProgressDlgBase::Execute(Job job)
{
    m_job = std::move(job);
    exec();
    return jobs::IDCANCEL;
}

void CProgressDlgBase::SetCaption(const std::string& caption)
{
    m_link->SetCaption(caption);
}

void CProgressDlgBase::SetStep(const std::string& step)
{
    m_link->SetStep(step);
}

void CProgressDlgBase::SetProgressRange(std::uint32_t lower, std::uint32_t upper)
{
    m_link->SetProgressRange(lower, upper);
}

void CProgressDlgBase::StepProgress()
{
    m_link->StepProgress();
}

bool CProgressDlgBase::IsCancelRequested()
{
    return m_link->IsCancelRequested();
}

int CProgressDlgBase::ShowMessage(const std::string& text, const std::string& caption, unsigned style)
{
    return m_link->ShowMessage(text, caption, style);
}

void CProgressDlgBase::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_started) {
        m_started = true;
        OnInitDialog();
    }
}

void CProgressDlgBase::OnInitDialog()
{
    m_bClosing = false;
    ApplyCaption();
    m_progressTimer = new QTimer(this);
    m_progressTimer->setInterval(PollIntervalMs);
    connect(m_progressTimer, &QTimer::timeout, this, &CProgressDlgBase::PollProgress);
    m_progressTimer->start();
    // The status says "running" before the worker can run at all: a job that ends at once must not
    // find, or leave, the status of a dialog that never started one.
    m_nExitCode = StatusStillActive;
    try {
        ++g_runningWorkers;
        m_thread = std::thread([link = m_link, job = std::move(m_job)]() mutable {
            RunWorker(link, job);
            job = nullptr;
            link.reset();
            --g_runningWorkers;
        });
    } catch (const std::system_error&) {
        --g_runningWorkers;
        m_nExitCode = 0;
        m_desktop->ShowMessage(this, QStringLiteral("Не удалось создать поток."), QStringLiteral("Ошибка"),
                               jobs::MB_ICONERROR);
        return;
    }
}

void CProgressDlgBase::OnProgress(const JobLink::Progress&)
{
}

void CProgressDlgBase::PollProgress()
{
    // The caption with the progress, so that the title never lags behind the step it goes with.
    ApplyCaption();
    OnProgress(m_link->CurrentProgress());
}

void CProgressDlgBase::ApplyCaption()
{
    const QString caption = m_link->Caption();
    if (caption.isEmpty() || caption == m_strCaption)
        return;
    m_strCaption = caption;
    setWindowTitle(caption);
}

void CProgressDlgBase::ServeMessage(const std::shared_ptr<JobLink::MessageRequest>& request)
{
    if (!m_link->IsOpen(request))
        return;
    const int answer = m_desktop->ShowMessage(this, request->text, request->caption, request->style);
    m_link->Answer(request, answer);
}

void CProgressDlgBase::closeEvent(QCloseEvent* event)
{
    event->ignore();
    OnCancel();
}

void CProgressDlgBase::reject()
{
    OnCancel();
}

void CProgressDlgBase::OnCancel()
{
    if (m_bClosing)
        return;
    m_bClosing = true;
    m_bInterrupted = m_thread.joinable() && !m_link->IsFinished();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_link->RequestCancel();
    const bool ended = WaitForWorker();
    QApplication::restoreOverrideCursor();
    if (m_thread.joinable()) {
        if (ended) {
            m_thread.join();
            m_nExitCode = m_link->ExitCode();
        } else {
            m_link->Detach();
            m_thread.detach();
            m_nExitCode = StatusAbandoned;
        }
    }
    if (m_progressTimer)
        m_progressTimer->stop();
    PollProgress();
    QDialog::reject();
}

bool CProgressDlgBase::WaitForWorker()
{
    if (!m_thread.joinable() || m_link->IsFinished())
        return true;
    // Every request of the worker, and every message it had answered, starts the wait afresh.
    m_link->Touch();
    const auto timeout = std::chrono::milliseconds(m_nWaitTimeout);
    bool ended = false;
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(PollIntervalMs);
    connect(&tick, &QTimer::timeout, &loop, [&] {
        if (m_link->IsFinished()) {
            ended = true;
            loop.quit();
        } else if (!m_link->MessagePending() && std::chrono::steady_clock::now() - m_link->LastActivity() >= timeout) {
            loop.quit();
        }
    });
    tick.start();
    loop.exec();
    return ended || m_link->IsFinished();
}

} // namespace pelmatic::app
