#ifndef PELMATIC_VERIFY_PROTOCOLDOCUMENT_H
#define PELMATIC_VERIFY_PROTOCOLDOCUMENT_H

#include <filesystem>
#include <optional>
#include <string>

namespace pelmatic::verify {

/// What verification reads of a written protocol: the text a reader sees and the evidence part.
struct ProtocolDocument {
    /// The text the job fills (the main text, then the page headers), paragraphs and cells
    /// each ended by a line end, tabs and breaks as spaces, in UTF-8.
    std::string text;
    /// The evidence part's bytes, when the package has one related from its main part.
    std::optional<std::string> evidenceXml;
};

/// Reads the protocol at `path`. Throws std::runtime_error naming the file, in Russian, when it is no
/// Word document this program can read.
ProtocolDocument ReadProtocolDocument(const std::filesystem::path& path);
/// Reads a protocol held in memory; `name` names it in messages.
ProtocolDocument ReadProtocolDocument(const std::string& bytes, const std::string& name);

} // namespace pelmatic::verify

#endif
