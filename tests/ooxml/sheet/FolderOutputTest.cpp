#include "SheetTestSupport.h"
#include "platform/Paths.h"

#include "platform/FilePublish.h"
#include "ooxml/FolderOutput.h"
#include "ooxml/WriteFailure.h"
#include "support/FileSizeLimit.h"

#include <algorithm>
#include <chrono>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace pelmatic::ooxml::testing {
namespace {

TEST(FolderOutput, GivesUniqueDescriptiveNamesAndNeverOverwrites)
{
    TempFolder folder;
    const fs::path target = folder.path() / "Pelmatic" / pelmatic::platform::PathFromUtf8("вложенная папка");
    std::vector<fs::path> published;
    FolderOutput output(target, [&](const fs::path& p) { published.push_back(p); });
    fs::create_directories(target);
    { std::ofstream(target / pelmatic::platform::PathFromUtf8("Коэффициенты гармоник тока.xlsx")) << "the user's own file"; }

    const auto a = output.Write("Периодные значения напряжения", ".xlsx", "first");
    const auto b = output.Write("Периодные значения напряжения", ".xlsx", "second");
    const auto c = output.Write("Коэффициенты гармоник тока", ".xlsx", "third");
    EXPECT_EQ(a.filename(), pelmatic::platform::PathFromUtf8("Периодные значения напряжения.xlsx"));
    EXPECT_EQ(b.filename(), pelmatic::platform::PathFromUtf8("Периодные значения напряжения (2).xlsx"));
    EXPECT_EQ(c.filename(), pelmatic::platform::PathFromUtf8("Коэффициенты гармоник тока (2).xlsx"));
    EXPECT_EQ(ReadText(target / pelmatic::platform::PathFromUtf8("Коэффициенты гармоник тока.xlsx")), "the user's own file");
    EXPECT_EQ(ReadText(a), "first");
    EXPECT_EQ(ReadText(b), "second");
    EXPECT_EQ(ReadText(c), "third");
    EXPECT_EQ(std::distance(fs::directory_iterator(target), fs::directory_iterator()), 4) << "a temporary was left";
    output.Published(a);
    EXPECT_EQ(published, std::vector<fs::path>{a});
}

TEST(FolderOutput, StemsCannotLeaveTheFolder)
{
    // Separators and other special characters become underscores, and leading dots go:
    // ../../etc/passwd turns into .._.._etc_passwd and then _.._etc_passwd. A stem with nothing
    // left falls back to Книга.
    const std::pair<std::string, std::string> cases[] = {
        {"../../etc/passwd", "_.._etc_passwd"},
        {"a/b\\c:d*e?f\"g<h>i|j", "a_b_c_d_e_f_g_h_i_j"},
        {"...", "Книга"},
        {"", "Книга"},
        {" Книга1 ", "Книга1"},
        {"строка\nс переводом", "строка_с переводом"},
    };
    for (const auto& [stem, safe] : cases)
        EXPECT_EQ(FolderOutput::SafeStem(stem), safe) << stem;
    // A long Cyrillic stem is cut at a character boundary: 60 two-byte letters fill the 120 bytes.
    std::string cyrillic, sixty;
    for (int i = 0; i < 300; ++i)
        cyrillic += "ж";
    for (int i = 0; i < 60; ++i)
        sixty += "ж";
    EXPECT_EQ(FolderOutput::SafeStem(cyrillic), sixty);
    // The a takes one byte, so 59 two-byte letters bring the stem to 119 bytes. A 60th would end
    // at byte 121 and is dropped whole, which leaves the 118 bytes taken here.
    EXPECT_EQ(FolderOutput::SafeStem("a" + cyrillic), "a" + sixty.substr(0, 118));
    TempFolder folder;
    FolderOutput output(folder.path());
    EXPECT_EQ(output.Write("../escape", ".xlsx", "x").parent_path(), folder.path());
}

TEST(FolderOutput, UnwritableFolderIsAnErrorNamingIt)
{
    TempFolder folder;
    { std::ofstream(folder.path() / "file") << "x"; }
    // The parent is a regular file, so creating the folder fails whatever the user's permissions
    // are. The constructor stands outside the try block: the error has to come from Write.
    FolderOutput output(folder.path() / "file" / "sub");
    try {
        output.Write("Книга1", ".xlsx", "x");
        FAIL() << "wrote inside a file";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find((folder.path() / "file" / "sub").string()), std::string::npos) << e.what();
    }
}

} // namespace
} // namespace pelmatic::ooxml::testing

