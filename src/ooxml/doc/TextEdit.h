#ifndef PELMATIC_OOXML_DOC_TEXTEDIT_H
#define PELMATIC_OOXML_DOC_TEXTEDIT_H

#include "ooxml/doc/StoryText.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pelmatic::ooxml::doc {

/// Turns a text from outside into story characters: drops what XML 1.0 cannot hold (control
/// characters, malformed UTF-8 becomes U+FFFD first), keeps a tab as '\t' and turns every line end
/// ("\r\n", "\r", "\n") into a line break '\v'.
std::u32string PrepareText(std::string_view utf8);

/// Replaces characters [first, last) of `story` by `text` (from PrepareText) in the markup and
/// returns the number of characters inserted. The new text takes the formatting of the run it lands
/// in. Paragraph marks inside the range join their paragraphs; cell ends are never removed.
/// `story` is invalid afterwards.
std::size_t ReplaceText(const StoryText& story, std::size_t first, std::size_t last, std::u32string_view text);

/// Replaces every hit [start, start + length) of `starts` (ascending, not overlapping) by `text`, in
/// one pass over the story. `story` is invalid afterwards.
void ReplaceAll(const StoryText& story, const std::vector<std::size_t>& starts, std::size_t length,
                std::u32string_view text);

/// Builds an inline object: appends it to `run` before `before` (an empty `before` appends at the end).
using ObjectBuilder = std::function<void(pugi::xml_node run, pugi::xml_node before)>;

/// Replaces characters [first, last) of `story` by one inline object. `story` is invalid afterwards.
void ReplaceWithObject(const StoryText& story, std::size_t first, std::size_t last, const ObjectBuilder& build);

/// Replaces the whole content of table cell `tc` by `text` in one paragraph, keeping the cell's
/// properties, the first paragraph's properties and its first run's formatting.
void SetCellText(pugi::xml_node tc, std::u32string_view text);

} // namespace pelmatic::ooxml::doc

#endif
