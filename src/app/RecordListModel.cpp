/*
 * Presents a record list owned elsewhere as a two-column table and formats its times and paths.
 * Cells are made on demand from the list, so nothing is cached but the locale. FormatRecordTime
 * joins LongDate with the locale's time pattern as rewritten by TimeFormat24.
 */
#include "app/RecordListModel.h"

#include "protocol/LongDate.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTime>

namespace pelmatic::app {

namespace {

// The locale's long time format made 24-hour and without a time-zone name.
QString TimeFormat24(const QLocale& locale)
{
    // Works letter by letter on the pattern: "h:mm:ss AP t" loses the AM/PM mark and the zone, its
    // h becomes H, and trimming leaves "H:mm:ss".
    QString format = locale.timeFormat(QLocale::LongFormat);
    QString out;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c == u'\'') { // quoted literal: keep as it is
            const qsizetype end = format.indexOf(u'\'', i + 1);
            // Quoted text is copied whole, or an h or a inside it would be changed as a pattern
            // letter. When the closing quote is absent, the rest of the pattern counts as quoted.
            const qsizetype stop = end < 0 ? format.size() - 1 : end;
            out += format.mid(i, stop - i + 1);
            i = stop;
        } else if (c == u'h') {
            out += u'H';
        } else if (c == u't' || c == u'a' || c == u'A' || c == u'p' || c == u'P') {
            continue;
        } else {
            out += c;
        }
    }
    out = out.trimmed();
    // A pattern that yields no hour field is of no use here, so a fixed one replaces it.
    if (!out.contains(u'H'))
        return QStringLiteral("HH:mm:ss");
    return out;
}

} // namespace

QString LongDate(const QDate& date, const QLocale& locale)
{
    return QString::fromStdString(
        protocol::LongDate(date.year(), date.month(), date.day(), locale.name().toStdString()));
}

QString FormatRecordTime(const archive::SystemTime& time, const QLocale& locale)
{
    const QDate date(time.wYear, time.wMonth, time.wDay);
    const QTime clock(time.wHour, time.wMinute, time.wSecond);
    // QDate accepts years before 1601, but here they count as invalid. Day 31 of month 2 in 2010
    // is shown as "неверная дата 31.02.2010".
    const bool dateValid = date.isValid() && time.wYear >= 1601;
    auto two = [](unsigned value) { return QStringLiteral("%1").arg(value, 2, 10, QChar(u'0')); };
    const QString dateText = dateValid ? LongDate(date, locale)
                                       : QStringLiteral("неверная дата %1.%2.%3")
                                             .arg(two(time.wDay), two(time.wMonth))
                                             .arg(time.wYear, 4, 10, QChar(u'0'));
    // Date and time are judged apart, so a bad time does not hide a good date, nor the reverse.
    if (clock.isValid())
        return dateText + u' ' + locale.toString(clock, TimeFormat24(locale));
    return dateText + QStringLiteral(", неверное время %1:%2:%3").arg(two(time.wHour), two(time.wMinute), two(time.wSecond));
}

QString ArchiveFileName(const std::string& path)
{
    // The path is held as bytes in the file system's encoding, which decodeName undoes; reading it
    // as UTF-8 could garble names under other locales.
    const QString name = QFile::decodeName(QByteArray::fromStdString(path));
    const qsizetype slash = name.lastIndexOf(u'/');
    return slash < 0 ? name : name.mid(slash + 1);
}

RecordListModel::RecordListModel(const archive::RecordList& records, QObject* parent)
    : QAbstractTableModel(parent), m_records(&records)
{
}

void RecordListModel::Reset()
{
    beginResetModel();
    // Takes up the current default locale, so a change of locale shows in the rows after the next
    // reset.
    m_locale = QLocale();
    endResetModel();
}

int RecordListModel::rowCount(const QModelIndex& parent) const
{
    // A table has no child rows, so a valid parent gets zero.
    return parent.isValid() ? 0 : static_cast<int>(m_records->size());
}

int RecordListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant RecordListModel::data(const QModelIndex& index, int role) const
{
    // The row is checked against the list's present size, since the list can shrink while a view
    // still holds an older index.
    if ((role != Qt::DisplayRole && role != Qt::ToolTipRole) || !index.isValid() || index.row() >= rowCount())
        return {};
    const auto row = static_cast<std::size_t>(index.row());
    if (role == Qt::ToolTipRole)
        return QDir::toNativeSeparators(QFile::decodeName(QByteArray::fromStdString(m_records->Path(row))));
    return index.column() == 0 ? FormatRecordTime(m_records->Time(row), m_locale) : ArchiveFileName(m_records->Path(row));
}

QVariant RecordListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole)
        return section == 0 ? QStringLiteral("Дата/время") : QStringLiteral("Файл");
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

} // namespace pelmatic::app
