// pelmatic-cli in a console of its own, as a user in cmd.exe meets it: the console's screen is read
// back after each run, and the code page and mode the user had are still there. The console is a
// pseudo console (no window); this program attaches to it through a process that only keeps it.

#include "archive/DeviceTime.h"
#include "archive/TempDir.h"
#include "cli/RecordArg.h"
#include "platform/Paths.h"
#include "sample/SampleArchive.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using namespace pelmatic;
namespace sample = pelmatic::sample;

// Started with this argument, the test program becomes the keeper process; main looks for it
// before gtest sees the command line.
constexpr char KeepConsole[] = "--keep-console";

// The first call measures and the second fills. The length is passed explicitly, so no closing
// zero is counted, and an empty text gives an empty string.
std::wstring Wide(std::string_view utf8)
{
    std::wstring wide(static_cast<std::size_t>(::MultiByteToWideChar(CP_UTF8, 0, utf8.data(),
                                                                     static_cast<int>(utf8.size()), nullptr, 0)),
                      L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                          static_cast<int>(wide.size()));
    return wide;
}

// The reverse of Wide, with the same two calls. The last two arguments must be null for UTF-8, or
// the conversion fails.
std::string Utf8(std::wstring_view wide)
{
    std::string utf8(static_cast<std::size_t>(::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                                                    nullptr, 0, nullptr, nullptr)),
                     '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(),
                          static_cast<int>(utf8.size()), nullptr, nullptr);
    return utf8;
}

