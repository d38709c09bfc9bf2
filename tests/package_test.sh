#!/usr/bin/env bash
# The Debian package of an already built tree ($1): made with scripts/package,
# unpacked with dpkg -x into a temporary root (no root rights needed), and
# its command-line program started from there.
set -euo pipefail
build=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
deb=$("$(dirname "$0")/../scripts/package" "$build" "$root/out")
echo "package: $(basename "$deb")"
dpkg-deb --field "$deb" Package Version Depends
dpkg -x "$deb" "$root/fs"
version=$("$root/fs/usr/bin/tidelantern-cli" --version)
echo "$version"
[[ $version == "tidelantern-cli "* ]]
for file in usr/share/tidelantern/Help/Tidelantern.htm usr/share/applications/tidelantern.desktop \
  usr/share/icons/hicolor/scalable/apps/tidelantern.svg; do
  [[ -f "$root/fs/$file" ]] || { echo "missing: /$file"; exit 1; }
done
if [[ -f "$build/bin/tidelantern" ]]; then
  for program in tidelantern tidelantern-render; do
    [[ -x "$root/fs/usr/bin/$program" ]] || { echo "missing: /usr/bin/$program"; exit 1; }
  done
  dpkg-deb --field "$deb" Depends | grep -q libqt6webenginecore6-bin
fi
