/*
 * Carries a worker thread's captions, steps, progress, messages and cancel checks to its progress
 * dialog. Under one mutex sit the dialog pointer, the texts, the range and the queue of open
 * messages; the step count, flags and activity time are atomics. Calls into the dialog are queued
 * to its thread, and only a message makes the worker wait for it, until Answer() or Detach()
 * completes the request.
 */
#include "app/JobLink.h"

#include "app/ProgressDlgBase.h"

#include <QMetaObject>

namespace pelmatic::app {

namespace {

std::int64_t Now()
{
    return std::chrono::steady_clock::now().time_since_epoch().count();
}

} // namespace

JobLink::JobLink(CProgressDlgBase* dialog) : m_dialog(dialog)
{
    Touch();
}

void JobLink::SetCaption(const std::string& caption)
{
    Touch();
    std::lock_guard lock(m_mutex);
    m_caption = QString::fromStdString(caption);
    // The pointer is read under the lock, which Detach() also takes, so the dialog cannot be
    // detached between this check and the posting.
    if (CProgressDlgBase* dialog = m_dialog)
        QMetaObject::invokeMethod(dialog, [dialog] { dialog->ApplyCaption(); }, Qt::QueuedConnection);
}

void JobLink::SetStep(const std::string& step)
{
    Touch();
    std::lock_guard lock(m_mutex);
    m_step = QString::fromStdString(step);
}

void JobLink::SetProgressRange(std::uint32_t lower, std::uint32_t upper)
{
    Touch();
    std::lock_guard lock(m_mutex);
    m_lower = lower;
    m_upper = upper;
    // The count starts again with each range, and the reported position is this count itself, not
    // lower plus it.
    m_steps.store(0, std::memory_order_relaxed);
}

void JobLink::StepProgress()
{
    Touch();
    m_steps.fetch_add(1, std::memory_order_relaxed);
}

bool JobLink::IsCancelRequested()
{
    return m_cancel.load(std::memory_order_acquire) || m_detached.load(std::memory_order_acquire);
}

int JobLink::ShowMessage(const std::string& text, const std::string& caption, unsigned style)
{
    Touch();
    auto request = std::make_shared<MessageRequest>();
    request->text = QString::fromStdString(text);
    request->caption = QString::fromStdString(caption);
    request->style = style;
    std::unique_lock lock(m_mutex);
    CProgressDlgBase* dialog = m_dialog;
    if (!dialog)
        return DeclinedAnswer(style);
    // The lock is held from here into the wait, which releases it, so neither Answer() nor
    // Detach() can complete the request before the worker listens.
    m_pending.push_back(request);
    QMetaObject::invokeMethod(
        dialog, [dialog, request] { dialog->ServeMessage(request); }, Qt::QueuedConnection);
    m_answered.wait(lock, [&] { return request->done; });
    return request->answer;
}

void JobLink::RequestCancel()
{
    m_cancel.store(true, std::memory_order_release);
}

void JobLink::Finish(std::uint32_t status)
{
    // The status goes before the flag: a reader that sees m_finished set also sees this status.
    m_exitCode.store(status, std::memory_order_release);
    m_finished.store(true, std::memory_order_release);
    std::lock_guard lock(m_mutex);
    if (CProgressDlgBase* dialog = m_dialog)
        QMetaObject::invokeMethod(dialog, [dialog] { dialog->OnCancel(); }, Qt::QueuedConnection);
}

void JobLink::Detach()
{
    std::lock_guard lock(m_mutex);
    m_dialog = nullptr;
    m_detached.store(true, std::memory_order_release);
    // Each waiting request gets its declining answer here, before the notify; otherwise the worker
    // would sleep on with no dialog to answer it.
    for (const auto& request : m_pending) {
        if (!request->done) {
            request->answer = DeclinedAnswer(request->style);
            request->done = true;
        }
    }
    m_pending.clear();
    m_answered.notify_all();
}

JobLink::Progress JobLink::CurrentProgress() const
{
    std::lock_guard lock(m_mutex);
    return Progress{m_lower, m_upper, m_steps.load(std::memory_order_relaxed), m_step};
}

QString JobLink::Caption() const
{
    std::lock_guard lock(m_mutex);
    return m_caption;
}

std::chrono::steady_clock::time_point JobLink::LastActivity() const
{
    return std::chrono::steady_clock::time_point(
        std::chrono::steady_clock::duration(m_lastActivity.load(std::memory_order_relaxed)));
}

void JobLink::Touch()
{
    m_lastActivity.store(Now(), std::memory_order_relaxed);
}

bool JobLink::MessagePending() const
{
    std::lock_guard lock(m_mutex);
    return !m_pending.empty();
}

bool JobLink::IsOpen(const std::shared_ptr<MessageRequest>& request) const
{
    std::lock_guard lock(m_mutex);
    return !request->done;
}

void JobLink::Answer(const std::shared_ptr<MessageRequest>& request, int answer)
{
    Touch();
    std::lock_guard lock(m_mutex);
    // Detach() may have answered already; the first answer stands.
    if (request->done)
        return;
    request->answer = answer;
    request->done = true;
    std::erase(m_pending, request);
    m_answered.notify_all();
}

int JobLink::DeclinedAnswer(unsigned style)
{
    // The mask keeps the button set and drops icon and default button: MB_YESNO with
    // MB_ICONQUESTION still gives IDNO.
    switch (style & 0x0Fu) {
    case jobs::MB_YESNO:
        return jobs::IDNO;
    case jobs::MB_OKCANCEL:
        return jobs::IDCANCEL;
    default:
        return jobs::IDOK;
    }
}

} // namespace pelmatic::app
