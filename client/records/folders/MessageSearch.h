#pragma once

#include "StoredMessage.h"

#include <QAbstractTableModel>
#include <QTimer>

#include <vector>

class TdmData;

// One message a search found, with the folder it is filed in.
struct FoundMessage
{
    StoredMessage message;
    int folderId = 0;
    QString folderName;
    QString time; // when it was sent or received
};

// The search of the message log: every message of one account, in any of its folders, whose number,
// contact name or text holds the words typed (case-blind; % and _ are plain characters). Newest stored
// first. The table is read backwards in slices of keys while the event loop runs, so a search over a
// million messages that finds little never holds the window; it stops after each page of hits until the
// view scrolls on, and after MaxHits altogether.
class MessageSearch : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column
    {
        ColFolder,
        ColType,
        ColTime,
        ColName,
        ColNumbers,
        ColText,
        ColumnCount
    };
    static constexpr int UnreadRole = Qt::UserRole + 1;
    static constexpr int PageHits = 200;
    static constexpr int MaxHits = 10000;
    static constexpr int SliceRows = 20000;

    explicit MessageSearch(TdmData &data, QObject *parent = nullptr);

    // Starts a search; an empty or blank text clears the results. Raises nelvo::Error when the database
    // refuses the first slice.
    void Run(const QString &loginId, const QString &text);
    void Clear();
    // Reads on until the table is searched through (or MaxHits); for tests and for "select all".
    void FinishAll();

    bool IsSearching() const { return m_active; }
    // Whether the whole table was searched.
    bool IsComplete() const { return !m_active && m_next < 0; }
    bool HitLimit() const { return int(m_rows.size()) >= MaxHits; }
    const QString &Text() const { return m_text; }
    const FoundMessage &Found(int row) const { return m_rows.at(static_cast<size_t>(row)); }
    // What the window's status line says: searching, how many found, or that the list was cut.
    QString Summary() const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent = QModelIndex()) const override;
    void fetchMore(const QModelIndex &parent = QModelIndex()) override;

Q_SIGNALS:
    // After every slice: the summary may have changed.
    void progressed();

private:
    // Searches the next slice; false when nothing is left.
    bool searchSlice();
    void continueSearch();
    void pauseOrGoOn();

    TdmData &m_data;
    QString m_loginId;
    QString m_text;
    QString m_error;
    qint64 m_next = -1; // keys below this are still to search; -1 when done
    bool m_active = false;
    int m_pageStart = 0;
    std::vector<FoundMessage> m_rows;
    QTimer m_slices;
};
