/*
 * Copies the statement between placeholder matches and inserts each value as the driver's
 * formatValue renders it. For example, "where id = :id" with id 7 gives "where id = 7".
 */
#include "InlineValues.h"

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlField>

QString InlineValues(const QSqlDatabase &db, const QString &statement, const QVariantMap &values)
{
    static const QRegularExpression placeholder(QStringLiteral(":(\\w+)"));
    QString text;
    qsizetype done = 0;
    for (auto match = placeholder.globalMatch(statement); match.hasNext();) {
        const QRegularExpressionMatch next = match.next();
        const QVariant value = values.value(next.captured(1));
        QSqlField field(QString(), value.metaType());
        field.setValue(value);
        text += statement.mid(done, next.capturedStart() - done) + db.driver()->formatValue(field);
        done = next.capturedEnd();
    }
    return text + statement.mid(done);
}
