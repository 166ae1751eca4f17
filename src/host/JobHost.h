#ifndef PELMATIC_HOST_JOBHOST_H
#define PELMATIC_HOST_JOBHOST_H

#include <cstdint>
#include <string>

namespace pelmatic::jobs {

/// Message box styles and answers, with the Windows values.
enum MessageStyle : unsigned {
    MB_OK = 0x00,
    MB_OKCANCEL = 0x01,
    MB_YESNO = 0x04,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONEXCLAMATION = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_DEFBUTTON2 = 0x100,
};
enum MessageAnswer : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

/// What a running job needs from the window or console that hosts it. Every call may come from
/// the job's worker thread; an implementation forwards to its own thread as it needs to.
class JobHost {
public:
    virtual ~JobHost() = default;

    /// Sets the caption of the progress display ("Экспорт в Excel", "Создание протокола").
    virtual void SetCaption(const std::string& caption) = 0;
    /// Names the step the job is in now ("Чтение записей", "Запись документа"), shown beside the progress;
    /// the position is left as it is. An empty name clears it.
    virtual void SetStep(const std::string& step) = 0;
    /// Sets the progress range; the position goes back to the lower end, the step is 1.
    virtual void SetProgressRange(std::uint32_t lower, std::uint32_t upper) = 0;
    /// Advances the progress by one step. Cheap: called once per value written.
    virtual void StepProgress() = 0;
    /// Returns true once the user asked to cancel. Cheap: polled once per value written.
    virtual bool IsCancelRequested() = 0;
    /// Shows a message owned by the host and waits for the answer (an MessageAnswer value).
    virtual int ShowMessage(const std::string& text, const std::string& caption, unsigned style) = 0;
};

/// The job's cancel signal, thrown from a cancel check and caught by the job's outermost handler.
struct JobCancelled {
    int code = 1;
};

/// Throws JobCancelled when the host asks to cancel.
inline void CheckCancel(JobHost& host)
{
    if (host.IsCancelRequested())
        throw JobCancelled{};
}

} // namespace pelmatic::jobs

#endif
