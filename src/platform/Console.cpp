// The console: terminal detection, Ctrl+C and the standard streams' modes, per system. Kept apart
// from the job host's files, whose message constants <windows.h> would replace with its macros.
#include "platform/Console.h"

#include "text/Utf8.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <utility>

namespace pelmatic::platform {

namespace {

volatile std::sig_atomic_t g_interrupted = 0;

extern "C" void OnInterrupt(int signal)
{
    g_interrupted = signal;
}

} // namespace

ConsoleLineBuffer::ConsoleLineBuffer(Sink sink) : m_sink(std::move(sink)) {}

ConsoleLineBuffer::~ConsoleLineBuffer()
{
    HandOn(m_pending.size());
}

ConsoleLineBuffer::int_type ConsoleLineBuffer::overflow(int_type c)
{
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    xsputn(&ch, 1);
    return c;
}

std::streamsize ConsoleLineBuffer::xsputn(const char* text, std::streamsize count)
{
    const std::string_view added(text, static_cast<std::size_t>(count));
    m_pending.append(added);
    const std::size_t newline = added.rfind('\n');
    if (newline != std::string_view::npos)
        HandOn(m_pending.size() - (added.size() - newline - 1));
    else if (m_pending.size() >= LongLine)
        HandOn(text::CompleteUtf8Length(m_pending));
    return count;
}

int ConsoleLineBuffer::sync()
{
    HandOn(text::CompleteUtf8Length(m_pending));
    return 0;
}

void ConsoleLineBuffer::HandOn(std::size_t length)
{
    if (length == 0)
        return;
    m_sink(std::string_view(m_pending).substr(0, length));
    m_pending.erase(0, length);
}

#ifdef _WIN32

namespace {

bool IsConsole(HANDLE handle)
{
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && handle != nullptr && ::GetConsoleMode(handle, &mode);
}

// Writes UTF-8 text into a console as UTF-16, which the console shows whatever its code page.
void WriteToConsole(HANDLE console, std::string_view utf8)
{
    const int size = static_cast<int>(utf8.size());
    std::wstring wide(static_cast<std::size_t>(::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0)),
                      L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), static_cast<int>(wide.size()));
    std::size_t done = 0;
    while (done < wide.size()) {
        // Pieces a console takes at once, never a surrogate pair cut in two.
        std::size_t piece = std::min<std::size_t>(wide.size() - done, 8192);
        if (done + piece < wide.size() && wide[done + piece - 1] >= 0xD800 && wide[done + piece - 1] <= 0xDBFF)
            --piece;
        DWORD written = 0;
        if (!::WriteConsoleW(console, wide.data() + done, static_cast<DWORD>(piece), &written, nullptr) ||
            written == 0) {
            if (done == 0)
                ::WriteFile(console, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
            return;
        }
        done += written;
    }
}

void RouteToConsole(std::ostream& stream, DWORD which)
{
    HANDLE console = ::GetStdHandle(which);
    if (!IsConsole(console))
        return;
    // Never destroyed: the streams are flushed once more after the program's static objects are gone.
    auto* buffer = new ConsoleLineBuffer([console](std::string_view text) { WriteToConsole(console, text); });
    stream.rdbuf(buffer);
}

// Whether an InterruptGuard lives.
volatile std::sig_atomic_t g_guarded = 0;

// The console mode the program found before it switched on the escape sequences, put back at exit.
HANDLE g_restoredConsole = nullptr;
DWORD g_restoredMode = 0;

void RestoreConsoleMode()
{
    if (g_restoredConsole)
        ::SetConsoleMode(g_restoredConsole, g_restoredMode);
}

BOOL WINAPI RestoreConsoleModeOnInterrupt(DWORD)
{
    // A Ctrl+C that an InterruptGuard turns into a cancel lets the program end normally, which puts
    // the mode back; any other ends the process right after this handler.
    if (!g_guarded || g_interrupted)
        RestoreConsoleMode();
    return FALSE;
}

} // namespace

