#!/usr/bin/env bash
# Checks the Debian package of a build: its file list, owners and modes, its
# declared dependencies, the libraries its programs need, its desktop entry,
# the window program's unattended run from the unpacked tree without a
# display, and what the maintainer scripts make and a purge removes.
#
# package_test.sh BUILD_DIR PACKAGE_NAME "PROGRAM;PROGRAM..." ["MODULE_FILE;..."]
set -uo pipefail
build="$1" name="$2"
IFS=';' read -r -a programs <<<"$3"
IFS=';' read -r -a modules <<<"${4:-}"
deb="$(ls -t "$build/${name}"_*.deb 2>/dev/null | head -n1)"
[ -n "$deb" ] || { echo "no ${name}_*.deb in $build" >&2; exit 1; }
echo "package: $deb"

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# ---- file list, owners, modes ------------------------------------------------
expected=()
for p in "${programs[@]}"; do expected+=("./opt/oxbrin/$p -rwxr-xr-x"); done
for m in "${modules[@]}"; do expected+=("./opt/oxbrin/$m -rw-r--r--"); done
expected+=(
  "./usr/share/applications/$name.desktop -rw-r--r--"
  "./usr/share/doc/$name/changelog.gz -rw-r--r--"
  "./usr/share/doc/$name/copyright -rw-r--r--"
  "./usr/share/icons/hicolor/scalable/apps/$name.svg -rw-r--r--"
  "./usr/share/lintian/overrides/$name -rw-r--r--"
)
listing="$(dpkg-deb -c "$deb")" || fail "dpkg-deb -c"
got_files="$(awk '$1 !~ /^d/ { print $6 " " $1 }' <<<"$listing" | sort)"
want_files="$(printf '%s\n' "${expected[@]}" | sort)"
[ "$got_files" = "$want_files" ] || fail "files differ:
$(diff <(echo "$want_files") <(echo "$got_files"))"
bad_owner="$(awk '$2 != "root/root"' <<<"$listing")"
[ -z "$bad_owner" ] || fail "not owned by root: $bad_owner"
bad_dir="$(awk '$1 ~ /^d/ && $1 != "drwxr-xr-x"' <<<"$listing")"
[ -z "$bad_dir" ] || fail "directory modes: $bad_dir"

# ---- control fields --------------------------------------------------------------
depends="$(dpkg-deb -f "$deb" Depends)"
for lib in libqt6widgets6 libfbclient2 libssl3 libpugixml1v5; do
  grep -qE "(^|, )$lib( |,|$)" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
[ "$(dpkg-deb -f "$deb" Package)" = "$name" ] || fail "package name"

# ---- unpacked tree -------------------------------------------------------------
root="$scratch/root"
dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x"
dpkg-deb -e "$deb" "$root/DEBIAN" || fail "dpkg-deb -e"
for p in "${programs[@]}" "${modules[@]}"; do
  missing="$(ldd "$root/opt/oxbrin/$p" 2>&1 | grep 'not found')"
  [ -z "$missing" ] || fail "$p needs libraries nobody has: $missing"
  file "$root/opt/oxbrin/$p" | grep -q 'not stripped' && fail "$p is not stripped"
done

desktop="$root/usr/share/applications/$name.desktop"
exec_path="$(sed -n 's/^Exec=//p' "$desktop")"
icon="$(sed -n 's/^Icon=//p' "$desktop")"
[ "$exec_path" = /opt/oxbrin/OxbrinGUI ] || fail "desktop Exec=$exec_path"
[ -x "$root$exec_path" ] || fail "desktop Exec names no program of the package"
[ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "desktop Icon=$icon has no file"

# The maintainer scripts honour DPKG_ROOT, so they run here against the
# scratch root only.
for s in postinst postrm; do
  [ -x "$root/DEBIAN/$s" ] || fail "no executable $s"
done
DPKG_ROOT="$root" "$root/DEBIAN/postinst" configure || fail "postinst configure"
registry="$root/var/lib/oxbrin/scm"
[ -d "$registry" ] || fail "postinst made no service registry folder"

# ---- the unattended run from the unpacked tree, without a display ---------------
# Without the classic agent's files beside it the program says so (on standard
# error, there being no display), logs it beside itself and ends with 0.
out="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM OXBRIN_SCM_DIR="$registry" \
  timeout 120 "$root/opt/oxbrin/OxbrinGUI" /autoconfig 2>&1)"
rc=$?
[ "$rc" -eq 0 ] || fail "OxbrinGUI /autoconfig ended with $rc: $out"
grep -q 'Corvena.xml' <<<"$out" || fail "no message about the classic agent's files: $out"
ls "$root/opt/oxbrin/Logs/"*_GUI*.txt >/dev/null 2>&1 || fail "no GUI log beside the program"

# ---- purge ---------------------------------------------------------------------------
# Each case: whether photos are stored, then the package's own files go (as
# dpkg removes them) and postrm purge runs. The storage always stays; the
# program folder goes only once nothing is left in it.
for stored in yes no; do
  case_root="$scratch/purge-$stored"
  rm -rf "$case_root" && cp -a "$root" "$case_root"
  dir="$case_root/opt/oxbrin"
  printf '[HTTPServer]\nServerPort=8085\n' >"$dir/Oxbrin.ini"
  if [ "$stored" = yes ]; then
    mkdir -p "$dir/LocalStorage/ab" && echo photo >"$dir/LocalStorage/ab/abcdef"
  fi
  awk '$1 !~ /^d/ { print $6 }' <<<"$listing" | (cd "$case_root" && xargs rm -f)
  DPKG_ROOT="$case_root" "$case_root/DEBIAN/postrm" purge || fail "postrm purge ($stored)"
  [ ! -e "$case_root/var/lib/oxbrin" ] || fail "purge left the service registry ($stored)"
  [ ! -e "$dir/Logs" ] && [ ! -e "$dir/Oxbrin.ini" ] || fail "purge left logs or settings ($stored)"
  if [ "$stored" = yes ]; then
    [ "$(cat "$dir/LocalStorage/ab/abcdef" 2>/dev/null)" = photo ] || fail "purge touched the storage"
  else
    [ ! -e "$dir" ] || fail "purge left an empty program folder: $(ls -A "$dir")"
  fi
done

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
echo "package: all checks passed"
