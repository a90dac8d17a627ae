#pragma once

#include "StoredMessage.h"

#include <QAbstractTableModel>
#include <QDate>
#include <QHash>
#include <QList>
#include <QSqlQuery>
#include <QTimer>

#include <memory>
#include <vector>

class TdmData;

// What the folder query asks for.
struct FolderFilter
{
    QString loginId;
    int folderId = 0;
    QDate start;
    QDate end;
    QString content; // "%" and "_" stay wildcards
};

// The folder query as a grid model that reads on demand. It keeps two keys per row (the message and the
// contact joined to it) and a bounded cache of full rows, so a folder of a million messages opens at once
// and never sits whole in memory. Keys arrive in slices while the event loop runs; the first screen is
// read before Run returns. The database orders the rows (FolderOrder.h): sorting runs the query again.
// On PostgreSQL the keys stream on a connection of their own, so that reading rows on the data module's
// connection never ends the stream and the first screen never waits for the whole folder.
class FolderMessages : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column
    {
        ColType,
        ColTime,
        ColSchedule,
        ColText,
        ColCount,
        ColName,
        ColNumbers,
        ColumnCount
    };
    // Data role of a cell: true for a row not yet read (drawn bold).
    static constexpr int UnreadRole = Qt::UserRole + 1;

    explicit FolderMessages(TdmData &data, QObject *parent = nullptr);
    ~FolderMessages() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Orders the rows by a column and runs the last query again in that order (rows the window selected
    // are the window's to find again: see LoadedRowOf). Newest first by time until told otherwise.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    int SortColumn() const { return m_sortColumn; }
    Qt::SortOrder SortOrder() const { return m_sortOrder; }

    // Runs the query; raises nelvo::Error when the database refuses it.
    void Run(const FolderFilter &filter);
    // Empties the grid and forgets the query.
    void Clear();
    // Reads the keys still outstanding, so that the row count is final.
    void FetchAll();
    bool IsComplete() const { return !m_keys.isActive() && m_nextStatements.isEmpty(); }

    StoredMessage Row(int row) const;
    qint64 MessageId(int row) const;
    // The first row of the message among the keys read so far; -1 when it is not (yet) among them.
    int LoadedRowOf(qint64 messageId) const;
    // Takes a changed row from the database again (after it was marked read).
    void RefreshRow(int row);

    // The statements the window runs one after the other, with their named parameters, for the given order.
    static QStringList Statements(int sortColumn = ColTime, Qt::SortOrder order = Qt::DescendingOrder);

Q_SIGNALS:
    void loadingFinished();

private:
    struct Key
    {
        qint64 message;
        qint64 contact; // 0 without a contact
    };
    static constexpr int PageRows = 64;
    static constexpr int CachedPages = 48;
    static constexpr int FirstSliceRows = 256;
    static constexpr int SliceRows = 4000;

    void forget();
    void stopKeys();
    QSqlDatabase keyDatabase();
    void closeKeyDatabase();
    // Runs the next of m_nextStatements as the stream of keys; raises nelvo::Error when it is refused.
    void startNextKeys();
    bool readKeys(int most, bool announce);
    void readNextSlice();
    const std::vector<StoredMessage> &page(int pageIndex) const;
    StoredMessage readRow(const Key &key) const;

    TdmData &m_data;
    FolderFilter m_filter;
    bool m_hasFilter = false;
    int m_sortColumn = ColTime;
    Qt::SortOrder m_sortOrder = Qt::DescendingOrder;
    QString m_keyConnection; // PostgreSQL only
    int m_keyBackend = 0;    // the server process of that connection
    QSqlQuery m_keys;
    QStringList m_nextStatements;
    std::vector<Key> m_rows;
    QTimer m_slices;
    mutable QHash<int, std::vector<StoredMessage>> m_pages;
    mutable QList<int> m_pageUse; // most recent last
    mutable std::unique_ptr<QSqlQuery> m_rowQuery;
};
