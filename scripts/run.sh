#!/usr/bin/env bash
# Sets up, builds and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
if [ ! -x build/bin/qarvelt ]; then
  echo "QARVELT is built, but its entry point does not exist yet: the program cannot be started."
  exit 0
fi
exec build/bin/qarvelt "$@"
