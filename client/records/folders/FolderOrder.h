#pragma once

#include <QString>
#include <Qt>

// The order of the folder grid as SQL, the same text on SQLite and PostgreSQL. Each column sorts by one key:
// text case-blind in code-point order (lower() and collation "binary" act alike on both stores: ASCII
// letters fold, everything else, Chinese included, compares by its Unicode number); numbers stay text, so
// "0138" comes before "138"; schedule times in either stored form ("20261220083500" or
// "2026-12-20 08:35:00") compare as their digits. A missing value (no schedule time, no contact name)
// goes last in ascending order and first in descending, on both stores alike; the message key breaks ties.
// schema.sql holds an index per key but the name's, which comes from the joined contact.
namespace folder_order {

// The key of a grid column (FolderMessages::Column), over "a" the message and "b" its contact.
QString Key(int column);
// What follows "order by".
QString OrderBy(int column, Qt::SortOrder order);

} // namespace folder_order
