#!/usr/bin/env bash
# Builds the Debian package in build-pkg/ (a release tree, only the programs it holds) and checks it:
#  - its control fields, maintainer scripts, file list, modes and owners (dpkg-deb -I, -c, -e);
#  - lintian (no error or warning; the /opt layout has an override), the manual pages with man -l and
#    the pictures of the user guide;
#  - the unit with systemd-analyze verify and the polkit rule with pkaction/pkcheck, where they can run;
#  - install, configure, start, stop, removal while the engine runs and purge, with apt-get, as root.
# The install cycle runs in a disposable root: a private mount and pid namespace with a copy-on-write
# overlay of this machine's /, so that nothing of it reaches the machine. Where that cannot be made
# (no unshare, no overlayfs), it runs on the machine itself only when ZUVO_PACKAGE_CHECK_HOST=1 says
# that the machine is disposable (CI sets it); the package, its user and group and the test user are
# removed again afterwards.
# Usage: scripts/package-check.sh [DEB]   (without DEB the package is built first)
# Exit status: 0 all checked, 1 a check failed, 77 the install cycle could not run here.
set -euo pipefail

folder=/opt/zuvo
unit=QVService.service
member=zuvocheck
failures=0

say() { printf 'package-check: %s\n' "$*"; }
fail() {
    printf 'package-check: FAILED: %s\n' "$*" >&2
    failures=$((failures + 1))
}
expect_eq() { # WHAT ACTUAL EXPECTED
    if [ "$2" != "$3" ]; then fail "$1: '$2', expected '$3'"; fi
}
# Owner, group and octal mode of a path, as "zuvo zuvo 2770".
owner_mode() { stat -c '%U %G %a' "$1" 2>/dev/null || echo missing; }

# ---------------------------------------------------------------------------------------------------
# The archive as built.

