#ifndef PELMATIC_PLATFORM_CONSOLE_H
#define PELMATIC_PLATFORM_CONSOLE_H

#ifndef _WIN32
#include <csignal>
#endif

#include <cstddef>
#include <functional>
#include <streambuf>
#include <string>
#include <string_view>

namespace pelmatic::platform {

/// Sets up std::cout and std::cerr before the first output. On Windows a stream that is a console
/// gets its text through a ConsoleLineBuffer into the console's Unicode output, whatever the
/// console's code page (which stays as the user set it); a stream that is a file or a pipe passes
/// the UTF-8 bytes as they are (no "\r\n" for "\n"), so redirected output equals Linux's.
void PrepareStandardStreams();

/// Returns true when the process's stderr is a terminal that takes the progress bar's escapes. On
/// Windows this switches the console to take them; its mode is put back when the program ends,
/// also by Ctrl+C.
bool StderrIsConsole();

/// An output buffer that hands its text on a line at a time, and on a flush whatever is complete,
/// never a character cut in two: a console shows a UTF-8 character that arrives in pieces as
/// replacement marks. What is left unfinished at destruction is handed on as it is.
class ConsoleLineBuffer final : public std::streambuf {
public:
    using Sink = std::function<void(std::string_view utf8)>;

    explicit ConsoleLineBuffer(Sink sink);
    ~ConsoleLineBuffer() override;
    ConsoleLineBuffer(const ConsoleLineBuffer&) = delete;
    ConsoleLineBuffer& operator=(const ConsoleLineBuffer&) = delete;

    /// A line longer than this is handed on in pieces of about this size.
    static constexpr std::size_t LongLine = 16 * 1024;

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

private:
    void HandOn(std::size_t length);

    Sink m_sink;
    std::string m_pending;
};

/// While alive, the first Ctrl+C (SIGINT), SIGTERM (timeout, a service stop, kill) or SIGHUP (the
/// terminal closed, a logout) asks every CliHost to cancel instead of ending the process, so that the
/// job cleans up; a second one of a kind ends it as usual. On Windows Ctrl+C and Ctrl+Break, and the
/// console's close, logoff and shutdown events, which end the process once their handler returns:
/// their handler waits, a few seconds at most, until the guard is gone. Restores the previous
/// handling when destroyed. One at a time.
class InterruptGuard final {
public:
    InterruptGuard();
    ~InterruptGuard();
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;

    /// Returns true once one of those signals arrived while a guard lived.
    static bool Interrupted();
    /// The exit code of a run the signal ended: 128 + its number (130 for Ctrl+C, 143 for SIGTERM).
    static int ExitCode();

private:
#ifdef _WIN32
    void (*m_previous)(int) = nullptr;
    bool m_installed = false;
#else
    static constexpr int GuardedSignals[] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction m_previous[3] {};
    bool m_installed[3] = {};
#endif
};

} // namespace pelmatic::platform

#endif
