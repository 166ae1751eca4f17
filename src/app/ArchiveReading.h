#ifndef PELMATIC_APP_ARCHIVEREADING_H
#define PELMATIC_APP_ARCHIVEREADING_H

#include "archive/Catalogue.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pelmatic::app {

/// An archive that gave no records or not all of them, with what went wrong.
struct ArchiveProblem {
    QString path;
    /// The reading's status (StatusOk for an archive without records).
    std::uint32_t status = 0;
    /// The records read from it before the failure.
    std::size_t kept = 0;
};

/// The records a reading read, in order, and the archives it could not read or read only in part.
struct ArchiveBatch {
    std::shared_ptr<archive::RecordCatalogue> records;
    std::vector<ArchiveProblem> problems;
};

/// What one reading did.
struct ArchiveReadSummary {
    int filesRead = 0;
    int filesAsked = 0;
    bool cancelled = false;
};

/// Reads archives on the thread it lives on, one after the other, into lists of its own that it hands
/// over at the end. Cancel() stops it after the file in hand; what was read is handed over all the same.
/// One object serves one reading.
class ArchiveReading final : public QObject {
    Q_OBJECT

public:
    /// Reads one archive into a catalogue (appending, unsorted); the catalogue's own AppendFile by default.
    using Reader = std::function<archive::Status(archive::RecordCatalogue&, const std::string& path)>;

    explicit ArchiveReading(Reader reader = {});
    Q_DISABLE_COPY_MOVE(ArchiveReading)

    /// Asks the reading in progress to stop after its current file (any thread).
    void Cancel() { m_cancel.store(true); }

public slots:
    /// Reads `paths` (on this object's thread).
    void Read(const QStringList& paths);

signals:
    /// The reading has started on file `index` (0-based) of `count`.
    void progress(int index, int count, const QString& path);
    /// The records read (before completed).
    void recordsRead(pelmatic::app::ArchiveBatch batch);
    /// The reading is over (after the last recordsRead).
    void completed(pelmatic::app::ArchiveReadSummary summary);

private:
    Reader m_reader;
    std::atomic<bool> m_cancel{false};
};

} // namespace pelmatic::app

Q_DECLARE_METATYPE(pelmatic::app::ArchiveBatch)
Q_DECLARE_METATYPE(pelmatic::app::ArchiveReadSummary)

#endif
