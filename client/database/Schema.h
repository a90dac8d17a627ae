#pragma once

#include <QSqlDatabase>
#include <QString>

// The schema version this program writes. Raise it by one with every change to schema.sql (a new table is one
// CREATE TABLE IF NOT EXISTS there): a database of an older version is brought up to date by the first
// connection that finds it, on either store, and an empty database gets the tables and the initial rows.
constexpr int SchemaVersion = 5;

// The version a database holds: 0 when it has no version table yet (made before there was one, or empty).
int StoredSchemaVersion(QSqlDatabase &db);

// Brings `db` to SchemaVersion in one transaction; empty text on success, else the database's message.
// On PostgreSQL two desktops that start at once against a new database take turns.
QString EnsureSchema(QSqlDatabase &db);

// Whether the connection is to a PostgreSQL server rather than a SQLite file.
bool IsServerConnection(const QSqlDatabase &db);

// The statements of schema.sql and initial_rows.sql in the dialect of `db`, one statement per entry.
QStringList SchemaStatements(const QSqlDatabase &db);
QStringList InitialRowStatements();

// The tables of the schema, in the order they are created.
QStringList SchemaTables();
