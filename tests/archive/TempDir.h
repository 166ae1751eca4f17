#ifndef PELMATIC_TESTS_ARCHIVE_TEMPDIR_H
#define PELMATIC_TESTS_ARCHIVE_TEMPDIR_H

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <stdexcept>
#include <string>

namespace pelmatic::testing {

/// A fresh folder under the system's temporary folder, removed with its content on destruction.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "pelmatic-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot create a temporary folder");
        m_path = pattern;
    }
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    /// Returns the path of `name` inside the folder.
    std::string path(const std::string& name) const { return (m_path / name).string(); }

    /// Writes `bytes` to `name` and returns its path.
    std::string write(const std::string& name, std::span<const unsigned char> bytes) const
    {
        const std::string file = path(name);
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out)
            throw std::runtime_error("cannot write " + file);
        return file;
    }

private:
    std::filesystem::path m_path;
};

} // namespace pelmatic::testing

#endif
