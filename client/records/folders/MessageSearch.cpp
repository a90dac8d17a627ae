/*
 * Searches one account's messages as a table model fed in slices. Run clears the results, takes
 * the highest message key and searches the first slice at once. The remaining slices run from a
 * zero-interval single-shot timer, one slice per tick, through continueSearch. m_next holds the
 * bound below which keys are still to search, m_active whether slices are running, and m_pageStart
 * the row where the current page began. pauseOrGoOn stops after PageHits new rows, and the view's
 * fetchMore starts the next page. Rows are appended in descending key order, so the list stays
 * newest first.
 */
#include "MessageSearch.h"

#include "DataModule.h"
#include "NelvoError.h"

#include <QSqlError>

namespace {

QString escapeLike(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    return escaped;
}

// Patterns match under the byte-wise collation (PostgreSQL matches none under a case-blind one), with both
// sides lowered: the search still ignores case. The contact's name is the first contact of the number; the
// numbers of the contacts whose names match are found once per statement. The account is tested inside a
// case so that SQLite walks the slice's key range rather than the account's index, which would visit every
// message of the account for each slice.
const QString kSliceHits = QStringLiteral(
    "select a.编号, a.smstype, a.committime, a.sendtime, a.schetime, a.sendtext, a.listcount, a.sendlist, "
    "a.read, a.smsfolder, f.smsfoldername, "
    "(select c.name from customer c where c.mobile = a.sendlist order by c.编号 limit 1) "
    "from smssendlist a join smsfolder f on f.smsfolderid = a.smsfolder "
    "where a.编号 >= :lo and a.编号 < :hi and case when a.loginid = :l then 1 else 0 end = 1 and ("
    "lower(a.sendlist collate \"binary\") like lower(:p1) escape '\\' or "
    "lower(a.sendtext collate \"binary\") like lower(:p2) escape '\\' or "
    "a.sendlist in (select n.mobile from customer n where lower(n.name collate \"binary\") like lower(:p3) "
    "escape '\\')) "
    "order by a.编号 desc");

} // namespace

MessageSearch::MessageSearch(TdmData &data, QObject *parent) : QAbstractTableModel(parent), m_data(data)
{
    // Zero interval and single shot: each slice runs on the next turn of the event loop, so paints
    // and input are handled between slices. No further slice runs until pauseOrGoOn or fetchMore
    // starts the timer again.
    m_slices.setSingleShot(true);
    m_slices.setInterval(0);
    connect(&m_slices, &QTimer::timeout, this, &MessageSearch::continueSearch);
}

void MessageSearch::Clear()
{
    beginResetModel();
    m_slices.stop();
    m_active = false;
    m_next = -1;
    m_text.clear();
    m_error.clear();
    m_rows.clear();
    // Gives back the memory of up to MaxHits rows, not only their count.
    m_rows.shrink_to_fit();
    m_pageStart = 0;
    endResetModel();
    Q_EMIT progressed();
}

void MessageSearch::Run(const QString &loginId, const QString &text)
{
    Clear();
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return;
    m_loginId = loginId;
    m_text = trimmed;
    // The highest key plus one is the first bound, because a slice takes keys strictly below
    // m_next. An empty table gives null, and the search then ends with nothing found.
    QSqlQuery top = m_data.Query(QStringLiteral("select max(编号) from smssendlist"));
    if (!top.next() || top.value(0).isNull())
        return;
    m_next = top.value(0).toLongLong() + 1;
    m_active = true;
    // The first slice runs at once, so that a database that refuses the search says so to the caller.
    searchSlice();
    pauseOrGoOn();
}

// Runs after each slice. It stops when the table is done or the page is full; otherwise it queues
// the next slice. The page counts from m_pageStart: after a fetchMore at 180 rows, the search
// pauses again at 380.
void MessageSearch::pauseOrGoOn()
{
    // A page of hits is enough until the view scrolls on.
    if (m_next < 0 || rowCount() - m_pageStart >= PageHits)
        m_active = false;
    else
        m_slices.start();
    Q_EMIT progressed();
}

