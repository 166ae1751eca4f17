/*
 * Checks how `Package` reads and writes zip packages, in memory and on disk. The round-trip tests
 * build parts with Write, serialise them with SaveToBytes and compare what FromBytes returns, or
 * look at fixed byte offsets in the zip. The refusal tests give FromBytes or Open input shaped by
 * RawZip, by PatchLe32 or by editing saved bytes in place, and match a piece of the PackageError
 * text. Tests that touch the disk work inside a TempFolder, which goes away when the test returns,
 * on a failed assertion too.
 */
#include "ooxml/package/Package.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace pelmatic::ooxml {
namespace {

namespace fs = std::filesystem;

/// A fresh folder, removed afterwards; its name holds Cyrillic and spaces like users' folders do.
class TempFolder {
public:
    TempFolder()
    {
        // The process id separates test programs that run at the same time; the counter separates
        // folders made within one process.
        m_path = fs::temp_directory_path() / ("pelmatic пакет " + std::to_string(::getpid()) + " " +
                                              std::to_string(s_counter++));
        fs::create_directories(m_path);
    }
    ~TempFolder()
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor,
        // which would end the process.
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    const fs::path& path() const { return m_path; }

private:
    static inline int s_counter = 0;
    fs::path m_path;
};

/// Builds a zip with libzip directly, for packages our writer would never produce.
std::string RawZip(const std::vector<std::pair<std::string, std::string>>& entries)
{
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, nullptr);
    // zip_close drops the archive's reference to the source. This extra one keeps the finished
    // bytes readable afterwards, and zip_source_free below gives it back.
    zip_source_keep(target);
    zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, nullptr);
    for (const auto& [name, bytes] : entries) {
        // With 0 as the last argument libzip neither copies nor frees the bytes. They are read
        // when zip_close writes the archive, so `entries` must stay alive until then.
        zip_source_t* data = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
        zip_file_add(archive, name.c_str(), data, ZIP_FL_ENC_UTF_8);
    }
    zip_close(archive);
    zip_source_open(target);
    std::string out;
    char buffer[4096];
    zip_int64_t n;
    // zip_source_read returns 0 at the end and -1 on failure; both end the loop.
    while ((n = zip_source_read(target, buffer, sizeof buffer)) > 0)
        out.append(buffer, static_cast<std::size_t>(n));
    zip_source_close(target);
    zip_source_free(target);
    return out;
}

Package SamplePackage()
{
    // [Content_Types].xml is written second here, so a test that finds it first in the saved bytes
    // checks the order the writer chooses, not the order of these calls.
    Package package;
    package.Write("xl/workbook.xml", "<workbook/>");
    package.Write("[Content_Types].xml", "<Types/>");
    package.Write("xl/worksheets/sheet1.xml", std::string(100000, 'x'));
    package.Write("docProps/Лист.xml", "кириллица");
    return package;
}

TEST(PackageRoundTrip, KeepsEveryPartByteForByte)
{
    const Package original = SamplePackage();
    const Package back = Package::FromBytes(original.SaveToBytes());
    // Comparing the names first stops the test on a lost part, before the loop would ask `back`
    // for it.
    ASSERT_EQ(back.PartNames(), original.PartNames());
    for (const auto& name : original.PartNames())
        EXPECT_EQ(back.Read(name), original.Read(name)) << name;
}

TEST(PackageRoundTrip, WritesReproducibleBytesWithContentTypesFirst)
{
    // A timestamp taken from the clock would differ between the two archives after the pause, so
    // equal bytes show that the time of saving leaves no trace.
    const std::string first = SamplePackage().SaveToBytes();
    sleep(2); // a DOS timestamp has two-second resolution
    const std::string second = SamplePackage().SaveToBytes();
    EXPECT_EQ(first, second);
    // The first local header names [Content_Types].xml.
    ASSERT_GT(first.size(), 30u + 19u);
    // A local file header has 30 fixed bytes ahead of the name, and this name is 19 bytes long.
    EXPECT_EQ(first.substr(30, 19), "[Content_Types].xml");
}

