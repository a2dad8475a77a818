#!/usr/bin/env bash
# The message catalogues keep up with the sources: every source that marks a text for translation
# (kit::Translate and its kin) is listed in po/POTFILES; the template po/pictra.pot holds exactly
# the texts extracted from them now (with the keywords cmake/Gettext.cmake gives xgettext); and
# every catalogue of po/LINGUAS translates every one of them, with nothing fuzzy left. Skips
# (exit 77) without gettext's tools.
#   $1 build folder (unused), $2 source folder
set -euo pipefail
source=$(cd "${2:-$(dirname "$0")/../..}" && pwd)
for tool in xgettext msgcmp msgfmt; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing (gettext)"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
cd "$source"

# Sources that mark texts, against the list.
grep -rlE 'Translate(Later|Plural|InContext)?\("' src --include='*.cpp' | grep -v '^src/kit/support/Catalog.cpp$' |
  sort >"$work/marking"
grep -v '^#' po/POTFILES | sed '/^$/d' | sort >"$work/listed"
missing=$(comm -23 "$work/marking" "$work/listed")
[ -z "$missing" ] || fail "sources with marked texts missing from po/POTFILES: $missing"
stale=$(comm -13 "$work/marking" "$work/listed")
[ -z "$stale" ] || fail "po/POTFILES lists sources without marked texts: $stale"

# The template as the sources make it now; the same texts as the one in po/.
keywords=$(sed -n '/^set(PICTRA_XGETTEXT_KEYWORDS/,/)/p' cmake/Gettext.cmake | grep -o -- '--keyword=[^ )]*')
# shellcheck disable=SC2086 # one keyword a word
xgettext --language=C++ --from-code=UTF-8 $keywords --add-comments=TRANSLATORS: \
  --files-from=po/POTFILES --output="$work/fresh.pot"
msgids() { msgcat --no-location --no-wrap --sort-output "$1" | grep -E '^(msgctxt|msgid|msgid_plural) '; }
if ! diff <(msgids "$work/fresh.pot") <(msgids po/pictra.pot) >"$work/diff"; then
  fail "po/pictra.pot is out of date (cmake --build BUILD --target pictra-pot, then pictra-po): $(cat "$work/diff")"
fi

# Every catalogue translates every text (an untranslated or fuzzy one counts as missing).
while read -r language; do
  case $language in '#'* | '') continue ;; esac
  msgcmp "po/$language.po" "$work/fresh.pot" 2>"$work/$language.cmp" \
    || fail "po/$language.po lacks translations: $(head -c 2000 "$work/$language.cmp")"
  msgfmt --check --output-file=/dev/null "po/$language.po" || fail "po/$language.po does not compile"
done <po/LINGUAS
echo "catalogues: complete"
