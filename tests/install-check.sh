#!/usr/bin/env bash
# Installs the build into a throwaway prefix and checks what a desktop needs of it: the
# program, a desktop entry naming it and the icon the entry names.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
entry="$prefix/share/applications/com.tavelmoor.kavriworkspacemac.desktop"
icon="$prefix/share/icons/hicolor/scalable/apps/com.tavelmoor.kavriworkspacemac.svg"
[ -x "$prefix/bin/KavriWorkspaceApp" ] || { echo "install: the program is missing"; exit 1; }
[ -f "$entry" ] || { echo "install: the desktop entry is missing"; exit 1; }
[ -f "$icon" ] || { echo "install: the icon is missing"; exit 1; }
grep -qx 'Exec=KavriWorkspaceApp' "$entry" || { echo "install: the entry does not start the program"; exit 1; }
grep -qx 'Icon=com.tavelmoor.kavriworkspacemac' "$entry" || { echo "install: the entry names another icon"; exit 1; }
grep -q '<svg' "$icon" || { echo "install: the icon is not an SVG"; exit 1; }
echo "install: program, desktop entry and icon in place"
