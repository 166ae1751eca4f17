#ifndef PELMATIC_OOXML_DOC_BODYIMPORT_H
#define PELMATIC_OOXML_DOC_BODYIMPORT_H

#include "ooxml/doc/StoryText.h"
#include "ooxml/doc/WordDocument.h"

namespace pelmatic::ooxml::doc {

/// Inserts the body of `source` (paragraphs and tables, without its page settings) into the main
/// story of `target` at character `at` of `story`, splitting the paragraph there. Styles and lists
/// are merged, related parts (images, charts and what they relate to) copied under new names and
/// relationships, drawing and bookmark ids renumbered, so that nothing collides. Notes and comments
/// of the source are not carried over: their marks are left out. Returns the block that follows the
/// inserted content, or an empty node when it ends the body. `story` is invalid afterwards.
pugi::xml_node InsertBody(WordDocument& target, const StoryText& story, std::size_t at, WordDocument& source);

} // namespace pelmatic::ooxml::doc

#endif
