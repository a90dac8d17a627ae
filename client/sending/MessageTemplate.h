#pragma once

#include "NumberStore.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// Personalised texts: a text holding placeholders such as {姓名} becomes one text per recipient. The
// compose window fills them from the address book ({姓名} {称呼} {公司} {职务} {生日}), a spreadsheet send
// from the columns whose titles name them. Equal texts are sent together.

// The address book's placeholders, in the order the window offers them.
QStringList ContactPlaceholders();
// The word a placeholder becomes for a number not in the address book or a contact without the field:
// the stored one ([Template] section of config.ini), else the default ({姓名} and {称呼} "客户").
QString DefaultFallback(const QString &placeholder);
QHash<QString, QString> StoredFallbacks();
void StoreFallback(const QString &placeholder, const QString &word);

// The placeholder names a text uses ("姓名" for "{姓名}"), each once, in order of first use.
QStringList UsedPlaceholders(const QString &text);

// The text with each {name} of `names` replaced by its value, or by its fallback when the value is
// empty; `fellBack` is set when any fallback was used. Braces around other words stay as typed.
QString FillTemplate(const QString &text, const QHash<QString, QString> &values,
                     const QHash<QString, QString> &fallbacks, bool *fellBack = nullptr);

// A contact's fields as the placeholders show them. {称呼} is the surname with 先生 or 女士 when the sex
// is known, else the name; {生日} is month and day ("5月1日").
// The same values in the order of ContactPlaceholders(), without a hash: an address book of 100,000
// contacts is held whole while a send is planned.
QStringList ContactPlaceholderFields(const QString &name, const QString &sex, const QString &company,
                                     const QString &position, const QDate &birthday);
QHash<QString, QString> ContactPlaceholderValues(const QString &name, const QString &sex,
                                                 const QString &company, const QString &position,
                                                 const QDate &birthday);

// Recipients whose texts came out equal, to go out together.
struct TextGroup
{
    QString text;
    NumberStore numbers; // sorted
};

// Groups (number, text) pairs by text, in order of each text's first appearance.
class TextGrouper
{
public:
    void add(QStringView number, const QString &text);
    QList<TextGroup> take();
    qsizetype fellBack = 0; // recipients whose text used a fallback, kept by the caller

private:
    QHash<QString, int> m_index;
    QList<TextGroup> m_groups;
};

// Requests a personalised send makes: per text, its numbers in batches of `batchSize`.
qsizetype RequestCount(const QList<TextGroup> &groups, int batchSize);
// "约 N 分钟" for `requests` at the gateway's pace of `msPerRequest` (at least one minute).
QString DurationText(qsizetype requests, int msPerRequest);

// A spreadsheet send's template: the titles of row 1 name the placeholders ("积分" or "{积分}" over a
// column fills {积分}); column 1 stays the number.
struct RowTemplate
{
    QString text;
    QHash<QString, int> columns; // placeholder -> column, from 1
    QStringList used;            // placeholders the text uses
    QStringList unknown;         // used, but no column's title names them
};
RowTemplate PrepareRowTemplate(const QString &text, const QStringList &titles);
// The row's text; empty, with `lacking` naming the placeholder, when a cell the text uses is empty.
QString FillRowTemplate(const RowTemplate &rowTemplate, const QStringList &cells, QString *lacking);
