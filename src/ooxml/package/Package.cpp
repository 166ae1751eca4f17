/*
 * Turns zip bytes into a map of part name to contents and back. Open and FromBytes both search the
 * raw bytes for names with a NUL, wrap those bytes in a zip source and hand it to ReadArchive,
 * which checks names and inflates entries under shared size caps. Nothing is read lazily: once a
 * package is returned, its parts are in memory and the archive is closed. Saving runs the other
 * way: SaveToBytes writes the map to a memory buffer in a fixed order with a fixed time, and Save
 * publishes the result to disk.
 */
#include "ooxml/package/Package.h"

#include "platform/FilePublish.h"

#include <zip.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>
#include <fstream>

namespace pelmatic::ooxml {
namespace {

/// Most entries a package may list; a real workbook or document holds a few dozen.
constexpr zip_int64_t MaxEntries = 10000;

/// The DOS time every written entry carries: 2000-01-01 00:00:00, so equal parts give equal bytes.
constexpr zip_uint16_t FixedDosTime = 0;
// Packs years since 1980, month and day into 7, 4 and 5 bits: 20 << 9 is 10240, plus 32 for
// January and 1 for the first, gives 10273.
constexpr zip_uint16_t FixedDosDate = ((2000 - 1980) << 9) | (1 << 5) | 1;

std::string ZipErrorText(zip_error_t* error)
{
    return zip_error_strerror(error);
}

struct ZipArchive {
    zip_t* handle = nullptr;
    // Discards instead of closing, since the archive is only read; this also releases the source
    // it took over, on a normal return and on a throw alike.
    ~ZipArchive()
    {
        if (handle)
            zip_discard(handle);
    }
};

struct ZipFile {
    zip_file_t* handle = nullptr;
    ~ZipFile()
    {
        if (handle)
            zip_fclose(handle);
    }
};

/// Inflates one entry, counting what comes out against both caps while reading.
std::string InflateEntry(zip_t* archive, zip_uint64_t index, const std::string& name, std::size_t& total,
                         const std::string& origin)
{
    ZipFile file{zip_fopen_index(archive, index, 0)};
    if (!file.handle)
        throw PackageError(origin + ": не удаётся прочитать часть " + name + ": " + zip_strerror(archive));
    std::string bytes;
    char buffer[64 * 1024];
    // The caps are tested for each chunk of at most 64 KiB before it is appended, so the size an
    // entry declares is not relied on. The total carries over from entry to entry by reference:
    // four parts of 64 MiB fill the 256 MiB exactly, and one more byte is refused.
    for (;;) {
        zip_int64_t n = zip_fread(file.handle, buffer, sizeof buffer);
        if (n < 0)
            throw PackageError(origin + ": часть " + name + " повреждена: " +
                               zip_error_strerror(zip_file_get_error(file.handle)));
        if (n == 0)
            break;
        const auto got = static_cast<std::size_t>(n);
        if (bytes.size() + got > Package::MaxPartBytes)
            throw PackageError(origin + ": часть " + name + " распаковывается в более чем " +
                               std::to_string(Package::MaxPartBytes >> 20) + " МиБ, файл отвергнут");
        if (total + got > Package::MaxTotalBytes)
            throw PackageError(origin + ": пакет распаковывается в более чем " +
                               std::to_string(Package::MaxTotalBytes >> 20) + " МиБ, файл отвергнут");
        bytes.append(buffer, got);
        total += got;
    }
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, index, 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) && stat.size != bytes.size())
        throw PackageError(origin + ": часть " + name + " повреждена: её размер не совпадает с указанным");
    return bytes;
}

/// Returns why `name` breaks the rules for part names (ISO/IEC 29500-2), or an empty string: no
/// backslash, no "." or ".." segment, no NUL.
std::string PartNameFault(std::string_view name)
{
    if (name.find('\\') != std::string_view::npos)
        return "обратная косая черта";
    if (name.find('\0') != std::string_view::npos)
        return "нулевой символ";
    // Only whole segments count: a/.. yields a, then .., and is refused, while a..b passes. min
    // turns a missing slash into the end of the name, so start then moves past the size and the
    // loop ends.
    for (std::size_t start = 0; start <= name.size();) {
        const auto end = std::min(name.find('/', start), name.size());
        const auto segment = name.substr(start, end - start);
        if (segment == "." || segment == "..")
            return "сегмент \"" + std::string(segment) + "\"";
        start = end + 1;
    }
    return {};
}

