#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package as an administrator gets it: built by CPack from a Release build of its own, its files and
# dependencies compared with the expected ones, resolved by apt without installing, unpacked into a scratch folder
# and its programs started there. Nothing on the machine is installed or changed.
#
# check_package.sh SOURCE_DIR WORK_DIR NEW_GAME CMAKE CPACK CXX VERSION (NEW_GAME: unused, the package's own runs)
set -euo pipefail
source_dir=$1
work=$2
cmake=$4
cpack=$5
cxx=$6
version=$7

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

if ! command -v dpkg-deb >/dev/null 2>&1; then
  echo "dpkg-deb is not installed: no Debian package can be made or read here; skipped."
  exit 0
fi
for tool in dpkg-shlibdeps file lintian; do
  command -v "$tool" >/dev/null 2>&1 ||
    fail "$tool is missing (bash scripts/packages.sh dpkg-dev file lintian)"
done

# --- Build: Release, no sanitizers, only the three programs. Flags from the environment stay out of it.
build=$work/build
out=$work/out
scratch=$work/scratch
rm -rf "$out" "$scratch"
mkdir -p "$out" "$scratch"
env -u CXXFLAGS -u CPPFLAGS -u LDFLAGS "$cmake" -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE=Release \
  -DTORVALEN_SANITIZE=OFF -DBUILD_TESTING=OFF -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON -DCMAKE_CXX_COMPILER="$cxx" \
  >"$work/configure.log" || { cat "$work/configure.log"; fail "configuring the Release build"; }
"$cmake" --build "$build" --parallel "$(nproc)" --target torvalen-console torvalen-monitor torvalen-new-game torvalen-exchange \
  torvalen-guide \
  >"$work/build.log" ||
  { tail -50 "$work/build.log"; fail "building the Release programs"; }
(cd "$build" && "$cpack" -G DEB -B "$out" >"$work/cpack.log") || { cat "$work/cpack.log"; fail "cpack -G DEB"; }

arch=$(dpkg --print-architecture)
deb=$out/torvalen-console_${version}_${arch}.deb
[ -f "$deb" ] || fail "no $(basename "$deb") in $out: $(ls "$out")"

