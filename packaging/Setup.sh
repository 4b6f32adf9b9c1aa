#!/bin/sh
# Prepares the program folder this script lies in: the folders the engine and the panel write to, and
# a settings file that only its owner (and a shared folder's group) can read: it holds the account and
# the connection string. Run by root, it gives what it creates to the folder's owner, the user the
# service runs as.
set -eu
dir=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$dir/Log" "$dir/run" "$dir/sql"
if [ ! -e "$dir/Setting.ini" ]; then
    printf '[Setting]\r\n' >"$dir/Setting.ini"
fi
# Only its owner may read it; in a folder shared with a group (setgid, as the package makes /opt/zuvo)
# the group too, whose members' panels write it.
if [ -g "$dir" ]; then
    chmod 660 "$dir/Setting.ini"
else
    chmod 600 "$dir/Setting.ini"
fi
if [ "$(id -u)" -eq 0 ]; then
    owner=$(stat -c %u:%g "$dir")
    chown "$owner" "$dir/Log" "$dir/run" "$dir/Setting.ini"
fi
for exe in ZuvoEngineSVC ZuvoEngine Setup.sh SetupSvc.sh; do
    if [ -e "$dir/$exe" ]; then chmod +x "$dir/$exe"; fi
done