std::string Lowercase(std::string_view name)
{
    std::string out(name);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

/// Returns the first entry name of the zip's central directory that holds a NUL byte (which the zip
/// library's names end at), or nothing; a zip it cannot walk is left to the library.
std::optional<std::string> NameWithNul(std::string_view zip)
{
    // Both read little-endian; the cast to unsigned char keeps a byte such as 0xFF from widening
    // to a negative value. Bytes 10 27 give 0x2710, or 10000. Neither checks bounds, so the code
    // below does so before each call.
    auto u16 = [&](std::size_t at) { return static_cast<std::size_t>(static_cast<unsigned char>(zip[at])) |
                                            static_cast<std::size_t>(static_cast<unsigned char>(zip[at + 1])) << 8; };
    auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
    if (zip.size() < 22)
        return std::nullopt;
    const std::size_t lowest = zip.size() > 22 + 0xFFFF ? zip.size() - 22 - 0xFFFF : 0;
    // Searches backwards for the end record, which is 22 bytes plus a comment of up to 65535. The
    // condition tests end before decrementing it, so a 22-byte zip starts with end at 1, looks at
    // offset 0 and stops without wrapping. Only the first signature found is followed.
    for (std::size_t end = zip.size() - 22 + 1; end-- > lowest;) {
        if (zip.compare(end, 4, "PK\x05\x06") != 0)
            continue;
        std::size_t at = u32(end + 16);
        const std::size_t entries = u16(end + 10);
        // The bounds test must come before the signature test: compare throws std::out_of_range
        // when at lies past the end, and that offset comes straight from the file. A header has 46
        // fixed bytes, so a 17-byte name with no extra field or comment moves at on by 63.
        for (std::size_t i = 0; i < entries && at + 46 <= zip.size() && zip.compare(at, 4, "PK\x01\x02") == 0; ++i) {
            const std::size_t nameLength = u16(at + 28), extra = u16(at + 30), comment = u16(at + 32);
            if (at + 46 + nameLength > zip.size())
                break;
            const auto name = zip.substr(at + 46, nameLength);
            if (name.find('\0') != std::string_view::npos)
                return std::string(name.substr(0, name.find('\0'))) + "\\0" + std::string(name.substr(name.find('\0') + 1));
            at += 46 + nameLength + extra + comment;
        }
        break;
    }
    return std::nullopt;
}

[[noreturn]] void RefuseName(const std::string& origin, const std::string& name, const std::string& why)
{
    throw PackageError(origin + ": имя части \"" + name + "\" нарушает правила пакета (" + why +
                       "), файл отвергнут");
}

/// Reads every entry of `source` (which the archive takes over) into `parts`.
std::map<std::string, std::string> ReadArchive(zip_source_t* source, const std::string& origin)
{
    zip_error_t error;
    zip_error_init(&error);
    ZipArchive archive{zip_open_from_source(source, ZIP_RDONLY, &error)};
    if (!archive.handle) {
        // A failed open does not take the source over, so it is freed here. The text is copied out
        // before zip_error_fini, because the error owns the characters.
        zip_source_free(source);
        std::string text = ZipErrorText(&error);
        zip_error_fini(&error);
        throw PackageError(origin + ": файл не является читаемым zip-пакетом (" + text + ")");
    }
    zip_error_fini(&error);

    const zip_int64_t count = zip_get_num_entries(archive.handle, 0);
    if (count <= 0)
        throw PackageError(origin + ": файл не является zip-пакетом с частями");
    if (count > MaxEntries)
        throw PackageError(origin + ": пакет содержит " + std::to_string(count) + " элементов, файл отвергнут");

    std::map<std::string, std::string> parts;
    std::map<std::string, std::string> folded; // lower-case name -> name
    std::size_t total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* rawName = zip_get_name(archive.handle, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
        if (!rawName)
            throw PackageError(origin + ": элемент " + std::to_string(i) + " без имени");
        std::string name = rawName;
        // Leading slashes go first, so that /xl/a.xml and xl/a.xml are caught as duplicates and
        // the keys have the form that Has and Read look up.
        while (!name.empty() && name.front() == '/')
            name.erase(0, 1);
        // This comes before the folder test below, so an entry named ../ is refused, not skipped.
        if (const auto fault = PartNameFault(name); !fault.empty())
            RefuseName(origin, name, fault);
        if (name.empty() || name.back() == '/')
            continue; // folder entries carry no part
        if (parts.count(name))
            throw PackageError(origin + ": часть " + name + " встречается дважды");
        // Exact repeats were caught above, so a clash here differs only in letter case: after
        // Word/a.xml, word/A.xml folds to the same key and is refused. Both tests run before
        // InflateEntry, so a rejected name costs no decompression.
        if (auto [it, added] = folded.emplace(Lowercase(name), name); !added)
            RefuseName(origin, name, "совпадает с \"" + it->second + "\" без учёта регистра");
        parts.emplace(name, InflateEntry(archive.handle, static_cast<zip_uint64_t>(i), name, total, origin));
    }
    return parts;
}

/// Puts ODF's "mimetype" and OOXML's "[Content_Types].xml" first, as readers that sniff expect.
std::vector<std::string> WriteOrder(const std::map<std::string, std::string>& parts)
{
    std::vector<std::string> order;
    for (const char* first : {"mimetype", "[Content_Types].xml"})
        if (parts.count(first))
            order.emplace_back(first);
    for (const auto& [name, bytes] : parts)
        if (name != "mimetype" && name != "[Content_Types].xml")
            order.push_back(name);
    return order;
}

std::string ReadWholeSource(zip_source_t* source)
{
    if (zip_source_open(source) < 0)
        throw PackageError(std::string("не удаётся перечитать записанный пакет: ") +
                           zip_error_strerror(zip_source_error(source)));
    std::string bytes;
    char buffer[64 * 1024];
    zip_int64_t n;
    // Zero means the end of the data and a negative value an error, which is why n is tested again
    // once the source is closed.
    while ((n = zip_source_read(source, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, static_cast<std::size_t>(n));
    zip_source_close(source);
    if (n < 0)
        throw PackageError("не удаётся перечитать записанный пакет");
    return bytes;
}

} // namespace

Package Package::Open(const std::filesystem::path& path)
{
    const std::string origin = path.string();
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
        throw PackageError(origin + ": файл не является обычным файлом");
    if (!std::filesystem::is_regular_file(status))
        throw PackageError(origin + ": файл не найден");
    const auto size = std::filesystem::file_size(path, ec);
    if (ec)
        throw PackageError(origin + ": " + ec.message());
    // The packed file is held to the cap for inflated data before a buffer of its size is
    // allocated.
    if (size > MaxTotalBytes)
        throw PackageError(origin + ": файл больше " + std::to_string(MaxTotalBytes >> 20) +
                           " МиБ, файл отвергнут");
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw PackageError(origin + ": не удаётся открыть файл: " + std::strerror(errno));
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())))
        throw PackageError(origin + ": не удаётся прочитать файл");
    Package package;
    zip_error_t error;
    zip_error_init(&error);
    if (const auto name = NameWithNul(bytes))
        RefuseName(origin, *name, "нулевой символ");
    // The 0 makes the source borrow the bytes without freeing them, so they must outlive it. They
    // do: ReadArchive closes the archive, and the source with it, before it returns.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_error_fini(&error);
    if (!source)
        throw PackageError(origin + ": недостаточно памяти");
    package.m_parts = ReadArchive(source, origin);
    return package;
}

