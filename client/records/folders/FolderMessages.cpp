#include "FolderMessages.h"

#include "DataModule.h"
#include "FolderOrder.h"
#include "InlineValues.h"
#include "NelvoError.h"

#include <QSqlError>

#include <atomic>

namespace {

QString cellText(const StoredMessage &m, int column)
{
    switch (column) {
    case FolderMessages::ColType:
        return m.smstype;
    case FolderMessages::ColTime:
        return m.committime;
    case FolderMessages::ColSchedule:
        return m.schetime;
    case FolderMessages::ColText:
        return m.sendtext;
    case FolderMessages::ColCount:
        return m.id ? QString::number(m.listcount) : QString();
    case FolderMessages::ColName:
        return m.name;
    case FolderMessages::ColNumbers:
        return m.sendlist;
    default:
        return {};
    }
}

} // namespace

FolderMessages::FolderMessages(TdmData &data, QObject *parent) : QAbstractTableModel(parent), m_data(data)
{
    m_slices.setSingleShot(true);
    m_slices.setInterval(0);
    connect(&m_slices, &QTimer::timeout, this, &FolderMessages::readNextSlice);
}

FolderMessages::~FolderMessages()
{
    stopKeys();
    m_keys = QSqlQuery();
    m_rowQuery.reset();
    closeKeyDatabase();
}

QStringList FolderMessages::Statements(int sortColumn, Qt::SortOrder order)
{
    static const QString filter = QStringLiteral("where a.loginid=:pid\n"
                                                 " and  a.smsfolder=:pFolderID\n"
                                                 " and (\n"
                                                 "  a.sendtime>=:pStartTime\n"
                                                 " and  a.sendtime<=:pEndtime \n"
                                                 " or  a.sendtime is null )\n"
                                                 " and  lower(a.sendtext) like lower(:psendtext)\n");
    // The contact's key comes along so that a number two contacts share lists the message once per name.
    static const QString withContacts = QStringLiteral(
        " select a.编号, b.编号 from  smssendlist a LEFT JOIN customer b ON a.sendlist = b.mobile \n");
    if (sortColumn != ColName)
        return {withContacts + filter + QStringLiteral(" order by  ") +
                folder_order::OrderBy(sortColumn, order)};
    // The name is the contact's, so no index of the messages holds it: the messages with a named contact
    // come contact by contact in name order, and the rest by their key, each from an index, the rest
    // after them as a missing name sorts (before them when descending).
    const QString direction = order == Qt::DescendingOrder ? QStringLiteral(" desc") : QString();
    const QString named =
        QStringLiteral(" select a.编号, b.编号 from customer b CROSS JOIN smssendlist a \n") + filter +
        QStringLiteral(" and a.sendlist = b.mobile and b.name is not null\n order by %1%2, a.编号%2")
            .arg(folder_order::Key(ColName), direction);
    const QString unnamed =
        withContacts + filter + QStringLiteral(" and b.name is null\n order by a.编号%1").arg(direction);
    return order == Qt::DescendingOrder ? QStringList{unnamed, named} : QStringList{named, unnamed};
}

int FolderMessages::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int FolderMessages::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant FolderMessages::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const char *const titles[ColumnCount] = {"类型",     "时间", "定时时间", "短信内容",
                                                    "号码个数", "姓名", "发送号码"};
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return QString::fromUtf8(titles[section]);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignCenter);
    // A first click on the time shows the newest first, as the folder opens; other columns start from
    // the smallest.
    if (role == Qt::InitialSortOrderRole)
        return section == ColTime ? Qt::DescendingOrder : Qt::AscendingOrder;
    return {};
}

void FolderMessages::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= ColumnCount)
        return;
    m_sortColumn = column;
    m_sortOrder = order;
    if (m_hasFilter)
        Run(m_filter);
}

QVariant FolderMessages::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != UnreadRole)
        return {};
    const StoredMessage &m = page(index.row() / PageRows).at(index.row() % PageRows);
    if (role == UnreadRole)
        return !m.read;
    return cellText(m, index.column());
}

void FolderMessages::Clear()
{
    beginResetModel();
    forget();
    m_hasFilter = false;
    endResetModel();
}

void FolderMessages::forget()
{
    m_slices.stop();
    stopKeys();
    m_nextStatements.clear();
    m_keys = QSqlQuery();
    m_rows.clear();
    m_rows.shrink_to_fit();
    m_pages.clear();
    m_pageUse.clear();
    m_rowQuery.reset();
}

