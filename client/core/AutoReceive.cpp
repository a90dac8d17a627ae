/*
 * Reads and writes SMS/AutoRecInterval in config.ini; a missing or non-integer value reads as 0.
 */
#include "AutoReceive.h"

#include "IniFile.h"
#include "TgParams.h"

int StoredAutoRecInterval()
{
    return IniReadInt(ConfigIniPath(), QStringLiteral("SMS"), QStringLiteral("AutoRecInterval"));
}

void StoreAutoRecInterval(int seconds)
{
    IniWriteInt(ConfigIniPath(), QStringLiteral("SMS"), QStringLiteral("AutoRecInterval"), seconds);
}
