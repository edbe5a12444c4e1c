#!/usr/bin/env bash
# Runs the main job: the bundled sample command files through the program, headless, with private
# program and work folders under out/, and says what each run wrote.
set -uo pipefail
if [ $# -lt 1 ] || [ ! -x "$1" ]; then
    echo "usage: tools/run_sample.sh path/to/morvanta" >&2
    exit 2
fi
exe=$(realpath "$1")
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
out=out
mkdir -p "$out/program" "$out/work"

# Runs one command file; prints the files it wrote into out/ and returns the program's status.
run_command_file() {
    local file=$1 marker status
    marker=$(mktemp)
    sleep 1 # file times have one-second steps on some file systems
    echo "== $file"
    "$exe" --headless --program-dir "$out/program" --work-dir "$out/work" "$file"
    status=$?
    local written
    written=$(find "$out" -maxdepth 1 -type f -newer "$marker" | sort)
    rm -f "$marker"
    if [ -n "$written" ]; then
        echo "wrote:"
        while IFS= read -r f; do
            local what=""
            if command -v identify >/dev/null 2>&1; then
                what=$(identify -format '%m %wx%h %[depth]-bit %C' "$f" 2>/dev/null | head -1)
            fi
            echo "  $(realpath "$f")  ($(stat -c %s "$f") bytes${what:+, $what})"
        done <<<"$written"
    else
        echo "wrote nothing"
    fi
    return $status
}

# The main job: the scan loaded, vectorized and written as an R14 DXF.
run_command_file samples/convert_to_dxf.cmd
status=$?
dxf="$out/drawing.dxf"
if [ $status -eq 0 ] && [ -s "$dxf" ]; then
    echo "DXF written: $(realpath "$dxf")"
    # An independent reader confirms the file, where the machine has one.
    if /usr/bin/python3 -c "import ezdxf" 2>/dev/null; then
        /usr/bin/python3 - "$dxf" <<'PY'
import sys
from collections import Counter
from ezdxf import recover
doc, auditor = recover.readfile(sys.argv[1])
counts = Counter(e.dxftype() for e in doc.modelspace())
print("ezdxf: %d errors, entities: %s" % (len(auditor.errors), ", ".join("%s %d" % kv for kv in sorted(counts.items()))))
PY
    fi
else
    echo "main job FAILED: exit status $status" >&2
    [ $status -eq 0 ] && status=1
fi

# The raster road on its own: the scan written again as a Windows bitmap and a Group 4 TIFF.
run_command_file samples/sample.cmd || status=1
exit $status
