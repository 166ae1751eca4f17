/*
 * Turns system error codes into UTF-8 text for messages. On Windows the system's wide text is
 * fetched, trimmed and converted, with the C runtime's errno text as the fallback; elsewhere errno
 * alone is the source.
 */
#include "platform/SystemMessage.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#endif

namespace pelmatic::platform {

#ifdef _WIN32

std::string SystemMessage(std::uint32_t windowsError)
{
    wchar_t* text = nullptr;
    const DWORD units = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                             FORMAT_MESSAGE_IGNORE_INSERTS,
                                         nullptr, windowsError, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (units == 0 || text == nullptr)
        return {};
    std::wstring wide(text, units);
    ::LocalFree(text);
    // Message texts end in a full stop and a line break; trimming lets the caller put the text
    // inside its own sentence.
    while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L' ' || wide.back() == L'.'))
        wide.pop_back();
    const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                            nullptr, nullptr);
    // The first call only measures. A text trimmed to nothing measures 0 and gives an empty
    // string.
    std::string utf8(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), bytes, nullptr,
                              nullptr);
    return utf8;
}

std::string LastSystemError()
{
    // Saved first, because the calls below may change errno before the fallback reads it.
    const int saved = errno;
    if (const DWORD error = ::GetLastError(); error != 0) {
        if (std::string text = SystemMessage(error); !text.empty())
            return text;
    }
    return std::strerror(saved);
}

#else

std::string SystemMessage(std::uint32_t)
{
    return {};
}

std::string LastSystemError()
{
    return std::strerror(errno);
}

#endif

} // namespace pelmatic::platform
