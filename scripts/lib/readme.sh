# The README's commands, as the test stages that run them cut them out of
# it (test-cluster.sh, test-quickstart.sh); sourced, not run. A block is the
# indented block after a line "<!-- scripts/SCRIPT runs: NAME -->", so that
# what the README tells a user to type is what a test runs.

# readme_block SCRIPT NAME: the block, without its indent, on stdout; a
# README without it ends the stage with a message.
readme_block() {
  local marker="<!-- scripts/$1 runs: $2 -->" text
  text=$(awk -v marker="$marker" '
    $0 == marker { found = 1; next }
    !found { next }
    /^    / { block = 1; print substr($0, 5); next }
    block || !/^[[:space:]]*$/ { exit }
  ' README.md)
  if [ -z "$text" ]; then
    echo "${1%.sh}: README.md has no indented block after the line $marker" >&2
    exit 1
  fi
  printf '%s\n' "$text"
}