check_archive() {
    local deb=$1 src=$2 control expected actual
    say "checking $(basename "$deb")"
    control=$(dpkg-deb -f "$deb")
    expect_eq Package "$(dpkg-deb -f "$deb" Package)" zuvo
    expect_eq Architecture "$(dpkg-deb -f "$deb" Architecture)" "$(dpkg --print-architecture)"
    expect_eq "file name" "$(basename "$deb")" \
        "zuvo_$(dpkg-deb -f "$deb" Version)_$(dpkg --print-architecture).deb"
    local depends
    depends=$(dpkg-deb -f "$deb" Depends)
    for p in libc6 libqt6core6 libqt6sql6 libqt6widgets6 libssl3 libcurl4 libsystemd0 libqt6sql6-sqlite \
        libprometheus-cpp-core1.0 libprometheus-cpp-pull1.0 \
        qt6-qpa-plugins qt6-translations-l10n adduser init-system-helpers; do
        grep -Eq "(^|, )$p( |,|$)" <<<"$depends" || fail "Depends lacks $p: $depends"
    done
    grep -Eq "(^|, )xdg-utils(,|$)" <<<"$(dpkg-deb -f "$deb" Recommends)" || fail "Recommends lacks xdg-utils"
    [ -n "$control" ] || fail "no control fields"

    # The maintainer scripts: present, executable, valid shell, and never the engine started as root.
    local meta
    meta=$(mktemp -d)
    dpkg-deb -e "$deb" "$meta"
    for s in postinst prerm postrm; do
        if [ ! -x "$meta/$s" ]; then
            fail "maintainer script $s missing or not executable"
            continue
        fi
        sh -n "$meta/$s" || fail "maintainer script $s is not valid sh"
    done
    grep -q 'runuser -u zuvo' "$meta/prerm" || fail "prerm does not stop the engine as zuvo"
    rm -rf "$meta"

    # The file list with modes and owners: exactly these paths, all root's. The writable parts get
    # their owners from postinst (checked after installation).
    expected=$(
        for d in . lib lib/systemd lib/systemd/system opt opt/zuvo opt/zuvo/Log opt/zuvo/run opt/zuvo/sql \
            opt/zuvo/images opt/zuvo/monitoring usr usr/share usr/share/applications usr/share/polkit-1 usr/share/polkit-1/rules.d \
            usr/share/man usr/share/man/man1 usr/share/man/man8 usr/share/doc usr/share/doc/zuvo \
            usr/share/lintian usr/share/lintian/overrides; do
            echo "drwxr-xr-x root/root ./$d/" | sed 's|\./\./|./|'
        done
        for f in ZuvoEngineSVC ZuvoEngine zuvoctl Setup.sh SetupSvc.sh; do
            echo "-rwxr-xr-x root/root ./opt/zuvo/$f"
        done
        (cd "$src/sql" && find . -mindepth 1 -type d -printf 'drwxr-xr-x root/root ./opt/zuvo/sql/%P/\n')
        (cd "$src/sql" && find . -type f -printf '-rw-r--r-- root/root ./opt/zuvo/sql/%P\n')
        echo "-rw-r--r-- root/root ./lib/systemd/system/$unit"
        echo "-rw-r--r-- root/root ./usr/share/polkit-1/rules.d/60-zuvo.rules"
        echo "-rw-r--r-- root/root ./usr/share/applications/zuvo-panel.desktop"
        echo "-rw-r--r-- root/root ./opt/zuvo/使用说明.html"
        for f in zuvo-alerts.yml zuvo-alerts.test.yml zuvo-dashboard.json; do
            echo "-rw-r--r-- root/root ./opt/zuvo/monitoring/$f"
        done
        (cd "$src/docs/guide/images" && find . -name '*.png' -printf '-rw-r--r-- root/root ./opt/zuvo/images/%P\n')
        echo "-rw-r--r-- root/root ./usr/share/man/man1/zuvoctl.1.gz"
        echo "-rw-r--r-- root/root ./usr/share/man/man8/ZuvoEngineSVC.8.gz"
        echo "-rw-r--r-- root/root ./usr/share/doc/zuvo/copyright"
        echo "-rw-r--r-- root/root ./usr/share/doc/zuvo/changelog.gz"
        echo "-rw-r--r-- root/root ./usr/share/lintian/overrides/zuvo"
    )
    expected=$(LC_ALL=C sort <<<"$expected")
    actual=$(dpkg-deb -c "$deb" | awk '{print $1, $2, $6}' | LC_ALL=C sort)
    if [ "$actual" != "$expected" ]; then
        fail "file list differs (< expected, > in the package):"
        diff <(echo "$expected") <(echo "$actual") | grep '^[<>]' >&2 || true
    fi

    # The unit and the rule as installed.
    local root
    root=$(mktemp -d)
    dpkg-deb -x "$deb" "$root"
    local u=$root/lib/systemd/system/$unit
    for line in "User=zuvo" "Group=zuvo" "UMask=0007" "Type=notify" "Restart=on-failure" \
        "RestartPreventExitStatus=3 4" "ExecStart=\"$folder/ZuvoEngineSVC\" -run" "WorkingDirectory=$folder" \
        "Environment=\"ZUVO_HOME=$folder/\"" "WantedBy=multi-user.target"; do
        grep -qxF "$line" "$u" || fail "unit lacks '$line'"
    done
    local rule=$root/usr/share/polkit-1/rules.d/60-zuvo.rules
    for word in '"org.freedesktop.systemd1.manage-units"' '"QVService.service"' 'isInGroup("zuvo")'; do
        grep -qF "$word" "$rule" || fail "polkit rule lacks $word"
    done
    grep -qxF "Exec=$folder/ZuvoEngine" "$root/usr/share/applications/zuvo-panel.desktop" ||
        fail "the menu entry does not start $folder/ZuvoEngine"
    if command -v desktop-file-validate >/dev/null; then
        desktop-file-validate "$root/usr/share/applications/zuvo-panel.desktop" || fail "menu entry invalid"
    else
        say "skipped: desktop-file-validate is not installed"
    fi

    # The user guide: every picture it shows is in the package.
    local guide=$root$folder/使用说明.html picture
    for picture in $(grep -o '<img src="[^"]*"' "$guide" | sed 's/<img src="//; s/"$//'); do
        [ -f "$root$folder/$picture" ] || fail "the user guide shows $picture, which the package lacks"
    done
    # The manual pages render without a warning.
    local page warnings
    for page in "$root"/usr/share/man/man1/zuvoctl.1.gz "$root"/usr/share/man/man8/ZuvoEngineSVC.8.gz; do
        if ! warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null); then
            fail "man -l $(basename "$page") failed: $warnings"
        elif [ -n "$warnings" ]; then
            fail "man -l $(basename "$page") warns: $warnings"
        fi
    done
    rm -rf "$root"

    # lintian: no error and no warning (the /opt layout has its override in the package); what it
    # reports for information is shown.
    if ! command -v lintian >/dev/null; then
        fail "lintian is not installed (scripts/packages.txt lists it)"
        return
    fi
    local report status=0
    report=$(LC_ALL=C.UTF-8 lintian --fail-on error,warning --pedantic --display-info --color never "$deb" 2>&1) ||
        status=$?
    report=$(grep -v '^running with root privileges' <<<"$report" || true)
    if [ "$status" -ne 0 ]; then
        fail "lintian reports errors or warnings (status $status):"
        grep '^[EW]: ' <<<"$report" >&2 || echo "$report" >&2
    fi
    grep -v '^[EW]: ' <<<"$report" | sed '/^$/d; s/^/package-check: lintian: /' || true
}

