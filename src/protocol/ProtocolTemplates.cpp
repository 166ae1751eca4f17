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

std::string InertText(std::string_view text)
{
    constexpr std::string_view WordJoiner = "\u2060";
    std::string inert;
    inert.reserve(text.size() + 3);
    // A brace at either end could make "{{" with the text beside the placeholder it replaces.
    if (text.starts_with('{'))
        inert += WordJoiner;
    for (std::size_t i = 0; i < text.size(); ++i) {
        inert += text[i];
        if (text[i] == '{' && (i + 1 == text.size() || text[i + 1] == '{'))
            inert += WordJoiner;
    }
    return inert;
}

std::string TemplatePath(const std::filesystem::path& templateDir, std::string_view name)
{
    return platform::Utf8FromPath(templateDir / platform::PathFromUtf8(name));
}

} // namespace pelmatic::protocol
