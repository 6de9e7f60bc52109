#!/usr/bin/env bash
# Sets up a Debian 12 machine for Velmorin, builds it, and then either starts it or runs every test.
#   bash scripts/velmorin.sh run    install what is missing, build, start Velmorin
#   bash scripts/velmorin.sh test   install what is missing, build, run every test with ctest
#   bash scripts/velmorin.sh package   install what is missing, build, make the Debian package
#                                      build/velmorin_<version>_amd64.deb and check it as a distribution would
set -euo pipefail

action=${1:-}
case "$action" in
    run|test|package) ;;
    *) echo "usage: bash scripts/velmorin.sh run|test|package" >&2; exit 2 ;;
esac

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$top/build"

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

packages=(
    # build tools and Qt 6
    cmake ninja-build g++ pkg-config qt6-base-dev qt6-base-dev-tools libgl1-mesa-dev libxkbcommon-dev
    qt6-qpa-plugins
    # fonts metric-compatible with Arial, Times New Roman, Courier New, Calibri and Cambria, and fonts for the
    # world's scripts (Greek, Cyrillic, Arabic, Hebrew, Indic, Thai, Chinese, Japanese, Korean...)
    fonts-liberation2 fonts-crosextra-carlito fonts-crosextra-caladea fonts-noto-core fonts-noto-cjk
    # printing: CUPS, its filters (pdftopdf), Ghostscript for PostScript jobs of the companion PDF printer
    cups cups-daemon cups-client cups-bsd cups-filters libcups2-dev ghostscript
    # the word processor (the GUI build: the no-GUI one cannot print) and its C++ SDK
    libreoffice-writer libreoffice-core libreoffice-dev
    # joining the jobs of a document that the office splits into one PDF
    qpdf
    # reading PDFs back in the tests; process tools
    poppler-utils procps
)
if [ "$action" = package ]; then
    packages+=(
        # making the package (dependencies from the shared libraries), checking it, and watching the installed
        # program find its files (packaging/check-package.sh)
        dpkg-dev file lintian desktop-file-utils appstream inotify-tools
    )
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    as_root apt-get update
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -o DPkg::Lock::Timeout=600 --no-install-recommends "${missing[@]}"
fi

werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORIN_WERROR=$werror
cmake --build "$build"

if [ "$action" = package ]; then
    rm -f "$build"/velmorin_*.deb
    (cd "$build" && cpack -G DEB)
    deb=$(ls "$build"/velmorin_*_amd64.deb)
    # Checked from the package's own files, as a distribution would.
    unpacked=$(mktemp -d)
    trap 'rm -rf "$unpacked"' EXIT
    dpkg-deb -x "$deb" "$unpacked"
    desktop-file-validate "$unpacked/usr/share/applications/velmorin.desktop"
    # The home page's domain is a reserved example name: its addresses cannot be fetched.
    appstreamcli validate --no-net "$unpacked"/usr/share/metainfo/*.metainfo.xml
    lintian --fail-on error "$deb"
    echo "Package: $deb"
    exit 0
fi

# The companion PDF printer (backend, queue, cupsd), and the WordPad stand-in's registration for this user.
as_root bash "$top/printer/setup.sh" "$build"
bash "$top/scripts/register-wordpad.sh" "$build"

if [ "$action" = run ]; then
    exec "$build/bin/velmorin"
fi
cd "$build"
ctest --output-on-failure
