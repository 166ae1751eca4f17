#ifndef PELMATIC_APP_RECORDLISTMODEL_H
#define PELMATIC_APP_RECORDLISTMODEL_H

#include "archive/Catalogue.h"

#include <QAbstractTableModel>
#include <QDate>
#include <QLocale>

#include <string>

namespace pelmatic::app {

/// Returns `date` as the program writes long dates under `locale`, without the weekday
/// ("18 декабря 2026 г." under ru_RU, "2026-12-18" under C): the lists, the settings dialog and the
/// protocol header all use it.
QString LongDate(const QDate& date, const QLocale& locale = QLocale());

/// Returns the list text of a record time: the long date, a space and the 24-hour time with seconds.
/// A part that is not a valid calendar value is given as the archive holds it and called so
/// ("30 января 2010 г., неверное время 31:60:60").
QString FormatRecordTime(const archive::SystemTime& time, const QLocale& locale = QLocale());

/// Returns the last component of an archive path (the whole path when it has no separator).
QString ArchiveFileName(const std::string& path);

/// The rows of one record list: row i is entry i of the frame's list, in two columns
/// "Дата/время" and "Файл", the archive's whole path as the tooltip of both (archives of the same
/// name from two folders). The list is the frame's; Reset() shows its current contents.
class RecordListModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    /// Shows `records`, which must outlive the model.
    explicit RecordListModel(const archive::RecordList& records, QObject* parent = nullptr);

    /// Rebuilds every row from the array; views lose their selection.
    void Reset();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    const archive::RecordList* m_records;
    QLocale m_locale = QLocale();
};

} // namespace pelmatic::app

#endif
