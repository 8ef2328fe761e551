#!/usr/bin/env bash
# Compiles the help files from their HTML sources in help/ into data/, where
# the program and the build take them from (and the test fixture's file). The compiled files are kept in
# the repository, so that the build itself needs no help compiler; run this
# after changing a page, then commit the sources and the .chm files together.
#
# Needs chmcmd (Debian package fp-utils). The parameter help sources are
# written from the type folders by scripts/help-parameter-pages.py; run that
# first when a type's parameter table changed.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"

if ! command -v chmcmd >/dev/null 2>&1; then
  echo "chmcmd is missing: install it with 'apt-get install fp-utils'." >&2
  exit 1
fi

# source folder -> compiled file, both under the repository's root
targets=(
  "help/QARVELT|data/QARVELT(Eng).chm"
  "help/KX120_V101|data/dat/KX120_V101/KX120(Eng).chm"
  "help/KX90A_V200|data/dat/KX90A_V200/KX90(A)(Eng).chm"
  "tests/fixtures/help/links|tests/fixtures/help/links.chm"
  "tests/fixtures/help/names|tests/fixtures/help/names.chm"
)

for entry in "${targets[@]}"; do
  source_dir="$root/${entry%%|*}"
  target="$root/${entry#*|}"
  project=("$source_dir"/*.hhp)
  if [ ${#project[@]} -ne 1 ] || [ ! -f "${project[0]}" ]; then
    echo "$source_dir: expected one .hhp project" >&2
    exit 1
  fi
  compiled="$(sed -n 's/^Compiled file=//p' "${project[0]}" | tr -d '\r')"
  rm -f "$source_dir/$compiled"
  # Every file is listed in the project: no scan of the pages for more.
  (cd "$source_dir" && chmcmd --no-html-scan "$(basename "${project[0]}")" >/dev/null 2>&1) || {
    echo "chmcmd failed on ${project[0]}" >&2
    exit 1
  }
  if [ ! -f "$source_dir/$compiled" ]; then
    echo "chmcmd wrote no $compiled for $source_dir" >&2
    exit 1
  fi
  mkdir -p "$(dirname "$target")"
  mv "$source_dir/$compiled" "$target"
  echo "$target"
done
