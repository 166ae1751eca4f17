#include "protocol/ProtocolTemplates.h"

#include "platform/Paths.h"

namespace pelmatic::protocol {

std::filesystem::path DefaultTemplateDir()
{
    const std::filesystem::path program = platform::RunningProgram();
    // When the system does not say, the templates are looked for beside the working folder, where the
    // program usually runs.
    if (program.empty())
        return std::filesystem::path("templates");
    return program.parent_path() / "templates";
}

std::string TemplatePath(const std::filesystem::path& templateDir, std::string_view name)
{
    return platform::Utf8FromPath(templateDir / platform::PathFromUtf8(name));
}

} // namespace pelmatic::protocol
