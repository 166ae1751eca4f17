#ifndef PELMATIC_APP_DESKTOPOUTPUT_H
#define PELMATIC_APP_DESKTOPOUTPUT_H

#include "ooxml/Session.h"

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <mutex>

namespace pelmatic::app {

/// Returns the folder the desktop program writes its workbooks and protocols to: Documents/Pelmatic.
QString DefaultOutputFolder();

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

/// Returns the output location of the built-in servers for one job of the desktop program: new,
/// never existing files with descriptive names in `folder` ("Протокол.docx", "Протокол (2).docx",
/// ...), posted to `sink` once written. A stem found in `stems` is replaced by its value there (a
/// workbook named after its record).
std::shared_ptr<ooxml::OutputLocation> MakeDesktopOutput(const QString& folder, std::shared_ptr<DocumentSink> sink,
                                                         std::map<std::string, std::string> stems = {});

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
