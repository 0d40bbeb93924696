#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# CHANGELOG.md (Keep a Changelog) in Debian's changelog format, for a native package's changelog.gz.
# debian-changelog.sh CHANGELOG.md PACKAGE MAINTAINER
set -eu
LC_ALL=C
export LC_ALL
awk -v package="$2" -v maintainer="$3" '
function flush() {
  if (item == "") return
  # Each entry as a bullet, wrapped at 78 columns with its continuation indented.
  n = split(item, words, " ")
  line = "  *"
  for (i = 1; i <= n; i++) {
    if (length(line) + 1 + length(words[i]) > 78 && line != "  *" && line != "   ") {
      print line
      line = "   "
    }
    line = line " " words[i]
  }
  print line
  item = ""
}
function close_entry() {
  flush()
  if (version != "") {
    cmd = "date -u -R -d " date " 2>/dev/null || date -u -R"
    cmd | getline stamp
    close(cmd)
    print ""
    print " -- " maintainer "  " stamp
    print ""
  }
}
/^## \[/ {
  close_entry()
  version = $2
  gsub(/[\[\]]/, "", version)
  date = $4
  # "Unreleased" and the like are no release of the package.
  if (version !~ /^[0-9]/) { version = ""; next }
  print package " (" version ") unstable; urgency=medium"
  print ""
  next
}
version == "" { next }
/^### / { flush(); next }
/^- / { flush(); item = substr($0, 3); next }
/^ +[^ ]/ { sub(/^ +/, ""); item = item " " $0; next }
/^$/ { flush(); next }
{ if (item == "") item = $0; else item = item " " $0 }
END { close_entry() }
' "$1" | sed -e '$ { /^$/ d }'
