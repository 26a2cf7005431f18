#!/usr/bin/env bash
# Extracts every resource of a Windows executable with wrestool (icoutils), as it is stored, into
# one file each, named TYPE-NAME: the type and name as numbers, or as strings when they are ones.
# Usage: extract-resources.sh WRESTOOL EXECUTABLE DIRECTORY
set -euo pipefail
wrestool=$1
executable=$2
directory=$3
rm -rf "$directory"
mkdir -p "$directory"
listing=$("$wrestool" --list "$executable")
[ -n "$listing" ] || { echo "no resources in $executable" >&2; exit 1; }
while read -r type name _; do
  type=${type#--type=}
  type=${type//\'/}
  name=${name#--name=}
  name=${name//\'/}
  "$wrestool" --extract --raw --type="$type" --name="$name" "$executable" >"$directory/$type-$name"
done <<<"$listing"
