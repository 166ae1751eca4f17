/*
 * Reads a list of archives one by one into a single new catalogue, noting the troublesome ones,
 * then sorts it and signals the records followed by a summary.
 */
#include "app/ArchiveReading.h"

#include <QFile>

namespace pelmatic::app {

ArchiveReading::ArchiveReading(Reader reader) : m_reader(std::move(reader))
{
    if (!m_reader)
        m_reader = [](archive::RecordCatalogue& catalogue, const std::string& path) {
            return catalogue.AppendFile(path);
        };
}

void ArchiveReading::Read(const QStringList& paths)
{
    ArchiveReadSummary summary;
    summary.filesAsked = static_cast<int>(paths.size());
    ArchiveBatch batch{std::make_shared<archive::RecordCatalogue>(), {}};
    for (int i = 0; i < summary.filesAsked; ++i) {
        if (m_cancel.load()) {
            summary.cancelled = true;
            break;
        }
        const QString& path = paths[i];
        emit progress(i, summary.filesAsked, path);
        archive::RecordCatalogue& records = *batch.records;
        // The catalogue accumulates over all files, so a file's share is a difference: 10 records
        // before and 14 after give 4 found.
        const std::size_t before = records.Voltage().size() + records.Harmonics().size();
        const archive::Status status = m_reader(records, QFile::encodeName(path).toStdString());
        const std::size_t found = records.Voltage().size() + records.Harmonics().size() - before;
        ++summary.filesRead;
        if (status != archive::StatusOk || found == 0)
            batch.problems.push_back({path, status, found});
    }
    // One sort after the loop is enough, since the reader only appends.
    batch.records->Sort();
    emit recordsRead(batch);
    emit completed(summary);
}

} // namespace pelmatic::app
