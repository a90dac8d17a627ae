/*
 * Holds the run's single TgParams record and the paths and conversions around config.ini. Loading
 * fills the fields that config.ini backs. Saving writes back only the automatic-receive flag and
 * the three counters. Two helpers turn stored numbers into usable ones by supplying defaults.
 */
#include "TgParams.h"

#include "AutoReceive.h"
#include "IniFile.h"
#include "ProgramFolder.h"

TgParams gParams;

QString ConfigIniPath()
{
    // The config path follows the data folder, which may be per user, while version.dat stays
    // beside the executable.
    return nelvo::DataFolder() + QStringLiteral("ini/config.ini");
}

QString VersionDatPath()
{
    return ProgramFolder() + QStringLiteral("version.dat");
}

void LoadParamsFromConfig(TgParams &params)
{
    const QString config = ConfigIniPath();
    // The three counters read from section sequence are the same ones SaveParamsToConfig writes
    // back, so the next run continues from the saved values.
    params.cgroupsequence = IniReadInt(config, QStringLiteral("sequence"), QStringLiteral("cgroupsequence"));
    params.ptypesequence = IniReadInt(config, QStringLiteral("sequence"), QStringLiteral("ptypesequence"));
    params.psmsfoldersequence =
        IniReadInt(config, QStringLiteral("sequence"), QStringLiteral("psmsfoldersequence"));
    params.LoginID = IniReadStr(config, QStringLiteral("Account"), QStringLiteral("LoginID"));
    params.AccountPwd = IniReadStr(config, QStringLiteral("Account"), QStringLiteral("AccountPwd"));
    params.clientuser = IniReadStr(config, QStringLiteral("Account"), QStringLiteral("clientuser"));
    params.Version = IniReadStr(config, QStringLiteral("Application"), QStringLiteral("Version"));
    params.AutoRecSMS = IniReadInt(config, QStringLiteral("Application"), QStringLiteral("AutoRecSMS"));
    params.AutoRecInterval = StoredAutoRecInterval();
    params.UseProxy = IniReadInt(config, QStringLiteral("Proxy"), QStringLiteral("UseProxy"));
}

void SaveParamsToConfig(const TgParams &params)
{
    const QString config = ConfigIniPath();
    // Account, version and proxy fields are not written back, so any change to them during the run
    // stays in memory only.
    IniWriteInt(config, QStringLiteral("Application"), QStringLiteral("AutoRecSMS"), params.AutoRecSMS);
    IniWriteInt(config, QStringLiteral("sequence"), QStringLiteral("cgroupsequence"), params.cgroupsequence);
    IniWriteInt(config, QStringLiteral("sequence"), QStringLiteral("ptypesequence"), params.ptypesequence);
    IniWriteInt(config, QStringLiteral("sequence"), QStringLiteral("psmsfoldersequence"),
                params.psmsfoldersequence);
}

int ReceiveTimerMs(int seconds)
{
    constexpr int defaultSeconds = 10;
    // A day is far beyond any sensible interval and keeps the product inside an int.
    constexpr int longestSeconds = 24 * 60 * 60;
    // Examples: 0 gives 10000; 90 gives 90000; 100000 is capped at 86400 and gives 86400000, which
    // still fits an int.
    return (seconds <= 0 ? defaultSeconds : qMin(seconds, longestSeconds)) * 1000;
}

int ReadChannelLength()
{
    const int length =
        IniReadInt(ConfigIniPath(), QStringLiteral("Account"), QStringLiteral("ChannelLength"));
    // Examples: a stored 0 or -5 returns 70, and 160 returns 160.
    return length <= 0 ? 70 : length;
}
