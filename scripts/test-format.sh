#!/usr/bin/env bash
# The tree's form: every C++ file as .clang-format has it, and every quoted
# include naming a file beside its includer (a library's headers are named
# by its prefix, <vokt/...> or <comrt/...>, from their include root).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh check
mapfile -t files < <(git ls-files '*.cpp' '*.h')

clang-format --dry-run -Werror "${files[@]}" ||
  { echo "FAILED: clang-format would change the files above (clang-format -i FILE mends them)" >&2; exit 1; }

stray=0
for file in "${files[@]}"; do
  dir=$(dirname "$file")
  while IFS= read -r name; do
    if [[ "$name" == */* || ! -f "$dir/$name" ]]; then
      echo "$file: #include \"$name\" names no file beside it" >&2
      stray=1
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done
[ "$stray" -eq 0 ] || { echo "FAILED: quoted includes must name a file beside the includer" >&2; exit 1; }
echo "-- test-format: ${#files[@]} files formatted, every quoted include beside its file"
