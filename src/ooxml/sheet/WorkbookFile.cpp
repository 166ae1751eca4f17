/*
 * Chooses a workbook reader by the first bytes of the file, so a wrong extension does no harm.
 * ReadWorkbookFile first checks that the path exists, is a regular file and opens, then reads
 * eight bytes. A zip goes on to ReadXlsx or ReadOds by the parts inside it, the eight-byte
 * signature leads to ReadXls, and everything else is read as text by ReadCsv. A reader that throws
 * leaves the caller with no half-filled book.
 */
#include "ooxml/sheet/WorkbookFile.h"

#include "ooxml/sheet/XlsxFile.h"
#include "text/Utf8.h"

#include <fstream>

namespace pelmatic::ooxml {
namespace {

std::string ReadHead(const std::filesystem::path& path, std::size_t n)
{
    std::ifstream in(path, std::ios::binary);
    std::string head(n, '\0');
    in.read(head.data(), static_cast<std::streamsize>(n));
    // A file shorter than `n` gives a shorter head: three bytes of text yield a three-byte string,
    // which matches no eight-byte signature.
    head.resize(static_cast<std::size_t>(in.gcount()));
    return head;
}

std::string ReadFlatFile(const std::filesystem::path& path)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec)
        throw PackageError(path.string() + ": " + ec.message());
    // The limit is checked before the buffer of that size is allocated.
    if (size > MaxFlatFileBytes)
        throw PackageError(path.string() + ": файл больше " + std::to_string(MaxFlatFileBytes >> 20) +
                           " МиБ, файл отвергнут");
    std::ifstream in(path, std::ios::binary);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    // Getting fewer bytes than file_size reported counts as a failure, so a file cut short
    // meanwhile is not parsed in part.
    if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())))
        throw PackageError(path.string() + ": не удаётся прочитать файл");
    return bytes;
}

/// Returns the name Excel gives the sheet of a text file: the file's stem, made acceptable.
std::string SheetNameFromFile(const std::filesystem::path& path)
{
    std::string stem = path.stem().string();
    std::string name;
    for (char c : stem)
        if (c != '[' && c != ']' && c != ':' && c != '*' && c != '?' && c != '/' && c != '\\')
            name += c;
    while (Utf16Length(name) > 31) {
        // Drop whole UTF-8 characters from the end.
        name.resize(text::PrefixLength(name, name.size() - 1));
    }
    while (!name.empty() && name.front() == '\'')
        name.erase(0, 1);
    // Apostrophes are trimmed after the cut to 31 units, because the cut itself can leave one at
    // the end.
    while (!name.empty() && name.back() == '\'')
        name.pop_back();
    // A stem made up of forbidden characters, such as "[]", leaves nothing, and an empty name is
    // not acceptable.
    return name.empty() ? "Лист1" : name;
}

} // namespace

std::unique_ptr<Workbook> ReadWorkbookFile(const std::filesystem::path& path)
{
    const std::string origin = path.string();
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        throw PackageError(origin + ": файл не найден");
    if (!std::filesystem::is_regular_file(path, ec))
        throw PackageError(origin + ": это не файл");
    {
        // ReadHead reports no error and would return an empty head, so a file that cannot be
        // opened is caught here.
        std::ifstream probe(path, std::ios::binary);
        if (!probe)
            throw PackageError(origin + ": нет доступа к файлу");
    }
    const std::string head = ReadHead(path, 8);
    auto book = std::make_unique<Workbook>();
    if (head.starts_with("PK")) {
        Package package = Package::Open(path);
        // content.xml decides for OpenDocument, even when [Content_Types].xml is present too.
        if (package.Has("[Content_Types].xml") && !package.Has("content.xml"))
            ReadXlsx(std::move(package), origin, *book);
        else if (package.Has("content.xml"))
            ReadOds(package, origin, *book);
        else
            throw PackageError(origin + ": zip-пакет не является книгой Excel или OpenDocument");
    } else if (head.starts_with("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) {
        ReadXls(path, *book);
    } else {
        ReadCsv(ReadFlatFile(path), origin, SheetNameFromFile(path), *book);
    }
    return book;
}

} // namespace pelmatic::ooxml
