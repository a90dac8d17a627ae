/*
 * Orders grid rows by a clicked column: each cell's value becomes a CellSortKey of kind number,
 * moment, text or empty, and keys compare first by kind, then by value. GridSortModel builds the
 * keys of the whole sorted column once into a cache, looks them up by source row in lessThan, and
 * drops the cache when the source resets, changes layout, inserts, removes or moves rows, or
 * changes data.
 */
#include "GridOrder.h"

#include <QCollator>
#include <QDateTime>
#include <QLocale>

#include <optional>

namespace nelvo {

namespace {

const QCollator &chineseOrder()
{
    // Built once on first use and shared; case-insensitive so that Latin letters of either case
    // sort together.
    static const QCollator collator = [] {
        QCollator c(QLocale(QLocale::Chinese, QLocale::China));
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator;
}

// The forms in which the system and its files write dates: the database's text form first.
std::optional<qint64> momentOf(const QString &text)
{
    // A quick screen before any format is tried: 8 to 23 characters, a digit first; "13912345678"
    // passes it yet matches no format and stays text.
    if (text.size() < 8 || text.size() > 23 || !text.at(0).isDigit())
        return std::nullopt;
    static const char *const dateTimes[] = {"yyyy-MM-dd hh:mm:ss", "yyyy-MM-dd hh:mm", "yyyy-MM-ddThh:mm:ss",
                                            "yyyy/M/d h:mm:ss",    "yyyy-M-d h:mm:ss", "yyyy/M/d h:mm"};
    for (const char *format : dateTimes) {
        const QDateTime moment = QDateTime::fromString(text, QLatin1String(format));
        if (moment.isValid())
            return moment.toMSecsSinceEpoch();
    }
    // A bare date counts as its local midnight, so it sorts with the start of that day.
    static const char *const dates[] = {"yyyy-MM-dd", "yyyy/M/d", "yyyy-M-d"};
    for (const char *format : dates) {
        const QDate day = QDate::fromString(text, QLatin1String(format));
        if (day.isValid())
            return QDateTime(day, QTime(0, 0)).toMSecsSinceEpoch();
    }
    return std::nullopt;
}

bool isNumberType(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

template <typename T> int threeWay(const T &a, const T &b)
{
    // Built on < alone, so it serves doubles, integers and byte arrays alike.
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

CellSortKey::CellSortKey(const QVariant &value)
{
    // Null and invalid values stay Empty, the kind that sorts last.
    if (value.isNull() || !value.isValid())
        return;
    if (isNumberType(value)) {
        m_kind = Kind::Number;
        m_number = value.toDouble();
        return;
    }
    // Native dates and date-times skip text parsing; a QDate converts at the start of its day.
    if (value.typeId() == QMetaType::QDateTime || value.typeId() == QMetaType::QDate) {
        m_kind = Kind::Moment;
        m_moment = value.toDateTime().toMSecsSinceEpoch();
        return;
    }
    const QString text = value.toString().trimmed();
    if (text.isEmpty())
        return;
    if (const std::optional<qint64> moment = momentOf(text)) {
        m_kind = Kind::Moment;
        m_moment = *moment;
        return;
    }
    m_kind = Kind::Text;
    m_text = text.toUtf8();
    // A sort key compares as the collator would, without collating again at every comparison.
    m_collated = std::make_shared<const QCollatorSortKey>(chineseOrder().sortKey(text));
}

int CellSortKey::compare(const CellSortKey &other) const
{
    // Kinds order by their place in the enum, Number < Moment < Text < Empty, so in a mixed column
    // every number comes before every date, every date before text, and blanks last.
    if (m_kind != other.m_kind)
        return threeWay(int(m_kind), int(other.m_kind));
    switch (m_kind) {
    case Kind::Number:
        return threeWay(m_number, other.m_number);
    case Kind::Moment:
        return threeWay(m_moment, other.m_moment);
    case Kind::Text: {
        const int collated = m_collated->compare(*other.m_collated);
        // Texts the collator calls equal (width or case apart) keep one fixed order all the same.
        return collated != 0 ? collated : threeWay(m_text, other.m_text);
    }
    case Kind::Empty:
        return 0;
    }
    return 0;
}

int CompareCells(const QVariant &left, const QVariant &right)
{
    return CellSortKey(left).compare(CellSortKey(right));
}

GridSortModel::GridSortModel(QObject *parent) : QSortFilterProxyModel(parent)
{
    // Comparisons read SortValueRole; keyOf falls back to the display role where a cell gives
    // nothing there.
    setSortRole(SortValueRole);
    // Until the user clicks a title the rows stay in the order the window loaded them.
    sort(-1);
}

void GridSortModel::setSourceModel(QAbstractItemModel *source)
{
    if (sourceModel())
        disconnect(sourceModel(), nullptr, this, nullptr);
    // Connected before the proxy's own handlers, so that keys of rows that changed are gone before it
    // sorts them again; they are made anew at the next comparison.
    if (source) {
        // Setting the column to -1 is enough: keyOf rebuilds whenever it differs from the column
        // asked for.
        auto forget = [this] { m_keysColumn = -1; };
        connect(source, &QAbstractItemModel::modelAboutToBeReset, this, forget);
        connect(source, &QAbstractItemModel::layoutAboutToBeChanged, this, forget);
        connect(source, &QAbstractItemModel::rowsAboutToBeInserted, this, forget);
        connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this, forget);
        connect(source, &QAbstractItemModel::rowsAboutToBeMoved, this, forget);
        connect(source, &QAbstractItemModel::dataChanged, this, forget);
    }
    // A new source starts with no valid keys even if its sorted column matches the old one.
    m_keysColumn = -1;
    QSortFilterProxyModel::setSourceModel(source);
}

int GridSortModel::sourceRow(int row) const
{
    const QModelIndex mapped = mapToSource(index(row, 0));
    return mapped.isValid() ? mapped.row() : -1;
}

int GridSortModel::rowOf(int sourceRow) const
{
    if (!sourceModel())
        return -1;
    const QModelIndex mapped = mapFromSource(sourceModel()->index(sourceRow, 0));
    return mapped.isValid() ? mapped.row() : -1;
}

const CellSortKey &GridSortModel::keyOf(const QModelIndex &index) const
{
    // Rebuilds the whole column when the sorted column changed or the row count no longer matches;
    // a 100,000-row column builds 100,000 keys once, then each comparison is a look-up.
    if (m_keysColumn != index.column() || m_keys.size() != sourceModel()->rowCount()) {
        const QAbstractItemModel *source = sourceModel();
        const int rows = source->rowCount();
        m_keys.clear();
        m_keys.reserve(rows);
        for (int row = 0; row < rows; ++row) {
            const QModelIndex cell = source->index(row, index.column());
            QVariant value = cell.data(sortRole());
            if (!value.isValid())
                value = cell.data(Qt::DisplayRole);
            m_keys.append(CellSortKey(value));
        }
        m_keysColumn = index.column();
    }
    // lessThan receives source-model indexes, so the source row indexes the cache directly.
    return m_keys.at(index.row());
}

bool GridSortModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    return keyOf(left).compare(keyOf(right)) < 0;
}

} // namespace nelvo
