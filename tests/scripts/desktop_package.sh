#!/usr/bin/env bash
# Desktop integration and the Debian package: one version everywhere (both programs' --version,
# the manual pages, the metadata's newest release, the Debian changelog, the package); the
# desktop entry (desktop-file-validate) lists exactly the MIME types the translators read
# (pictra-tool formats), as does the AppStream metadata (appstreamcli), which also gives the
# homepage, release notes and the release screenshot at its real size; the manual pages format
# without warnings; the installed shared-mime-info package makes the desktop recognise a written
# raw bitmap stream (xdg-mime, by name and by content, in a private MIME database); the package
# built by CPack holds the programs, the desktop entry, every icon size, the metadata, the MIME
# package, the manual pages, the changelog, the licence and the message catalogue of every
# language in po/LINGUAS (as `cmake --install` installs them too), depends on the libraries the
# programs link, and lintian finds no error or warning in it, nor, in a hardened build, a
# missing hardening flag. Sanitised builds skip the package.
# Arguments: the build folder and the source folder. Exit status 77 when a tool is missing
# (scripts/install-deps.sh test installs them all).
set -uo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
id=org.pictra.Pictra
desktop="$source/data/$id.desktop"
metainfo="$source/data/$id.metainfo.xml"
tool="$build/src/pictra-tool"
pictra="$build/src/pictra"
changelog="$source/data/debian/changelog"
screenshot="$source/data/screenshots/main-window.png"
mime_package="$source/data/mime/$id.xml"
icon_sizes=(16 22 24 32 48 64 128 256 512)
mapfile -t languages < <(grep -v '^#' "$source/po/LINGUAS" | sed '/^ *$/d')
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

for needed in desktop-file-validate appstreamcli groff dpkg-deb dpkg-shlibdeps dpkg-parsechangelog \
  cpack identify readelf lintian xdg-mime mimetype update-mime-database xmllint; do
  command -v "$needed" >/dev/null || { echo "SKIP: $needed is not installed"; exit 77; }
done

cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
version=$(cache_value CMAKE_PROJECT_VERSION)
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"

# One version: both programs print the project's.
[ -x "$pictra" ] || fail "no $pictra"
[ "$("$pictra" --version 2>&1)" = "Pictra $version" ] || fail "pictra --version: $("$pictra" --version 2>&1)"
[ "$("$tool" --version 2>&1)" = "pictra-tool $version" ] || fail "pictra-tool --version: $("$tool" --version 2>&1)"
changed=$(dpkg-parsechangelog -l "$changelog" -S Version 2>"$work/out") \
  || fail "dpkg-parsechangelog: $(cat "$work/out")"
[ "$changed" = "$version" ] || fail "the Debian changelog's newest entry is $changed, the project is $version"

# The desktop entry and the metadata are valid.
desktop-file-validate "$desktop" >"$work/out" 2>&1 || fail "desktop-file-validate: $(cat "$work/out")"
[ -s "$work/out" ] && fail "desktop-file-validate has remarks: $(cat "$work/out")"
appstreamcli validate --no-net --pedantic "$metainfo" >"$work/out" 2>&1 \
  || fail "appstreamcli validate: $(cat "$work/out")"

entry() { sed -n "s/^$1=//p" "$desktop"; }
[ "$(entry Name)" = "Pictra" ] || fail "the desktop entry is not named Pictra"
[ "$(entry Exec)" = "pictra %F" ] || fail "Exec is \"$(entry Exec)\", not \"pictra %F\""
[ "$(entry Icon)" = "$id" ] || fail "Icon is \"$(entry Icon)\", not $id"
[ "$(entry StartupWMClass)" = "$id" ] || fail "StartupWMClass is \"$(entry StartupWMClass)\", not $id"
[ "$(entry StartupNotify)" = "true" ] || fail "StartupNotify is \"$(entry StartupNotify)\", not true"
grep -q "<id>$id</id>" "$metainfo" || fail "the metadata's id is not $id"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" \
  || fail "the metadata does not launch $id.desktop"
