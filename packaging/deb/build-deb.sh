#!/usr/bin/env bash
# Builds zuvo_<version>_<arch>.deb in the build tree BUILD from its CMake install: the program folder
# /opt/zuvo and the component "deb" (unit, polkit rule, menu entry, manual pages, copyright, changelog,
# lintian override), with the maintainer scripts of this folder. The dependencies are the Debian
# packages of the libraries the programs link (dpkg-shlibdeps) and the Qt plugins they load at run time.
# Usage: build-deb.sh BUILD VERSION
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
version=$2
arch=$(dpkg --print-architecture)
folder=/opt/zuvo
stage=$build/deb-root
deb=$build/zuvo_${version}_${arch}.deb

rm -rf "$stage"
DESTDIR=$stage cmake --install "$build" --prefix "$folder" --strip >/dev/null
DESTDIR=$stage cmake --install "$build" --prefix "$folder" --component deb >/dev/null
# Manual pages and the changelog compressed as policy asks (gzip -9n: no name or time stamp).
gzip -9n "$stage"/usr/share/man/man*/* "$stage/usr/share/doc/zuvo/changelog"
# The changelog names the version the package is built as.
if [ "$(dpkg-parsechangelog -l "$here/changelog" -S Version)" != "$version" ]; then
    echo "build-deb: packaging/deb/changelog has no entry for version $version" >&2
    exit 1
fi
programs=()
for p in ZuvoEngineSVC ZuvoEngine zuvoctl; do
    if [ ! -x "$stage$folder/$p" ]; then
        echo "build-deb: $p was not built in $build" >&2
        exit 1
    fi
    programs+=("$stage$folder/$p")
done
# As dh_strip leaves them: without the compilers' notes (cmake --install --strip keeps .comment).
strip --remove-section=.comment "${programs[@]}"

# dpkg-shlibdeps wants a source package around the binaries it reads.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/debian"
printf 'Source: zuvo\n\nPackage: zuvo\nArchitecture: any\n' >"$work/debian/control"
depends=$(cd "$work" && dpkg-shlibdeps -O "${programs[@]}" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
if [ -z "$depends" ]; then
    echo "build-deb: dpkg-shlibdeps found no dependencies" >&2
    exit 1
fi

mkdir -p "$stage/DEBIAN"
size=$(du -sk --exclude=DEBIAN "$stage" | cut -f1)
sed -e "s/@VERSION@/$version/" -e "s/@ARCH@/$arch/" -e "s/@SIZE@/$size/" -e "s/@DEPENDS@/$depends/" \
    "$here/control.in" >"$stage/DEBIAN/control"
install -m 0755 "$here/postinst" "$here/prerm" "$here/postrm" "$stage/DEBIAN/"
(cd "$stage" && find . -path ./DEBIAN -prune -o -type f -printf '%P\n' | LC_ALL=C sort | xargs md5sum) \
    >"$stage/DEBIAN/md5sums"
# Every path root's in the archive: the maintainer scripts give the writable parts to zuvo.
find "$stage" -type d -exec chmod 0755 {} +
dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >/dev/null
echo "$deb"
