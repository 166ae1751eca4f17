#include "app/DesktopOutput.h"

#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QStandardPaths>

#include <set>
#include <system_error>

namespace pelmatic::app {

namespace {

// Names handed out but perhaps not written yet; two jobs never get the same one.
std::mutex g_reservedMutex;
std::set<std::filesystem::path> g_reserved;

std::string SafeStem(const std::string& stem)
{
    std::string out;
    for (char c : stem)
        out += (c == '/' || c == '\0') ? '_' : c;
    return out.empty() ? std::string("Pelmatic") : out;
}

} // namespace

QString DefaultOutputFolder()
{
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        documents = QDir::homePath();
    return documents + QStringLiteral("/Pelmatic");
}

void DocumentSink::Attach(QObject* receiver, const char* slot)
{
    std::lock_guard lock(m_mutex);
    m_receiver = receiver;
    m_slot = slot;
}

void DocumentSink::Detach()
{
    std::lock_guard lock(m_mutex);
    m_receiver = nullptr;
    m_slot = nullptr;
}

void DocumentSink::Post(const QString& path)
{
    std::lock_guard lock(m_mutex);
    if (m_receiver)
        QMetaObject::invokeMethod(m_receiver, m_slot, Qt::QueuedConnection, Q_ARG(QString, path));
}

DesktopOutput::DesktopOutput(std::filesystem::path folder, std::shared_ptr<DocumentSink> sink)
    : m_folder(std::move(folder)), m_sink(std::move(sink))
{
}

std::filesystem::path DesktopOutput::Reserve(const std::string& stem, const std::string& extension)
{
    std::error_code error;
    std::filesystem::create_directories(m_folder, error);
    const std::string base = SafeStem(stem);
    std::lock_guard lock(g_reservedMutex);
    for (unsigned n = 1;; ++n) {
        const std::string name = n == 1 ? base + extension : base + " (" + std::to_string(n) + ")" + extension;
        std::filesystem::path candidate = m_folder / std::filesystem::path(name);
        if (!std::filesystem::exists(candidate, error) && !g_reserved.contains(candidate)) {
            g_reserved.insert(candidate);
            return candidate;
        }
    }
}

void DesktopOutput::Published(const std::filesystem::path& path)
{
    {
        std::lock_guard lock(g_reservedMutex);
        g_reserved.erase(path);
    }
    if (m_sink)
        m_sink->Post(QFile::decodeName(QByteArray::fromStdString(path.string())));
}

} // namespace pelmatic::app
