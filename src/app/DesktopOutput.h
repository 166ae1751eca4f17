#ifndef PELMATIC_APP_DESKTOPOUTPUT_H
#define PELMATIC_APP_DESKTOPOUTPUT_H

#include "ooxml/Session.h"

#include <QObject>
#include <QString>

#include <memory>
#include <mutex>

namespace pelmatic::app {

/// Returns the folder the desktop program writes its workbooks and protocols to: Documents/Pelmatic.
QString DefaultOutputFolder();

/// Where a job's finished documents are announced: a receiver on the user-interface thread, reached
/// from any thread for as long as it is attached.
class DocumentSink final {
public:
    /// Announces to `receiver`'s `slot` (a method taking a QString) from now on.
    void Attach(QObject* receiver, const char* slot);
    /// Stops announcing; later documents are dropped.
    void Detach();
    /// Queues `path` to the receiver's thread.
    void Post(const QString& path);

private:
    std::mutex m_mutex;
    QObject* m_receiver = nullptr;
    const char* m_slot = nullptr;
};

/// Returns the output location of the built-in servers in the desktop program: new, never existing
/// files with descriptive names in `folder` ("Протокол.docx", "Протокол (2).docx", ...), announced to
/// `sink` once written.
std::shared_ptr<ooxml::OutputLocation> MakeDesktopOutput(const QString& folder, std::shared_ptr<DocumentSink> sink);

} // namespace pelmatic::app

#endif