void PrepareStandardStreams()
{
    std::fflush(stdout);
    std::fflush(stderr);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    RouteToConsole(std::cout, STD_OUTPUT_HANDLE);
    RouteToConsole(std::cerr, STD_ERROR_HANDLE);
}

bool StderrIsConsole()
{
    // A console that takes the bar's escape sequences; a file or a pipe has no console mode.
    HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (err == INVALID_HANDLE_VALUE || err == nullptr || !::GetConsoleMode(err, &mode))
        return false;
    if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0)
        return true;
    if (!::SetConsoleMode(err, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING))
        return false;
    if (!g_restoredConsole) {
        g_restoredConsole = err;
        g_restoredMode = mode;
        std::atexit(RestoreConsoleMode);
        ::SetConsoleCtrlHandler(RestoreConsoleModeOnInterrupt, TRUE);
    }
    return true;
}

namespace {

// Set when the guard ends, for a close, logoff or shutdown handler waiting on the job's clean-up.
HANDLE GuardGone()
{
    static const HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return event;
}

// Ctrl+Break (also what a program that started this one in a process group of its own sends to ask
// it to stop) is a cancel as Ctrl+C is; a second one ends the process as usual. The console's close,
// logoff and shutdown events end the process as soon as this returns: the job is asked to cancel as
// for SIGTERM, and the process waits for its clean-up, within the few seconds the system allows (five
// for a close).
BOOL WINAPI OnConsoleEnd(DWORD event)
{
    if (!g_guarded)
        return FALSE;
    if (event == CTRL_BREAK_EVENT) {
        if (g_interrupted)
            return FALSE;
        g_interrupted = SIGINT;
        return TRUE;
    }
    if (event != CTRL_CLOSE_EVENT && event != CTRL_LOGOFF_EVENT && event != CTRL_SHUTDOWN_EVENT)
        return FALSE;
    g_interrupted = SIGTERM;
    if (const HANDLE gone = GuardGone())
        ::WaitForSingleObject(gone, 4500);
    return TRUE;
}

} // namespace

InterruptGuard::InterruptGuard()
{
    g_interrupted = 0;
    g_guarded = 1;
    if (const HANDLE gone = GuardGone())
        ::ResetEvent(gone);
    ::SetConsoleCtrlHandler(OnConsoleEnd, TRUE);
    // The C runtime puts the default handling back before it calls the handler, so the second
    // Ctrl+C ends the process as it would without the guard.
    m_previous = std::signal(SIGINT, OnInterrupt);
    m_installed = m_previous != SIG_ERR;
}

InterruptGuard::~InterruptGuard()
{
    if (m_installed)
        std::signal(SIGINT, m_previous);
    ::SetConsoleCtrlHandler(OnConsoleEnd, FALSE);
    g_guarded = 0;
    if (const HANDLE gone = GuardGone())
        ::SetEvent(gone);
    g_interrupted = 0;
}

#else

void PrepareStandardStreams() {}

bool StderrIsConsole()
{
    return ::isatty(STDERR_FILENO) == 1;
}

InterruptGuard::InterruptGuard()
{
    g_interrupted = 0;
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // The second signal of a kind ends the process as it would without the guard.
    action.sa_flags = SA_RESETHAND;
    for (std::size_t k = 0; k < std::size(GuardedSignals); ++k)
        m_installed[k] = ::sigaction(GuardedSignals[k], &action, &m_previous[k]) == 0;
}

InterruptGuard::~InterruptGuard()
{
    for (std::size_t k = 0; k < std::size(GuardedSignals); ++k)
        if (m_installed[k])
            ::sigaction(GuardedSignals[k], &m_previous[k], nullptr);
    g_interrupted = 0;
}

#endif

bool InterruptGuard::Interrupted()
{
    return g_interrupted != 0;
}

int InterruptGuard::ExitCode()
{
    return 128 + (g_interrupted != 0 ? static_cast<int>(g_interrupted) : SIGINT);
}

} // namespace pelmatic::platform
