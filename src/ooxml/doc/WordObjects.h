#ifndef PELMATIC_OOXML_DOC_WORDOBJECTS_H
#define PELMATIC_OOXML_DOC_WORDOBJECTS_H

#include "ooxml/doc/DocumentState.h"
#include "office/Dispatch.h"

#include <memory>
#include <span>
#include <string>

namespace pelmatic::ooxml::doc {

/// Returns argument `i`, or null when it is omitted (absent or Missing).
const office::Variant* Argument(std::span<office::Variant> args, std::size_t i);
/// Returns a boolean argument, `fallback` when omitted; throws a type mismatch for other types.
bool BoolArgument(std::span<office::Variant> args, std::size_t i, bool fallback);
/// Returns an integer argument, `fallback` when omitted.
long IntArgument(std::span<office::Variant> args, std::size_t i, long fallback);
/// Returns a text argument; numbers are written as Word writes them (16 as "16").
std::string TextArgument(std::span<office::Variant> args, std::size_t i, const std::string& fallback = {});
/// Throws DISP_E_MEMBERNOTFOUND for member `id` of `object`.
[[noreturn]] void NoMember(const char* object, office::DispId id, office::InvokeKind kind);

/// Returns the Selection of a document.
std::shared_ptr<office::Dispatch> CreateSelection(std::shared_ptr<DocumentState> state);

} // namespace pelmatic::ooxml::doc

#endif
