#ifndef PELMATIC_TESTS_OOXML_DOC_DOCFIXTURES_H
#define PELMATIC_TESTS_OOXML_DOC_DOCFIXTURES_H

#include "ooxml/Session.h"
#include "ooxml/doc/DocumentState.h"
#include "ooxml/doc/WordDocument.h"
#include "ooxml/package/Package.h"
#include "office/Dispatch.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pelmatic::ooxml::doc::test {

inline constexpr const char* Namespaces =
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

/// The parts of a small document package to build in a test.
struct DocParts {
    std::string body{};                 // inner XML of w:body (a w:sectPr is added when absent)
    std::string header{};               // inner XML of the default header's w:hdr, none when empty
    std::string styles{};               // inner XML of w:styles, none when empty
    std::string numbering{};            // inner XML of w:numbering, none when empty
    std::string bodyRels{};             // extra Relationship elements of the main part
    std::map<std::string, std::string> extraParts{}; // part name -> bytes
    std::string extraTypes{};           // extra Override/Default elements
};

/// Returns the zip package of `parts`.
Package MakePackage(const DocParts& parts);
/// Writes the package of `parts` to `path`.
void WriteDocx(const std::filesystem::path& path, const DocParts& parts);

/// A temporary folder removed at the end of the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

/// An output location writing into a folder and remembering what was published.
class FolderOutput final : public OutputLocation {
public:
    explicit FolderOutput(std::filesystem::path folder) : m_folder(std::move(folder)) {}
    std::filesystem::path Write(const std::string& stem, const std::string& extension,
                                const std::string& bytes) override;
    void Published(const std::filesystem::path& path) override { published.push_back(path); }
    std::vector<std::filesystem::path> published;
    std::vector<std::string> stems;

private:
    std::filesystem::path m_folder;
};

/// Opens a document state on `parts` in a fresh session.
std::shared_ptr<DocumentState> OpenState(const DocParts& parts, std::shared_ptr<Session> session = nullptr);

/// Returns the text of every w:t under `node`, in order.
std::string AllText(pugi::xml_node node);
/// Returns the main part's DOM serialised.
std::string MainXml(WordDocument& doc);

/// Calls a member with arguments by value.
office::Variant Call(office::Dispatch& object, office::DispId id, office::InvokeKind kind,
                     std::vector<office::Variant> args = {});
/// Returns the object a call returns, failing the test when there is none.
std::shared_ptr<office::Dispatch> Get(office::Dispatch& object, office::DispId id,
                                      std::vector<office::Variant> args = {});

/// A chart part as the spreadsheet server copies it: a bar chart with cached values and explicit colours.
ChartClip MakeChartClip(const std::vector<double>& values, const std::string& colour = "1F4E79");

/// Returns the soffice program, or an empty string when LibreOffice is not installed.
std::string Soffice();
/// Converts `input` with LibreOffice (`filter` such as "pdf" or "docx") into `outDir` in its own
/// profile; returns the path written, or an empty path on failure.
std::filesystem::path Convert(const std::filesystem::path& input, const std::string& filter,
                              const std::filesystem::path& outDir);
/// Runs a command and returns its standard output.
std::string RunCommand(const std::string& command);

} // namespace pelmatic::ooxml::doc::test

#endif
