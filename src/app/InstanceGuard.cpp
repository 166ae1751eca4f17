/*
 * Detects another running copy of the program by a lock file held for the life of an
 * InstanceGuard, and asks the user before a second window opens beside it.
 */
#include "app/InstanceGuard.h"

#include "app/Desktop.h"
#include "host/JobHost.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>

namespace pelmatic::app {

InstanceGuard::InstanceGuard(const QString& path) : m_lock(std::make_unique<QLockFile>(path))
{
    // tryLock() makes the file but not its folder.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // A lock is stale only when its process is gone, however old it is.
    m_lock->setStaleLockTime(0);
    // Only a lock held by someone else counts; a folder that cannot be written gives another
    // error, and OtherRunning() stays false.
    m_otherRunning = !m_lock->tryLock(0) && m_lock->error() == QLockFile::LockFailedError;
}

InstanceGuard::~InstanceGuard() = default;

QString InstanceGuard::DefaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/pelmatic.lock");
}

bool StartBesideAnother(Desktop& desktop, bool archivesNamed)
{
    if (archivesNamed)
        return true;
    return desktop.ShowMessage(nullptr,
                               QStringLiteral("Пельматик уже открыт в другом окне.\n\nОткрыть ещё одно окно? Его "
                                              "размер и место не будут запомнены; остальные настройки у окон общие."),
                               QStringLiteral("Пельматик"),
                               jobs::MB_YESNO | jobs::MB_ICONQUESTION | jobs::MB_DEFBUTTON2) == jobs::IDYES;
}

} // namespace pelmatic::app