void FolderMessages::stopKeys()
{
    if (m_keys.isActive() && m_keyBackend != 0) {
        // Ending a stream reads what is left of it: the server stops sending first.
        QSqlQuery cancel(m_data.conData());
        if (cancel.prepare(QStringLiteral("select pg_cancel_backend(:backend)"))) {
            cancel.bindValue(QStringLiteral(":backend"), m_keyBackend);
            cancel.exec();
        }
    }
    m_keys.finish();
}

QSqlDatabase FolderMessages::keyDatabase()
{
    // SQLite streams a result beside other statements on one connection; PostgreSQL's client drops the rest
    // of a streamed result when its connection runs another statement (the rows of each screen).
    if (!m_data.IsServer())
        return m_data.conData();
    if (m_keyConnection.isEmpty()) {
        static std::atomic<int> counter{0};
        m_keyConnection = QStringLiteral("folderKeys%1").arg(counter++);
        QSqlDatabase::cloneDatabase(m_data.conData(), m_keyConnection);
    }
    QSqlDatabase db = QSqlDatabase::database(m_keyConnection, false);
    if (db.isOpen())
        return db;
    if (!db.open())
        throw nelvo::Error(db.lastError().text());
    // This connection only reads the grid's keys while the user looks at the first of them: a plan that
    // walks an index in the grid's order starts at once, where sorting the folder first (cheaper for the
    // whole result, so the planner's usual choice) keeps the first screen waiting; a sort stays where no
    // index gives the order.
    QSqlQuery setup(db);
    for (const char *statement : {"SET client_min_messages = warning", "SET enable_sort = off",
                                  "SET jit = off", "SET max_parallel_workers_per_gather = 0"})
        setup.exec(QString::fromLatin1(statement));
    m_keyBackend =
        setup.exec(QStringLiteral("select pg_backend_pid()")) && setup.next() ? setup.value(0).toInt() : 0;
    return db;
}

void FolderMessages::closeKeyDatabase()
{
    if (m_keyConnection.isEmpty())
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_keyConnection, false);
        if (db.isOpen())
            db.close();
    }
    m_keyBackend = 0;
    QSqlDatabase::removeDatabase(m_keyConnection);
    m_keyConnection.clear();
}

void FolderMessages::Run(const FolderFilter &filter)
{
    m_filter = filter;
    m_hasFilter = true;
    // The first screen's rows arrive with the reset, so the view has a current row at once.
    beginResetModel();
    forget();
    m_nextStatements = Statements(m_sortColumn, m_sortOrder);
    try {
        startNextKeys();
    } catch (...) {
        endResetModel();
        throw;
    }
    const bool more = readKeys(FirstSliceRows, false);
    endResetModel();
    if (more)
        m_slices.start();
}