# --- Control fields.
field() { dpkg-deb -f "$deb" "$1"; }
expect_field() {
  local got
  got=$(field "$1")
  [ "$got" = "$2" ] || fail "$1 is '$got', not '$2'"
}
expect_field Package torvalen-console
expect_field Version "$version"
expect_field Architecture "$arch"
expect_field Section education
expect_field Priority optional
expect_field Maintainer "torvalen-console developers <torvalen@localhost>"
expect_field Suggests sqlite3
description=$(field Description)
summary=$(head -n 1 <<<"$description")
[[ $summary == *TORVALEN* && $summary == *ТОРВАЛЕН* ]] || fail "the summary is not in both languages: $summary"
[ ${#summary} -le 80 ] || fail "the summary is longer than 80 characters"
grep -q '^ The administrator console' <<<"$description" || fail "no English description"
grep -q '^ Консоль администратора' <<<"$description" || fail "no Russian description"

# --- Dependencies, by name: the libraries the binaries link and what Qt loads at run time.
depends=$(field Depends | tr ',' '\n' | sed -e 's/(.*)//' -e 's/^ *//' -e 's/ *$//' | sort)
expected_depends=$(sort <<'EOF'
fonts-dejavu-core
fonts-liberation
libc6
libgcc-s1
libjs-chart.js
libmicrohttpd12
libqt6charts6
libqt6core6
libqt6gui6
libqt6sql6
libqt6sql6-sqlite
libqt6widgets6
libqrencode4
libsodium23
libsqlite3-0
libstdc++6
qt6-qpa-plugins
qt6-translations-l10n
EOF
)
if [ "$depends" != "$expected_depends" ]; then
  diff <(echo "$expected_depends") <(echo "$depends") >&2 || true
  fail "Depends is not the expected list (< expected, > in the package): $(field Depends)"
fi
# Versioned as the binaries need them, not bare names.
field Depends | grep -Eq 'libqt6core6 \(>= 6\.[0-9.]+\)' || fail "libqt6core6 carries no version: $(field Depends)"

# --- Files: every one, with its mode; directories 0755; everything root's.
listing=$(dpkg-deb -c "$deb")
if awk '$2 != "root/root"' <<<"$listing" | grep -q .; then
  fail "files not owned by root: $(awk '$2 != "root/root"' <<<"$listing")"
fi
if awk '$1 ~ /^d/ && $1 != "drwxr-xr-x"' <<<"$listing" | grep -q .; then
  fail "directories that are not 0755: $(awk '$1 ~ /^d/ && $1 != "drwxr-xr-x"' <<<"$listing")"
fi
files=$(awk '$1 !~ /^d/ {print $1, $6}' <<<"$listing" | sort)
expected_files=$(sort <<'EOF'
-rwxr-xr-x ./usr/bin/torvalen-console
-rwxr-xr-x ./usr/bin/torvalen-monitor
-rwxr-xr-x ./usr/bin/torvalen-new-game
-rwxr-xr-x ./usr/bin/torvalen-exchange
-rw-r--r-- ./usr/share/applications/torvalen-console.desktop
-rw-r--r-- ./usr/share/applications/torvalen-monitor.desktop
-rw-r--r-- ./usr/share/applications/torvalen-exchange.desktop
-rw-r--r-- ./usr/share/applications/torvalen-class.desktop
-rw-r--r-- ./usr/share/applications/torvalen-guide.desktop
-rw-r--r-- ./usr/share/icons/hicolor/128x128/apps/torvalen-console.png
-rw-r--r-- ./usr/share/icons/hicolor/128x128/apps/torvalen-monitor.png
-rw-r--r-- ./usr/share/icons/hicolor/128x128/apps/torvalen-exchange.png
-rw-r--r-- ./usr/share/man/man1/torvalen-console.1.gz
-rw-r--r-- ./usr/share/man/man1/torvalen-monitor.1.gz
-rw-r--r-- ./usr/share/man/ru/man1/torvalen-console.1.gz
-rw-r--r-- ./usr/share/man/ru/man1/torvalen-monitor.1.gz
-rw-r--r-- ./usr/share/man/man1/torvalen-new-game.1.gz
-rw-r--r-- ./usr/share/man/ru/man1/torvalen-new-game.1.gz
-rw-r--r-- ./usr/share/man/man1/torvalen-exchange.1.gz
-rw-r--r-- ./usr/share/man/ru/man1/torvalen-exchange.1.gz
-rw-r--r-- ./usr/share/doc/torvalen-console/guide.ru.html
-rw-r--r-- ./usr/share/doc/torvalen-console/guide.html
-rw-r--r-- ./usr/share/doc/torvalen-console/pamyatka.ru.html
-rw-r--r-- ./usr/share/doc/torvalen-console/CHANGELOG.md
-rw-r--r-- ./usr/share/doc/torvalen-console/changelog.gz
-rw-r--r-- ./usr/share/doc/torvalen-console/copyright
-rw-r--r-- ./usr/share/lintian/overrides/torvalen-console
EOF
)
# And every picture the guides' Markdown shows, beside the HTML.
pictures=$(cat "$source_dir"/docs/guide.ru.md "$source_dir"/docs/guide.md "$source_dir"/docs/pamyatka.ru.md |
  grep -o '!\[[^]]*\]([^)]*)' | sed 's/.*(\(.*\))/-rw-r--r-- .\/usr\/share\/doc\/torvalen-console\/\1/' | sort -u)
[ -n "$pictures" ] || fail "the guides show no picture"
expected_files=$(printf '%s\n%s\n' "$expected_files" "$pictures" | sort)
if [ "$files" != "$expected_files" ]; then
  diff <(echo "$expected_files") <(echo "$files") >&2 || true
  fail "the package's files are not the expected ones (< expected, > in the package)"
fi

# --- apt resolves every dependency; a simulation installs nothing and writes no cache.
simulation=$(LC_ALL=C apt-get install --simulate --no-install-recommends -o Dir::Cache::pkgcache= \
  -o Dir::Cache::srcpkgcache= "$deb" 2>&1) || { echo "$simulation" >&2; fail "apt-get cannot install the package"; }
grep -Eq '^Inst torvalen-console |torvalen-console is already the newest version' <<<"$simulation" ||
  { echo "$simulation" >&2; fail "apt-get would not install torvalen-console"; }

# --- Unpacked.
root=$scratch/root
dpkg-deb -x "$deb" "$root"
bin=$root/usr/bin
file "$bin/torvalen-console" "$bin/torvalen-monitor" "$bin/torvalen-new-game" "$bin/torvalen-exchange" | grep -v ', stripped' &&
  fail "a program is not stripped"

doc=$root/usr/share/doc/torvalen-console
head -n 1 "$doc/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not in the machine-readable format"
grep -qx 'License: GPL-3+' "$doc/copyright" || fail "the copyright file names no GPL-3+ licence"
grep -q '/usr/share/common-licenses/GPL-3' "$doc/copyright" || fail "the copyright file does not point at GPL-3"
grep -q "^## \[$version\] - " "$doc/CHANGELOG.md" || fail "the changelog has no entry for $version"
# Debian's own changelog: the same release, compressed reproducibly (no name, no time stamp in the gzip header).
zcat "$doc/changelog.gz" | head -n 1 | grep -qx "torvalen-console ($version) unstable; urgency=medium" ||
  fail "changelog.gz does not start with the $version entry: $(zcat "$doc/changelog.gz" | head -n 1)"
if command -v dpkg-parsechangelog >/dev/null 2>&1; then
  parsed=$(zcat "$doc/changelog.gz" | dpkg-parsechangelog -l- -SVersion) || fail "dpkg-parsechangelog refuses changelog.gz"
  [ "$parsed" = "$version" ] || fail "changelog.gz names version $parsed"
fi
[ "$(od -An -tx1 -j4 -N4 "$doc/changelog.gz" | tr -d ' ')" = 00000000 ] || fail "changelog.gz carries a time stamp"
# The guides as HTML: the Russian one for the teacher, each picture it shows in the package as in docs/.
grep -q 'torvalen-new-game' "$doc/guide.ru.html" || fail "the guide does not say how to make a game folder"
grep -q '<html lang="ru">' "$doc/guide.ru.html" || fail "guide.ru.html is not Russian"
for page in guide.ru guide pamyatka.ru; do
  for picture in $(grep -o '<img src="[^"]*"' "$doc/$page.html" | sed 's/<img src="\(.*\)"/\1/'); do
    cmp -s "$doc/$picture" "$source_dir/docs/$picture" || fail "$page.html shows $picture, not the one in docs/"
  done
done
# The override is for the default contact's tags alone, with a comment that says why.
grep -v '^#' "$root/usr/share/lintian/overrides/torvalen-console" | grep -v '^$' |
  grep -Eqvx 'torvalen-console: bogus-mail-host(-in-debian-changelog)? \*' &&
  fail "the lintian override holds more than the default contact's tags"
grep -q '^# ' "$root/usr/share/lintian/overrides/torvalen-console" || fail "the lintian override says not why"

# The menu's entries: the entry, the command it starts and its icon. The exchange needs no terminal from the menu:
# its window instead.
while read -r entry icon command; do
  desktop=$root/usr/share/applications/$entry.desktop
  program=${command%% *}
  grep -qx "Exec=$command" "$desktop" || fail "$entry.desktop does not start $command"
  [ -x "$bin/$program" ] || fail "$entry.desktop starts a program the package lacks"
  grep -qx "Icon=$icon" "$desktop" || fail "$entry.desktop names another icon"
  [ -f "$root/usr/share/icons/hicolor/128x128/apps/$icon.png" ] || fail "$entry.desktop's icon is not in the package"
  grep -q '^Name\[ru\]=ТОРВАЛЕН: ' "$desktop" || fail "$entry.desktop has no Russian name like the others"
  grep -qx "Categories=Education;Economy;" "$desktop" || fail "$entry.desktop is not in Education;Economy;"
  grep -q "^Keywords=" "$desktop" || fail "$entry.desktop has no Keywords"
  if command -v desktop-file-validate >/dev/null 2>&1; then
    desktop-file-validate "$desktop" || fail "desktop-file-validate refuses $entry.desktop"
  fi
  grep -q '^Comment\[ru\]=' "$desktop" || fail "$entry.desktop has no Russian comment"
  # Started as the menu starts it; --version answers before any window.
  read -ra words <<<"$command"
  text=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$bin/$program" "${words[@]:1}" --version) ||
    fail "$command --version fails"
  [ "$text" = "$program $version" ] || fail "$command --version says '$text'"
done <<'EOF'
torvalen-console torvalen-console torvalen-console
torvalen-monitor torvalen-monitor torvalen-monitor
torvalen-class torvalen-monitor torvalen-monitor --class
torvalen-exchange torvalen-exchange torvalen-exchange --window
torvalen-guide torvalen-console torvalen-monitor --guide
EOF
[ "$(ls "$root/usr/share/applications" | wc -l)" -eq 5 ] || fail "the menu has not five entries"

# --- lintian: no error. Its whole report is shown, warnings included.
lint=$(lintian --tag-display-limit 0 "$deb" 2>&1) || true
echo "$lint"
if grep -q '^E: ' <<<"$lint"; then fail "lintian reports errors"; fi

for page in man1/torvalen-console man1/torvalen-monitor man1/torvalen-new-game man1/torvalen-exchange \
  ru/man1/torvalen-console ru/man1/torvalen-monitor ru/man1/torvalen-new-game ru/man1/torvalen-exchange; do
  gz=$root/usr/share/man/$page.1.gz
  gzip -t "$gz" || fail "$page.1.gz is not gzip"
  zcat "$gz" | grep -q "^\.TH .* \"torvalen-console $version\"" || fail "$page.1 does not name version $version"
  if command -v groff >/dev/null 2>&1; then
    warnings=$(zcat "$gz" | groff -k -man -Tutf8 -ww -z 2>&1)
    [ -z "$warnings" ] || fail "groff warns on $page.1: $warnings"
  fi
  if command -v man >/dev/null 2>&1; then
    MANWIDTH=80 man -l "$gz" 2>/dev/null | grep -q "torvalen" || fail "man -l cannot show $page.1"
  fi
  if command -v lexgrog >/dev/null 2>&1; then
    lexgrog "$gz" | grep -q ': "torvalen-[a-z-]* - ' || fail "no NAME line in $page.1: $(lexgrog "$gz")"
  fi
done
command -v groff >/dev/null 2>&1 || echo "groff is not installed: the manual pages were not rendered."

# Without a display, as a script or a terminal over ssh starts them.
run() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@"; }

for program in torvalen-console torvalen-monitor; do
  status=0
  text=$(run "$bin/$program" --version 2>"$scratch/stderr") || status=$?
  [ "$status" -eq 0 ] || fail "$program --version exits with $status: $(cat "$scratch/stderr")"
  [ "$text" = "$program $version" ] || fail "$program --version says '$text'"
  [ ! -s "$scratch/stderr" ] || fail "$program --version writes to standard error: $(cat "$scratch/stderr")"

  text=$(run env LC_ALL=C LANG= "$bin/$program" --help) || fail "$program --help fails in the C locale"
  [[ $text == "Usage: $program"* ]] || fail "$program --help in the C locale is not English: $text"
  text=$(run env -u LC_ALL -u LC_MESSAGES LANG=ru_RU.UTF-8 "$bin/$program" --help) ||
    fail "$program --help fails in a Russian locale"
  [[ $text == "Использование: $program"* ]] || fail "$program --help in a Russian locale is not Russian: $text"
  grep -q 'fold -b -w150' <<<"$text" || fail "$program --help does not say how to read the news board"

  status=0
  text=$(run env LC_ALL=ru_RU.UTF-8 "$bin/$program" --no-such-option 2>"$scratch/stderr") || status=$?
  [ "$status" -eq 2 ] || fail "$program --no-such-option exits with $status, not 2"
  [ -z "$text" ] || fail "$program --no-such-option writes to standard output: $text"
  grep -q 'неизвестный параметр --no-such-option' "$scratch/stderr" ||
    fail "$program --no-such-option says: $(cat "$scratch/stderr")"
done

for program in torvalen-console torvalen-monitor "torvalen-exchange --window"; do
  status=0
  read -ra words <<<"$program"
  text=$(run "$bin/${words[0]}" "${words[@]:1}" 2>&1) || status=$?
  [ "$status" -eq 2 ] || fail "$program without a display exits with $status, not 2: $text"
  grep -q 'нужен графический сеанс' <<<"$text" || fail "$program without a display says: $text"
done

# --- A new game folder made by the package's own torvalen-new-game, its settings in a scratch folder.
export XDG_CONFIG_HOME=$scratch/config XDG_DATA_HOME=$scratch/data
status=0
text=$(run "$bin/torvalen-new-game" --version) || status=$?
[ "$status" -eq 0 ] && [ "$text" = "torvalen-new-game $version" ] || fail "torvalen-new-game --version says '$text'"
run "$bin/torvalen-new-game" "$scratch/game" >"$scratch/new-game.out" || fail "torvalen-new-game failed"
demo=$scratch/game/work
settings=$XDG_CONFIG_HOME/torvalen/console.ini
[ -f "$settings" ] || fail "torvalen-new-game wrote no settings file"
drive_z=$scratch/game/z
[ -d "$drive_z/resource/team" ] || fail "the new game has no team folder"
[ "$(ls "$scratch/game/c/sobyt" | wc -l)" -eq 28 ] || fail "the new game has not 28 hook scripts"
status=0
run "$bin/torvalen-new-game" "$scratch/game" 2>"$scratch/stderr" || status=$?
[ "$status" -eq 1 ] || fail "torvalen-new-game into a folder not empty exits with $status, not 1"
# From the folder it made, the check finds only that no team is registered yet.
status=0
report=$(run "$bin/torvalen-monitor" --check 2>&1) || status=$?
[ "$status" -eq 1 ] || { echo "$report" >&2; fail "the check of a new game exits with $status, not 1"; }
[ "$(grep -c '^ОШИБКА:' <<<"$report")" -eq 1 ] && grep -q '^ОШИБКА: не зарегистрировано ни одной команды' <<<"$report" ||
  { echo "$report" >&2; fail "the check of a new game finds more than the missing teams"; }

# Starting quantities 50 for all 17 resources: an 8-byte little-endian double every 9 bytes.
slots() {
  local i
  for ((i = 0; i < 17; i++)); do
    printf '\x00\x00\x00\x00\x00\x00\x49\x40'
    if [ "$i" -lt 16 ]; then printf '\x00'; fi
  done
}
slots >"$demo/rfefsf"
# A team file: the password "1" as a text record (type 8, length 1), then the slots from byte 10.
{
  printf '\x08\x00\x01\x00\x31\x00\x00\x00\x00'
  slots
} >"$drive_z/resource/team/Альфа"
[ "$(stat -c %s "$demo/rfefsf")" -eq 152 ] || fail "rfefsf is not 152 bytes"
[ "$(stat -c %s "$drive_z/resource/team/Альфа")" -eq 161 ] || fail "the team file is not 161 bytes"

check() {
  status=0
  report=$(run "$bin/torvalen-monitor" --check --workdir "$demo" 2>&1) || status=$?
}
check
[ "$status" -eq 0 ] || { echo "$report" >&2; fail "the check of a ready game exits with $status, not 0"; }
grep -q 'Игру можно начинать' <<<"$report" || { echo "$report" >&2; fail "the check does not let a ready game start"; }
grep -q 'зарегистрировано команд: 1 («Альфа»)' <<<"$report" || { echo "$report" >&2; fail "the check missed the team"; }

rm "$demo/rfefsf" "$scratch/game/c/sobyt/ccc9.bat"
check
[ "$status" -eq 1 ] || { echo "$report" >&2; fail "the check of a game without a hook exits with $status, not 1"; }
grep -q '^ВНИМАНИЕ: нет файла стартовых количеств rfefsf' <<<"$report" ||
  { echo "$report" >&2; fail "the check does not name the missing rfefsf"; }
grep -q '^ОШИБКА: нет сценария c:\\sobyt\\ccc9.bat' <<<"$report" ||
  { echo "$report" >&2; fail "the check does not name the missing hook"; }
[ ! -e "$demo/rfefsf" ] || fail "the check created rfefsf"

# --- The class view served by the unpacked monitor, the chart library coming from libjs-chart.js's folder.
if [ -f /usr/share/javascript/chart.js/chart.min.js ]; then
  # Not through run(): a function in the background is a subshell, and the signal must reach the server itself.
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$bin/torvalen-monitor" --serve 127.0.0.1:0 --workdir "$demo" \
    >"$scratch/serve.out" 2>"$scratch/serve.err" &
  server=$!
  for _ in $(seq 1 100); do
    grep -q 'http://' "$scratch/serve.out" && break
    sleep 0.1
  done
  port=$(grep -o 'http://127\.0\.0\.1:[0-9]*' "$scratch/serve.out" | head -n 1 | sed 's/.*://')
  [ -n "$port" ] || { kill "$server"; fail "--serve printed no address: $(cat "$scratch/serve.out" "$scratch/serve.err")"; }
  exec 3<>"/dev/tcp/127.0.0.1/$port"
  printf 'GET /chart.js HTTP/1.0\r\n\r\n' >&3
  answer=$(timeout 10 head -c 2000 <&3 | tr -d '\r')
  exec 3<&-
  kill -TERM "$server"
  wait "$server" || fail "--serve did not end with status 0 at SIGTERM"
  grep -q '^HTTP/1.[01] 200' <<<"$answer" || fail "the unpacked server does not serve the chart library: $answer"
  grep -q 'Chart.js v3' <<<"$answer" || fail "/chart.js is not Debian's Chart.js: $answer"
else
  echo "libjs-chart.js is not installed: the served page was not tried."
fi

echo "The package $(basename "$deb") holds what it should, resolves, and its programs run unpacked."