TEST(PackageRoundTrip, StoresOdfMimetypeFirstUncompressed)
{
    Package package;
    package.Write("content.xml", "<x/>");
    package.Write("mimetype", "application/vnd.oasis.opendocument.spreadsheet");
    const std::string bytes = package.SaveToBytes();
    EXPECT_EQ(bytes.substr(30, 8), "mimetype");
    // The data starts at 30 + 8 = 38 just when the header carries no extra field, and its 46 bytes
    // are legible there just when the part is not deflated.
    EXPECT_EQ(bytes.substr(38, 46), "application/vnd.oasis.opendocument.spreadsheet");
}

TEST(PackageRoundTrip, APartWrittenToBeStoredIsStoredUntilWrittenAgainDeflated)
{
    const std::string data(50000, '7');
    // Saves the package and tells whether the 50000 sevens stand in the zip as they are. Deflate
    // would shorten such a run, so finding it means the part is stored; reading it back is checked
    // in both states.
    const auto holdsVerbatim = [&data](const Package& package) {
        const std::string bytes = package.SaveToBytes();
        EXPECT_EQ(Package::FromBytes(bytes).Read("customXml/item1.xml"), data);
        return bytes.find(data) != std::string::npos;
    };
    Package package = SamplePackage();
    package.Write("customXml/item1.xml", data, Package::Compression::Stored);
    EXPECT_TRUE(holdsVerbatim(package));
    package.Write("customXml/item1.xml", data);
    EXPECT_FALSE(holdsVerbatim(package));
}

TEST(PackageSave, ReplacesTheTargetAndLeavesNoTemporaryFile)
{
    TempFolder folder;
    const fs::path target = folder.path() / "Книга 1.xlsx";
    { std::ofstream(target) << "old"; }
    SamplePackage().Save(target);
    EXPECT_EQ(Package::Open(target).Read("docProps/Лист.xml"), "кириллица");
    // One entry means that the old file was replaced under its own name and nothing else was left
    // beside it.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder.path()))
        ++files;
    EXPECT_EQ(files, 1u);
}

TEST(PackageSave, NamesTheFileWhenTheFolderIsMissing)
{
    TempFolder folder;
    const fs::path target = folder.path() / "нет такой папки" / "x.xlsx";
    try {
        SamplePackage().Save(target);
        FAIL() << "saved into a missing folder";
    } catch (const PackageError& e) {
        // The whole path is looked for, so a message with the bare file name would fail. An
        // exception of another type passes the handler and fails the test as well.
        EXPECT_NE(std::string(e.what()).find(target.string()), std::string::npos) << e.what();
    }
}

TEST(PackageRead, MissingPartIsAnError)
{
    EXPECT_THROW(SamplePackage().Read("xl/styles.xml"), PackageError);
}

/// Replaces every occurrence of the 4-byte little-endian `from` with `to` (sizes in zip headers).
std::string PatchLe32(std::string bytes, std::uint32_t from, std::uint32_t to)
{
    // Lowest byte first: 1000 is 0x3E8 and becomes E8 03 00 00.
    auto le = [](std::uint32_t v) {
        std::string s(4, '\0');
        for (int i = 0; i < 4; ++i)
            s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
        return s;
    };
    const std::string a = le(from), b = le(to);
    // Matches at any offset, compressed data included, so `from` has to be a value that occurs
    // nowhere but in the size fields. Stepping by 4 skips the bytes just written.
    for (std::size_t at = bytes.find(a); at != std::string::npos; at = bytes.find(a, at + 4))
        bytes.replace(at, 4, b);
    return bytes;
}

struct HostileCase {
    const char* name;
    std::string bytes;
    const char* expectedText; // a piece of the message
};