newest=$(grep -o '<release version="[^"]*"' "$metainfo" | head -1 | sed 's/.*version="//; s/"//')
[ "$newest" = "$version" ] || fail "the metadata's newest release is $newest, the project is $version"
metadata() { xmllint --xpath "string($1)" "$metainfo" 2>/dev/null; }
[ -n "$(metadata "/component/releases/release[1]/description")" ] \
  || fail "the metadata's newest release has no release notes"
homepage=$(metadata '/component/url[@type="homepage"]')
[ -n "$homepage" ] || fail "the metadata gives no homepage"
# The release screenshot, as the metadata describes it.
shot='/component/screenshots/screenshot[@type="default"]/image'
[ -n "$(metadata "$shot")" ] || fail "the metadata has no default screenshot"
got=$(identify -format '%m %wx%h' "$screenshot" 2>/dev/null)
[ "$got" = "PNG $(metadata "$shot/@width")x$(metadata "$shot/@height")" ] \
  || fail "$screenshot is \"$got\", the metadata says $(metadata "$shot/@width")x$(metadata "$shot/@height")"

# Every MIME type a translator reads, listed explicitly in both (desktops ignore image/*).
[ -x "$tool" ] || fail "no $tool"
"$tool" formats | awk -F'\t' '$2 ~ /^in *$/ { print $4 }' | sort -u >"$work/read"
[ -s "$work/read" ] || fail "pictra-tool formats lists no input MIME types"
entry MimeType | tr ';' '\n' | sed '/^$/d' | sort >"$work/desktop"
sort -u "$work/desktop" | cmp -s - "$work/desktop" || fail "the desktop entry lists a MIME type twice"
diff "$work/read" "$work/desktop" >"$work/out" \
  || fail "desktop entry MimeType differs from what the translators read (< read, > listed): $(cat "$work/out")"
sed -n 's:.*<mediatype>\(.*\)</mediatype>.*:\1:p' "$metainfo" | sort >"$work/metainfo"
diff "$work/read" "$work/metainfo" >"$work/out" \
  || fail "metadata mediatypes differ from what the translators read: $(cat "$work/out")"

# The manual pages format cleanly.
for page in pictra pictra-tool; do
  file="$build/data/man/$page.1"
  [ -f "$file" ] || { fail "no built manual page $file"; continue; }
  groff -man -Tutf8 -ww -z "$file" >"$work/out" 2>&1 || fail "groff failed on $page.1"
  [ -s "$work/out" ] && fail "groff warns about $page.1: $(cat "$work/out")"
  grep -q "Pictra $version" "$file" || fail "$page.1 does not carry version $version"
done
grep -q 'Pictra_settings' "$build/data/man/pictra.1" || fail "pictra.1 does not name the settings file"
grep -q 'recently-used.xbel' "$build/data/man/pictra.1" || fail "pictra.1 does not name recently-used.xbel"
for section in OPTIONS KEYS FILES ENVIRONMENT; do
  grep -q "^\.SH $section\$" "$build/data/man/pictra.1" || fail "pictra.1 has no $section section"
done
# Every option `pictra --help` lists is in the page (both are made from one table).
"$build/src/pictra" --help | sed -n 's/^  \(-[^ ]*\).*/\1/p' | tr -d , | while read -r option; do
  grep -qF -- ".B $(printf '%s' "$option" | sed 's/-/\\-/g')" "$build/data/man/pictra.1" \
    || { echo "pictra.1 lacks the option $option" >"$work/missing-option"; }
done
[ ! -s "$work/missing-option" ] || fail "$(cat "$work/missing-option")"
for command in formats identify convert scale transform; do
  grep -q "^\.B.* $command" "$build/data/man/pictra-tool.1" || fail "pictra-tool.1 lacks $command"
done

# The MIME package, installed as `cmake --install` does into a prefix of its own and used by
# itself: xdg-mime names a raw bitmap stream that pictra-tool wrote, by its name and, without a
# known extension, by its content; text that starts with "bits" stays text.
cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1 \
  || fail "cmake --install: $(tail -5 "$work/install.log")"
