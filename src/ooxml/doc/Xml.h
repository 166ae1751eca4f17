#ifndef PELMATIC_OOXML_DOC_XML_H
#define PELMATIC_OOXML_DOC_XML_H

#include "ooxml/package/Xml.h"

#include <pugixml.hpp>

#include <string>
#include <string_view>

namespace pelmatic::ooxml::doc {

/// Namespaces and types of WordprocessingML packages.
namespace ns {
inline constexpr const char* W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
inline constexpr const char* R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr const char* WP = "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing";
inline constexpr const char* A = "http://schemas.openxmlformats.org/drawingml/2006/main";
inline constexpr const char* C = "http://schemas.openxmlformats.org/drawingml/2006/chart";
inline constexpr const char* PackageRels = "http://schemas.openxmlformats.org/package/2006/relationships";
inline constexpr const char* ContentTypes = "http://schemas.openxmlformats.org/package/2006/content-types";
inline constexpr const char* CustomXml = "http://schemas.openxmlformats.org/officeDocument/2006/customXml";
} // namespace ns

namespace contenttype {
inline constexpr const char* Document =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";
inline constexpr const char* Styles = "application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml";
inline constexpr const char* Numbering =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml";
inline constexpr const char* Header = "application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml";
inline constexpr const char* Chart = "application/vnd.openxmlformats-officedocument.drawingml.chart+xml";
inline constexpr const char* Relationships = "application/vnd.openxmlformats-package.relationships+xml";
inline constexpr const char* Workbook = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
inline constexpr const char* CustomXml = "application/xml";
inline constexpr const char* CustomXmlProperties =
    "application/vnd.openxmlformats-officedocument.customXmlProperties+xml";
} // namespace contenttype

/// Returns the folder of a part name with its trailing slash ("word/document.xml" -> "word/").
std::string PartFolder(const std::string& partName);
/// Returns `partName` as a target relative to the folder of `sourcePart`.
std::string RelativeTarget(const std::string& sourcePart, const std::string& partName);

/// Returns the prefix `root` binds to namespace `uri`, or an empty string when it binds none.
std::string PrefixOf(pugi::xml_node root, const char* uri);

/// Returns true when XML 1.0 can hold code point `c` in character data.
bool IsXmlChar(char32_t c);

} // namespace pelmatic::ooxml::doc

#endif