TEST(PackageHostile, RefusesWithAClearMessageInsteadOfInflating)
{
    // One byte over the limit for a part; the zeros compress to a small archive.
    const std::string bomb = RawZip({{"xl/worksheets/sheet1.xml", std::string(Package::MaxPartBytes + 1, '0')}});
    std::vector<std::pair<std::string, std::string>> many;
    // Five parts of 60 MiB make 300 MiB. The expected text speaks of the package, unlike the one
    // for a single large part.
    for (int i = 0; i < 5; ++i)
        many.emplace_back("part" + std::to_string(i), std::string(60u << 20, '0'));
    const std::string totalBomb = RawZip(many);
    // A part that declares 1000 bytes but inflates to far more.
    const std::uint32_t realSize = 3000000;
    const std::string liar = PatchLe32(RawZip({{"a.xml", std::string(realSize, 'a')}}), realSize, 1000);
    // Both the declared 1000 bytes and the small compressed size look harmless, so the limit has
    // to hold against the bytes that really come out.
    const std::uint32_t bigSize = Package::MaxPartBytes + 4096;
    const std::string bigLiar = PatchLe32(RawZip({{"a.xml", std::string(bigSize, 'a')}}), bigSize, 1000);
    std::string truncated = RawZip({{"a.xml", std::string(5000, 'a')}});
    // The central directory stands at the end of a zip, so cutting off the second half removes it.
    truncated.resize(truncated.size() / 2);

    const HostileCase cases[] = {
        {"empty", "", "zip"},
        {"not a zip", "PK\x03\x04 this is not a zip at all", "zip"},
        {"truncated", truncated, "zip"},
        {"bomb in one part", bomb, "МиБ"},
        {"bomb across parts", totalBomb, "пакет распаковывается"},
        {"declared size lies", liar, "a.xml"},
        {"declared size hides a bomb", bigLiar, "МиБ"},
    };
    for (const auto& c : cases) {
        try {
            Package::FromBytes(c.bytes);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const PackageError& e) {
            EXPECT_NE(std::string(e.what()).find(c.expectedText), std::string::npos) << c.name << ": " << e.what();
        }
    }
}

TEST(PackageHostile, PartNamesThatBreakThePackageRulesAreRefusedByName)
{
    struct Case {
        std::string name;
        std::string why;
    };
    const Case cases[] = {
        {"../../evil.xml", "сегмент \"..\""},
        {"word/./document2.xml", "сегмент \".\""},
        {"..\\..\\evil.xml", "обратная косая черта"},
        {"WORD/DOCUMENT.XML", "без учёта регистра"},
        {"word/aXevil.xml", "нулевой символ"}, // X becomes NUL in the zip's bytes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Package package;
        package.Write("[Content_Types].xml", "<Types/>");
        package.Write("word/document.xml", "<w:document/>");
        package.Write(c.name, "<evil/>");
        // Writing and saving these names must succeed, as both happen outside the try block; the
        // refusal is expected from FromBytes.
        std::string zip = package.SaveToBytes();
        std::string shown = c.name;
        if (c.name == "word/aXevil.xml") {
            // The name occurs in the local header and again in the central directory, and both
            // must change alike. In "word/aXevil.xml" the X has index 6; swapping one byte for
            // another keeps all offsets valid.
            for (auto at = zip.find(c.name); at != std::string::npos; at = zip.find(c.name, at + 1))
                zip[at + 6] = '\0';
            // The message is expected to spell the NUL as a backslash and a zero, since a raw one
            // would cut the text of what() short.
            shown = "word/a\\0evil.xml";
        }
        try {
            (void)Package::FromBytes(zip);
            ADD_FAILURE() << "read";
        } catch (const PackageError& e) {
            const std::string text = e.what();
            EXPECT_NE(text.find("\"" + shown + "\""), std::string::npos) << text;
            EXPECT_NE(text.find(c.why), std::string::npos) << text;
        }
    }
    // A leading slash is read as the part name without it, as before.
    Package package;
    package.Write("/word/document.xml", "<w:document/>");
    EXPECT_TRUE(Package::FromBytes(package.SaveToBytes()).Has("word/document.xml"));
}

TEST(PackageHostile, OpenNamesTheFile)
{
    TempFolder folder;
    const fs::path broken = folder.path() / "Данные замера.xlsx";
    { std::ofstream(broken) << "not a zip"; }
    const fs::path missing = folder.path() / "нет файла.xlsx";
    const fs::path device = folder.path() / "устройство.xlsx";
    // /dev/zero never ends, so reading it up to the end of the file would not return. Open has to
    // look at what the link leads to before it reads.
    fs::create_symlink("/dev/zero", device);
    for (const fs::path& p : {broken, missing, device}) {
        try {
            Package::Open(p);
            ADD_FAILURE() << p << " opened";
        } catch (const PackageError& e) {
            EXPECT_NE(std::string(e.what()).find(p.string()), std::string::npos) << e.what();
            if (p == device)
                EXPECT_NE(std::string(e.what()).find("не является обычным файлом"), std::string::npos) << e.what();
        }
    }
}

} // namespace
} // namespace pelmatic::ooxml