# ---------------------------------------------------------------------------------------------------
# Inside the disposable root (or on the disposable machine): the package's life.

# Polls CONDITION (a command) up to about ten seconds; the engine's steps take a second or two.
eventually() {
    local i
    for i in $(seq 100); do
        if "$@"; then return 0; fi
        sleep 0.1
    done
    return 1
}
status_is() { [ "$("$folder/zuvoctl" status 2>/dev/null)" = "$1" ]; }
member_status_is() { [ "$(runuser -u "$member" -- "$folder/zuvoctl" status 2>/dev/null)" = "$1" ]; }
log_has() { cat "$folder"/Log/*.txt 2>/dev/null | tr -d '\r' | grep -qF "$1"; }
# Pids of the processes that run the package's engine (also after its file was removed).
engine_pids() {
    local p exe
    for p in /proc/[0-9]*; do
        exe=$(readlink "$p/exe" 2>/dev/null) || continue
        case $exe in "$folder/ZuvoEngineSVC" | "$folder/ZuvoEngineSVC (deleted)") echo "${p#/proc/}" ;; esac
    done
}
runs_program() { [ "$(cat "/proc/$1/comm" 2>/dev/null)" = "$2" ]; }
no_engine() { [ -z "$(engine_pids)" ]; }
apt_get() {
    # Every dependency is on the machine already (scripts/packages.txt): nothing is fetched (and the
    # disposable root has no network).
    DEBIAN_FRONTEND=noninteractive apt-get -q -y --no-install-recommends -o Dpkg::Use-Pty=0 "$@" \
        >/tmp/zuvo-apt.log 2>&1 || {
        cat /tmp/zuvo-apt.log >&2
        return 1
    }
}

# systemd-analyze verify where it works: it must pass a trivial unit before it judges ours.
verify_unit() {
    local probe
    probe=$(mktemp -d)
    printf '[Unit]\nDescription=probe\n[Service]\nExecStart=/bin/true\n' >"$probe/zuvo-probe.service"
    if command -v systemd-analyze >/dev/null && systemd-analyze verify "$probe/zuvo-probe.service" 2>/dev/null; then
        systemd-analyze verify "/lib/systemd/system/$unit" || fail "systemd-analyze verify $unit"
        say "systemd-analyze verify: $unit passes"
    else
        say "skipped: systemd-analyze verify does not work here"
    fi
    rm -rf "$probe"
}

# The polkit rule against a polkitd of the disposable root's own (with its own system bus): members of
# zuvo may start, stop and signal QVService.service; nobody else, and no other unit.
check_polkit() {
    if [ "${ZUVO_PACKAGE_CHECK_ISOLATED:-}" != 1 ]; then
        say "skipped: pkcheck runs only in the disposable root (it starts its own polkitd)"
        return 0
    fi
    if [ ! -x /usr/lib/polkit-1/polkitd ] || ! command -v dbus-daemon >/dev/null || ! command -v pkcheck >/dev/null; then
        say "skipped: pkcheck needs polkitd, pkcheck and dbus-daemon"
        return 0
    fi
    mkdir -p /run/dbus
    if ! dbus-daemon --system --fork 2>/dev/null; then
        say "skipped: no system bus can be started here"
        return 0
    fi
    /usr/lib/polkit-1/polkitd --no-debug >/tmp/zuvo-polkitd.log 2>&1 &
    if ! eventually pkaction --action-id org.freedesktop.systemd1.manage-units >/dev/null 2>&1; then
        say "skipped: polkitd did not answer here ($(tail -1 /tmp/zuvo-polkitd.log))"
        return 0
    fi
    adduser --quiet --system --no-create-home outsider >/dev/null
    local uid pid
    # Each case: user, unit, verb, expected result (yes or no).
    while read -r user target verb want; do
        uid=$(id -u "$user")
        setpriv --reuid="$uid" --regid="$(id -g "$user")" --init-groups sleep 300 &
        pid=$!
        # The subject is judged by its uid: only once sleep runs has it left root's.
        eventually runs_program "$pid" sleep || fail "no subject process as $user"
        if pkcheck --action-id org.freedesktop.systemd1.manage-units --process "$pid" \
            --detail unit "$target" --detail verb "$verb" >/dev/null 2>&1; then
            got=yes
        else
            got=no
        fi
        kill "$pid"
        wait "$pid" 2>/dev/null || true
        expect_eq "polkit: $user $verb $target" "$got" "$want"
    done <<EOF
$member $unit start yes
$member $unit stop yes
$member $unit restart yes
$member $unit kill yes
$member ssh.service start no
outsider $unit start no
outsider $unit stop no
EOF
    say "pkcheck: the rule grants the group zuvo control of $unit only"
}

cycle() {
    local deb=$1 pid own_unit=
    # A unit that -install wrote in /etc hides the package's, and deb-systemd-helper then neither masks
    # nor unmasks. The disposable root drops such a leftover of the machine; on the machine itself the
    # mask is not checked then.
    if [ -e "/etc/systemd/system/$unit" ]; then
        if [ "${ZUVO_PACKAGE_CHECK_ISOLATED:-}" = 1 ]; then
            rm -f "/etc/systemd/system/$unit" "/etc/systemd/system/multi-user.target.wants/$unit"
        else
            own_unit=1
            say "note: /etc/systemd/system/$unit exists here (from -install); the mask is not checked"
        fi
    fi
    say "install: apt-get install $deb"
    apt_get install "$deb"
    getent passwd zuvo >/dev/null || fail "no user zuvo"
    [ "$(id -u zuvo)" -lt 1000 ] || fail "zuvo is not a system user"
    expect_eq "primary group of zuvo" "$(id -gn zuvo)" zuvo
    expect_eq "$folder" "$(owner_mode $folder)" "zuvo zuvo 2775"
    expect_eq "$folder/Log" "$(owner_mode $folder/Log)" "zuvo zuvo 2770"
    expect_eq "$folder/run" "$(owner_mode $folder/run)" "zuvo zuvo 2770"
    expect_eq "$folder/Setting.ini" "$(owner_mode $folder/Setting.ini)" "zuvo zuvo 660"
    expect_eq "$folder/ZuvoEngineSVC" "$(owner_mode $folder/ZuvoEngineSVC)" "root root 755"
    [ -z "$(ls -A $folder/Log)$(ls -A $folder/run)" ] || fail "Log/ or run/ not empty after installation"
    [ -L "/etc/systemd/system/multi-user.target.wants/$unit" ] || fail "$unit not enabled"
    verify_unit

    # A desktop user who joins the group, as README says.
    adduser --quiet --disabled-password --gecos "" "$member" >/dev/null
    adduser --quiet "$member" zuvo >/dev/null
    check_polkit

    say "unconfigured: installed, stopped, a start refused with its log line"
    status_is 停止 || fail "status before configuration: '$("$folder/zuvoctl" status)'"
    member_status_is 停止 || fail "a member of zuvo cannot read the status"
    "$folder/zuvoctl" start >/dev/null 2>&1 || true
    eventually log_has "请先注册" || fail "a start without an account does not log 请先注册"
    eventually no_engine || fail "a refused engine still runs"
    status_is 停止 || fail "status after a refused start: '$("$folder/zuvoctl" status)'"
    expect_eq "the daily log" "$(stat -c '%U %G' "$folder"/Log/*.txt)" "zuvo zuvo"

    say "configure: the store with zuvoctl as a member of zuvo, the account with -account as root"
    runuser -u "$member" -- "$folder/zuvoctl" settings set \
        'CONNSTR=Provider=MySQL;Server=127.0.0.1;Port=1;Database=x;User ID=u;Password=p' DBTYPE=MYSQL \
        METHOD=soap URL0=http://127.0.0.1:9/ws URL1=http://127.0.0.1:9/bin URL2=http://127.0.0.1:9/soap \
        >/dev/null 2>&1 || fail "zuvoctl settings set as a member of zuvo"
    # Written by the member, the settings stay the group's, so that the service can read them.
    expect_eq "Setting.ini as the member wrote it" "$(stat -c '%G %a' $folder/Setting.ini)" "zuvo 660"
    echo secret | "$folder/ZuvoEngineSVC" -account corp01 >/dev/null
    expect_eq "Setting.ini owner" "$(stat -c '%U' $folder/Setting.ini)" zuvo
    [ $(($(stat -c '%#a' $folder/Setting.ini) & 7)) -eq 0 ] || fail "Setting.ini is readable by others"

    say "start: the engine runs as zuvo"
    "$folder/zuvoctl" start >/dev/null || fail "zuvoctl start"
    eventually status_is 运行中 || fail "status after start: '$("$folder/zuvoctl" status)'"
    for pid in $(engine_pids); do
        expect_eq "user of engine process $pid" "$(stat -c %U "/proc/$pid")" zuvo
    done
    eventually log_has "服务启动..." || fail "no 服务启动... in the log"
    member_status_is 运行中 || fail "a member of zuvo does not see the engine running"

    say "stop"
    "$folder/zuvoctl" stop >/dev/null || fail "zuvoctl stop"
    status_is 停止 || fail "status after stop: '$("$folder/zuvoctl" status)'"
    eventually no_engine || fail "an engine process is left after the stop"

    say "remove while the engine runs: stopped, settings and log kept"
    "$folder/zuvoctl" start >/dev/null || fail "zuvoctl start"
    eventually status_is 运行中 || fail "status after the second start"
    apt_get remove zuvo
    eventually no_engine || fail "the engine still runs after apt-get remove"
    [ ! -e "$folder/ZuvoEngineSVC" ] || fail "the engine's program is left after removal"
    [ ! -e "/lib/systemd/system/$unit" ] || fail "the unit is left after removal"
    if [ -z "$own_unit" ]; then
        expect_eq "masked unit" "$(readlink "/etc/systemd/system/$unit")" /dev/null
    fi
    expect_eq "Setting.ini after removal" "$(stat -c '%U %G' $folder/Setting.ini)" "zuvo zuvo"
    grep -q '^CorpID=' "$folder/Setting.ini" || fail "the account is gone after removal"
    log_has "服务停止..." || fail "the log is gone after removal"
    [ -d "$folder/run" ] || fail "run/ is gone after removal"

    say "purge: settings, log and run/ removed"
    apt_get purge zuvo
    [ ! -e "$folder" ] || fail "$folder is left after purge: $(ls -A "$folder")"
    if [ -z "$own_unit" ]; then
        [ ! -e "/etc/systemd/system/$unit" ] || fail "the mask is left after purge"
    fi
    [ ! -e "/etc/systemd/system/multi-user.target.wants/$unit" ] || fail "the enablement is left after purge"
    [ -z "$(dpkg-statoverride --list | grep " $folder")" ] || fail "statoverrides left after purge"
    local known
    known=$(dpkg-query -W -f='${Status}' zuvo 2>/dev/null || true)
    case $known in "" | *not-installed) ;; *) fail "dpkg still has zuvo: $known" ;; esac
}

# ---------------------------------------------------------------------------------------------------
# Entry points.

case "${1:-}" in
--cycle)
    # In the disposable root or on the disposable machine, as root.
    cycle "$2"
    if [ "$failures" -ne 0 ]; then exit 1; fi
    say "install cycle passed"
    exit 0
    ;;
--in-namespace)
    # PID 1 of a new pid namespace with a private mount namespace: the overlay root, then the cycle in it.
    top=$2 deb=$3 self=$4
    mount -t tmpfs -o mode=0700 zuvo-package-check "$top"
    mkdir "$top/upper" "$top/work" "$top/root"
    mount -t overlay overlay -o "lowerdir=/,upperdir=$top/upper,workdir=$top/work" "$top/root"
    mount -t proc proc "$top/root/proc"
    mount --rbind /dev "$top/root/dev"
    mount -t sysfs sysfs "$top/root/sys"
    # A /run of its own: no systemd runs in it, whatever runs on the machine.
    mount -t tmpfs -o mode=0755 tmpfs "$top/root/run"
    mount -t tmpfs -o mode=1777 tmpfs "$top/root/tmp"
    cp "$deb" "$top/root/tmp/$(basename "$deb")"
    cp "$self" "$top/root/tmp/package-check.sh"
    exec chroot "$top/root" env ZUVO_PACKAGE_CHECK_ISOLATED=1 PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        bash /tmp/package-check.sh --cycle "/tmp/$(basename "$deb")"
    ;;
esac

cd "$(dirname "$0")/.."
src=$PWD
self=$src/scripts/package-check.sh
if [ -n "${1:-}" ]; then
    deb=$(realpath "$1")
else
    build=${ZUVO_PACKAGE_BUILD:-build-pkg}
    if [ ! -f "$build/build.ninja" ]; then
        cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    fi
    deb=$(cmake --build "$build" --target deb | tail -1)
fi
[ -f "$deb" ] || {
    echo "package-check: no package at '$deb'" >&2
    exit 1
}

check_archive "$deb" "$src"
if [ "$failures" -ne 0 ]; then
    say "$failures check(s) of the archive failed"
    exit 1
fi
say "archive checks passed"

if [ "$(id -u)" -ne 0 ]; then
    say "skipped: the install cycle needs root"
    exit 77
fi
# The disposable root, when this machine lets us make one.
top=$(mktemp -d /tmp/zuvo-package-check.XXXXXX)
if unshare --mount --pid --net --fork --propagation private true 2>/dev/null &&
    unshare --mount --propagation private sh -c \
        "mount -t tmpfs t '$top' && mkdir '$top/u' '$top/w' '$top/m' && mount -t overlay o -o lowerdir=/,upperdir='$top/u',workdir='$top/w' '$top/m'" \
        2>/dev/null; then
    say "install cycle in a disposable overlay root"
    status=0
    # A network namespace of its own as well: nothing in the cycle reaches beyond the root's loopback.
    unshare --mount --pid --net --fork --propagation private -- "$self" --in-namespace "$top" "$deb" "$self" ||
        status=$?
    rmdir "$top" || true
    exit "$status"
fi
rmdir "$top" 2>/dev/null || true

if [ "${ZUVO_PACKAGE_CHECK_HOST:-}" != 1 ]; then
    say "skipped: no disposable root can be made here (unshare or overlayfs missing); set" \
        "ZUVO_PACKAGE_CHECK_HOST=1 on a disposable machine to run the install cycle on it"
    exit 77
fi
# On the machine itself: only when nothing of the package is there yet, and all of it removed after.
for name in zuvo "$member"; do
    if getent passwd "$name" >/dev/null || getent group "$name" >/dev/null; then
        echo "package-check: the user or group $name exists already; not touching this machine" >&2
        exit 1
    fi
done
if [ -e "$folder" ] || [ -n "$(dpkg-query -W -f='${Status}' zuvo 2>/dev/null || true)" ]; then
    echo "package-check: $folder or the package zuvo is there already; not touching this machine" >&2
    exit 1
fi
restore() {
    local pid
    for pid in $(engine_pids); do kill -9 "$pid" 2>/dev/null || true; done
    dpkg --purge zuvo >/dev/null 2>&1 || true
    for name in "$member" zuvo; do
        if getent passwd "$name" >/dev/null; then deluser --quiet "$name" >/dev/null 2>&1 || true; fi
        if getent group "$name" >/dev/null; then delgroup --quiet "$name" >/dev/null 2>&1 || true; fi
    done
    rm -f /tmp/zuvo-apt.log
}
trap restore EXIT
say "install cycle on this machine (ZUVO_PACKAGE_CHECK_HOST=1)"
cp "$deb" /tmp/
"$self" --cycle "/tmp/$(basename "$deb")"
rm -f "/tmp/$(basename "$deb")"
