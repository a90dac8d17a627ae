#pragma once

#include "DatabaseSettings.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

// What the records of a program folder (its SQLite file or its database on a server) and the gateway say
// became of every number of every text, for checking that a send killed and taken up again lost nothing and
// sent nothing twice.
struct SendAudit
{
    struct Recorded
    {
        int folder = 0;
        int status = 0;
    };
    // text -> number -> every row (of smssendlist, numbers read back from the row's file) naming it.
    QMap<QString, QMap<QString, QList<Recorded>>> recorded;
    // text -> number -> times the gateway accepted it.
    QMap<QString, QMap<QString, int>> accepted;
    // Rows whose number file could not be read.
    QStringList unreadableFiles;

    static SendAudit read(const DatabaseSettings &database, const QList<QJsonObject> &gatewayJournal);

    // (text, number) pairs of `texts` × `numbers` that no row names, and those more than one row names.
    qsizetype missing(const QStringList &texts, const QStringList &numbers) const;
    qsizetype recordedTwice() const;
    // Numbers the gateway accepted more than once for one text.
    qsizetype acceptedTwice() const;
    // Numbers in rows of the given folder and status.
    qsizetype count(int folder, int status) const;
    // Numbers recorded as accepted (folder 2) that the gateway never accepted.
    qsizetype acceptedButNotAtGateway() const;
};
