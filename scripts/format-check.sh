#!/usr/bin/env bash
# Checks that every tracked C++ source under src, tests, bench and fuzz is laid out as
# .clang-format says; lists the files that are not and fails. Fix them with
#   git ls-files 'src/*.cpp' ... | xargs clang-format -i
# using the same clang-format (Debian 12: version 14), since versions lay out differently.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

format=${CLANG_FORMAT:-}
if [ -z "$format" ]; then
  for candidate in clang-format-14 clang-format; do
    if command -v "$candidate" >/dev/null; then format=$candidate; break; fi
  done
fi
if [ -z "$format" ]; then
  echo "format-check: clang-format not found (Debian package clang-format)" >&2
  exit 2
fi

bad=()
while IFS= read -r -d '' file; do
  # WindowIcon.cpp.in is C++ once configured; tell clang-format which language it is.
  if ! "$format" --style=file --dry-run --Werror --assume-filename="${file%.in}" \
       <"$file" >/dev/null 2>&1; then
    bad+=("$file")
  fi
done < <(git ls-files -z -- 'src/*.cpp' 'src/*.h' 'src/*.cpp.in' 'tests/*.cpp' 'tests/*.h' \
           'tests/*.cpp.in' 'bench/*.cpp' 'bench/*.h' 'fuzz/*.cpp' 'fuzz/*.h')

if [ ${#bad[@]} -gt 0 ]; then
  echo "format-check: ${#bad[@]} file(s) not laid out as .clang-format says:" >&2
  printf '  %s\n' "${bad[@]}" >&2
  exit 1
fi
echo "format-check: all files laid out as .clang-format says"
