/*
 * Converts between UTF-8 strings and filesystem paths and asks the system for the running
 * program's file. On Windows the bytes pass through char8_t strings, which std::filesystem reads
 * as UTF-8; elsewhere they are used unchanged.
 */
#include "platform/Paths.h"

#include <system_error>
#ifdef _WIN32
#include <vector>
#include <windows.h>
#endif

namespace pelmatic::platform {

std::filesystem::path PathFromUtf8(std::string_view utf8)
{
#ifdef _WIN32
    return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
#else
    return std::filesystem::path(std::string(utf8));
#endif
}

std::string Utf8FromPath(const std::filesystem::path& path)
{
#ifdef _WIN32
    const std::u8string utf8 = path.u8string();
    return std::string(reinterpret_cast<const char*>(utf8.data()), utf8.size());
#else
    return path.string();
#endif
}

std::filesystem::path RunningProgram()
{
#ifdef _WIN32
    std::vector<wchar_t> name(MAX_PATH);
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0)
            return {};
        // A name that does not fit fills the whole buffer, so only a shorter length is accepted.
        // The buffer doubles from 260 (520, 1040 and on) and the loop gives up after trying 33280.
        if (length < name.size())
            return std::filesystem::path(std::wstring(name.data(), length));
        if (name.size() >= 32768)
            return {};
        name.resize(name.size() * 2);
    }
#else
    std::error_code error;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : program;
#endif
}

} // namespace pelmatic::platform
