/*
 * Keeps what a job asked of its host in public lists and counters, and mirrors the calls handled
 * here to the timeline when one was given.
 */
#include "support/RecordingHost.h"

#include "support/RecordingServer.h"

namespace pelmatic::testsupport {

void RecordingHost::Note(const std::string& text)
{
    if (m_timeline)
        m_timeline->Note(text);
}

void RecordingHost::SetCaption(const std::string& caption)
{
    captions.push_back(caption);
    Note("caption " + caption);
}

void RecordingHost::SetProgressRange(std::uint32_t lower, std::uint32_t upper)
{
    ranges.emplace_back(lower, upper);
    steps = 0;
    Note("range " + std::to_string(lower) + ".." + std::to_string(upper));
}

void RecordingHost::StepProgress()
{
    ++steps;
    Note("step");
}

bool RecordingHost::IsCancelRequested()
{
    // Compared before the count goes up: with CancelAfterPolls(2), polls is 0 and 1 for the two
    // that pass, and the third cancels.
    const bool cancel = m_cancelAfter && polls >= *m_cancelAfter;
    ++polls;
    Note(cancel ? "poll -> cancel" : "poll");
    return cancel;
}

int RecordingHost::ShowMessage(const std::string& text, const std::string& caption, unsigned style)
{
    messages.push_back({text, caption, style});
    Note("message " + caption + ": " + text);
    return m_answer;
}

} // namespace pelmatic::testsupport
