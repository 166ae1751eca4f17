#ifndef PELMATIC_OOXML_DOC_PARTMERGE_H
#define PELMATIC_OOXML_DOC_PARTMERGE_H

#include "ooxml/doc/WordDocument.h"

#include <map>
#include <string>

namespace pelmatic::ooxml::doc {

/// Numbering ids of an inserted document mapped to the ids they got in the target.
using NumberingMap = std::map<std::string, std::string>;

/// Adds the lists of `source` to `target`: every abstract numbering and numbering instance under a
/// new id, so none collides with the target's. Returns how the source's w:numId values map.
NumberingMap MergeNumbering(WordDocument& target, WordDocument& source);

/// Adds the styles of `source` that `target` lacks (by style id); a style both define keeps the
/// target's definition, as Word does on inserting a file. List references in the added styles
/// follow `numbering`.
void MergeStyles(WordDocument& target, WordDocument& source, const NumberingMap& numbering);

/// Declares on `to` every namespace prefix that `from` declares and `to` lacks, and adds the
/// prefixes `from` marks ignorable (mc:Ignorable) to `to`'s.
void MergeNamespaces(pugi::xml_node from, pugi::xml_node to);

/// Rewrites every w:numId value under `node` through `numbering`.
void RemapNumbering(pugi::xml_node node, const NumberingMap& numbering);

} // namespace pelmatic::ooxml::doc

#endif
