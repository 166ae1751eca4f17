#ifndef PELMATIC_PLATFORM_PATHS_H
#define PELMATIC_PLATFORM_PATHS_H

#include <filesystem>
#include <string>
#include <string_view>

namespace pelmatic::platform {

/// Returns the path a UTF-8 file name stands for. Every name that arrives as a std::string (command
/// line, settings, JSON, workbook cells) becomes a path through here: on Windows a narrow string
/// would otherwise be read in another encoding.
std::filesystem::path PathFromUtf8(std::string_view utf8);

/// Returns the path's name in UTF-8.
std::string Utf8FromPath(const std::filesystem::path& path);

/// Returns the running program's file, or an empty path when the system does not say.
std::filesystem::path RunningProgram();

} // namespace pelmatic::platform

#endif
