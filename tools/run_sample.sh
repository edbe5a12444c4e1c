#!/usr/bin/env bash
# Runs the main job: the bundled sample through the program, headless, in a private folder.
set -euo pipefail
exe=$1
top=$(cd "$(dirname "$0")/.." && pwd)
out="$top/out"
mkdir -p "$out"
"$exe" --help
echo "main job: the conversion of the bundled sample arrives with the command-file interpreter"
