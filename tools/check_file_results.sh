#!/usr/bin/env bash
# Fails when product code calls a file operation that reports a status and drops the status: the
# writes of the vector work file and the undo store, the atomic writer, the settings, palette and
# control-point writers, and the C library's writes. clang-tidy's bugprone-unused-return-value
# over every product source of a configured build (compile_commands.json); an explicit (void) is
# a decision the reviewer sees and is not reported. Removing a temporary is clean-up whose failure
# leaves a file in the run's own folder, which goes with the folder, so removals are not listed.
#   tools/check_file_results.sh [build folder]      (default build/test)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build/test}
[ -f "$build/compile_commands.json" ] || {
    echo "check_file_results: no $build/compile_commands.json (configure the build first)" >&2
    exit 2
}
command -v clang-tidy >/dev/null || {
    echo "check_file_results: clang-tidy is not installed (tools/setup.sh test)" >&2
    exit 2
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# GCC's precompiled header and sanitizer flags mean nothing to clang: each product source's command
# without them.
/usr/bin/python3 - "$build/compile_commands.json" "$work/compile_commands.json" "$top" <<'PY'
import json, shlex, sys
entries, kept = json.load(open(sys.argv[1])), []
top = sys.argv[3]
for e in entries:
    f = e['file']
    if 'cmake_pch' in f or any(part in f for part in ('/tests/', '/fuzz/', '/bench/', '/tools/')):
        continue
    if not __import__('os').path.exists(f):
        continue  # a source the build generates, not made yet
    args = e.get('arguments') or shlex.split(e['command'])
    out, skip = [], False
    for i, a in enumerate(args):
        if skip:
            skip = False
            continue
        if a == '-include' and i + 1 < len(args) and 'cmake_pch' in args[i + 1]:
            skip = True
            continue
        if 'cmake_pch' in a or a.startswith(('-Winvalid-pch', '-fsanitize', '-fno-sanitize')):
            continue
        out.append(a)
    kept.append({'directory': e['directory'], 'file': f, 'arguments': out})
json.dump(kept, open(sys.argv[2], 'w'))
PY
functions=(
    ::ResetVectorWorkFile ::WriteVectorRecord ::WriteVectorRecords ::WriteVectorRecordAtPosition
    ::WriteVectorRecordBytes ::CutVectorWorkFile ::AppendVectorRecord ::FinishVectorAppendRun
    ::StoreVectorUndo ::RestoreVectorUndo ::WriteDefaultsFile ::WritePaletteFile ::WriteControlPointsFile
    ::platform::system::AtomicFileWriter::Open ::platform::system::AtomicFileWriter::Commit
    ::platform::system::WriteFileAtomically ::platform::system::TruncateOpenFile
    ::fwrite ::std::fwrite ::rename ::std::rename ::ftruncate ::fsync
)
checked=$(IFS=';'; echo "${functions[*]}")
cat >"$work/.clang-tidy" <<YAML
Checks: '-*,bugprone-unused-return-value'
WarningsAsErrors: '*'
CheckOptions:
  - key: bugprone-unused-return-value.CheckedFunctions
    value: '$checked'
YAML
/usr/bin/python3 -c "import json,sys; [print(e['file']) for e in json.load(open(sys.argv[1]))]" \
    "$work/compile_commands.json" >"$work/files"
status=0
xargs -P "$(nproc)" -n 4 clang-tidy -p "$work" --quiet --config-file="$work/.clang-tidy" \
    --header-filter="^$top/[a-z_]+/.*\.(cpp|h)\$" <"$work/files" >"$work/report" 2>/dev/null || status=1
if grep -q "warning:\|error:" "$work/report"; then
    grep -A2 "warning:\|error:" "$work/report" | sort -u >&2
    echo "check_file_results: file operations whose status is dropped (above)" >&2
    exit 1
fi
[ $status -eq 0 ] || { echo "check_file_results: clang-tidy failed" >&2; exit 1; }
echo "check_file_results: every listed file operation's status is used"
