#pragma once

#include <QString>
#include <QStringList>

// What a nelvosend command line asks for.
struct SendArguments
{
    QString text;
    QStringList to;      // --to, already cut at ","
    QString numbersFile; // --numbers
    QString rowsFile;    // --rows: a number and a text of its own per row
    // --again: rows equal to rows pending or sent in the last days are imported and sent all the same.
    bool again = false;
    // --template: with --rows, each row's text is this text filled from the row's cells, the titles of
    // row 1 naming the placeholders.
    QString templateText;
    bool split = false;
    bool pageNumbers = false;
    bool sign = false;
    // From --at: "YYYYMMDDhhmm00" for one text, "YYYY-MM-DD hh:mm:00" for --rows (the forms of the two
    // windows); empty without --at.
    QString scheduleTime;
    // Instead of a new send: an interrupted one is completed, or its rest recorded as not sent.
    bool resume = false;
    bool abandon = false;
    // Instead of a send: the local data.mdb is copied to the server of config.ini's [Database].
    bool migrateToServer = false;
};

QString SendUsage();

// Reads the arguments (program name first); on a mistake returns false with `error` saying which.
bool ParseSendArguments(const QStringList &arguments, SendArguments &parsed, QString &error);
