#pragma once

#include "SheetImport.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <utility>

class TdmData;

// A phrase type as the tree shows it.
struct PhraseType
{
    int32_t id = 0;
    QString name;
};

// A phrase row, known by its key 编号 (the number SQLite's rowid gave it before the table had a key): two
// equal phrases of one type are two rows, and editing or deleting one leaves the other.
struct PhraseRow
{
    qint64 rowId = 0;
    QString text;
};

// The phrase library's data: types, phrases, the export statements and the import of a sheet. Every
// value from the user or a file is bound.
class PhraseLibrary
{
public:
    static constexpr int MaxTypedLength = 70;
    static constexpr int MaxStoredLength = 160;

    explicit PhraseLibrary(TdmData &data) : m_data(data) {}

    // In the order the table returns them.
    QList<PhraseType> Types();
    // A new type takes the id one above the highest in the table; the counter is kept above it.
    PhraseType AddType(const QString &name, int32_t &counter);
    void DeleteType(int32_t id);

    QList<PhraseRow> Phrases(int32_t typeId);
    // Returns the new row's key.
    qint64 AddPhrase(int32_t typeId, const QString &text);
    void UpdatePhrase(qint64 rowId, const QString &text);
    void DeletePhrase(qint64 rowId);

    using Params = QList<std::pair<QString, QVariant>>;
    struct Export
    {
        QString sql;
        Params params;
    };
    // "导出格式": the two titles and no rows.
    static Export LayoutExport();
    // "导出当前类型短语".
    static Export TypeExport(const PhraseType &type);
    // "导出所有所有短语": phrases whose type is gone are left out.
    static Export AllExport();

private:
    TdmData &m_data;
};

// The rows of a phrase sheet: column 1 the text, column 2 the type name (empty: the selected type); row 1
// holds the titles. A type named on a row that does not exist yet is created once; later rows with that
// name find it.
class PhraseImport
{
public:
    PhraseImport(PhraseLibrary &library, QList<PhraseType> types, int32_t selectedType, int32_t &counter);

    nelvo::RowVerdict operator()(const nelvo::SheetRow &row);

    static nelvo::SheetImportOptions Options();

private:
    PhraseLibrary &m_library;
    QList<PhraseType> m_types;
    int32_t m_selectedType;
    int32_t &m_counter;
};

// The phrase grid: one column "短语" over the rows of one type.
class PhraseListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void SetRows(QList<PhraseRow> rows);
    const QList<PhraseRow> &Rows() const { return m_rows; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<PhraseRow> m_rows;
};
