#!/usr/bin/env bash
# Installs what the Windows cross-build and its wine run need, and builds the
# static mingw-w64 libpng, libjpeg, libogg, libvorbis and libFLAC that Debian
# does not package.
#
# The libraries are built from Debian's own source packages and kept under
# ~/.cache/kestreldune/mingw-deps (KD_WINDOWS_DEPS overrides it), outside any
# build tree, so a rerun on the same machine skips them. The source lists for
# apt-get source live in a private apt state next to them; the system's apt
# configuration is left alone.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix libz-mingw-w64-dev
  binutils-mingw-w64-x86-64
  wine wine64
  xvfb xauth x11-utils
  cmake ninja-build ccache dpkg-dev sox
  juce-modules-source libgtest-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "windows-setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
else
  echo "windows-setup: all packages present"
fi

cache_root="${KD_CACHE_DIR:-$HOME/.cache/kestreldune}"
deps="${KD_WINDOWS_DEPS:-$cache_root/mingw-deps}"
toolchain="$PWD/cmake/toolchains/mingw-w64-x86_64.cmake"
stamp="$deps/.complete-v3"

if [ -f "$stamp" ]; then
  echo "windows-setup: mingw libpng, libjpeg, libogg, libvorbis and libFLAC cached in $deps"
  exit 0
fi

work="$cache_root/mingw-deps-work"
rm -rf "$work" "$deps"
mkdir -p "$work"

# A private apt state whose lists hold the deb-src entries of the system's
# Debian sources, so apt-get source works without editing /etc/apt.
apt_state="$work/apt"
mkdir -p "$apt_state/sources" "$apt_state/lists/partial" "$apt_state/cache/archives/partial"
for f in /etc/apt/sources.list.d/*.sources; do
  [ -e "$f" ] || continue
  grep -q "debian" "$f" || continue
  sed -e 's/^Types:.*$/Types: deb-src/' "$f" > "$apt_state/sources/$(basename "$f")"
done
if [ -f /etc/apt/sources.list ]; then
  sed -n -e 's/^deb \(.*\)$/deb-src \1/p' /etc/apt/sources.list > "$apt_state/sources/main.list"
fi
apt_options=(
  -o "Dir::Etc::SourceList=/dev/null"
  -o "Dir::Etc::SourceParts=$apt_state/sources"
  -o "Dir::State::Lists=$apt_state/lists"
  -o "Dir::Cache=$apt_state/cache"
  -o "Debug::NoLocking=1"
  -o "APT::Sandbox::User=root"
)
apt-get "${apt_options[@]}" update -q
# The newest source first; when a mirror lacks it (security updates are not
# always mirrored as sources), the release's own version.
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
for source_package in libpng1.6 libjpeg-turbo libogg libvorbis flac; do
  (cd "$work" && { apt-get "${apt_options[@]}" source -q "$source_package" \
                   || apt-get "${apt_options[@]}" source -q "$source_package/$codename"; })
done

jobs="${KD_JOBS:-$(nproc)}"
source_dir() { find "$work" -maxdepth 1 -type d -name "$1-*" | head -n 1; }
png_src=$(source_dir libpng1.6)
jpeg_src=$(source_dir libjpeg-turbo)
ogg_src=$(source_dir libogg)
vorbis_src=$(source_dir libvorbis)
flac_src=$(source_dir flac)

common=(
  -G Ninja
  -DCMAKE_TOOLCHAIN_FILE="$toolchain"
  -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_INSTALL_PREFIX="$deps"
  -DCMAKE_POSITION_INDEPENDENT_CODE=OFF
)

# libjpeg-turbo: static only, no SIMD (that would need nasm) and no tools.
cmake -S "$jpeg_src" -B "$work/build-jpeg" "${common[@]}" \
  -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF
cmake --build "$work/build-jpeg" --parallel "$jobs" --target jpeg-static
mkdir -p "$deps/include" "$deps/lib"
cp "$work/build-jpeg/libjpeg.a" "$deps/lib/libjpeg.a"
cp "$jpeg_src/jpeglib.h" "$jpeg_src/jmorecfg.h" "$jpeg_src/jerror.h" "$jpeg_src/jpegint.h" \
   "$work/build-jpeg/jconfig.h" "$deps/include/"
# JUCE includes jpeglib.h inside a namespace of its own and takes `boolean`
# from there. libjpeg-turbo's Windows jconfig.h skips its typedef when the
# Windows headers (rpcndr.h) came first, so make the typedef unconditional;
# it is the same type as rpcndr.h's.
sed -i -e '/#ifndef __RPCNDR_H__/,/#endif/{/#ifndef __RPCNDR_H__/d;/#endif/d}' "$deps/include/jconfig.h"
if ! grep -q "typedef unsigned char boolean;" "$deps/include/jconfig.h"; then
  cat >> "$deps/include/jconfig.h" <<'EOF_JCONFIG'

/* mingw-w64: the Windows headers' boolean (unsigned char). */
#ifndef HAVE_BOOLEAN
#define HAVE_BOOLEAN
#endif
typedef unsigned char boolean;
EOF_JCONFIG
fi

