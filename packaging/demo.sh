#!/usr/bin/env bash
# Demo of the upload run: installs BUILD_DIR into demo/ of the checkout, points a private
# settings store at a loopback FTP server, puts a few e-invoice files into ADD, runs
# backroom-upload and shows the run log and what arrived on the server.
# Usage: packaging/demo.sh BUILD_DIR
set -euo pipefail

BUILD=$(cd "${1:?usage: packaging/demo.sh BUILD_DIR}" && pwd)
SRC=$(cd "$(dirname "$0")/.." && pwd)
DEMO="$SRC/demo"

rm -rf "$DEMO"
mkdir -p "$DEMO"
cmake --install "$BUILD" --prefix "$DEMO" >/dev/null
mkdir -p "$DEMO/LOG" "$DEMO/run" "$DEMO/ftp/InvE" "$DEMO/InvE/ADD"
chmod 700 "$DEMO/run"
export BACKROOM_SETTINGS="$DEMO/settings" XDG_RUNTIME_DIR="$DEMO/run"

FTP_USER=store01
FTP_PASSWORD=demo-only-password
SERVER_PID=
stop_server() {
  if [ -n "$SERVER_PID" ]; then
    kill "$SERVER_PID" 2>/dev/null || true
    wait "$SERVER_PID" 2>/dev/null || true
  fi
}
trap stop_server EXIT

/usr/bin/python3 "$SRC/tests/support/ftp_server.py" --home "$DEMO/ftp" \
  --user "$FTP_USER" --password "$FTP_PASSWORD" > "$DEMO/ftp.port" 2> "$DEMO/ftp.err" &
SERVER_PID=$!
for _ in $(seq 100); do [ -s "$DEMO/ftp.port" ] && break; sleep 0.05; done
PORT=$(head -n1 "$DEMO/ftp.port")
[ -n "$PORT" ] || { echo "the FTP server did not start:" >&2; cat "$DEMO/ftp.err" >&2; exit 1; }

cli="$DEMO/EXE/backroom"
"$cli" settings set VA3 IP InvE_Dir "$DEMO/InvE"
"$cli" settings set VA3 DIDiraRAZ chkPassiveMode Y
"$cli" settings set DIDIRARAZ FTP FtpHostIP 127.0.0.1
"$cli" settings set DIDIRARAZ FTP FtpUserName "$FTP_USER"
"$cli" settings set DIDIRARAZ FTP FtpPassword "$FTP_PASSWORD"
"$cli" settings set DIDIRARAZ FTP FtpPort "$PORT"

# E-invoice files as the POS writes them: CP950 text, CR LF.
invoice() {  # file, then its lines
  local file=$1
  shift
  printf '%s\r\n' "$@" | iconv -f UTF-8 -t CP950 > "$DEMO/InvE/ADD/$file"
}
invoice "C0401_AB12345678.txt" \
  "M|AB12345678|20240303|140509|07|53212539|好味道烘焙坊|0000000000|0000|1|0|1|0|120|5|125" \
  "D|1|法式長棍麵包|1|65|65" \
  "D|2|鮮奶吐司|1|55|55"
invoice "C0401_AB12345679.txt" \
  "M|AB12345679|20240303|141122|07|53212539|好味道烘焙坊|0000000000|0000|1|0|1|0|240|12|252" \
  "D|1|草莓鮮奶油蛋糕|1|240|240"
invoice "作廢發票_AB12345601.txt" \
  "V|AB12345601|20240303|150000|客人退貨"
invoice "notes.doc" "not an e-invoice file: stays out of the upload"

echo "== backroom-upload DU"
"$DEMO/EXE/backroom-upload" DU

echo
echo "== run log ($DEMO/LOG/backroom-upload.LOG)"
iconv -f CP950 -t UTF-8 "$DEMO/LOG/backroom-upload.LOG" | tr -d '\r'

echo
echo "== on the FTP server, folder InvE"
for f in "$DEMO/ftp/InvE"/*; do
  [ -e "$f" ] || continue
  printf '%s  (%s bytes)\n' "$(basename "$f" | iconv -f CP950 -t UTF-8)" "$(stat -c %s "$f")"
done

echo
echo "== still in $DEMO/InvE/ADD"
ls "$DEMO/InvE/ADD"
