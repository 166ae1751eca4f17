/*
 * Turns the entries of a record list into the text of a two-column table. The model keeps a
 * pointer to the list and a locale, and data() formats a cell from the list entry each time it is
 * asked, so no cell text is stored. Row counts come from the live list, so Reset() must follow a
 * change of the list to make attached views fetch their rows again.
 */
#include "app/RecordListModel.h"

#include "protocol/LongDate.h"

#include <QDate>
#include <QFile>
#include <QTime>

namespace pelmatic::app {

namespace {

// The locale's long time format made 24-hour and without a time-zone name.
QString TimeFormat24(const QLocale& locale)
{
    QString format = locale.timeFormat(QLocale::LongFormat);
    QString out;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        // Skipping to the closing quote keeps letters of a literal from being taken as format
        // codes. Without a closing quote the rest of the string is copied.
        if (c == u'\'') { // quoted literal: keep as it is
            const qsizetype end = format.indexOf(u'\'', i + 1);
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
    // Dropped markers can leave blanks at the end: "h:mm:ss AP t" is "H:mm:ss" plus two spaces
    // here.
    out = out.trimmed();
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
    QString text;
    if (date.isValid() && time.wYear >= 1601)
        text = LongDate(date, locale);
    text += u' ';
    if (clock.isValid())
        text += locale.toString(clock, TimeFormat24(locale));
    return text;
}

QString ArchiveFileName(const std::string& path)
{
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
    // Takes up the default locale as it is now, so a changed default shows from this reset on.
    m_locale = QLocale();
    endResetModel();
}

int RecordListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_records->size());
}

int RecordListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant RecordListModel::data(const QModelIndex& index, int role) const
{
    // The row is checked against the live list, so an index made before the list shrank gives an
    // empty value.
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount())
        return {};
    const auto row = static_cast<std::size_t>(index.row());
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