Package Package::FromBytes(const std::string& zipBytes)
{
    zip_error_t error;
    zip_error_init(&error);
    if (const auto name = NameWithNul(zipBytes))
        RefuseName("пакет в памяти", *name, "нулевой символ");
    zip_source_t* source = zip_source_buffer_create(zipBytes.data(), zipBytes.size(), 0, &error);
    zip_error_fini(&error);
    if (!source)
        throw PackageError("пакет в памяти: недостаточно памяти");
    // Only m_parts is filled, here and in Open. How entries were compressed is not kept, so a part
    // that was stored is deflated on the next save unless it is mimetype, begins like a zip or is
    // written again as Stored.
    Package package;
    package.m_parts = ReadArchive(source, "пакет в памяти");
    return package;
}

// The reference points into the package and dies with the part or the package; a later Write to
// the same name changes what it shows. Names must match exactly, letter case included.
const std::string& Package::Read(const std::string& partName) const
{
    auto it = m_parts.find(partName);
    if (it == m_parts.end())
        throw PackageError("в пакете нет части " + partName);
    return it->second;
}

std::vector<std::string> Package::PartNames() const
{
    std::vector<std::string> names;
    names.reserve(m_parts.size());
    for (const auto& [name, bytes] : m_parts)
        names.push_back(name);
    return names;
}

