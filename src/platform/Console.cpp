// The console: terminal detection, Ctrl+C and the standard streams' modes, per system. Kept apart
// from the job host's files, whose message constants <windows.h> would replace with its macros.
#include "platform/Console.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <csignal>
#include <cstdio>

namespace pelmatic::platform {

namespace {

volatile std::sig_atomic_t g_interrupted = 0;

extern "C" void OnInterrupt(int)
{
    g_interrupted = 1;
}

} // namespace

#ifdef _WIN32

void PrepareStandardStreams()
{
    ::SetConsoleOutputCP(CP_UTF8);
    std::fflush(stdout);
    std::fflush(stderr);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

bool StderrIsConsole()
{
    // A console that takes the bar's escape sequences; a file or a pipe has no console mode.
    HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (err == INVALID_HANDLE_VALUE || err == nullptr || !::GetConsoleMode(err, &mode))
        return false;
    return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
           ::SetConsoleMode(err, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

InterruptGuard::InterruptGuard()
{
    g_interrupted = 0;
    // The C runtime puts the default handling back before it calls the handler, so the second
    // Ctrl+C ends the process as it would without the guard.
    m_previous = std::signal(SIGINT, OnInterrupt);
    m_installed = m_previous != SIG_ERR;
}

InterruptGuard::~InterruptGuard()
{
    if (m_installed)
        std::signal(SIGINT, m_previous);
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
    // The second Ctrl+C ends the process as it would without the guard.
    action.sa_flags = SA_RESETHAND;
    m_installed = ::sigaction(SIGINT, &action, &m_previous) == 0;
}

InterruptGuard::~InterruptGuard()
{
    if (m_installed)
        ::sigaction(SIGINT, &m_previous, nullptr);
    g_interrupted = 0;
}

#endif

bool InterruptGuard::Interrupted()
{
    return g_interrupted != 0;
}

} // namespace pelmatic::platform
