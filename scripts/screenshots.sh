#!/usr/bin/env bash
# Screenshots of the control panel on a virtual screen: runs the quick start (program folder out/zuvo,
# sandbox and engine running), then the tray program under Xvfb with a tray host, opens the main window
# from the tray icon and grabs it and the tray menu into out/screenshots/. Ends every process it
# started; the engine and the sandbox of the quick start keep running.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
home=$root/out/zuvo
shots=$root/out/screenshots
display=${ZUVO_SHOT_DISPLAY:-:77}

[ "${1:-}" = "--no-quickstart" ] || scripts/quickstart.sh >/dev/null
mkdir -p "$shots"

pids=()
cleanup() {
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[$i]}" 2>/dev/null || true; done
    wait 2>/dev/null || true
}
trap cleanup EXIT

# Windows are grabbed from the screen by their geometry: without a window manager they may overlap.
grab() { # WINDOW FILE
    local X Y WIDTH HEIGHT SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$1")"
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$2"
}
wait_window() { # NAME -> id of the panel's visible window named NAME (compared here: xdotool's
    # name patterns do not match Chinese text)
    local w
    for _ in $(seq 50); do
        for w in $(xdotool search --onlyvisible --pid "$panel" 2>/dev/null); do
            if [ "$(xdotool getwindowname "$w")" = "$1" ]; then
                echo "$w"
                return 0
            fi
        done
        sleep 0.1
    done
    echo "screenshots: no window \"$1\"" >&2
    exit 1
}
click_at() { # WINDOW X Y: a click at a point of the window
    xdotool mousemove --window "$1" "$2" "$3"
    sleep 0.3
    xdotool click 1
}


Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
trayer --edge top --align right --widthtype request --height 28 --SetDockType true --transparent false \
    --tint 0xdddddd >/dev/null 2>&1 &
pids+=($!)
sleep 1

# The panel's own session: its lock and desktop files stay out of the real user's.
session=$root/out/screenshot-session
rm -rf "$session" && mkdir -p "$session/runtime" && chmod 700 "$session/runtime"
HOME=$session XDG_RUNTIME_DIR=$session/runtime ZUVO_HOME=$home "$home/ZuvoEngine" >"$session/panel.log" 2>&1 &
panel=$!
pids+=($panel)
sleep 3

# The tray icon is the program's only window while the main window is hidden; a double click on it
# opens the main window.
icon=""
for _ in $(seq 50); do
    icon=$(xdotool search --onlyvisible --pid "$panel" 2>/dev/null | head -1) && [ -n "$icon" ] && break
    sleep 0.1
done
[ -n "$icon" ] || { echo "screenshots: no tray icon" >&2; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$icon")"
echo "tray icon at $X,$Y (${WIDTH}x$HEIGHT)"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
sleep 0.3
xdotool click --repeat 2 --delay 80 1
window=$(wait_window zuzuv3.5)
sleep 6 # one status tick with the log view
grab "$window" "$shots/main-window.png"
import -window root "$shots/desktop.png"

# The settings dialog from "设置参数" (the window's first button), then its connection builder from
# "设置数据库" (the dialog's first button); Escape closes each with the pointer over it.
click_at "$window" 55 22
settings=$(wait_window 设置)
sleep 1.5
grab "$settings" "$shots/settings.png"
click_at "$settings" 62 107
builder=$(wait_window 设置数据库)
sleep 1.5
grab "$builder" "$shots/connection-builder.png"
xdotool key Escape
sleep 0.5
xdotool mousemove --window "$settings" 20 20 key Escape
sleep 0.5

# The account dialogs from their buttons in the first row (账号注册, 更改密码, 充值), the test send
# dialogs and the record browsers from the second (短信测试, 彩信测试, 短信记录, 彩信记录) and the about
# box from the third (关于).
for dialog in "146 22 账户注册 registration" "237 22 更改密码 password" "424 22 账户充值 charge-up" \
    "55 53 短信测试 test-sms" "146 53 彩信测试 test-mms" "237 53 短信发送记录 sms-records" \
    "328 53 彩信发送记录 mms-records" "515 84 关于 about"; do
    read -r x y name file <<<"$dialog"
    click_at "$window" "$x" "$y"
    id=$(wait_window "$name")
    sleep 1.5
    grab "$id" "$shots/$file.png"
    xdotool mousemove --window "$id" 10 10 key Escape
    sleep 0.5
done

# The tray menu; its last entry, "退出", ends the program.
xdotool mousemove 0 0
sleep 0.3
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
sleep 0.3
xdotool click 3
sleep 1
import -window root "$shots/tray-menu.png"
xdotool key Up Return
for _ in $(seq 50); do kill -0 "$panel" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$panel" 2>/dev/null; then
    echo "screenshots: the tray menu's 退出 did not end the program" >&2
    exit 1
fi

echo "screenshots in $shots:"
ls "$shots"
