#ifndef PELMATIC_APP_DESKTOPOUTPUT_H
#define PELMATIC_APP_DESKTOPOUTPUT_H

#include "ooxml/Session.h"

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <mutex>

namespace pelmatic::protocol {
struct ProtocolSettings;
}

namespace pelmatic::app {

/// Returns the folder the desktop program writes its workbooks and protocols to by default:
/// Documents/Pelmatic.
QString DefaultOutputFolder();
/// Returns the folder chosen for the documents ("Папка для документов"), else the default one.
QString StoredOutputFolder();
/// Stores `folder` as the folder for the documents.
void StoreOutputFolder(const QString& folder);
/// Returns whether the documents a job wrote are opened in their applications (stored; yes by default).
bool StoredOpenWritten();
/// Stores whether the documents a job wrote are opened.
void StoreOpenWritten(bool open);

/// The documents one job finished, collected from its worker thread until the job is over. Once
/// closed it takes no more: a worker that outlived its dialog announces nothing to the window.
class DocumentSink final {
public:
    /// Takes `path` while the sink is open (any thread).
    void Post(const QString& path);
    /// Stops taking documents; returns those taken, in order.
    QStringList Close();

private:
    std::mutex m_mutex;
    bool m_closed = false;
    QStringList m_paths;
};

/// The names one job's documents get in place of the servers' own ("Протокол" → "Протокол 17-2027
/// БП-12"): set on the window's thread, read on the job's.
class DocumentNames final {
public:
    DocumentNames() = default;
    explicit DocumentNames(std::map<std::string, std::string> names) : m_names(std::move(names)) {}
    /// Names the documents the servers call `stem` `name` from now on.
    void Set(const std::string& stem, const std::string& name);
    /// Returns the name of the documents the servers call `stem`.
    std::string For(const std::string& stem) const;

private:
    mutable std::mutex m_mutex;
    std::map<std::string, std::string> m_names;
};

/// Returns the name of a protocol's file from its number and the item tested ("Протокол 17-2027
/// БП-12"): the model, else the item's name; slashes become hyphens. Only "Протокол" when both are empty.
std::string ProtocolStem(const protocol::ProtocolSettings& settings);

/// Returns the output location of the built-in servers for one job of the desktop program: new,
/// never existing files with descriptive names in `folder` ("Протокол 17.docx", then
/// "Протокол 17 (02).docx", ...), posted to `sink` once written, named as `names` says.
std::shared_ptr<ooxml::OutputLocation> MakeDesktopOutput(const QString& folder, std::shared_ptr<DocumentSink> sink,
                                                         std::shared_ptr<const DocumentNames> names = {});

/// Returns true when a write into the folder of a desktop output failed (no right to write, no room,
/// no such folder or medium).
bool WriteFailed(const ooxml::OutputLocation& output);

/// Marks a job's output location as in use for as long as the job's worker runs it: the files it
/// reserved and has not finished are then known to RemoveUnfinishedDocuments().
class OutputInUse final {
public:
    explicit OutputInUse(std::shared_ptr<ooxml::OutputLocation> output);
    ~OutputInUse();
    OutputInUse(const OutputInUse&) = delete;
    OutputInUse& operator=(const OutputInUse&) = delete;

private:
    std::shared_ptr<ooxml::OutputLocation> m_output;
};

/// Removes the files reserved by jobs still running and not yet finished (an abandoned worker's
/// half-written document), for the program's exit; returns how many were removed.
int RemoveUnfinishedDocuments();

} // namespace pelmatic::app

#endif
