#!/usr/bin/env bash
# Runs the client on a virtual display, takes the screenshots and ends it.
set -euo pipefail
cd "$(dirname "$0")/.."
client=$1

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1366x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
cleanup() {
  [ -n "${app:-}" ] && kill "$app" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

"$client" &
app=$!

# The sign-in dialog follows the three-second splash.
login=$(timeout 30 xdotool search --sync --onlyvisible --name '用户登录' | head -n 1)
sleep 0.5
build/tools/screenshot/screenshot build/screenshot.png
echo "Sign-in dialog: build/screenshot.png"

xdotool windowfocus --sync "$login"
xdotool type --delay 20 'admin'
xdotool key Return
main=$(timeout 30 xdotool search --sync --onlyvisible --name 'Nelvodesk' | head -n 1 || true)
if [ -n "$main" ]; then
  # Without a window manager nothing maximises the window; give it the whole screen.
  xdotool windowmove "$main" 0 0 windowsize "$main" 1366 768
  sleep 1
  # The number box has the focus: add a few numbers the way a user types them.
  xdotool windowfocus --sync "$main"
  for number in 13800138000 13900139000 18912345678; do
    xdotool type --delay 10 "$number"
    xdotool key Return
  done
  # Write the text and send, answering the confirmation and the final notice.
  xdotool mousemove 1000 400 click 1
  xdotool type --delay 10 'Hello from Nelvodesk'
  sleep 0.5
  build/tools/screenshot/screenshot build/screenshot-main.png
  echo "Main window: build/screenshot-main.png"
  xdotool mousemove 1290 688 click 1
  sleep 1
  xdotool key Return
  sleep 2
  xdotool key Return
  sleep 0.5
  echo "Sent; what the loopback service accepted (build/fakeservice-journal.jsonl):"
  tail -n 3 build/fakeservice-journal.jsonl 2>/dev/null || true

  # Two of the numbers answer; the loopback service queues them for the client's next receive.
  python3 - "$NELVOGATE_PORT" <<'PY'
import datetime, sys, urllib.parse, urllib.request
port = sys.argv[1]
at = datetime.datetime.now().strftime("%Y-%m-%d %H:%M:%S")
for sender, text in (("13800138000", "收到，下午三点见"), ("13900139000", "好的，谢谢！")):
    query = urllib.parse.urlencode({"from": sender, "text": text, "time": at})
    urllib.request.urlopen(f"http://127.0.0.1:{port}/control/incoming?{query}", timeout=10).read()
PY
  # 接收短信 on the tool bar; what arrived opens the message folders on the inbox.
  xdotool mousemove 91 60 click 1
  sleep 2
  build/tools/screenshot/screenshot build/screenshot-inbox.png
  echo "Inbox with the answers: build/screenshot-inbox.png"
else
  echo "The main window did not appear after signing in." >&2
  exit 1
fi
