#include "app/DesktopOutput.h"

#include "ooxml/FolderOutput.h"

#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QStandardPaths>

namespace pelmatic::app {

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

std::shared_ptr<ooxml::OutputLocation> MakeDesktopOutput(const QString& folder, std::shared_ptr<DocumentSink> sink)
{
    return std::make_shared<ooxml::FolderOutput>(
        std::filesystem::path(QFile::encodeName(folder).toStdString()),
        [sink = std::move(sink)](const std::filesystem::path& path) {
            sink->Post(QFile::decodeName(QByteArray::fromStdString(path.string())));
        });
}

} // namespace pelmatic::app
