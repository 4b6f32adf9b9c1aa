#!/bin/sh
# Installs the message engine of the program folder this script lies in as the service QVService:
# a systemd unit enabled for automatic start where systemd runs (as root), and the same unit for the
# engine's own supervisor elsewhere.
set -eu
dir=$(cd "$(dirname "$0")" && pwd)
if [ -d /run/systemd/system ] && [ "$(id -u)" -ne 0 ] && [ "${ZUVO_SERVICE_MANAGER:-}" != supervisor ]; then
    # Registering a system service needs root; ask for it the way the desktop does.
    if command -v pkexec >/dev/null 2>&1; then
        exec pkexec env ZUVO_HOME="$dir/" "$dir/ZuvoEngineSVC" -install -silent
    fi
    exec sudo ZUVO_HOME="$dir/" "$dir/ZuvoEngineSVC" -install -silent
fi
ZUVO_HOME="$dir/" exec "$dir/ZuvoEngineSVC" -install -silent
