#ifndef PELMATIC_OOXML_WRITEFAILURE_H
#define PELMATIC_OOXML_WRITEFAILURE_H

#include <exception>
#include <string>
#include <string_view>

namespace pelmatic::ooxml {

/// Returns the message for a document that could not be written, in sentences on lines of their own:
/// `headline` ("Не удаётся записать книгу «…»"), then the file's path alone on its line (so that a
/// window can show it whole), then what failed and the system's reason, each a sentence
/// ("Не удаётся создать файл. Отказано в доступе."). A failure that names no file gives the
/// headline and its text as a sentence.
std::string WriteFailureText(std::string_view headline, const std::exception& failure);

/// Returns `text` as a sentence: surrounding blanks removed, the first letter a capital (ASCII and
/// Cyrillic), a full stop added unless it ends in one, a "!" or a "?".
std::string Sentence(std::string_view text);

} // namespace pelmatic::ooxml

#endif
