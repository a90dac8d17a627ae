#pragma once

#include <QByteArray>
#include <QSortFilterProxyModel>
#include <QVariant>
#include <QVector>

#include <memory>

class QCollatorSortKey;

namespace nelvo {

// A model may give a cell a value to sort by in this role (a balance as a number where the cell shows
// text); without one the cell's displayed value is used.
constexpr int SortValueRole = Qt::UserRole + 0x50;

// How a grid orders one cell against another when the user clicks a column title. Numbers that the
// database or the model holds as numbers compare as numbers; texts of digits (phone numbers, with their
// leading zeros) compare as text; a text that is a date or a date and time compares as that moment;
// other text in the Chinese order (pinyin), the same on every store. Empty cells come after all others.
class CellSortKey
{
public:
    explicit CellSortKey(const QVariant &value = {});

    // Negative, zero or positive as this key comes before, with or after `other`.
    int compare(const CellSortKey &other) const;

private:
    enum class Kind
    {
        Number,
        Moment,
        Text,
        Empty
    };
    Kind m_kind = Kind::Empty;
    double m_number = 0;
    qint64 m_moment = 0;
    QByteArray m_text;
    std::shared_ptr<const QCollatorSortKey> m_collated;
};

// The order of two cells as CellSortKey gives it.
int CompareCells(const QVariant &left, const QVariant &right);

// The rows of a grid's model in the order of the clicked column. Until a column is clicked (sort column
// -1) the rows keep the model's own order. The keys of the sorted column are made once per sort, so a
// grid of 100,000 rows sorts without parsing a date or collating a text at every comparison.
class GridSortModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit GridSortModel(QObject *parent = nullptr);

    void setSourceModel(QAbstractItemModel *source) override;
    // The model row of a row of this one (-1 for none), and back.
    int sourceRow(int row) const;
    int rowOf(int sourceRow) const;

protected:
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    const CellSortKey &keyOf(const QModelIndex &index) const;

    mutable QVector<CellSortKey> m_keys;
    mutable int m_keysColumn = -1;
};

} // namespace nelvo
