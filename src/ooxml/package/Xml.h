#ifndef PELMATIC_OOXML_PACKAGE_XML_H
#define PELMATIC_OOXML_PACKAGE_XML_H

#include "ooxml/package/Package.h"

#include <pugixml.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace pelmatic::ooxml {

/// Largest part parsed into a document tree; bulk data (cells, strings) goes through XmlPull instead.
inline constexpr std::size_t MaxTreePartBytes = 8u << 20;

/// Deepest element nesting accepted in any part; real parts stay far below it, and no walk over a
/// parsed part can meet more.
inline constexpr std::size_t MaxElementDepth = 256;

/// Throws PackageError naming `origin` when elements of `doc` nest deeper than MaxElementDepth.
void CheckElementDepth(const pugi::xml_document& doc, const std::string& origin);

/// Parses `bytes` into `doc`: the one way every part of a package is read. Refuses a document type
/// declaration (no entity of any kind is expanded), a part larger than MaxTreePartBytes, elements
/// nested deeper than MaxElementDepth and malformed XML; throws PackageError naming `origin`.
/// `extraFlags` adds pugixml parse flags to the common ones; an XML declaration is never kept in `doc`.
void LoadXml(pugi::xml_document& doc, const std::string& bytes, const std::string& origin, unsigned extraFlags = 0);

/// Throws PackageError naming `origin` when `bytes` carries a document type declaration: the rule
/// LoadXml applies, for parts that are kept as they are without being parsed.
void RefuseDoctype(std::string_view bytes, const std::string& origin);

/// Throws PackageError naming `origin` (when not empty) and the part when any XML part of `package` (.xml, .rels) carries
/// a document type declaration: a package whose parts are written out again, parsed or not, passes this.
void RefuseDoctypeInParts(const Package& package, const std::string& origin);

/// What follows the XML declaration: Word writes its parts with "\r\n" there, spreadsheets with "\n".
enum class DeclarationEnd : unsigned char { Lf, CrLf };

/// Returns the document serialised as UTF-8 with the standard declaration and no indentation.
std::string SaveXml(const pugi::xml_document& doc, DeclarationEnd end = DeclarationEnd::Lf);

/// Appends `text` escaped for element content, or for a double-quoted attribute when `attribute`.
/// Characters XML 1.0 cannot hold are written as _xHHHH_, as spreadsheet strings encode them.
void AppendEscaped(std::string& out, std::string_view text, bool attribute = false);

/// Returns the local part of a qualified name ("c:val" -> "val").
inline std::string_view LocalName(std::string_view qualified)
{
    const auto colon = qualified.find(':');
    return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

/// Returns true when `bytes` carries a document type declaration anywhere.
bool HasDoctype(std::string_view bytes);

} // namespace pelmatic::ooxml

#endif
