#ifndef PELMATIC_OFFICE_EXCEPTION_H
#define PELMATIC_OFFICE_EXCEPTION_H

#include "office/Dispatch.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace pelmatic::jobs {
class JobHost;
}

namespace pelmatic::office {

/// The caption of every error box a job shows.
inline constexpr const char* ErrorCaption = "Ошибка";

/// The base of the exceptions a job reports to the user: a text and the host that owns the message box.
/// Thrown by value and caught by reference (`catch (const office::Exception& e)`).
class Exception {
public:
    virtual ~Exception() = default;

    /// Returns the text shown to the user.
    virtual std::string GetErrorMessage() const = 0;

    /// Copies the text into `buffer`, truncated to fit with a terminating zero (never in the middle of a
    /// UTF-8 character). Returns false when `buffer` is empty.
    bool GetErrorMessage(std::span<char> buffer) const;

    /// Shows the text in a message box owned by the owner, caption "Ошибка", style `type` (MB_* values).
    /// Returns the answer, or 0 when there is no owner to show it. `helpId` is accepted and unused.
    virtual int ReportError(unsigned type, unsigned helpId = 0) const;

    /// Returns the host that owns the message box, or null.
    jobs::JobHost* owner() const { return m_hWndOwner; }

protected:
    explicit Exception(jobs::JobHost* owner) : m_hWndOwner(owner) {}
    Exception(const Exception&) = default;
    Exception& operator=(const Exception&) = default;

    /// The host that owns the message box reporting the failure: the job's progress dialog or console.
    jobs::JobHost* m_hWndOwner = nullptr;
};

/// The jobs' own exception: an automation object that came back empty, a server that cannot start.
class CStringException final : public Exception {
public:
    CStringException(std::string message, jobs::JobHost* owner) : Exception(owner), m_strMessage(std::move(message)) {}

    using Exception::GetErrorMessage;
    std::string GetErrorMessage() const override { return m_strMessage; }

    /// The text.
    std::string m_strMessage;
};

/// The platform's automation exception: a call that the server rejected, with the server's error.
class DispatchException final : public Exception {
public:
    DispatchException(const AutomationError& error, jobs::JobHost* owner)
        : Exception(owner), m_scError(error.code()), m_strSource(error.source()), m_strDescription(error.description())
    {
    }

    using Exception::GetErrorMessage;
    /// Returns the server's description; a description-less error gives its source and code instead.
    std::string GetErrorMessage() const override;

    /// The SCODE of the error.
    std::int32_t m_scError = 0;
    /// The server that raised it.
    std::string m_strSource;
    /// The server's description.
    std::string m_strDescription;
};

} // namespace pelmatic::office

#endif
