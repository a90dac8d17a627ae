#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>

// Most characters of a group, phrase type or folder name: each name is also a menu entry (move to, copy
// to), and a longer one makes those menus too wide to use.
constexpr int MaxNameLength = 50;

// True for a mobile number the service accepts: after trimming, a 64-bit integer that is either 11
// characters starting "13", "15" or "18", or 11 or 12 characters starting "0" (fixed line with area code).
bool IsMobileNumber(const QString &text);

// Carrier class of a number, an index into TgParams::SmsLengths: 0 Unicom, 1 Mobile, 2 Telecom, 3 PHS.
// Text whose first three characters are not digits counts as Mobile (1), the class of "everything else".
int CarrierClass(const QString &number);
// The longest text of one message for each carrier class, given the channel length of the account's
// Mobile channel.
std::array<int32_t, 4> CarrierLengths(int channelLength);

// The text without leading and trailing blanks and control characters (everything up to U+0020).
QString TrimBlanksAndControls(const QString &text);

// The longest leading part of `incoming` whose length, measured by `length` (which grows with the text),
// is at most `room`; empty when there is no room. A surrogate pair is never split.
QString CutToRoom(const QString &incoming, int room, const std::function<int(const QString &)> &length);

// A name chosen in a save dialog without an extension gets the one of the file type chosen with it
// ("Excel files (*.xls)" makes "list" into "list.xls"); a name that has one, or a type without one, stays.
QString WithFilterExtension(const QString &path, const QString &filter);
