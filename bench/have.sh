# Sourced by the benchmark scripts. have COMMAND PACKAGE installs PACKAGE
# when COMMAND is missing and we may (root with apt-get); otherwise it says in
# one line that the part needing COMMAND is skipped, and fails.
have() {
  local command=$1 package=$2
  command -v "$command" >/dev/null && return 0
  if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$package" >/dev/null 2>&1 ||
      { apt-get update -q >/dev/null 2>&1 && DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$package" >/dev/null 2>&1; } || true
  fi
  command -v "$command" >/dev/null && return 0
  echo "$(basename "$0"): $command not available, skipped" >&2
  return 1
}
