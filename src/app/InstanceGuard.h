#ifndef PELMATIC_APP_INSTANCEGUARD_H
#define PELMATIC_APP_INSTANCEGUARD_H

#include <QString>

#include <memory>

class QLockFile;

namespace pelmatic::app {

class Desktop;

/// Tells whether another copy of the program runs for this user: each holds a lock file beside its
/// settings while it runs; the system lets a dead copy's lock go (its process is gone), so a crash
/// leaves nothing that refuses the next start.
class InstanceGuard final {
public:
    /// Takes the lock at `path` (made where missing) unless a running copy holds it.
    explicit InstanceGuard(const QString& path);
    ~InstanceGuard();
    InstanceGuard(const InstanceGuard&) = delete;
    InstanceGuard& operator=(const InstanceGuard&) = delete;

    /// Returns true when another running copy holds the lock.
    bool OtherRunning() const { return m_otherRunning; }

    /// The lock's place for this user: beside the program's settings.
    static QString DefaultPath();

private:
    std::unique_ptr<QLockFile> m_lock;
    bool m_otherRunning = false;
};

/// Asks whether to open another window beside a running copy ("Нет" by default, so that Enter does
/// not stack a second window on the first); returns true to go on. Archives named on the command line
/// (a file manager's "open with") are opened without asking.
bool StartBesideAnother(Desktop& desktop, bool archivesNamed);

} // namespace pelmatic::app

#endif