bool MessageSearch::searchSlice()
{
    if (m_next < 0)
        return false;
    // Finds the lowest of the next SliceRows keys below m_next, so a slice holds up to 20000 rows
    // however sparse the keys are. Keys 1 to 50000 with m_next 50001 give bounds of 30001, then
    // 10001, then 1. No key below m_next ends the search.
    QSqlQuery bound = m_data.Query(
        QStringLiteral(
            "select min(编号) from (select 编号 from smssendlist where 编号 < :hi order by 编号 desc "
            "limit %1) s")
            .arg(SliceRows),
        {{QStringLiteral(":hi"), m_next}});
    if (!bound.next() || bound.value(0).isNull()) {
        m_next = -1;
        return false;
    }
    const qint64 low = bound.value(0).toLongLong();
    // Releases the bound query before the slice statement runs.
    bound.finish();
    const QString pattern = QLatin1Char('%') + escapeLike(m_text) + QLatin1Char('%');
    QSqlQuery q = m_data.Query(kSliceHits, {{QStringLiteral(":lo"), low},
                                            {QStringLiteral(":hi"), m_next},
                                            {QStringLiteral(":l"), m_loginId},
                                            {QStringLiteral(":p1"), pattern},
                                            {QStringLiteral(":p2"), pattern},
                                            {QStringLiteral(":p3"), pattern}});
    std::vector<FoundMessage> hits;
    // Rows past MaxHits are left unread. HitLimit then ends the search, so the rest of this slice
    // is never looked at.
    while (q.next() && int(m_rows.size() + hits.size()) < MaxHits) {
        FoundMessage found;
        StoredMessage &m = found.message;
        m.id = q.value(0).toLongLong();
        m.smstype = q.value(1).toString();
        m.committime = q.value(2).toString();
        m.schetime = q.value(4).toString();
        m.sendtext = q.value(5).toString();
        m.listcount = q.value(6).toInt();
        m.sendlist = q.value(7).toString();
        m.read = q.value(8).toInt() != 0;
        found.folderId = q.value(9).toInt();
        found.folderName = q.value(10).toString();
        m.name = q.value(11).toString();
        // A failed send has no time of acceptance; it has the time it was tried.
        found.time = m.committime.isEmpty() ? q.value(3).toString() : m.committime;
        hits.push_back(std::move(found));
    }
    m_next = low;
    if (!hits.empty()) {
        const int first = rowCount();
        // Rows are announced as an insertion at the end rather than a reset, so views keep their
        // selection and scroll position.
        beginInsertRows(QModelIndex(), first, first + int(hits.size()) - 1);
        for (FoundMessage &hit : hits)
            m_rows.push_back(std::move(hit));
        endInsertRows();
    }
    if (HitLimit())
        m_next = -1;
    return m_next >= 0;
}

void MessageSearch::continueSearch()
{
    if (!m_active)
        return;
    try {
        searchSlice();
    } catch (const nelvo::Error &error) {
        // The rest of the table cannot be searched now: what was found stays, with the reason.
        m_error = error.text();
        m_next = -1;
    }
    pauseOrGoOn();
}

// Runs every remaining slice at once, without the timer. A database error is not caught here and
// reaches the caller. progressed is sent only after the loop.
void MessageSearch::FinishAll()
{
    m_slices.stop();
    m_active = true;
    while (searchSlice()) {
    }
    m_active = false;
    Q_EMIT progressed();
}

QString MessageSearch::Summary() const
{
    // The checks run from an interrupted search down to a finished one, and the first that holds
    // gives the text.
    if (m_text.isEmpty())
        return {};
    const int found = rowCount();
    if (!m_error.isEmpty())
        return QStringLiteral("已找到 %1 条，查找中断：%2").arg(found).arg(m_error);
    if (m_active)
        return QStringLiteral("正在查找……已找到 %1 条").arg(found);
    if (HitLimit())
        return QStringLiteral("已找到 %1 条，只列出这些；请输入更多文字缩小范围").arg(found);
    if (m_next >= 0)
        return QStringLiteral("已找到 %1 条，向下滚动继续查找").arg(found);
    return found ? QStringLiteral("找到 %1 条").arg(found) : QStringLiteral("没有找到");
}

int MessageSearch::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int MessageSearch::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant MessageSearch::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const FoundMessage &found = m_rows[size_t(index.row())];
    // UnreadRole answers for every column. The display and tooltip roles both give the full cell
    // text.
    if (role == UnreadRole)
        return !found.message.read;
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    switch (index.column()) {
    case ColFolder:
        return found.folderName;
    case ColType:
        return found.message.smstype;
    case ColTime:
        return found.time;
    case ColName:
        return found.message.name;
    case ColNumbers:
        return found.message.sendlist;
    case ColText:
        return found.message.sendtext;
    default:
        return {};
    }
}

QVariant MessageSearch::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const char *const titles[ColumnCount] = {"短信夹", "类型", "时间", "姓名", "号码", "短信内容"};
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return QString::fromUtf8(titles[section]);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignCenter);
    return {};
}

bool MessageSearch::canFetchMore(const QModelIndex &parent) const
{
    // True only while the search is paused with keys left and under MaxHits. The view calls
    // fetchMore when it reaches the end, and a running or finished search offers nothing more.
    return !parent.isValid() && !m_active && m_next >= 0 && !HitLimit();
}

void MessageSearch::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    // The new page counts from the current row count, so PageHits more rows are read before the
    // next pause.
    m_pageStart = rowCount();
    m_active = true;
    m_slices.start();
    Q_EMIT progressed();
}
