#!/bin/bash
# Installs the Debian packages the tests need when they are missing.
# Usage: ensure-packages.sh package...
set -e
missing_packages() {
  missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
}
missing_packages "$@"
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "error: missing Debian packages: ${missing[*]} (install them as root: apt-get install ${missing[*]})" >&2
  exit 1
fi
# Tests run in parallel may ask at the same time: one installs, the others
# wait for it and look again.
exec 9>/var/lock/tavi-ensure-packages.lock
flock 9
missing_packages "$@"
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${missing[@]}" >/dev/null
