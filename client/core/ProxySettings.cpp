/*
 * Reads and writes the Proxy section of config.ini and checks whether a proxy entry can be used.
 * The UseProxy flag is stored apart from the four values, so turning the proxy off keeps them for
 * later. Reading trims each value, while storing writes the values exactly as given.
 */
#include "ProxySettings.h"

#include "IniFile.h"
#include "TgParams.h"

namespace {
const QString kSection = QStringLiteral("Proxy");
}

ProxySettings StoredProxySettings()
{
    const QString config = ConfigIniPath();
    return {IniReadStr(config, kSection, QStringLiteral("ProxyIP")).trimmed(),
            IniReadStr(config, kSection, QStringLiteral("ProxyPort")).trimmed(),
            IniReadStr(config, kSection, QStringLiteral("ProxyUser")).trimmed(),
            IniReadStr(config, kSection, QStringLiteral("ProxyPwd")).trimmed()};
}

std::optional<ProxySettings> ProxyToUse(bool useProxy)
{
    if (!useProxy)
        return std::nullopt;
    // The values are read from config.ini at each call, so ones stored during the run apply here,
    // while the flag stays the one the caller passes.
    return StoredProxySettings();
}

bool StoredProxyInUse()
{
    // Only the stored value 1 means on; 0 and every other number mean off.
    return IniReadInt(ConfigIniPath(), kSection, QStringLiteral("UseProxy")) == 1;
}

void StoreProxySettings(const ProxySettings &settings)
{
    const QString config = ConfigIniPath();
    IniWriteInt(config, kSection, QStringLiteral("UseProxy"), 1);
    IniWriteStr(config, kSection, QStringLiteral("ProxyIP"), settings.address);
    IniWriteStr(config, kSection, QStringLiteral("ProxyPort"), settings.port);
    IniWriteStr(config, kSection, QStringLiteral("ProxyUser"), settings.user);
    IniWriteStr(config, kSection, QStringLiteral("ProxyPwd"), settings.password);
}

void StoreProxyOff()
{
    IniWriteInt(ConfigIniPath(), kSection, QStringLiteral("UseProxy"), 0);
}

bool ProxySettingsUsable(const ProxySettings &settings)
{
    const QString address = settings.address.trimmed();
    // Trimming has already removed outer blanks, so any space left is inside the address and
    // rejects it.
    if (address.isEmpty() || address.contains(QLatin1Char(' ')))
        return false;
    const QString port = settings.port.trimmed();
    // Digits only: toInt would also take "+80" or " 80".
    for (const QChar c : port)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    bool ok = false;
    const int number = port.toInt(&ok);
    // An empty port passes the digit loop, but toInt fails on it, so ok is false; "0" and "70000"
    // pass the loop but fail the range.
    return ok && number >= 1 && number <= 65535;
}
