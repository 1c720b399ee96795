#!/usr/bin/env bash
# `make install` and `make install-user` lay the app out where desktops look, the installed program
# finds its query engine beside it, the user-level install handles orvelle:// links (and no data type),
# and uninstalling takes everything away again.
set -euo pipefail
root=$1
build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
id=orvelle.studio.desk

check_laid() { # prefix
  local p=$1
  for f in bin/orvelle bin/orvelle-cmd lib/orvelle/libduckdb.so lib/orvelle/orvelle-engine share/applications/$id.desktop \
           share/icons/hicolor/scalable/apps/$id.svg share/mime/packages/$id.xml; do
    [ -f "$p/$f" ] || fail "$p/$f was not laid"
  done
  [ -x "$p/bin/orvelle" ] || fail "the program is not executable"
  local desktop=$p/share/applications/$id.desktop
  grep -qxF "Exec=$p/bin/orvelle %U" "$desktop" || fail "Exec line: $(grep ^Exec "$desktop")"
  for t in text/csv application/json application/jsonl application/vnd.apache.parquet application/vnd.ms-excel \
           application/vnd.openxmlformats-officedocument.spreadsheetml.sheet x-scheme-handler/orvelle; do
    grep -q "^MimeType=.*$t;" "$desktop" || fail "MimeType lacks $t"
  done
  if command -v desktop-file-validate > /dev/null; then desktop-file-validate "$desktop" || fail "invalid launcher"; fi
  if command -v update-desktop-database > /dev/null; then
    grep -q "^x-scheme-handler/orvelle=$id.desktop" "$p/share/applications/mimeinfo.cache" ||
      fail "the desktop database was not refreshed"
  fi
  if command -v update-mime-database > /dev/null; then
    [ -f "$p/share/mime/application/jsonl.xml" ] && [ -f "$p/share/mime/application/vnd.apache.parquet.xml" ] ||
      fail "the MIME database was not refreshed"
  fi
}

# The installed tool answers a command through the engine, loaded from the installed library by the
# installed engine worker.
check_runs() { # prefix
  local p=$1
  printf 'a,b\n1,2\n3,4\n' > "$work/t.csv"
  local out
  out=$(XDG_DATA_HOME=$work/appdata LD_DEBUG=files "$p/bin/orvelle-cmd" get_file_metadata "{\"filePath\":\"$work/t.csv\"}" 2> "$work/ld.log") ||
    fail "the installed tool failed: $out"
  case $out in *'"column_names":["a","b"],"num_rows":2'*) ;; *) fail "unexpected answer: $out" ;; esac
  grep -q "file=$p/lib/orvelle/libduckdb.so" "$work/ld.log" || fail "the engine was not loaded from $p/lib/orvelle"
}

check_gone() { # prefix
  local left
  left=$(find "$1" -type f \( -name 'orvelle*' -o -name "$id*" -o -name libduckdb.so \) 2>/dev/null || true)
  [ -z "$left" ] || fail "left after uninstall: $left"
}

# System-wide form, into a temporary prefix.
prefix=$work/prefix
make -s -C "$root" install BUILD="$build" PREFIX="$prefix" > /dev/null 2>> "$work/make.err"
check_laid "$prefix"
check_runs "$prefix"
[ ! -e "$work/home/.config/mimeapps.list" ] || fail "a system install touched the user's handlers"
make -s -C "$root" uninstall BUILD="$build" PREFIX="$prefix" > /dev/null 2>> "$work/make.err"
check_gone "$prefix"
echo "ok: install and uninstall under a prefix"

# User form, into a temporary home.
export HOME=$work/home
unset XDG_CONFIG_HOME XDG_DATA_HOME
mkdir -p "$HOME/.config"
printf '[Default Applications]\ntext/csv=other.desktop\n' > "$HOME/.config/mimeapps.list"
make -s -C "$root" install-user BUILD="$build" > /dev/null 2>> "$work/make.err"
check_laid "$HOME/.local"
check_runs "$HOME/.local"
list=$HOME/.config/mimeapps.list
grep -qxF "x-scheme-handler/orvelle=$id.desktop" "$list" || fail "not the handler of orvelle:// links: $(cat "$list")"
grep -qxF "text/csv=other.desktop" "$list" || fail "the user's CSV handler changed"
if grep -v '^x-scheme-handler/orvelle=' "$list" | grep -q "$id"; then fail "made the default for a data type"; fi
if command -v gio > /dev/null; then
  seen=$(gio mime x-scheme-handler/orvelle 2>&1 || true)
  case $seen in *"Default application for "*": $id.desktop"*) ;; *) fail "the desktop does not see the handler: $seen" ;; esac
fi
make -s -C "$root" uninstall-user BUILD="$build" > /dev/null 2>> "$work/make.err"
check_gone "$HOME/.local"
if grep -q "$id" "$list"; then fail "the handler entry stayed"; fi
grep -qxF "text/csv=other.desktop" "$list" || fail "the user's CSV handler was lost"
echo "ok: install-user and uninstall-user"
