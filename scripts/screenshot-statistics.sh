#!/usr/bin/env bash
# Makes the picture of 发送统计 for the README: five weeks of traffic of the demo account, the window opened
# from the menu 短信管理 of the main window on a virtual display. Run after a build:
#   scripts/screenshot-statistics.sh [OUT.png [WIDTHxHEIGHT [SKIN]]]
# (defaults docs/screenshot-statistics.png, 1366x768, skin 0; skin 3 is the dark 太空蓝). The client runs
# from a copy of build/dist, so the demo folder's data is left as it is.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs/screenshot-statistics.png}
size=${2:-1366x768}
skin=${3:-0}
width=${size%x*}
height=${size#*x}

work=$(mktemp -d)
cp -a build/dist "$work/dist"
rm -rf "$work/dist/bin/Log" "$work/dist/bin/log.log"
cp build/shipped/data.mdb "$work/dist/database/data.mdb"
cp resources/config.ini "$work/dist/ini/config.ini"
sed -i "s/^iFaceIndex=.*/iFaceIndex=$skin/" "$work/dist/ini/config.ini"
# Weekdays busier than weekends, a campaign now and then; answers and opt-outs follow the sends.
python3 - "$work/dist/database/data.mdb" <<'PY'
import datetime, random, sqlite3, sys
random.seed(7)
db = sqlite3.connect(sys.argv[1])
today = datetime.date.today()
prefixes = ["139", "138", "133", "189", "150", "186"]
for back in range(34, -1, -1):
    day = today - datetime.timedelta(days=back)
    busy = 1.0 if day.weekday() < 5 else 0.35
    campaign = 2.5 if back % 9 == 3 else 1.0
    for batch in range(int(random.randint(3, 6) * busy * campaign)):
        when = f"{day} {random.randint(8, 20):02d}:{random.randint(0, 59):02d}:00"
        numbers = random.randint(20, 90)
        failed = random.randint(0, 4)
        unknown = random.choice([0, 0, 0, 1, 2])
        text = "尊敬的会员：本周末全场八折，凭短信到店再送精美礼品一份。回T退订" + "详" * random.randint(0, 40)
        for count, folder, status in ((numbers, 2, 1), (failed, 3, 0), (unknown, 3, 2)):
            if count:
                db.execute("insert into smssendlist (loginid, sendlist, sendtext, sendtime, listcount, "
                           "committime, smsfolder, sendstatus) values ('demo', ?, ?, ?, ?, ?, ?, ?)",
                           ("/sendlist/list.txt" if count > 1 else random.choice(prefixes) + "00000000",
                            text, when, count, when if status == 1 else None, folder, status))
        for answer in range(random.randint(0, numbers // 6)):
            db.execute("insert into smssendlist (loginid, sendlist, sendtext, sendtime, listcount, committime, "
                       "sequence, smsfolder, smstype) values ('demo', ?, '收到，谢谢', ?, 1, ?, ?, 1, '接收')",
                       (f"1390000{random.randint(0, 9999):04d}", when, when, f"{back}-{batch}-{answer}"))
    for optout in range(random.randint(0, 2)):
        db.execute("insert or ignore into optout (loginid, mobile, addtime, source) values ('demo', ?, ?, 'TD')",
                   (f"1380000{random.randint(0, 9999):04d}", f"{day} 12:00:00"))
db.commit()
PY

source scripts/start-fakeservice.sh
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 "${width}x${height}x24" -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
cleanup() {
  kill "${app:-}" "$xvfb" "$fakeservice_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

"$work/dist/bin/Nelvodesk" &
app=$!
login=$(timeout 30 xdotool search --sync --onlyvisible --name '用户登录' | head -n 1)
sleep 0.5
xdotool windowfocus --sync "$login"
xdotool type --delay 20 'admin'
xdotool key Return
main=$(timeout 30 xdotool search --sync --onlyvisible --name 'Nelvodesk' | head -n 1)
xdotool windowmove "$main" 0 0 windowsize "$main" "$width" "$height"
sleep 1
# 短信管理 is the second menu; 发送统计 its fourth entry.
xdotool mousemove 62 10 click 1
sleep 0.5
xdotool mousemove 90 96 click 1
stats=$(timeout 30 xdotool search --sync --onlyvisible --name '发送统计' | head -n 1)
xdotool windowmove "$stats" 0 0 windowsize "$stats" "$width" "$((height - 30))"
sleep 1
build/tools/screenshot/screenshot "$out"
echo "发送统计: $out"