/// A console without a window that this process writes into and whose screen it reads.
class Console {
public:
    // Sets up step by step and returns at the first failure with m_ready still false, so a test
    // must check ready() before it uses the console. The destructor copes with whatever was
    // reached.
    Console()
    {
        // These two ends belong to the pseudo console; the object keeps the opposite ends, m_input
        // to write and m_rendered to read.
        HANDLE inRead = nullptr, outWrite = nullptr;
        if (!::CreatePipe(&inRead, &m_input, nullptr, 0) || !::CreatePipe(&m_rendered, &outWrite, nullptr, 0))
            return;
        // An expected text must fit into one row of 160 columns, since TakeScreen puts a line
        // break after each row. This process closes its copies of the two ends next, so that the
        // drain's read can end when the console closes.
        const HRESULT made = ::CreatePseudoConsole(COORD{160, 60}, inRead, outWrite, 0, &m_console);
        ::CloseHandle(inRead);
        ::CloseHandle(outWrite);
        if (FAILED(made))
            return;
        // What the console renders must be read away, or it stops taking output.
        m_drain = std::thread([pipe = m_rendered] {
            char bytes[4096];
            DWORD got = 0;
            // The loop ends when the console's end of the pipe is gone and the read fails. The
            // thread holds its own copy of the handle and touches nothing else of the object.
            while (::ReadFile(pipe, bytes, sizeof bytes, &got, nullptr) && got > 0) {
            }
        });
        if (!StartKeeper())
            return;
        ::FreeConsole();
        // A process can be attached to one console at a time, so the old one was released first.
        // The keeper may not have joined its console yet when it has just been started, so
        // attaching is tried 100 times, 20 ms apart, about 2 seconds in all.
        bool attached = false;
        for (int i = 0; i < 100 && !(attached = ::AttachConsole(m_keeper.dwProcessId)); ++i)
            ::Sleep(20);
        if (!attached)
            return;
        // CONOUT$ names the screen of the console attached now, whatever the standard handles
        // point to, so it must be opened after attaching. Read access is needed to read the screen
        // back.
        m_screen = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
        m_keyboard = ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, 0, nullptr);
        if (m_screen == INVALID_HANDLE_VALUE || m_keyboard == INVALID_HANDLE_VALUE)
            return;
        // The programs started from here write into the console, as from cmd.exe.
        m_saved = {::GetStdHandle(STD_INPUT_HANDLE), ::GetStdHandle(STD_OUTPUT_HANDLE), ::GetStdHandle(STD_ERROR_HANDLE)};
        ::SetStdHandle(STD_INPUT_HANDLE, m_keyboard);
        ::SetStdHandle(STD_OUTPUT_HANDLE, m_screen);
        ::SetStdHandle(STD_ERROR_HANDLE, m_screen);
        // Set last, because the destructor takes it as the sign that the standard handles were
        // replaced and have to be restored.
        m_ready = true;
    }

    ~Console()
    {
        if (m_ready) {
            ::SetStdHandle(STD_INPUT_HANDLE, m_saved[0]);
            ::SetStdHandle(STD_OUTPUT_HANDLE, m_saved[1]);
            ::SetStdHandle(STD_ERROR_HANDLE, m_saved[2]);
        }
        ::FreeConsole();
        for (HANDLE h : {m_screen, m_keyboard})
            if (h != INVALID_HANDLE_VALUE)
                ::CloseHandle(h);
        // The process handle is null when the keeper was never started.
        if (m_keeper.hProcess) {
            ::TerminateProcess(m_keeper.hProcess, 0);
            ::WaitForSingleObject(m_keeper.hProcess, 5000);
            ::CloseHandle(m_keeper.hProcess);
            ::CloseHandle(m_keeper.hThread);
        }
        // The console is closed while the drain thread still reads, because closing may wait for
        // its last output to be taken. Closing it also ends the thread's read, so joining first
        // would hang.
        if (m_console)
            ::ClosePseudoConsole(m_console);
        if (m_drain.joinable())
            m_drain.join();
        // The pipe ends go last, since the thread was reading from one of them until the join.
        for (HANDLE h : {m_input, m_rendered})
            if (h)
                ::CloseHandle(h);
    }

    bool ready() const { return m_ready; }
    HANDLE screen() const { return m_screen; }

    /// Runs `commandLine` in the console from `folder`; returns its exit code, or -1.
    int Run(std::wstring commandLine, const std::wstring& folder)
    {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        // The command line is a copy of the caller's because CreateProcessW may write into its
        // buffer. The folder becomes the current one, which lets the tests give bare file names.
        if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup,
                              &process))
            return -1;
        // This value stays if the program does not end within 60 seconds and is terminated;
        // converted to int it is the -1 that a failed start returns too.
        DWORD code = static_cast<DWORD>(-1);
        if (::WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0)
            ::GetExitCodeProcess(process.hProcess, &code);
        else
            ::TerminateProcess(process.hProcess, code);
        ::CloseHandle(process.hProcess);
        ::CloseHandle(process.hThread);
        return static_cast<int>(code);
    }

    /// Returns the screen's lines down to the cursor, without their trailing blanks, and clears it.
    std::string TakeScreen()
    {
        CONSOLE_SCREEN_BUFFER_INFO info{};
        ::GetConsoleScreenBufferInfo(m_screen, &info);
        std::string text;
        std::wstring line(static_cast<std::size_t>(info.dwSize.X), L' ');
        // The cursor's own row is included, so text not followed by a line break is seen as well.
        for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
            DWORD read = 0;
            ::ReadConsoleOutputCharacterW(m_screen, line.data(), static_cast<DWORD>(line.size()), COORD{0, y}, &read);
            // Just the cells really read are looked at; a failed read leaves the count at 0 and
            // gives an empty line.
            std::wstring_view shown(line.data(), read);
            // For a row of blanks the search returns the largest value, and adding 1 wraps it to
            // 0, so the line becomes empty. For "ab" and blanks the last position is 1 and 2
            // characters stay.
            shown = shown.substr(0, shown.find_last_not_of(L' ') + 1);
            text += Utf8(shown) + '\n';
        }
        // Blanking the screen and moving the cursor home keeps one run's text out of the next
        // run's result.
        DWORD written = 0;
        ::FillConsoleOutputCharacterW(m_screen, L' ', static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y),
                                      COORD{0, 0}, &written);
        ::SetConsoleCursorPosition(m_screen, COORD{0, 0});
        return text;
    }

private:
    // A process of this program that only keeps the console, for this one to attach to. It gets no
    // standard handles, which would be CTest's pipes: CTest waits for whoever holds them.
    bool StartKeeper()
    {
        // The first call is expected to fail; it serves to report how many bytes the list needs.
        SIZE_T size = 0;
        ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        // The list lives inside this buffer, so the buffer must last until the list is deleted
        // after the start.
        std::vector<unsigned char> attributes(size);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
        if (!::InitializeProcThreadAttributeList(list, 1, 0, &size) ||
            !::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_PSEUDOCONSOLE, m_console, sizeof m_console,
                                         nullptr, nullptr))
            return false;
        wchar_t self[MAX_PATH];
        ::GetModuleFileNameW(nullptr, self, MAX_PATH);
        // The program's path is quoted because it may contain spaces.
        std::wstring command = L"\"" + std::wstring(self) + L"\" " + Wide(KeepConsole);
        STARTUPINFOEXW startup{};
        // The size is that of the extended structure, which the creation flag below announces; the
        // attribute list with the console is part of it.
        startup.StartupInfo.cb = sizeof startup;
        // With this flag and the handle fields left null, the keeper is given no standard handles
        // at all.
        startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        startup.lpAttributeList = list;
        const bool started = ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE,
                                              EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr, &startup.StartupInfo,
                                              &m_keeper) != 0;
        ::DeleteProcThreadAttributeList(list);
        return started;
    }

    // The null and invalid starting values let the destructor tell what was opened from what was
    // not.
    HPCON m_console = nullptr;
    HANDLE m_input = nullptr, m_rendered = nullptr;
    HANDLE m_screen = INVALID_HANDLE_VALUE, m_keyboard = INVALID_HANDLE_VALUE;
    std::thread m_drain;
    PROCESS_INFORMATION m_keeper{};
    // Input, output and error, in the order in which the destructor puts them back.
    std::vector<HANDLE> m_saved;
    bool m_ready = false;
};