namespace pelmatic::ooxml::testing {
namespace {

std::vector<std::string> Names(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

#ifdef _WIN32
/// Opens `path` for its times alone, which a writer's unshared handle allows.
void Age(const fs::path& path, std::chrono::seconds by)
{
    const HANDLE file = ::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path << ": " << ::GetLastError();
    FILETIME now {};
    ::GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER t {};
    t.LowPart = now.dwLowDateTime;
    t.HighPart = now.dwHighDateTime;
    t.QuadPart -= static_cast<ULONGLONG>(by.count()) * 10'000'000;
    const FILETIME then {t.LowPart, t.HighPart};
    EXPECT_TRUE(::SetFileTime(file, nullptr, nullptr, &then)) << path << ": " << ::GetLastError();
    ::CloseHandle(file);
}
#else
void Age(const fs::path& path, std::chrono::seconds by)
{
    fs::last_write_time(path, fs::file_time_type::clock::now() - by);
}
#endif

TEST(FolderOutput, NothingUnderAFinalNameUntilComplete)
{
    // A name taken by a link, even one pointing nowhere, is not written through or over.
    TempFolder folder;
    fs::create_symlink(folder.path() / "nowhere", folder.path() / pelmatic::platform::PathFromUtf8("Протокол.docx"));
    FolderOutput output(folder.path());
    const auto path = output.Write("Протокол", ".docx", "document");
    EXPECT_EQ(path.filename(), pelmatic::platform::PathFromUtf8("Протокол (2).docx"));
    EXPECT_FALSE(fs::exists(folder.path() / "nowhere"));
    EXPECT_EQ(Names(folder.path()), (std::vector<std::string>{"Протокол (2).docx", "Протокол.docx"}));
}

TEST(FolderOutput, RemovesOnlyTemporariesOfItsOwnThatNoWriterHolds)
{
    // A killed writer's temporary is free at once, old or new; a running writer's stays however old,
    // as long as it holds it (a paused process, a slow share); a folder or another program's file is
    // never touched.
    TempFolder folder;
    const auto leftFresh = folder.path() / ".pelmatic-0123456789abcdef.tmp";
    const auto leftOld = folder.path() / ".pelmatic-00000000000000aa.tmp";
    const auto held = folder.path() / ".pelmatic-fedcba9876543210.tmp";
    const auto empty = folder.path() / ".pelmatic-eeeeeeeeeeeeeeee.tmp";
    const auto aFolder = folder.path() / ".pelmatic-dddddddddddddddd.tmp";
    const auto foreign = folder.path() / pelmatic::platform::PathFromUtf8(".Протокол.docx.12345.tmp");
    for (const auto& p : {leftFresh, leftOld, held, foreign})
        std::ofstream(p) << "partial";
    std::ofstream{empty};
    fs::create_directory(aFolder);
    for (const auto& p : {leftOld, held, foreign, aFolder})
        Age(p, std::chrono::hours(2));
#ifdef _WIN32
    // As a writer holds it: open for writing and renaming, shared with nobody.
    const HANDLE writer = ::CreateFileW(held.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE) << ::GetLastError();
#else
    const int writer = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::flock(writer, LOCK_EX), 0);
#endif
    FolderOutput output(folder.path());
    output.Write("Протокол", ".docx", "document");
    std::vector<std::string> kept = {".pelmatic-dddddddddddddddd.tmp", ".pelmatic-fedcba9876543210.tmp",
                                     ".Протокол.docx.12345.tmp", "Протокол.docx"};
#ifndef _WIN32
    // Where the hold is a lock, an empty one is left a moment (made, not yet locked).
    kept.insert(kept.begin() + 1, ".pelmatic-eeeeeeeeeeeeeeee.tmp");
#endif
    EXPECT_EQ(Names(folder.path()), kept);
    // Once the writer is gone, the next write takes its temporary away (and the empty one, aged).
#ifdef _WIN32
    ::CloseHandle(writer);
#else
    ::close(writer);
    Age(empty, std::chrono::minutes(1));
#endif
    output.Write("Протокол", ".docx", "document");
    EXPECT_EQ(Names(folder.path()), (std::vector<std::string>{".pelmatic-dddddddddddddddd.tmp",
                                                              ".Протокол.docx.12345.tmp", "Протокол (2).docx",
                                                              "Протокол.docx"}));
    EXPECT_TRUE(pelmatic::platform::IsTemporaryName(".pelmatic-0123456789abcdef.tmp"));
    EXPECT_FALSE(pelmatic::platform::IsTemporaryName(".pelmatic-0123456789abcdeg.tmp"));
    EXPECT_FALSE(pelmatic::platform::IsTemporaryName("pelmatic-0123456789abcdef.tmp"));
}

TEST(FolderOutput, AWriterPausedWhileOthersWriteStillPublishes)
{
    // A staged document kept two hours (its temporary, where it has a name, dated so) while other
    // runs write to the same folder and clean it up: it is published all the same, and never shows
    // under a temporary name where the file system takes unnamed files.
    TempFolder folder;
    for (const bool replacing : {false, true}) {
        SCOPED_TRACE(replacing ? "replacing" : "new");
        const fs::path target = folder.path() / pelmatic::platform::PathFromUtf8(replacing ? "заменяемый.docx" : "новый.docx");
        if (replacing)
            std::ofstream(target) << "old";
        pelmatic::platform::StagedFile paused(folder.path(), "paused", target);
        int named = 0;
        for (const auto& name : Names(folder.path()))
            if (pelmatic::platform::IsTemporaryName(name)) {
                Age(folder.path() / name, std::chrono::hours(2));
                ++named;
            }
#ifdef _WIN32
        ASSERT_EQ(named, 1) << "the paused writer's temporary";
#else
        ASSERT_LE(named, 1) << "the paused writer's temporary, unless unnamed";
#endif
        FolderOutput other(folder.path());
        other.Write("Другой", ".docx", "other");
        if (replacing)
            paused.PublishReplacing(target);
        else
            ASSERT_TRUE(paused.PublishNew(target));
        std::ifstream in(target);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "paused");
    }
    for (const auto& name : Names(folder.path()))
        EXPECT_FALSE(pelmatic::platform::IsTemporaryName(name)) << name;
}

TEST(FolderOutput, ReplacingPublishReplacesOnlyARegularFile)
{
    // Checked again when the name is taken, not only when a command starts: a FIFO or folder put there
    // while the document was being built is left alone.
    TempFolder folder;
    const fs::path file = folder.path() / "file.docx", dir = folder.path() / "dir.docx";
    std::ofstream(file) << "old";
    fs::create_directory(dir);
    std::vector<std::pair<fs::path, std::string>> taken = {{dir, "папка"}};
#ifndef _WIN32
    const fs::path fifo = folder.path() / "fifo.docx";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    taken.emplace_back(fifo, "именованный канал (FIFO)");
#endif
    for (const auto& [target, kind] : taken) {
        SCOPED_TRACE(kind);
        const fs::file_type before = fs::symlink_status(target).type();
        {
            pelmatic::platform::StagedFile staged(folder.path(), "new", target);
            try {
                staged.PublishReplacing(target);
                ADD_FAILURE() << "published over " << kind;
            } catch (const pelmatic::platform::PublishError& e) {
                EXPECT_EQ(std::string(e.what()), pelmatic::platform::Utf8FromPath(target) + ": это " + kind +
                                                      ", а не обычный файл; заменить можно только файл");
            }
        }
        EXPECT_EQ(fs::symlink_status(target).type(), before);
    }
    pelmatic::platform::StagedFile staged(folder.path(), "new", file);
    staged.PublishReplacing(file);
    std::ifstream in(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new");
    for (const auto& name : Names(folder.path()))
        EXPECT_FALSE(pelmatic::platform::IsTemporaryName(name)) << name;
}

TEST(FolderOutput, FailedWriteLeavesNothingBehind)
{
    PELMATIC_SKIP_WITHOUT_FILE_SIZE_LIMIT();
    // A file size limit makes the write fail as a full disk does, part-way through.
    TempFolder folder;
    FolderOutput output(folder.path());
    std::string error, message;
    {
        const testsupport::FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.Set());
        try {
            output.Write("Протокол", ".docx", std::string(100000, 'x'));
        } catch (const std::runtime_error& e) {
            error = e.what();
            message = WriteFailureText("Не удалось записать документ", e);
        }
    }
    EXPECT_NE(error.find("Протокол.docx"), std::string::npos) << error;
    EXPECT_TRUE(Names(folder.path()).empty());
    // For a window: the path alone on its line, what failed and the system's reason as sentences.
    const std::string path = platform::Utf8FromPath(folder.path() / "Протокол.docx");
    const std::string expected = "Не удалось записать документ.\n" + path + "\nНе удаётся записать файл. ";
    ASSERT_EQ(message.substr(0, expected.size()), expected) << message;
    const std::string reason = message.substr(expected.size());
    EXPECT_EQ(reason, Sentence(reason)) << message;
    EXPECT_EQ(reason.find('\n'), std::string::npos) << message;
}

TEST(WriteFailure, AFolderThatCannotBeMadeIsNamedOnItsLine)
{
    TempFolder folder;
    { std::ofstream(folder.path() / "file") << "x"; }
    const fs::path sub = folder.path() / "file" / "sub";
    try {
        FolderOutput(sub).Write("Книга1", ".xlsx", "x");
        FAIL() << "wrote inside a file";
    } catch (const std::exception& e) {
        const std::string message = WriteFailureText("Не удаётся записать книгу «Книга1»", e);
        const std::string expected = "Не удаётся записать книгу «Книга1».\n" + platform::Utf8FromPath(sub) +
                                     "\nНе удаётся создать папку. ";
        EXPECT_EQ(message.substr(0, expected.size()), expected) << message;
    }
    // A failure that names no file: the headline and its text, both sentences.
    EXPECT_EQ(WriteFailureText("Не удалось записать документ", std::runtime_error("нет места ")),
              "Не удалось записать документ. Нет места.");
}

TEST(WriteFailure, SentencesBeginWithACapitalAndEndWithAStop)
{
    const std::pair<std::string, std::string> cases[] = {
        {"отказано в доступе", "Отказано в доступе."},
        {"ёмкость исчерпана", "Ёмкость исчерпана."},
        {"  permission denied\r\n", "Permission denied."},
        {"Нет места на устройстве.", "Нет места на устройстве."},
        {"готово?", "Готово?"},
        {"1 файл", "1 файл."},
        {" ", ""},
    };
    for (const auto& [text, sentence] : cases)
        EXPECT_EQ(Sentence(text), sentence) << text;
}

} // namespace
} // namespace pelmatic::ooxml::testing
