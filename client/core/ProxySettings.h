#pragma once

#include <QString>

#include <optional>

// The HTTP proxy through which the client reaches the service, as section Proxy of config.ini keeps it.
struct ProxySettings
{
    QString address;
    QString port;
    QString user;
    QString password;

    bool operator==(const ProxySettings &other) const
    {
        return address == other.address && port == other.port && user == other.user &&
               password == other.password;
    }
    bool operator!=(const ProxySettings &other) const { return !(*this == other); }
};

// The four stored values, trimmed.
ProxySettings StoredProxySettings();
// The stored proxy when the run uses one (useProxy: the flag the run started with), none otherwise.
std::optional<ProxySettings> ProxyToUse(bool useProxy);
// The stored UseProxy flag (not the one the run started with).
bool StoredProxyInUse();
// Writes UseProxy=1 and the four values.
void StoreProxySettings(const ProxySettings &settings);
// Writes UseProxy=0; the four values stay for the next time the proxy is turned on.
void StoreProxyOff();

// True when the address is given and the port is a number from 1 to 65535 (blanks around either allowed).
bool ProxySettingsUsable(const ProxySettings &settings);
