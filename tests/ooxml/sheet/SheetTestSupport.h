#ifndef PELMATIC_TESTS_OOXML_SHEET_SHEETTESTSUPPORT_H
#define PELMATIC_TESTS_OOXML_SHEET_SHEETTESTSUPPORT_H

#include "office/Dispatch.h"
#include "office/MemberTable.h"
#include "ooxml/Session.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace pelmatic::ooxml::testing {

namespace fs = std::filesystem;

/// A fresh folder whose name holds Cyrillic and spaces, as users' folders do; removed afterwards.
class TempFolder {
public:
    TempFolder()
    {
        static int counter = 0;
        m_path = fs::temp_directory_path() /
                 ("pelmatic книги " + std::to_string(::getpid()) + " " + std::to_string(counter++));
        fs::remove_all(m_path);
        fs::create_directories(m_path);
    }
    ~TempFolder()
    {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

/// An output location that records what it is asked for.
class RecordingOutput final : public OutputLocation {
public:
    explicit RecordingOutput(fs::path folder) : m_folder(std::move(folder)) {}
    fs::path Write(const std::string& stem, const std::string& extension, const std::string& bytes) override
    {
        stems.push_back(stem);
        fs::path p = m_folder / (stem + " " + std::to_string(stems.size()) + extension);
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    void Published(const fs::path& path) override { published.push_back(path); }

    std::vector<std::string> stems;
    std::vector<fs::path> published;

private:
    fs::path m_folder;
};

/// Calls `id` on `object` with `args`.
inline office::Variant Call(const std::shared_ptr<office::Dispatch>& object, office::DispId id, office::InvokeKind kind,
                            std::vector<office::Variant> args = {})
{
    return object->Invoke(id, kind, args);
}
inline std::shared_ptr<office::Dispatch> Get(const std::shared_ptr<office::Dispatch>& object, office::DispId id,
                                             std::vector<office::Variant> args = {})
{
    return Call(object, id, office::InvokeKind::PropertyGet, std::move(args)).objectOrNull();
}
inline std::shared_ptr<office::Dispatch> Method(const std::shared_ptr<office::Dispatch>& object, office::DispId id,
                                                std::vector<office::Variant> args = {})
{
    return Call(object, id, office::InvokeKind::Method, std::move(args)).objectOrNull();
}
inline void Put(const std::shared_ptr<office::Dispatch>& object, office::DispId id, std::vector<office::Variant> args)
{
    Call(object, id, office::InvokeKind::PropertyPut, std::move(args));
}

/// The 13 arguments the protocol sections pass to Workbooks.Open.
inline std::vector<office::Variant> OpenArguments(const std::string& file)
{
    using office::Variant;
    return {Variant::String(file), Variant::I4(0),         Variant::Bool(false), Variant::I4(1),
            Variant::Missing(),    Variant::Missing(),     Variant::Bool(true),  Variant::I4(2),
            Variant::String("."),  Variant::Bool(true),    Variant::Bool(true),  Variant::I4(1),
            Variant::Bool(false)};
}

/// Returns the first worksheet of `workbook`.
inline std::shared_ptr<office::Dispatch> FirstSheet(const std::shared_ptr<office::Dispatch>& workbook)
{
    auto sheets = Get(workbook, office::excel::WorkbookWorksheets);
    return Get(sheets, office::excel::WorksheetsItem, {office::Variant::I4(1)});
}

/// Returns the value of the cell at `row`, `column` of a Cells range, read as the jobs read it.
inline office::Variant CellValue(const std::shared_ptr<office::Dispatch>& cells, std::uint32_t row, std::uint32_t column)
{
    auto cell = Get(cells, office::excel::RangeItem, {office::Variant::UI4(row), office::Variant::UI4(column)});
    return Call(cell, office::excel::RangeValue, office::InvokeKind::PropertyGet);
}

/// Returns the path of LibreOffice, or "" when it is not installed.
inline std::string Soffice()
{
    return PELMATIC_SOFFICE;
}

/// Quotes `text` for the shell.
inline std::string ShellQuote(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

/// Converts `input` with LibreOffice headless into `filter` ("csv", "xlsx", "pdf", ...) in `outDir`,
/// with a private profile; returns the converted file, or an empty path when conversion failed.
inline fs::path Convert(const fs::path& input, const std::string& filter, const fs::path& outDir,
                        const std::string& extension, const std::string& inputFilter = {})
{
    // The profile URL stays plain ASCII: LibreOffice does not start with spaces or Cyrillic in it.
    static int profiles = 0;
    const fs::path profile = fs::temp_directory_path() /
                             ("pelmatic-lo-" + std::to_string(::getpid()) + "-" + std::to_string(profiles++));
    const std::string cmd = ShellQuote(Soffice()) + " -env:UserInstallation=" + ShellQuote("file://" + profile.string()) +
                            " --headless --norestore " +
                            (inputFilter.empty() ? std::string() : "--infilter=" + ShellQuote(inputFilter) + " ") +
                            "--convert-to " + ShellQuote(filter) + " --outdir " +
                            ShellQuote(outDir.string()) + " " + ShellQuote(input.string()) + " >/dev/null 2>&1";
    std::system(cmd.c_str());
    std::error_code ec;
    fs::remove_all(profile, ec);
    const fs::path out = outDir / (input.stem().string() + extension);
    return fs::exists(out) ? out : fs::path();
}

inline std::string ReadText(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace pelmatic::ooxml::testing

#endif