void FolderMessages::startNextKeys()
{
    // Gone before the next one starts: dropping a prepared statement is a statement too, and on
    // PostgreSQL it would end the next stream of keys.
    m_keys.finish();
    m_keys = QSqlQuery();
    const QString statement = m_nextStatements.takeFirst();
    const QVariantMap values = {
        {QStringLiteral("pid"), m_filter.loginId},
        {QStringLiteral("pFolderID"), m_filter.folderId},
        {QStringLiteral("pStartTime"),
         m_filter.start.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00")},
        {QStringLiteral("pEndtime"),
         m_filter.end.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 23:59:59")},
        {QStringLiteral("psendtext"), QStringLiteral("%") + m_filter.content + QStringLiteral("%")}};
    QString error;
    try {
        QSqlDatabase db = keyDatabase();
        QSqlQuery keys(db);
        keys.setForwardOnly(true);
        if (m_data.IsServer()) {
            // The keys stream as the user looks at the first of them (InlineValues.h).
            if (keys.exec(InlineValues(db, statement, values))) {
                m_keys = keys;
                return;
            }
        } else if (keys.prepare(statement)) {
            for (auto value = values.cbegin(); value != values.cend(); ++value)
                keys.bindValue(QLatin1Char(':') + value.key(), value.value());
            if (keys.exec()) {
                m_keys = keys;
                return;
            }
        }
        error = keys.lastError().text();
    } catch (const nelvo::Error &failure) {
        error = failure.text();
    }
    m_nextStatements.clear();
    // A server connection that failed (the server restarted) is opened afresh by the next query.
    closeKeyDatabase();
    throw nelvo::Error(error);
}

bool FolderMessages::readKeys(int most, bool announce)
{
    std::vector<Key> slice;
    slice.reserve(static_cast<size_t>(most));
    while (static_cast<int>(slice.size()) < most) {
        if (m_keys.next()) {
            slice.push_back({m_keys.value(0).toLongLong(), m_keys.value(1).toLongLong()});
            continue;
        }
        if (m_nextStatements.isEmpty())
            break;
        try {
            startNextKeys();
        } catch (const nelvo::Error &error) {
            // The first part of the folder is shown; the next query runs the whole again.
            qWarning("folder keys: %s", qPrintable(error.text()));
            break;
        }
    }
    const bool finished = static_cast<int>(slice.size()) < most;
    if (!slice.empty()) {
        const int first = rowCount();
        if (announce)
            beginInsertRows(QModelIndex(), first, first + static_cast<int>(slice.size()) - 1);
        m_rows.insert(m_rows.end(), slice.begin(), slice.end());
        // A page cached while it was the short last page must be read again now that it has grown.
        m_pages.remove(first / PageRows);
        m_pageUse.removeAll(first / PageRows);
        if (announce)
            endInsertRows();
    }
    if (finished) {
        m_keys.finish();
        m_slices.stop();
        Q_EMIT loadingFinished();
    } else if (announce) {
        m_slices.start();
    }
    return !finished;
}

void FolderMessages::readNextSlice()
{
    if (m_keys.isActive())
        readKeys(SliceRows, true);
}

void FolderMessages::FetchAll()
{
    if (!m_keys.isActive())
        return;
    m_slices.stop();
    const int first = rowCount();
    // Read silently, then announce the rows in one go: the view lays out once, not per slice.
    while (readKeys(SliceRows, false)) {
    }
    if (rowCount() > first) {
        beginInsertRows(QModelIndex(), first, rowCount() - 1);
        endInsertRows();
    }
}

qint64 FolderMessages::MessageId(int row) const
{
    return row >= 0 && row < rowCount() ? m_rows[static_cast<size_t>(row)].message : 0;
}

int FolderMessages::LoadedRowOf(qint64 messageId) const
{
    for (size_t row = 0; row < m_rows.size(); ++row)
        if (m_rows[row].message == messageId)
            return static_cast<int>(row);
    return -1;
}

StoredMessage FolderMessages::Row(int row) const
{
    if (row < 0 || row >= rowCount())
        return {};
    return page(row / PageRows).at(row % PageRows);
}

void FolderMessages::RefreshRow(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    const auto cached = m_pages.find(row / PageRows);
    if (cached != m_pages.end())
        (*cached)[static_cast<size_t>(row % PageRows)] = readRow(m_rows[static_cast<size_t>(row)]);
    Q_EMIT dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

const std::vector<StoredMessage> &FolderMessages::page(int pageIndex) const
{
    const auto cached = m_pages.constFind(pageIndex);
    if (cached != m_pages.cend()) {
        if (m_pageUse.constLast() != pageIndex) {
            m_pageUse.removeOne(pageIndex);
            m_pageUse.append(pageIndex);
        }
        return *cached;
    }
    std::vector<StoredMessage> rows;
    const int first = pageIndex * PageRows;
    const int last = qMin(first + PageRows, rowCount());
    rows.reserve(static_cast<size_t>(last - first));
    for (int row = first; row < last; ++row)
        rows.push_back(readRow(m_rows[static_cast<size_t>(row)]));
    if (m_pageUse.size() >= CachedPages)
        m_pages.remove(m_pageUse.takeFirst());
    m_pageUse.append(pageIndex);
    return *m_pages.insert(pageIndex, std::move(rows));
}

StoredMessage FolderMessages::readRow(const Key &key) const
{
    if (!m_rowQuery) {
        m_rowQuery = std::make_unique<QSqlQuery>(m_data.conData());
        m_rowQuery->setForwardOnly(!m_data.IsServer());
        m_rowQuery->prepare(QStringLiteral("select a.*, b.name from smssendlist a LEFT JOIN customer b ON "
                                           "b.编号 = :contact where a.编号 = :id"));
    }
    QSqlQuery &q = *m_rowQuery;
    q.bindValue(QStringLiteral(":contact"), key.contact);
    q.bindValue(QStringLiteral(":id"), key.message);
    StoredMessage m;
    // A row deleted meanwhile stays as an empty line until the next query.
    if (q.exec() && q.next()) {
        m.id = key.message;
        m.smstype = q.value(QStringLiteral("smstype")).toString();
        m.committime = q.value(QStringLiteral("committime")).toString();
        m.schetime = q.value(QStringLiteral("schetime")).toString();
        m.sendtext = q.value(QStringLiteral("sendtext")).toString();
        m.listcount = q.value(QStringLiteral("listcount")).toInt();
        m.name = q.value(QStringLiteral("name")).toString();
        m.sendlist = q.value(QStringLiteral("sendlist")).toString();
        m.read = q.value(QStringLiteral("read")).toInt() != 0;
    }
    q.finish();
    return m;
}
