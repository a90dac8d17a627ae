/*
 * Reads and writes phrase types and phrases through TdmData queries with bound values, builds the
 * three export statements, and imports a phrase sheet row by row. PhraseImport is the row handler
 * given to the sheet import. It keeps its own copy of the type list, so a type it creates for one
 * row is found by name on later rows instead of being inserted again. PhraseListModel shows the
 * phrases of one type in a single column, and SetRows replaces all of them at once.
 */
#include "PhraseLibrary.h"

#include "CommonHelpers.h"
#include "DataModule.h"
#include "NelvoError.h"
#include "NewIds.h"

#include <algorithm>

QList<PhraseType> PhraseLibrary::Types()
{
    QList<PhraseType> types;
    // Ordered by id, so a type added later by AddType appears after the existing ones on the next
    // read.
    QSqlQuery query = m_data.Query(
        QStringLiteral("select phrasetypeid,phrasetypename from phrasetype order by phrasetypeid"));
    while (query.next())
        types.append({query.value(0).toInt(), query.value(1).toString()});
    return types;
}

PhraseType PhraseLibrary::AddType(const QString &name, int32_t &counter)
{
    // The new id is worked out inside the statement by NewIdExpression over phrasetypeID and read
    // back through the returning clause, so choosing the id and inserting the row happen in one
    // statement. The name is bound and cast to text.
    const PhraseType type{
        InsertWithNewId(m_data,
                        QStringLiteral("insert into phrasetype (phrasetypeID,phrasetypeName) select %1, "
                                       "CAST(:pname AS TEXT) from phrasetype returning phrasetypeID")
                            .arg(NewIdExpression(QStringLiteral("phrasetypeID"))),
                        {{QStringLiteral(":pname"), name}}),
        name};
    KeepCounterAbove(counter, type.id);
    return type;
}

void PhraseLibrary::DeleteType(int32_t id)
{
    // Only the type row is removed; its phrases stay in the phrase table and drop out of
    // AllExport's inner join.
    m_data.Query(QStringLiteral("delete from phrasetype where phrasetypeid=:pid"),
                 {{QStringLiteral(":pid"), id}});
}

QList<PhraseRow> PhraseLibrary::Phrases(int32_t typeId)
{
    QList<PhraseRow> rows;
    // Ordered by the key 编号, so rows come back in the order their keys were given.
    QSqlQuery query = m_data.Query(
        QStringLiteral("select 编号,phrasetext from phrase where phrasetypeid = :pid order by 编号"),
        {{QStringLiteral(":pid"), typeId}});
    while (query.next())
        rows.append({query.value(0).toLongLong(), query.value(1).toString()});
    return rows;
}

qint64 PhraseLibrary::AddPhrase(int32_t typeId, const QString &text)
{
    QSqlQuery query = m_data.Query(
        QStringLiteral("insert into phrase (phrasetypeID,phrasetext) values (:pid,:ptext) returning 编号"),
        {{QStringLiteral(":pid"), typeId}, {QStringLiteral(":ptext"), text}});
    // When the returning clause yields no row the result is 0; finish() releases the query's
    // result set before the caller runs its next statement.
    const qint64 id = query.next() ? query.value(0).toLongLong() : 0;
    query.finish();
    return id;
}

void PhraseLibrary::UpdatePhrase(qint64 rowId, const QString &text)
{
    m_data.Query(QStringLiteral("update phrase set phrasetext=:ptext where 编号=:prow"),
                 {{QStringLiteral(":ptext"), text}, {QStringLiteral(":prow"), rowId}});
}

void PhraseLibrary::DeletePhrase(qint64 rowId)
{
    m_data.Query(QStringLiteral("delete from phrase where 编号=:prow"), {{QStringLiteral(":prow"), rowId}});
}

PhraseLibrary::Export PhraseLibrary::LayoutExport()
{
    // The condition 1=2 is never true, so the statement yields only the two column titles.
    return {QStringLiteral(
                "SELECT phrase.phrasetext as 短语内容, phrasetype.phrasetypename as 短语类型 FROM phrase "
                "INNER JOIN phrasetype ON phrase.phrasetypeID = phrasetype.phrasetypeID  where 1=2"),
            {}};
}

PhraseLibrary::Export PhraseLibrary::TypeExport(const PhraseType &type)
{
    // The name is bound and cast so that the column is text on any database.
    return {QStringLiteral("SELECT phrase.phrasetext as 短语内容, CAST(:ptypename AS TEXT) as 短语类型 "
                           "FROM phrase where phrasetypeID = :pid"),
            {{QStringLiteral(":ptypename"), type.name}, {QStringLiteral(":pid"), type.id}}};
}

PhraseLibrary::Export PhraseLibrary::AllExport()
{
    return {QStringLiteral(
                "SELECT phrase.phrasetext as 短语内容, phrasetype.phrasetypename as 短语类型 FROM phrase "
                "INNER JOIN phrasetype ON phrase.phrasetypeID = phrasetype.phrasetypeID  "),
            {}};
}

// The type list is copied and then extended by this object alone; the counter stays the caller's,
// and AddType raises it through the reference.
PhraseImport::PhraseImport(PhraseLibrary &library, QList<PhraseType> types, int32_t selectedType,
                           int32_t &counter)
    : m_library(library), m_types(std::move(types)), m_selectedType(selectedType), m_counter(counter)
{
}

nelvo::SheetImportOptions PhraseImport::Options()
{
    nelvo::SheetImportOptions options;
    // Two cells are read per row: the text and the type name.
    options.columns = 2;
    options.startedText = QStringLiteral("导入开始");
    return options;
}

nelvo::RowVerdict PhraseImport::operator()(const nelvo::SheetRow &row)
{
    const QString text = row.cell(1);
    // An empty text is skipped rather than rejected, so it counts neither as stored nor as
    // rejected.
    if (text.isEmpty())
        return nelvo::RowVerdict::Skipped();
    // The column holds 160 characters; a longer text would be cut without a word.
    if (text.size() > PhraseLibrary::MaxStoredLength)
        return nelvo::RowVerdict::Rejected(nelvo::RowFailedLine(row.number));
    const QString typeName = row.cell(2);
    // With an empty type name the row falls back to the selected type; a negative selected type is
    // then rejected below.
    int32_t typeId = m_selectedType;
    if (!typeName.isEmpty()) {
        const auto found =
            std::find_if(m_types.cbegin(), m_types.cend(),
                         [&typeName](const PhraseType &type) { return type.name == typeName; });
        if (found != m_types.cend()) {
            typeId = found->id;
        } else {
            // Appending to the handler's own list is what lets later rows with the same name take
            // the found branch instead of calling AddType again.
            m_types.append(m_library.AddType(typeName, m_counter));
            typeId = m_types.constLast().id;
        }
    }
    if (typeId < 0)
        return nelvo::RowVerdict::Rejected(nelvo::RowFailedLine(row.number));
    m_library.AddPhrase(typeId, text);
    return nelvo::RowVerdict::Stored();
}

void PhraseListModel::SetRows(QList<PhraseRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int PhraseListModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: only the invisible root has rows.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int PhraseListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 1;
}

QVariant PhraseListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    // The tooltip carries the same text, so a phrase too long for the column can still be read
    // whole.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return m_rows.at(index.row()).text;
    return {};
}

QVariant PhraseListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && section == 0 && role == Qt::DisplayRole)
        return QStringLiteral("短语");
    return QAbstractTableModel::headerData(section, orientation, role);
}