class ConsoleScreen : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new pelmatic::testing::TempDir;
        // The 4 is the number of records of each kind, which the list case expects in both
        // headings.
        s_image = new sample::SampleImage(sample::BuildSampleImage({3, 4, false}));
        s_dir->write("замер 1.IM2", s_image->Bytes);
    }
    static void TearDownTestSuite()
    {
        delete s_image;
        delete s_dir;
    }

    // The program is looked for beside the running test program, and its path is quoted for
    // spaces. Arguments with spaces must bring their own quotes.
    static std::wstring Cli(const std::string& arguments)
    {
        const auto program = platform::RunningProgram().parent_path() / "pelmatic-cli.exe";
        return L"\"" + program.wstring() + L"\" " + Wide(arguments);
    }
    static std::wstring Folder() { return platform::PathFromUtf8(s_dir->path("")).wstring(); }

    static pelmatic::testing::TempDir* s_dir;
    static sample::SampleImage* s_image;
};

pelmatic::testing::TempDir* ConsoleScreen::s_dir = nullptr;
sample::SampleImage* ConsoleScreen::s_image = nullptr;

TEST_F(ConsoleScreen, ShowsTheRussianTextAndLeavesTheConsoleAsItWas)
{
    Console console;
    ASSERT_TRUE(console.ready()) << "no pseudo console";
    // The export case names its record by time, so the text is made from the sample's first
    // voltage record.
    const std::string time = cli::FormatRecordTime(archive::DecodeDeviceTime(s_image->Voltage[0].TimeWord));
    const struct {
        const char* name;
        std::string arguments;
        int code;
        std::vector<std::string> shown;
    } cases[] = {
        {"templates check", "templates check", 0, {"шаблоны в порядке"}},
        {"list", "list \"замер 1.IM2\"", 0, {"Колебания напряжения (4)", "Гармоники тока (4)"}},
        {"a message on stderr", "list \"нет такого.IM2\"", 1, {"нет такого.IM2: Файл не найден."}},
        {"export, with its progress bar",
         "export --voltage \"замер 1.IM2@" + time + "\" --output-dir \"выгрузка 1\"",
         0,
         {"выгрузка 1\\Периодные значения напряжения"}},
    };
    // A Russian Windows' cmd.exe, and the same after "chcp 65001".
    for (const unsigned codePage : {866u, 65001u}) {
        // The code page belongs to the console, not to a process, so the programs started in it
        // meet the one set here.
        ASSERT_TRUE(::SetConsoleOutputCP(codePage));
        DWORD mode = 0;
        // Read once before the cases, so a change left behind by one of the runs shows in the
        // checks after it.
        ASSERT_TRUE(::GetConsoleMode(console.screen(), &mode));
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", code page " + std::to_string(codePage));
            EXPECT_EQ(console.Run(Cli(c.arguments), Folder()), c.code);
            const std::string screen = console.TakeScreen();
            for (const std::string& text : c.shown)
                EXPECT_NE(screen.find(text), std::string::npos) << screen;
            // U+FFFD is the replacement character, which would stand where text was lost in
            // conversion.
            EXPECT_EQ(screen.find("\uFFFD"), std::string::npos) << "characters the console could not show:\n" << screen;
            EXPECT_EQ(::GetConsoleOutputCP(), codePage) << "the user's code page is changed";
            DWORD after = 0;
            ::GetConsoleMode(console.screen(), &after);
            EXPECT_EQ(after, mode) << "the console's mode is changed";
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    // A string view compares the characters; two plain pointers would compare addresses.
    if (argc > 1 && std::string_view(argv[1]) == KeepConsole) {
        ::Sleep(120000);
        // The destructor normally ends the keeper long before this. If the test program dies
        // first, the keeper still goes away after 120 seconds.
        return 0;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
