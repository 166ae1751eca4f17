#ifndef PELMATIC_APP_RECORDEXTRACTION_H
#define PELMATIC_APP_RECORDEXTRACTION_H

#include "app/RecordPreview.h"
#include "archive/RecordRef.h"

#include <QObject>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

namespace pelmatic::protocol {
struct EvaluationSettings;
}

namespace pelmatic::app {

/// A record read again from its archive and evaluated for the preview.
struct ExtractedRecord {
    /// The request it answers.
    int request = 0;
    std::uint32_t status = 0;
    /// Set when the record was read; neither is set when the archive no longer holds it, or when
    /// its values are refused.
    std::shared_ptr<VoltagePreview> voltage;
    std::shared_ptr<HarmonicsPreview> harmonics;
    /// Why a protocol would refuse the record's values, in the protocol's own message; empty when
    /// it would take them.
    QString refused;
};

/// Reads one record at a time for the preview on the thread it lives on: the record's values out of
/// its archive and their evaluation, off the window's thread. A request that a later one replaced
/// before it started is skipped.
class RecordExtraction final : public QObject {
    Q_OBJECT

public:
    RecordExtraction() = default;
    Q_DISABLE_COPY_MOVE(RecordExtraction)

    /// Notes `request` as the latest (any thread); Extract skips the requests before it.
    void Supersede(int request) { m_latest.store(request); }

public slots:
    /// Reads `record` (a voltage record when `voltage`, else harmonics) and evaluates it under `settings`.
    void Extract(int request, const archive::RecordRef& record, bool voltage,
                 const protocol::EvaluationSettings& settings);

signals:
    void extracted(pelmatic::app::ExtractedRecord record);

private:
    std::atomic<int> m_latest{0};
};

} // namespace pelmatic::app

Q_DECLARE_METATYPE(pelmatic::app::ExtractedRecord)

#endif
