#include "FolderOrder.h"

#include "FolderMessages.h"

namespace folder_order {

QString Key(int column)
{
    switch (column) {
    case FolderMessages::ColType:
        return QStringLiteral("lower(a.smstype collate \"binary\")");
    case FolderMessages::ColSchedule:
        // An empty schedule is no schedule: it sorts with the missing ones.
        return QStringLiteral("nullif(replace(replace(replace(a.schetime collate \"binary\", '-', ''), ' ', "
                              "''), ':', ''), '')");
    case FolderMessages::ColText:
        return QStringLiteral("lower(a.sendtext collate \"binary\")");
    case FolderMessages::ColCount:
        return QStringLiteral("a.listcount");
    case FolderMessages::ColName:
        return QStringLiteral("lower(b.name collate \"binary\")");
    case FolderMessages::ColNumbers:
        return QStringLiteral("lower(a.sendlist collate \"binary\")");
    case FolderMessages::ColTime:
    default:
        return QStringLiteral("a.committime collate \"binary\"");
    }
}

QString OrderBy(int column, Qt::SortOrder order)
{
    // The stores place nulls differently by default (SQLite first, PostgreSQL last): the leading "is null"
    // key settles it, and the indexes hold it too so that they still deliver the rows in order.
    const QString key = Key(column);
    const QString direction = order == Qt::DescendingOrder ? QStringLiteral(" desc") : QString();
    return QStringLiteral("(%1 is null)%2, %1%2, a.编号%2").arg(key, direction);
}

} // namespace folder_order
