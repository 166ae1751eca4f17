#ifndef PELMATIC_SUPPORT_RECORDINGHOST_H
#define PELMATIC_SUPPORT_RECORDINGHOST_H

#include "host/JobHost.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pelmatic::testsupport {

class RecordingServer;

/// A message a job showed.
struct ShownMessage {
    std::string text;
    std::string caption;
    unsigned style = 0;

    friend bool operator==(const ShownMessage&, const ShownMessage&) = default;
};

/// A JobHost that records what a job asked of it and can ask the job to cancel after a number of polls.
/// Given a RecordingServer, it also notes each of its calls on the server's timeline ("note caption X",
/// "note range 0..N", "note step", "note poll", "note poll -> cancel", "note message Caption: text"), so a
/// test can check how host calls and automation calls interleave. Not thread-safe.
class RecordingHost final : public jobs::JobHost {
public:
    explicit RecordingHost(RecordingServer* timeline = nullptr) : m_timeline(timeline) {}

    /// Lets the first `polls` polls pass; every later poll asks to cancel.
    void CancelAfterPolls(std::size_t polls) { m_cancelAfter = polls; }
    /// Sets the answer ShowMessage returns (IDOK by default).
    void AnswerWith(int answer) { m_answer = answer; }

    void SetCaption(const std::string& caption) override;
    /// Keeps the step's name (not on the timeline: it names what the calls around it do).
    void SetStep(const std::string& step) override { stepNames.push_back(step); }
    void SetProgressRange(std::uint32_t lower, std::uint32_t upper) override;
    void StepProgress() override;
    bool IsCancelRequested() override;
    int ShowMessage(const std::string& text, const std::string& caption, unsigned style) override;

    /// Every caption set, in order.
    std::vector<std::string> captions;
    /// Every step named, in order.
    std::vector<std::string> stepNames;
    /// Every range set, in order (lower, upper).
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;
    /// Steps since the last range was set (all steps when none was).
    std::size_t steps = 0;
    /// Every poll of IsCancelRequested.
    std::size_t polls = 0;
    /// Every message shown, in order.
    std::vector<ShownMessage> messages;

private:
    void Note(const std::string& text);

    RecordingServer* m_timeline = nullptr;
    std::optional<std::size_t> m_cancelAfter;
    int m_answer = jobs::IDOK;
};

} // namespace pelmatic::testsupport

#endif
