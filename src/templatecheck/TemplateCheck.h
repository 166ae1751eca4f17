#ifndef PELMATIC_TEMPLATECHECK_TEMPLATECHECK_H
#define PELMATIC_TEMPLATECHECK_TEMPLATECHECK_H

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace pelmatic::jobs {
class JobHost;
}

namespace pelmatic::templatecheck {

/// One thing wrong with a template: the file and what is wrong with it, in the user's words.
struct TemplateProblem {
    std::string file;
    std::string text;
};

/// Checks the five templates in `templateDir` against what the protocol job relies on (the rules of
/// ProtocolTemplates.h): the file format, every placeholder present where it must be, spelt exactly
/// and known, the tables the sections walk, the chart workbooks' charts. Returns every problem found,
/// none when the set is fit for a protocol.
std::vector<TemplateProblem> CheckTemplates(const std::filesystem::path& templateDir);

/// Checks the bytes of template `name` (one of the five file names); `file` names it in the problems.
/// Never throws for any input.
std::vector<TemplateProblem> CheckTemplateBytes(std::string_view name, const std::string& bytes,
                                                const std::string& file);

/// Returns the problems as one message: a line per problem, "FILE: what is wrong".
std::string DescribeTemplateProblems(const std::vector<TemplateProblem>& problems);

/// Runs CheckTemplates before a protocol job: true when the templates are fit; otherwise shows one
/// error message through `host` naming each file and what is wrong, and returns false.
bool TemplatesFitForProtocol(jobs::JobHost& host, const std::filesystem::path& templateDir);

} // namespace pelmatic::templatecheck

#endif
