#ifndef PELMATIC_TESTS_ARCHIVE_TEMPDIR_H
#define PELMATIC_TESTS_ARCHIVE_TEMPDIR_H

#include "platform/Paths.h"

#include <cstdlib>
#include <filesystem>
#include <random>
#include <fstream>
#include <span>
#include <stdexcept>
#include <string>

namespace pelmatic::testing {

/// Creates a new folder "<stem>-XXXXXX" under the system's temporary folder and returns it.
inline std::filesystem::path MakeTempFolder(const std::string& stem)
{
#ifdef _WIN32
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path() / (stem + "-" + std::to_string(random() % 1000000000u));
        std::error_code error;
        if (std::filesystem::create_directory(folder, error))
            return folder;
    }
    throw std::runtime_error("cannot create a temporary folder");
#else
    std::string pattern = (std::filesystem::temp_directory_path() / (stem + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a temporary folder");
    return pattern;
#endif
}

/// A fresh folder under the system's temporary folder, removed with its content on destruction.
class TempDir {
public:
    TempDir() : m_path(MakeTempFolder("pelmatic-test")) {}
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    /// Returns the path of `name` inside the folder.
    std::string path(const std::string& name) const
    {
        return platform::Utf8FromPath(m_path / platform::PathFromUtf8(name));
    }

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
