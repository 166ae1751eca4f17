#ifndef PELMATIC_OFFICE_DISPATCH_H
#define PELMATIC_OFFICE_DISPATCH_H

#include "office/Variant.h"

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

namespace pelmatic::office {

/// A dispatch identifier.
using DispId = std::int32_t;

/// How a member is invoked, with the OLE Automation values.
enum class InvokeKind : unsigned { Method = 1, PropertyGet = 2, PropertyPut = 4 };

/// A late-bound automation object: one non-template entry point for every member.
class Dispatch {
public:
    virtual ~Dispatch() = default;

    /// Invokes member `id`. `args` are in the member's own order (first argument first), each by value
    /// or as a Variant::Ref. A rejected call throws AutomationError; the result is Empty for none.
    virtual Variant Invoke(DispId id, InvokeKind kind, std::span<Variant> args) = 0;

    /// Called when the object is obtained for the role `type` of the member table ("Range", "Excel").
    /// A server that can look names up may check the table's identifiers here (the COM backend does in
    /// a debug build, once per type) and throw AutomationError when they differ; others do nothing.
    virtual void Obtained(const std::string& type) { (void)type; }
};

/// DISP_E_MEMBERNOTFOUND.
inline constexpr std::int32_t DispMemberNotFound = static_cast<std::int32_t>(0x80020003u);
/// DISP_E_EXCEPTION: the server raised an error with a description.
inline constexpr std::int32_t DispException = static_cast<std::int32_t>(0x80020009u);
/// DISP_E_TYPEMISMATCH.
inline constexpr std::int32_t DispTypeMismatch = static_cast<std::int32_t>(0x80020005u);
/// DISP_E_BADPARAMCOUNT.
inline constexpr std::int32_t DispBadParamCount = static_cast<std::int32_t>(0x8002000Eu);

/// The error a server raises for a call it rejects, with the server's description of the error.
class AutomationError : public std::runtime_error {
public:
    AutomationError(std::int32_t code, std::string source, const std::string& description)
        : std::runtime_error(description), m_code(code), m_source(std::move(source))
    {
    }
    /// Returns the SCODE.
    std::int32_t code() const { return m_code; }
    /// Returns the server's name ("Microsoft Excel", "Microsoft Word" or the built-in server's).
    const std::string& source() const { return m_source; }
    /// Returns the server's description.
    std::string description() const { return what(); }

private:
    std::int32_t m_code;
    std::string m_source;
};

} // namespace pelmatic::office

#endif
