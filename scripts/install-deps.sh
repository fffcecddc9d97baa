#!/usr/bin/env bash
# Installs the Debian packages the console needs to build and test, and any named after them.
#   install-deps.sh [--package | --fuzz] [package ...]
# "--package" adds the tools of packaging and the release checks, "--fuzz" clang and its fuzzing
# runtime. Runs apt-get as root, or through sudo when started as another user, and only when
# something is missing.
set -euo pipefail

packages=(cmake ninja-build g++ librapidxml-dev libgtest-dev libgmock-dev shellcheck groff-base mandoc
          ansible-core openssh-server openssh-client python3-pytest sudo
          prometheus prometheus-node-exporter prometheus-alertmanager systemd
          chromium chromium-driver python3-selenium python3-jsonschema
          icinga2-bin icinga2-common nagios-nrpe-server nagios-nrpe-plugin monitoring-plugins-basic
          nagios4-core ansible-lint yamllint pylint pycodestyle python3-voluptuous git time faketime
          python3-hypothesis)
case "${1:-}" in
  --package)
    shift
    packages+=(devscripts lintian man-db dpkg-dev file)
    ;;
  --fuzz)
    shift
    packages+=(clang-14 libclang-rt-14-dev)
    ;;
esac
packages+=("$@")

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

as_root=()
[[ $(id -u) -ne 0 ]] && as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
# The servers among these (nrpe, icinga2, prometheus ...) are started by the tests, each on
# 127.0.0.1 and stopped by its process id: none is started by its package here.
policy=/usr/sbin/policy-rc.d
if [[ ! -e $policy ]]; then
  "${as_root[@]}" sh -c "printf '#!/bin/sh\nexit 101\n' >$policy && chmod 0755 $policy"
  trap '"${as_root[@]}" rm -f "$policy"' EXIT
fi
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