# The message catalogues, as the build compiled them.
[ ${#languages[@]} -gt 0 ] || fail "po/LINGUAS names no language"
for language in "${languages[@]}"; do
  catalogue=share/locale/$language/LC_MESSAGES/pictra.mo
  cmp -s "$work/prefix/$catalogue" "$build/$catalogue" \
    || fail "cmake --install did not install the $language catalogue as built ($catalogue)"
done
mime_env() {
  env -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION -u KDE_FULL_SESSION -u GNOME_DESKTOP_SESSION_ID \
    XDG_DATA_HOME="$work/home" XDG_DATA_DIRS="$work/prefix/share" "$@"
}
mime_env update-mime-database "$work/prefix/share/mime" >"$work/out" 2>&1 \
  || fail "update-mime-database: $(cat "$work/out")"
[ -s "$work/out" ] && fail "update-mime-database remarks on the MIME package: $(cat "$work/out")"
typed=$work/typed
mkdir "$typed"
"$tool" convert "$source/data/samples/gradient.png" "$typed/picture.bits" \
  --type image/x-be-bitmap >"$work/out" 2>&1 || fail "pictra-tool convert to a bitmap stream: $(cat "$work/out")"
cp "$typed/picture.bits" "$typed/picture-without-extension"
printf 'bits and pieces\n' >"$typed/notes-without-extension"
filetype() { mime_env xdg-mime query filetype "$typed/$1" 2>&1; }
for check in "picture.bits image/x-be-bitmap" "picture-without-extension image/x-be-bitmap"; do
  set -- $check
  [ "$(filetype "$1")" = "$2" ] || fail "xdg-mime names $1 \"$(filetype "$1")\", not $2"
done
[ "$(filetype notes-without-extension)" != image/x-be-bitmap ] \
  || fail "xdg-mime takes text starting with \"bits\" for a raw bitmap stream"

if [ -n "$(cache_value PICTRA_SANITIZE)" ]; then
  echo "sanitised build: the package is not built"
  [ "$failures" -eq 0 ] && echo "desktop integration checks passed"
  exit $((failures > 0))
fi

# The package.
(cd "$build" && cpack -G DEB -B "$work/package" >"$work/cpack.log" 2>&1) \
  || { fail "cpack failed: $(tail -20 "$work/cpack.log")"; exit 1; }
deb=$(ls "$work"/package/pictra_*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || { fail "cpack made no pictra_*.deb: $(ls "$work/package")"; exit 1; }

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = "pictra" ] || fail "package name $(field Package)"
[ "$(field Version)" = "$version" ] || fail "package version $(field Version), project $version"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "architecture $(field Architecture)"
depends=$(field Depends)
depends_on() { echo "$depends" | tr ',|' '\n\n' | sed 's/^ *//; s/[ (].*//; s/:.*//' | grep -qx "$1"; }
for package in libqt6core6 libqt6gui6 libpng16-16 libjpeg62-turbo libtiff6 libgif7 libwebp7 \
  shared-mime-info; do
  depends_on "$package" || fail "Depends lacks $package: $depends"
done
[ "$(field Recommends)" = "qt6-wayland, qt6-translations-l10n" ] \
  || fail "Recommends is \"$(field Recommends)\", not qt6-wayland (the Wayland platform) and qt6-translations-l10n (Qt's dialogs translated)"
[ "$(field Homepage)" = "$homepage" ] || fail "the package's Homepage \"$(field Homepage)\" is not the metadata's $homepage"
# The description names every format a translator reads.
for format in PNG JPEG TIFF GIF WebP BMP HEIF AVIF "JPEG XL" "raw bitmap stream"; do
  field Description | tr '\n' ' ' | sed 's/  */ /g' | grep -qF "$format" \
    || fail "the package description does not name $format"
done

# lintian: no error and no warning; in a hardened build no hardening tag either (lintian gives
# those as information).
lintian_status=0
lintian --display-info "$deb" >"$work/tags" 2>"$work/lintian.err" || lintian_status=$?
if grep -E '^[EW]: ' "$work/tags" >"$work/out"; then
  fail "lintian: $(cat "$work/out")"
elif [ "$lintian_status" -ne 0 ]; then
  fail "lintian failed (status $lintian_status): $(cat "$work/lintian.err")"
fi
if [ "$(cache_value PICTRA_HARDENED)" = ON ] && grep -E '^.: [^ ]+ hardening-' "$work/tags" >"$work/out"; then
  fail "lintian, hardened build: $(cat "$work/out")"
fi

dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort >"$work/files"
expected=(
  ./usr/bin/pictra
  ./usr/bin/pictra-tool
  ./usr/libexec/pictra/pictra-codecs.so
  ./usr/libexec/pictra/pictra-decoder
  ./usr/share/applications/$id.desktop
  ./usr/share/doc/pictra/changelog.gz
  ./usr/share/doc/pictra/copyright
  ./usr/share/icons/hicolor/scalable/apps/$id.svg
  ./usr/share/man/man1/pictra-tool.1.gz
  ./usr/share/man/man1/pictra.1.gz
  ./usr/share/metainfo/$id.metainfo.xml
  ./usr/share/mime/packages/$id.xml
)
for size in "${icon_sizes[@]}"; do expected+=("./usr/share/icons/hicolor/${size}x$size/apps/$id.png"); done
for language in "${languages[@]}"; do expected+=("./usr/share/locale/$language/LC_MESSAGES/pictra.mo"); done
printf '%s\n' "${expected[@]}" | sort | diff - "$work/files" >"$work/out" \
  || fail "package contents differ (< expected, > packed): $(cat "$work/out")"

mkdir "$work/root"
dpkg-deb -x "$deb" "$work/root"
for size in "${icon_sizes[@]}"; do
  icon="$work/root/usr/share/icons/hicolor/${size}x$size/apps/$id.png"
  got=$(identify -format '%m %wx%h' "$icon" 2>/dev/null)
  [ "$got" = "PNG ${size}x$size" ] || fail "the $size px icon is \"$got\""
done
# Every library a packed program links comes from a package it depends on.
for binary in "$work"/root/usr/bin/* "$work"/root/usr/libexec/pictra/*; do
  for soname in $(readelf -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    owners=$(dpkg -S "*/$soname" 2>/dev/null | awk -F': ' -v so="/$soname" \
      'substr($2, length($2) - length(so) + 1) == so { split($1, p, ":"); print p[1] }' | sort -u)
    [ -n "$owners" ] || { fail "no installed package holds $soname (linked by ${binary##*/})"; continue; }
    found=0
    for owner in $owners; do depends_on "$owner" && found=1; done
    [ "$found" -eq 1 ] || fail "${binary##*/} links $soname from $owners, which Depends lacks"
  done
done
for language in "${languages[@]}"; do
  catalogue=usr/share/locale/$language/LC_MESSAGES/pictra.mo
  cmp -s "$work/root/$catalogue" "$build/share/locale/$language/LC_MESSAGES/pictra.mo" \
    || fail "the packed $language catalogue differs from the built one"
done
for page in pictra pictra-tool; do
  gzip -t "$work/root/usr/share/man/man1/$page.1.gz" || fail "$page.1.gz is not gzip data"
done
cmp -s "$work/root/usr/share/applications/$id.desktop" "$desktop" || fail "packed desktop entry differs"
cmp -s "$work/root/usr/share/mime/packages/$id.xml" "$mime_package" || fail "packed MIME package differs"
gzip -dc "$work/root/usr/share/doc/pictra/changelog.gz" | cmp -s - "$changelog" || fail "packed changelog differs"
cmp -s "$work/root/usr/share/doc/pictra/copyright" "$source/LICENSE" || fail "packed licence differs"
for binary in pictra pictra-tool; do
  mode=$(stat -c %a "$work/root/usr/bin/$binary")
  [ "$mode" = 755 ] || fail "usr/bin/$binary has mode $mode"
done

[ "$failures" -eq 0 ] && echo "desktop integration and package checks passed"
exit $((failures > 0))
