#ifndef PELMATIC_OOXML_DOC_WORDOBJECTS_H
#define PELMATIC_OOXML_DOC_WORDOBJECTS_H

#include "ooxml/doc/DocumentState.h"
#include "office/Dispatch.h"
#include "ooxml/package/Package.h"

#include <exception>
#include <memory>
#include <span>
#include <string>
#include <variant>

namespace pelmatic::ooxml::doc {

/// Returns argument `i`, or null when it is omitted (absent or Missing).
const office::Variant* Argument(std::span<office::Variant> args, std::size_t i);
/// Throws DISP_E_BADPARAMCOUNT with `missing` when argument `i` is omitted.
void RequireArgument(std::span<office::Variant> args, std::size_t i, const char* missing);
/// Returns a boolean argument, `fallback` when omitted; throws a type mismatch for other types.
bool BoolArgument(std::span<office::Variant> args, std::size_t i, bool fallback);
/// Returns an integer argument, `fallback` when omitted.
long IntArgument(std::span<office::Variant> args, std::size_t i, long fallback);
/// Returns a text argument; numbers are written as Word writes them (16 as "16").
std::string TextArgument(std::span<office::Variant> args, std::size_t i, const std::string& fallback = {});
/// Throws DISP_E_MEMBERNOTFOUND for member `id` of `object`.
[[noreturn]] void NoMember(const char* object, office::DispId id, office::InvokeKind kind);

/// Runs a member body, turning failures below the server into automation errors.
template <typename Body>
office::Variant Guarded(Body&& body)
{
    try {
        return body();
    } catch (const office::AutomationError&) {
        throw;
    } catch (const std::bad_variant_access&) {
        FailWord(office::DispTypeMismatch, "Несоответствие типа аргумента.");
    } catch (const PackageError& e) {
        FailWord(office::DispException, e.what());
    } catch (const std::exception& e) {
        FailWord(office::DispException, e.what());
    }
}

/// Returns the Selection of a document.
std::shared_ptr<office::Dispatch> CreateSelection(std::shared_ptr<DocumentState> state);

} // namespace pelmatic::ooxml::doc

#endif
