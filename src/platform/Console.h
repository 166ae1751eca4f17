#ifndef PELMATIC_PLATFORM_CONSOLE_H
#define PELMATIC_PLATFORM_CONSOLE_H

#ifndef _WIN32
#include <csignal>
#endif

namespace pelmatic::platform {

/// Sets up stdout and stderr before the first output: on Windows the console shows UTF-8 and both
/// streams pass bytes as they are (no "\r\n" for "\n"), so redirected output equals Linux's.
void PrepareStandardStreams();

/// Returns true when the process's stderr is a terminal that takes the progress bar's escapes.
bool StderrIsConsole();

/// While alive, the first Ctrl+C (SIGINT) asks every CliHost to cancel instead of ending the process;
/// a second one ends it as usual. Restores the previous handling when destroyed. One at a time.
class InterruptGuard final {
public:
    InterruptGuard();
    ~InterruptGuard();
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;

    /// Returns true once SIGINT arrived while a guard lived.
    static bool Interrupted();

private:
#ifdef _WIN32
    void (*m_previous)(int) = nullptr;
#else
    struct sigaction m_previous {};
#endif
    bool m_installed = false;
};

} // namespace pelmatic::platform

#endif
