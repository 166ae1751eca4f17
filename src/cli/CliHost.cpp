/*
 * Draws a one-line progress bar on an error stream that also carries the job's messages. The
 * setters change the caption, step and range under the mutex, and Draw turns them into a line that
 * begins with a carriage return and so overwrites the previous one. Draw locks the mutex itself
 * and must be called with it free, while ClearLine expects the caller to hold it. A message clears
 * the bar first, and the next draw puts it back.
 */
#include "cli/CliHost.h"

#include "platform/Console.h"

#include <cstdio>

namespace pelmatic::cli {

namespace {

constexpr int BarWidth = 30;

} // namespace

CliHost::CliHost(std::ostream& err, bool drawProgress, Clock clock)
    : m_err(err), m_drawProgress(drawProgress), m_clock(clock ? std::move(clock) : Clock(std::chrono::steady_clock::now))
{
}

CliHost::~CliHost()
{
    std::lock_guard lock(m_mutex);
    ClearLine();
}

bool CliHost::StderrIsTerminal()
{
    return platform::StderrIsConsole();
}

void CliHost::SetCaption(const std::string& caption)
{
    std::lock_guard lock(m_mutex);
    m_caption = caption;
}

void CliHost::SetStep(const std::string& step)
{
    {
        std::lock_guard lock(m_mutex);
        m_step = step;
    }
    Draw(true);
}

void CliHost::SetProgressRange(std::uint32_t lower, std::uint32_t upper)
{
    {
        std::lock_guard lock(m_mutex);
        m_lower = lower;
        m_upper = upper;
        m_position.store(lower);
    }
    Draw(true);
}

void CliHost::StepProgress()
{
    const std::uint32_t position = m_position.fetch_add(1, std::memory_order_relaxed) + 1;
    if (!m_drawProgress)
        return;
    Draw(position == m_upper);
}

bool CliHost::IsCancelRequested()
{
    return m_cancel.load(std::memory_order_relaxed) || platform::InterruptGuard::Interrupted();
}

int CliHost::ShowMessage(const std::string& text, const std::string& caption, unsigned style)
{
    {
        std::lock_guard lock(m_mutex);
        ClearLine();
        m_err << caption << ": " << text << '\n';
        m_err.flush();
    }
    ++m_messages;
    // Only the low four bits choose the buttons, so flags in higher bits don't change the answer.
    switch (style & 0x0F) {
    case jobs::MB_YESNO:
        return jobs::IDNO;
    case jobs::MB_OKCANCEL:
        return jobs::IDCANCEL;
    default:
        return jobs::IDOK;
    }
}

void CliHost::Draw(bool force)
{
    if (!m_drawProgress)
        return;
    std::lock_guard lock(m_mutex);
    const auto now = m_clock();
    // An empty range draws nothing, which also keeps span above zero for the divisions below. The
    // first draw skips the interval test, because m_lastDraw holds no real time yet.
    if (m_upper <= m_lower || (!force && m_everDrawn && now - m_lastDraw < RedrawInterval))
        return;
    const std::uint64_t span = m_upper - m_lower;
    // Steps past the upper bound are capped, so the bar can't outgrow its width. With range 0 to
    // 200 and position 50, filled is 50 * 30 / 200 = 7 and the percentage is 25.
    const std::uint64_t done = std::min<std::uint64_t>(m_position.load() - m_lower, span);
    const int filled = static_cast<int>(done * BarWidth / span);
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(BarWidth - filled), '.');
    char figures[64];
    std::snprintf(figures, sizeof figures, "] %3u%% %llu/%llu", static_cast<unsigned>(done * 100 / span),
                  static_cast<unsigned long long>(done), static_cast<unsigned long long>(span));
    // The step in hand, else the job's caption: one of them, so that the line fits 80 columns.
    const std::string& title = m_step.empty() ? m_caption : m_step;
    m_err << '\r' << title << (title.empty() ? "[" : " [") << bar << figures << "\033[K";
    m_err.flush();
    m_lastDraw = now;
    m_drawn = m_everDrawn = true;
    ++m_redraws;
}

void CliHost::ClearLine()
{
    if (!m_drawn)
        return;
    m_err << "\r\033[K";
    m_err.flush();
    m_drawn = false;
}

} // namespace pelmatic::cli
