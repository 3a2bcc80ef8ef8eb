#!/usr/bin/env bash
# Writes the source of this checkout as the upstream tarball Debian's tools
# and the GPL offer name: FOLDER/skivora_<version>.orig.tar.gz, the version
# being debian/changelog's without its Debian revision.
# usage: scripts/orig-tarball.sh FOLDER
#
# The files are git's: the tracked files as they are in the work tree, so
# that a change not yet committed is packaged too. debian/ is among them: the
# project makes its own Debian packages, and the tarball alone is then the
# whole source of every package, with the scripts that build and install
# what they need (scripts/deps.sh reads debian/control). Every time in the
# tarball is SOURCE_DATE_EPOCH, else debian/changelog's date, so one source
# gives the same bytes wherever it is packed.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 FOLDER" >&2; exit 2; }
out=$(cd "$1" && pwd)
cd "$(dirname "$0")/.."

# The newest entry's first and last lines:
#   skivora (0.1.0-1) unstable; urgency=medium
#    -- Name <address>  Sun, 20 Dec 2026 12:00:00 +0000
read -r source version _ < debian/changelog
version=${version#(}
version=${version%)}
upstream=${version%-*}
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  stamp=$(grep -m1 '^ -- ' debian/changelog)
  SOURCE_DATE_EPOCH=$(date -d "${stamp##*>  }" +%s)
fi

# git stash create gives a commit of the work tree's tracked files (nothing
# when they are as HEAD has them); it changes neither the tree nor the stash.
tree=$(GIT_AUTHOR_NAME=package GIT_AUTHOR_EMAIL=package@localhost \
  GIT_COMMITTER_NAME=package GIT_COMMITTER_EMAIL=package@localhost git stash create)
[ -n "$tree" ] || tree=HEAD

name=$source-$upstream
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git archive --format=tar --prefix="$name/" "$tree" | tar -x -C "$work"
# Sorted, owned by root, git's modes (644, 755), one time, gzip without a
# name or time of its own.
tar --sort=name --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner \
  --mode=go-w --format=gnu -C "$work" -c "$name" | gzip -9n >"$work/orig.tar.gz"
mv "$work/orig.tar.gz" "$out/${source}_$upstream.orig.tar.gz"
echo "$out/${source}_$upstream.orig.tar.gz"
