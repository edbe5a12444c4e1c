#!/usr/bin/env bash
# Makes data/MVTDict.smh, the proof-reading word list, from our own list of drawing words
# (tools/dictionary/drawing_words.txt): one lower-case word a line, sorted, each once. A rerun gives
# the same bytes.
set -euo pipefail
cd "$(dirname "$0")/.."
tmp=$(mktemp data/.MVTDict.smh.XXXXXX)
trap 'rm -f "$tmp"' EXIT
grep -v '^#' tools/dictionary/drawing_words.txt | tr -s ' \t' '\n\n' | tr 'A-Z' 'a-z' | grep -v '^$' |
    LC_ALL=C sort -u >"$tmp"
chmod 644 "$tmp"
mv "$tmp" data/MVTDict.smh
trap - EXIT
echo "make_dictionary.sh: data/MVTDict.smh written ($(wc -l <data/MVTDict.smh) words)"
