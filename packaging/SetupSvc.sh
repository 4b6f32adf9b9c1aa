#!/bin/sh
# Installs the message engine of the program folder this script lies in as the service QVService:
# a systemd unit enabled for automatic start where systemd runs (as root), and the engine's own
# supervisor's registration in run/ elsewhere. Nothing the service writes is created here as root's.
# Run from a terminal it shows what was installed and, without systemd, how the service can be started
# at boot; its arguments go to the engine (-boot adds that boot line).
set -eu
dir=$(cd "$(dirname "$0")" && pwd)
silent=-silent
if [ -t 1 ]; then silent=; fi
if [ -d /run/systemd/system ] && [ "$(id -u)" -ne 0 ] && [ "${ZUVO_SERVICE_MANAGER:-}" != supervisor ]; then
    # Registering a system service needs root; ask for it the way the desktop does.
    if command -v pkexec >/dev/null 2>&1; then
        exec pkexec env ZUVO_HOME="$dir/" "$dir/ZuvoEngineSVC" -install $silent "$@"
    fi
    exec sudo ZUVO_HOME="$dir/" "$dir/ZuvoEngineSVC" -install $silent "$@"
fi
ZUVO_HOME="$dir/" exec "$dir/ZuvoEngineSVC" -install $silent "$@"
