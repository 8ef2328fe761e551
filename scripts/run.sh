#!/usr/bin/env bash
# Sets up, builds and starts the program.
#
# Without a drive attached, the simulated drive (a KX120 V101, capacity -0.4)
# is started first on a pseudo-terminal, COM1 of the program ini is pointed at
# it, and it is stopped again when the program ends. A drive counts as
# attached when a USB serial adapter exists (/dev/ttyUSB*, /dev/ttyACM*) or
# when the program ini's [Ports] section maps a port name to an existing
# serial device. QARVELT_DRIVE=sim always starts the simulated drive,
# QARVELT_DRIVE=real never does.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh

program=build/bin/qarvelt
drivesim=build/bin/qarvelt-drivesim
ini=build/bin/QARVELT.ini

# The folder of the simulated drive's link and log: the user's runtime folder.
runtime_folder() {
  local dir="${XDG_RUNTIME_DIR:-}"
  if [ -z "$dir" ] || [ ! -d "$dir" ] || [ ! -w "$dir" ]; then
    dir="/run/user/$(id -u)"
    if [ ! -d "$dir" ] || [ ! -w "$dir" ]; then
      dir="${TMPDIR:-/tmp}/qarvelt-$(id -u)"
    fi
  fi
  mkdir -p "$dir/qarvelt-drivesim"
  chmod 700 "$dir/qarvelt-drivesim"
  echo "$dir/qarvelt-drivesim"
}

# The devices that [Ports] of the program ini names (section and keys without
# regard to case, values trimmed and unquoted, as the program reads them).
mapped_devices() {
  [ -f "$ini" ] || return 0
  awk '
    { sub(/\r$/, "") }
    /^[ \t]*\[/ { s = tolower($0); gsub(/[ \t]/, "", s); in_ports = (s == "[ports]"); next }
    in_ports && index($0, "=") > 0 {
      v = substr($0, index($0, "=") + 1)
      gsub(/^[ \t]+|[ \t]+$/, "", v)
      if (v ~ /^".*"$/ || v ~ /^'\''.*'\''$/) v = substr(v, 2, length(v) - 2)
      if (v != "") print v
    }' "$ini"
}

drive_attached() {
  local link="$1" dev
  for dev in /dev/ttyUSB* /dev/ttyACM*; do
    [ -c "$dev" ] && return 0
  done
  while IFS= read -r dev; do
    # The simulated drive's own link does not count.
    [ "$dev" = "$link" ] && continue
    [ -c "$dev" ] && return 0
  done < <(mapped_devices)
  return 1
}

simdir=$(runtime_folder)
link="$simdir/COM1"
case "${QARVELT_DRIVE:-auto}" in
  sim) simulate=1 ;;
  real) simulate=0 ;;
  auto) if drive_attached "$link"; then simulate=0; else simulate=1; fi ;;
  *) echo "QARVELT_DRIVE must be sim, real or auto" >&2; exit 2 ;;
esac

if [ "$simulate" -eq 0 ]; then
  exec "$program" "$@"
fi

# The simulated drive: it maps COM1 to its link in the program ini, prints
# its terminal once everything is in place, and undoes the mapping when it
# stops.
rm -f "$simdir/tty"
"$drivesim" --type-folder build/bin/dat/KX120_V101 --capacity -0.4 \
  --link "$link" --program-ini "$ini" --port-name COM1 \
  --log "$simdir/requests.log" >"$simdir/tty" &
sim_pid=$!
stop_drive() {
  kill "$sim_pid" 2>/dev/null || true
  wait "$sim_pid" 2>/dev/null || true
  rm -f "$simdir/tty"
}
trap stop_drive EXIT
for _ in $(seq 1 100); do
  [ -s "$simdir/tty" ] && break
  if ! kill -0 "$sim_pid" 2>/dev/null; then
    echo "The simulated drive could not be started." >&2
    exit 1
  fi
  sleep 0.1
done
if [ ! -s "$simdir/tty" ]; then
  echo "The simulated drive did not come up." >&2
  exit 1
fi
echo "No drive attached: the simulated drive (KX120 V101, -0.4) answers on $(head -n 1 "$simdir/tty"), as COM1 ($link)."
echo "Its requests are logged in $simdir/requests.log."

set +e
"$program" "$@"
status=$?
set -e
exit "$status"