std::string Package::SaveToBytes() const
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!target) {
        zip_error_fini(&error);
        throw PackageError("не удаётся создать пакет в памяти");
    }
    // Takes a second reference, because zip_close releases the one the archive owns and the
    // finished bytes are read from target afterwards.
    zip_source_keep(target);
    zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    zip_error_fini(&error);
    if (!archive) {
        zip_source_free(target);
        throw PackageError("не удаётся создать пакет в памяти");
    }
    // Copies the message before zip_discard destroys the archive that holds it, then drops the
    // kept reference to target. It always throws, so code after a call to it runs only on success.
    auto fail = [&](const std::string& what) {
        std::string text = what + ": " + zip_strerror(archive);
        zip_discard(archive);
        zip_source_free(target);
        throw PackageError(text);
    };
    for (const std::string& name : WriteOrder(m_parts)) {
        const std::string& bytes = m_parts.at(name);
        // The archive reads the part's bytes at zip_close; they stay alive in m_parts until then.
        zip_source_t* data = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
        if (!data)
            fail("не удаётся добавить часть " + name);
        const zip_int64_t index = zip_file_add(archive, name.c_str(), data, ZIP_FL_ENC_UTF_8);
        // The archive owns data once zip_file_add succeeds; only after a failure must it be freed
        // here.
        if (index < 0) {
            zip_source_free(data);
            fail("не удаётся добавить часть " + name);
        }
        const auto idx = static_cast<zip_uint64_t>(index);
        // A part that is itself a zip package (an embedded workbook) is stored: deflating deflated
        // data only costs time. So is a part its writer asked to be stored.
        const bool stored = name == "mimetype" || bytes.starts_with(std::string_view("PK\x03\x04", 4)) ||
                            m_stored.count(name) != 0;
        // Deflate level 1: a 9000-cell sheet zips eight times faster than at the default level for
        // about an eighth more bytes.
        if (zip_set_file_compression(archive, idx, stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 1) < 0 ||
            zip_file_set_dostime(archive, idx, FixedDosTime, FixedDosDate, 0) < 0)
            fail("не удаётся настроить часть " + name);
    }
    // A successful zip_close destroys the archive, so neither archive nor fail may be used after
    // it. On failure the archive stays open and fail can still discard it.
    if (zip_close(archive) < 0)
        fail("не удаётся записать пакет");
    std::string bytes;
    try {
        bytes = ReadWholeSource(target);
    } catch (...) {
        zip_source_free(target);
        throw;
    }
    zip_source_free(target);
    return bytes;
}

void Package::Save(const std::filesystem::path& path) const
{
    // The whole zip is built before the path is touched, so a failure there leaves an existing
    // file as it was.
    const std::string bytes = SaveToBytes();
    try {
        platform::WriteFileReplacing(path, bytes);
    } catch (const platform::PublishError& e) {
        throw PackageError(e.what());
    }
}

} // namespace pelmatic::ooxml