# libpng: static only, against mingw's zlib.
cmake -S "$png_src" -B "$work/build-png" "${common[@]}" \
  -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DSKIP_INSTALL_EXECUTABLES=ON \
  -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include
cmake --build "$work/build-png" --parallel "$jobs"
cmake --install "$work/build-png"

test -f "$deps/lib/libpng.a" || cp "$deps/lib/libpng16.a" "$deps/lib/libpng.a"

# The codecs behind the framework's FLAC and Ogg Vorbis formats: only their
# libraries are built (no programs, tests, examples or documents) and copied
# with their public headers.
cmake -S "$ogg_src" -B "$work/build-ogg" "${common[@]}" -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF
cmake --build "$work/build-ogg" --parallel "$jobs" --target ogg
mkdir -p "$deps/include/ogg" "$deps/include/vorbis" "$deps/include/FLAC"
cp "$work/build-ogg/libogg.a" "$deps/lib/"
cp "$ogg_src/include/ogg/ogg.h" "$ogg_src/include/ogg/os_types.h" "$work/build-ogg/include/ogg/config_types.h" "$deps/include/ogg/"

cmake -S "$vorbis_src" -B "$work/build-vorbis" "${common[@]}" -DBUILD_SHARED_LIBS=OFF \
  -DOGG_INCLUDE_DIR="$deps/include" -DOGG_LIBRARY="$deps/lib/libogg.a"
cmake --build "$work/build-vorbis" --parallel "$jobs" --target vorbis vorbisenc vorbisfile
cp "$work/build-vorbis/lib/libvorbis.a" "$work/build-vorbis/lib/libvorbisenc.a" "$work/build-vorbis/lib/libvorbisfile.a" "$deps/lib/"
cp "$vorbis_src/include/vorbis/"*.h "$deps/include/vorbis/"

# libFLAC alone, without Ogg FLAC, and without the stack protector, which
# would need mingw's libssp at link time.
cmake -S "$flac_src" -B "$work/build-flac" "${common[@]}" -DBUILD_SHARED_LIBS=OFF \
  -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DBUILD_DOCS=OFF \
  -DINSTALL_MANPAGES=OFF -DWITH_OGG=OFF -DWITH_STACK_PROTECTOR=OFF -DWITH_FORTIFY_SOURCE=OFF
cmake --build "$work/build-flac" --parallel "$jobs" --target FLAC
cp "$work/build-flac/src/libFLAC/libFLAC.a" "$deps/lib/"
cp "$flac_src/include/FLAC/"*.h "$deps/include/FLAC/"

rm -rf "$work"
touch "$stamp"
echo "windows-setup: mingw libpng, libjpeg, libogg, libvorbis and libFLAC built into $deps"
