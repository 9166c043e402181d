# Sourced by the test scripts that run a build tree: configure_build DIR
# configures DIR with the default preset when it is the preset's own tree
# (build/default), and as a RelWithDebInfo tree of its own otherwise.
configure_build() {
  if [ "$1" = build/default ]; then
    cmake --preset default >/dev/null
  else
    cmake -S . -B "$1" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  fi
}
