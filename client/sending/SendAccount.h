#pragma once

#include <QString>

// The account a send goes out under. The engine is handed it: a window fills it from the signed-in
// account, nelvosend from config.ini, so that two accounts can share the engine.
struct SendAccount
{
    QString loginId;
    QString password;
};
