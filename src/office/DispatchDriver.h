#ifndef PELMATIC_OFFICE_DISPATCHDRIVER_H
#define PELMATIC_OFFICE_DISPATCHDRIVER_H

#include "office/Dispatch.h"
#include "office/Exception.h"
#include "office/OfficeServers.h"
#include "office/Variant.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <utility>

namespace pelmatic::jobs {
class JobHost;
}

namespace pelmatic::office {

class DispatchDriver;

/// E_FAIL: the code of a server failure that came without an automation error of its own.
inline constexpr std::int32_t UnspecifiedFailure = static_cast<std::int32_t>(0x80004005u);

/// Wraps one argument of the typed front end into a Variant: int -> VT_I4, unsigned -> VT_UI4,
/// double -> VT_R8, float -> VT_R4, bool -> VT_BOOL (0/1), text -> string, a driver -> VT_DISPATCH;
/// a Variant (Missing, Variant::Ref(v), ...) is passed as it is.
inline Variant ToVariant(const Variant& v) { return v; }
inline Variant ToVariant(std::int32_t v) { return Variant::I4(v); }
inline Variant ToVariant(std::uint32_t v) { return Variant::UI4(v); }
inline Variant ToVariant(double v) { return Variant::R8(v); }
inline Variant ToVariant(float v) { return Variant::R4(v); }
inline Variant ToVariant(bool v) { return Variant::Bool(v); }
inline Variant ToVariant(const char* v) { return Variant::String(v); }
inline Variant ToVariant(const std::string& v) { return Variant::String(v); }
Variant ToVariant(const DispatchDriver& v);

/// Holds one automation object for a job, as the platform's dispatch driver does: move-only, releases
/// the object when released, reassigned or destroyed (never throws doing so). Calls go through the one
/// non-template InvokeHelper; a server's AutomationError leaves it as a DispatchException owned by the
/// driver's host. Drivers declared in acquisition order are released in reverse order.
class DispatchDriver {
public:
    DispatchDriver() = default;
    /// Attaches `object`; message boxes of the exceptions raised through it are owned by `owner`.
    DispatchDriver(std::shared_ptr<Dispatch> object, jobs::JobHost* owner) noexcept
        : m_object(std::move(object)), m_owner(owner)
    {
    }
    DispatchDriver(const DispatchDriver&) = delete;
    DispatchDriver& operator=(const DispatchDriver&) = delete;
    DispatchDriver(DispatchDriver&& other) noexcept
        : m_object(std::exchange(other.m_object, nullptr)), m_owner(other.m_owner)
    {
    }
    /// Releases the object held, then takes `other`'s.
    DispatchDriver& operator=(DispatchDriver&& other) noexcept
    {
        if (this != &other) {
            ReleaseDispatch();
            m_object = std::exchange(other.m_object, nullptr);
            m_owner = other.m_owner;
        }
        return *this;
    }
    ~DispatchDriver() { ReleaseDispatch(); }

    /// Releases the object held, then holds `object`.
    void AttachDispatch(std::shared_ptr<Dispatch> object) noexcept
    {
        ReleaseDispatch();
        m_object = std::move(object);
    }
    /// Releases the object held, if any.
    void ReleaseDispatch() noexcept { m_object.reset(); }

    /// Returns true while an object is held.
    explicit operator bool() const { return m_object != nullptr; }
    /// Returns the object held, or null.
    const std::shared_ptr<Dispatch>& object() const { return m_object; }
    /// Returns the host that owns the message boxes of this driver's exceptions.
    jobs::JobHost* owner() const { return m_owner; }

    /// Invokes member `id` with `args` in the member's order. A rejected call (an AutomationError, or any
    /// other std::exception leaving the server, as E_FAIL with its text) throws DispatchException;
    /// a driver holding nothing throws CStringException (a call the job should not have made).
    Variant InvokeHelper(DispId id, InvokeKind kind, std::span<Variant> args) const;

    /// The typed front end: wraps `args` with ToVariant and calls InvokeHelper.
    template <typename... Args>
    Variant invoke(DispId id, InvokeKind kind, Args&&... args) const
    {
        std::array<Variant, sizeof...(Args)> packed{ToVariant(std::forward<Args>(args))...};
        return InvokeHelper(id, kind, packed);
    }

    /// The GetObject pattern: calls the member and returns its object in a new driver of type T, or
    /// throws CStringException "Не удалось получить объект \"<typeName>\"." when none came back.
    template <typename T = DispatchDriver, typename... Args>
    T GetObject(const char* typeName, DispId id, InvokeKind kind, Args&&... args) const
    {
        std::array<Variant, sizeof...(Args)> packed{ToVariant(std::forward<Args>(args))...};
        return T(GetObjectHelper(typeName, id, kind, packed));
    }

    /// The non-template body of GetObject.
    DispatchDriver GetObjectHelper(const char* typeName, DispId id, InvokeKind kind, std::span<Variant> args) const;

private:
    std::shared_ptr<Dispatch> m_object;
    jobs::JobHost* m_owner = nullptr;
};

/// Returns the text "Не удалось получить объект \"<typeName>\".".
std::string ObjectFailureText(const std::string& typeName);

/// An application object obtained for a job, and whether the job started it.
struct AcquiredApplication {
    DispatchDriver application;
    /// True when the job started a new instance; false when it attached to one already running.
    bool startedByJob = false;
};

/// Attaches to the running instance of `progId` if there is one, else starts a new instance.
/// Throws CStringException with `failureText`, owned by `owner`, when neither gives an object
/// (the server is not installed, or starting it failed).
AcquiredApplication AcquireOfficeApplication(OfficeServers& servers, const std::string& progId,
                                             const std::string& failureText, jobs::JobHost* owner);

} // namespace pelmatic::office

#endif
