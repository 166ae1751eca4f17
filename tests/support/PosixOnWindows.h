// The few POSIX calls the tests use to set up their environment, over the Windows C runtime; put
// before every test source of a Windows build.
#ifndef PELMATIC_TESTS_SUPPORT_POSIXONWINDOWS_H
#define PELMATIC_TESTS_SUPPORT_POSIXONWINDOWS_H
#ifdef _WIN32

#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <io.h>

inline int setenv(const char* name, const char* value, int overwrite)
{
    if (!overwrite && std::getenv(name) != nullptr)
        return 0;
    return _putenv_s(name, value);
}

inline int unsetenv(const char* name)
{
    return _putenv_s(name, "");
}

inline std::tm* localtime_r(const std::time_t* time, std::tm* out)
{
    return localtime_s(out, time) == 0 ? out : nullptr;
}

// Windows refuses this while the file is mapped; tests that need it skip there.
inline int truncate(const char* path, long long size)
{
    const int fd = _open(path, _O_RDWR | _O_BINARY);
    if (fd < 0)
        return -1;
    const int result = _chsize_s(fd, size) == 0 ? 0 : -1;
    _close(fd);
    return result;
}

#endif
#endif
