#include "ooxml/FolderOutput.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace pelmatic::ooxml {

FolderOutput::FolderOutput(std::filesystem::path folder, PublishedCallback published)
    : m_folder(std::move(folder)), m_published(std::move(published))
{
}

std::string FolderOutput::SafeStem(const std::string& stem)
{
    std::string out;
    for (char c : stem) {
        const auto u = static_cast<unsigned char>(c);
        out += (c == '/' || c == '\\' || u < 0x20 || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' ||
                c == '>' || c == '|')
                   ? '_'
                   : c;
    }
    while (!out.empty() && (out.front() == '.' || out.front() == ' '))
        out.erase(0, 1);
    if (out.size() > 120) {
        out.resize(120);
        while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xC0) == 0x80)
            out.pop_back();
        if (!out.empty() && static_cast<unsigned char>(out.back()) >= 0xC0)
            out.pop_back();
    }
    while (!out.empty() && (out.back() == ' ' || out.back() == '.'))
        out.pop_back();
    return out.empty() ? "Книга" : out;
}

std::filesystem::path FolderOutput::Reserve(const std::string& stem, const std::string& extension)
{
    std::error_code ec;
    std::filesystem::create_directories(m_folder, ec);
    if (ec)
        throw std::runtime_error(m_folder.string() + ": не удаётся создать папку: " + ec.message());
    const std::string base = SafeStem(stem);
    for (int n = 1; n <= 10000; ++n) {
        const std::string name = n == 1 ? base + extension : base + " (" + std::to_string(n) + ")" + extension;
        const std::filesystem::path path = m_folder / name;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        if (errno != EEXIST)
            throw std::runtime_error(path.string() + ": не удаётся создать файл: " + std::strerror(errno));
    }
    throw std::runtime_error(m_folder.string() + ": нет свободного имени для \"" + base + extension + "\"");
}

void FolderOutput::Published(const std::filesystem::path& path)
{
    if (m_published)
        m_published(path);
}

} // namespace pelmatic::ooxml
