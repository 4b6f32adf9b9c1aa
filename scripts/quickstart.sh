#!/usr/bin/env bash
# The main job on the embedded default, on a fresh Debian 12 machine: builds the programs, lays out a
# program folder in out/zuvo with a SQLite message store, starts the local gateway sandbox with a demo
# account, starts the engine, writes a few SMS and MMS rows and shows them being sent and an incoming
# message being stored. The engine and the sandbox stay running; the script says how to stop them.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
home=$root/out/zuvo
port=${ZUVO_SANDBOX_PORT:-18080}
corp=demo01
password=demo1234

scripts/setup.sh

echo "== program folder $home"
cmake --install build --prefix "$home" >/dev/null
# A running sandbox keeps its file busy: replace it rather than write into it.
cp --remove-destination build/sandbox/zuvo-sandbox "$home/"
"$home/Setup.sh"
export ZUVO_HOME=$home

if [ -f "$home/run/sandbox.pid" ] && kill -0 "$(cat "$home/run/sandbox.pid")" 2>/dev/null; then
    echo "== the sandbox already runs (pid $(cat "$home/run/sandbox.pid"))"
else
    echo "== starting the gateway sandbox on 127.0.0.1:$port with account $corp"
    "$home/zuvo-sandbox" --port "$port" --db "$home/run/sandbox.db" --account "$corp:$password" \
        >"$home/run/sandbox.log" 2>&1 &
    echo $! >"$home/run/sandbox.pid"
    for _ in $(seq 50); do
        curl -fsS "http://127.0.0.1:$port/WSS/ZuvoWS.asmx?WSDL" >/dev/null 2>&1 && break
        sleep 0.2
    done
fi

echo "== message store $home/store.db"
if [ ! -f "$home/store.db" ]; then
    sqlite3 "$home/store.db" <sql/single/SQLITE.sql
fi

echo "== Setting.ini"
cat >"$home/Setting.ini" <<INI
[Setting]
method=webservice
URL0=http://127.0.0.1:$port/WSS/ZuvoWS.asmx?WSDL
URl2=http://127.0.0.1:$port/soap?service=SService1
URL1=http://127.0.0.1:$port/bin
ConnStr=Provider=SQLite;Data Source=store.db
DBTYPE=SQLITE
SLEEPX=1000
SLEEPY=200
SLEEPREV=5
INI
# The account is stored enciphered, as the control panel stores it.
printf "%s\n" "$password" | "$home/ZuvoEngineSVC" -account "$corp"

echo "== sample messages"
sqlite3 "$home/store.db" <<SQL
INSERT INTO SendSms (Phone, sContent, ExtCode) VALUES ('13800000001', 'Your order has shipped', '01');
INSERT INTO SendSms (Phone, sContent, ExtCode) VALUES ('13800000002', 'Your order has shipped', '01');
INSERT INTO SendSms (Phone, sContent, ExtCode) VALUES ('12345', 'An invalid number', '01');
INSERT INTO SendSms (Phone, sContent, ExtCode) VALUES ('13800000003', '您的验证码是 4711', '02');
INSERT INTO SendMms (Phone, sTitle, bContent, ExtCode) VALUES ('13800000004', 'Catalogue', X'0102030405', '01');
SQL
curl -fsS -X POST "http://127.0.0.1:$port/admin/sms" \
    --data-urlencode "corp=$corp" --data-urlencode "phone=13900000009" \
    --data-urlencode "content=Please call me back" >/dev/null

# A folder kept from an earlier run already holds received messages: wait for one more.
before=$(sqlite3 "$home/store.db" "SELECT COUNT(*) FROM GetSms")

echo "== starting the engine"
"$home/ZuvoEngineSVC" -start || true
"$home/ZuvoEngineSVC" -status || true

for _ in $(seq 60); do
    waiting=$(sqlite3 "$home/store.db" "SELECT (SELECT COUNT(*) FROM SendSms WHERE Flag=0)+(SELECT COUNT(*) FROM SendMms WHERE Flag=0)")
    received=$(sqlite3 "$home/store.db" "SELECT COUNT(*) FROM GetSms")
    [ "$waiting" = 0 ] && [ "$received" -gt "$before" ] && break
    sleep 1
done

echo "== today's log ($home/Log)"
cat "$home/Log/$(date +%-m-%-d).txt" | tr -d '\r'
echo "== SendSms"
sqlite3 -header -column "$home/store.db" "SELECT ID, Phone, sContent, Flag, Status, SendDate FROM SendSms"
echo "== SendMms"
sqlite3 -header -column "$home/store.db" "SELECT ID, Phone, sTitle, Flag, Status, SendDate FROM SendMms"
echo "== GetSms"
sqlite3 -header -column "$home/store.db" "SELECT ID, Phone, sContent, iDate FROM GetSms"

cat <<MSG

The engine keeps running and polls $home/store.db; insert rows into SendSms to send more.
  status:  ZUVO_HOME=$home $home/ZuvoEngineSVC -status
  stop:    ZUVO_HOME=$home $home/ZuvoEngineSVC -stop
  sandbox: kill \$(cat $home/run/sandbox.pid)
MSG
