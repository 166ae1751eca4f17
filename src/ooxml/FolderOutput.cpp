/*
 * Stores finished files in one folder under readable names. Write cleans the requested name,
 * stages the bytes and then tries numbered names until PublishNew accepts one. Write does not
 * invoke the callback itself: its caller reports the file through Published.
 */
#include "ooxml/FolderOutput.h"

#include "platform/Paths.h"
#include "platform/FilePublish.h"
#include "text/Utf8.h"

#include <stdexcept>

namespace pelmatic::ooxml {

FolderOutput::FolderOutput(std::filesystem::path folder, PublishedCallback published)
    : m_folder(std::move(folder)), m_published(std::move(published))
{
}

std::string FolderOutput::SafeStem(const std::string& stem)
{
    std::string out;
    for (char c : stem) {
        // Bytes of multi-byte UTF-8 characters are negative where char is signed; without the cast
        // they would pass the u < 0x20 test and be replaced.
        const auto u = static_cast<unsigned char>(c);
        out += (c == '/' || c == '\\' || u < 0x20 || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' ||
                c == '>' || c == '|')
                   ? '_'
                   : c;
    }
    while (!out.empty() && (out.front() == '.' || out.front() == ' '))
        out.erase(0, 1);
    // At most 120 bytes, cut before a character the limit falls inside.
    out.resize(text::PrefixLength(out, 120));
    // Trimmed after the cut, which can expose a space or dot at the end. Nothing may be left,
    // hence the fallback name.
    while (!out.empty() && (out.back() == ' ' || out.back() == '.'))
        out.pop_back();
    return out.empty() ? "Книга" : out;
}

std::filesystem::path FolderOutput::Write(const std::string& stem, const std::string& extension,
                                         const std::string& bytes)
{
    std::error_code ec;
    std::filesystem::create_directories(m_folder, ec);
    if (ec)
        throw platform::PublishError(platform::Utf8FromPath(m_folder), "не удаётся создать папку", ec.message());
    platform::RemoveStaleTemporaries(m_folder);
    const std::string base = SafeStem(stem);
    // Staged once before the loop, so a taken name costs only another PublishNew.
    platform::StagedFile staged(m_folder, bytes, m_folder / (base + extension));
    for (int n = 1; n <= 10000; ++n) {
        std::string number = std::to_string(n);
        if (number.size() < static_cast<std::size_t>(m_digits))
            number.insert(0, static_cast<std::size_t>(m_digits) - number.size(), '0');
        // With m_digits 2, "Протокол" gives "Протокол.docx", then "Протокол (02).docx"; 100 stays
        // "(100)".
        const std::string name = n == 1 ? base + extension : base + " (" + number + ")" + extension;
        const std::filesystem::path path = m_folder / platform::PathFromUtf8(name);
        if (staged.PublishNew(path))
            return path;
    }
    throw platform::PublishError(platform::Utf8FromPath(m_folder), "нет свободного имени для «" + base + extension + "»",
                                 "");
}

void FolderOutput::Published(const std::filesystem::path& path)
{
    if (m_published)
        m_published(path);
}

} // namespace pelmatic::ooxml
