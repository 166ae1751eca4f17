#ifndef PELMATIC_PLATFORM_SYSTEMMESSAGE_H
#define PELMATIC_PLATFORM_SYSTEMMESSAGE_H

#include <cstdint>
#include <string>

namespace pelmatic::platform {

/// Returns the system's own text for a Windows error code, in the system's language and UTF-8,
/// without the final full stop; empty where the system has none (always on Linux, whose errors are
/// errno values).
std::string SystemMessage(std::uint32_t windowsError);

/// Returns the system's text for the calling thread's last error: strerror(errno) on Linux,
/// FormatMessageW(GetLastError()) on Windows, falling back to the C runtime's errno text.
std::string LastSystemError();

} // namespace pelmatic::platform

#endif
