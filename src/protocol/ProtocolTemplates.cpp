#include "protocol/ProtocolTemplates.h"

#include <system_error>

namespace pelmatic::protocol {

std::filesystem::path DefaultTemplateDir()
{
    std::error_code error;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    // Without /proc the templates are looked for beside the working folder, where the program usually runs.
    if (error)
        return std::filesystem::path("templates");
    return program.parent_path() / "templates";
}

std::string TemplatePath(const std::filesystem::path& templateDir, std::string_view name)
{
    return (templateDir / std::filesystem::path(std::string(name))).string();
}

} // namespace pelmatic::protocol
