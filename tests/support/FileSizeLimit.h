#ifndef PELMATIC_TESTS_SUPPORT_FILESIZELIMIT_H
#define PELMATIC_TESTS_SUPPORT_FILESIZELIMIT_H

#include <csignal>
#include <cstdint>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <gtest/gtest.h>

namespace pelmatic::testsupport {

/// While alive, writes past `bytes` in any file fail (EFBIG) as on a full disk, instead of raising
/// SIGXFSZ.
class FileSizeLimit {
public:
#ifdef _WIN32
    explicit FileSizeLimit(std::uintmax_t) {}
    bool Set() const { return false; }
#else
    explicit FileSizeLimit(rlim_t bytes) : m_handler(std::signal(SIGXFSZ, SIG_IGN))
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit small = m_old;
        small.rlim_cur = bytes;
        m_set = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_handler);
    }
    bool Set() const { return m_set; }
#endif
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
#ifndef _WIN32
    void (*m_handler)(int);
    rlimit m_old{};
    bool m_set = false;
#endif
};

/// Skips the test where a process cannot limit its file sizes (Windows has no RLIMIT_FSIZE; a full
/// disk there needs a small volume of its own).
#ifdef _WIN32
#define PELMATIC_SKIP_WITHOUT_FILE_SIZE_LIMIT() GTEST_SKIP() << "Windows has no per-process file size limit to stand for a full disk"
#else
#define PELMATIC_SKIP_WITHOUT_FILE_SIZE_LIMIT() (void)0
#endif

} // namespace pelmatic::testsupport

#endif
