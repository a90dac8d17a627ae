#!/usr/bin/env bash
# Makes docs/screenshot-notification.png: the desktop notification of answers that automatic receiving
# stored, on a virtual display with a session bus and a notification daemon (dunst) of its own.
# Run after a build; needs the Debian package dunst. The client runs from a copy of build/dist, so the
# demo folder's data is left as it is.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v dunst >/dev/null || { echo "needs dunst (apt-get install dunst)" >&2; exit 1; }

work=$(mktemp -d)
cp -a build/dist "$work/dist"
rm -rf "$work/dist/bin/Log" "$work/dist/bin/log.log"
cp build/shipped/data.mdb "$work/dist/database/data.mdb"
cp resources/config.ini "$work/dist/ini/config.ini"
# Automatic receiving every 3 seconds; the first sender is in the address book.
python3 - "$work/dist" <<'PY'
import sqlite3, sys
folder = sys.argv[1]
text = open(f"{folder}/ini/config.ini", encoding="gbk").read()
text = text.replace("AutoRecSMS=0", "AutoRecSMS=1").replace("[SMS]\n", "[SMS]\nAutoRecInterval=3\n")
open(f"{folder}/ini/config.ini", "w", encoding="gbk").write(text)
db = sqlite3.connect(f"{folder}/database/data.mdb")
db.execute("insert into customer (name, mobile) values ('张经理', '13800138000')")
db.commit()
PY

source scripts/start-fakeservice.sh
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1366x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1)
bus_address=$(sed -n 1p <<<"$bus")
bus_pid=$(sed -n 2p <<<"$bus")
cleanup() {
  kill "${app:-}" "${dunst_pid:-}" "$xvfb" "$bus_pid" "$fakeservice_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export DISPLAY=$display DBUS_SESSION_BUS_ADDRESS=$bus_address
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
cat >"$work/dunstrc" <<'CONF'
[global]
font = WenQuanYi Zen Hei 11
width = 360
origin = top-right
offset = 16x16
frame_width = 1
frame_color = "#5a7fb5"
background = "#ffffff"
foreground = "#202020"
format = "<b>%s</b>\n%b"
icon_position = off
show_indicators = no
CONF
dunst -config "$work/dunstrc" >/dev/null 2>&1 &
dunst_pid=$!

"$work/dist/bin/Nelvodesk" &
app=$!
login=$(timeout 30 xdotool search --sync --onlyvisible --name '用户登录' | head -n 1)
sleep 0.5
xdotool windowfocus --sync "$login"
xdotool type --delay 20 'admin'
xdotool key Return
main=$(timeout 30 xdotool search --sync --onlyvisible --name 'Nelvodesk' | head -n 1)
xdotool windowmove "$main" 0 0 windowsize "$main" 1366 768
python3 - "$NELVOGATE_PORT" <<'PY'
import datetime, sys, urllib.parse, urllib.request
port = sys.argv[1]
at = datetime.datetime.now().strftime("%Y-%m-%d %H:%M:%S")
for sender, text in (("13800138000", "收到，下午三点的会议我准时参加，资料已经发到您的邮箱"), ("13900139000", "好的，谢谢！")):
    query = urllib.parse.urlencode({"from": sender, "text": text, "time": at})
    urllib.request.urlopen(f"http://127.0.0.1:{port}/control/incoming?{query}", timeout=10).read()
PY
# The next automatic tick stores them and the notification appears.
timeout 30 xdotool search --sync --onlyvisible --class Dunst >/dev/null
sleep 0.5
build/tools/screenshot/screenshot docs/screenshot-notification.png
echo "Notification: docs/screenshot-notification.png"
