#!/usr/bin/env bash
# Runs the main job: the bundled sample command files through the program, headless, with private
# program and work folders under out/, and says what each run wrote. Each command file writes names of
# its own: out/drawing.tif and out/drawing.dxf (the TIFF the drawing was made from) by the main job,
# out/raster_road.bmp and out/raster_road.tif by the raster road, which must leave the first two alone.
set -uo pipefail
if [ $# -lt 1 ] || [ ! -x "$1" ]; then
    echo "usage: tools/run_sample.sh path/to/morvanta" >&2
    exit 2
fi
exe=$(realpath "$1")
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top" || exit 2
out=out
mkdir -p "$out/program" "$out/work"
# Outputs of an earlier run would pass the checks below: each run starts without them.
rm -f "$out/drawing.tif" "$out/drawing.dxf" "$out/raster_road.bmp" "$out/raster_road.tif"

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

# Says which of the named files a run should have written is missing or empty; fails if any is.
expect_files() {
    local what=$1 missing=0
    shift
    for f in "$@"; do
        if [ ! -s "$f" ]; then
            echo "$what FAILED: $f was not written" >&2
            missing=1
        fi
    done
    return $missing
}

# The main job: the scan loaded, cleaned, written as a Group 4 TIFF, vectorized and written as an R14
# DXF named after that TIFF.
run_command_file samples/convert_to_dxf.cmd
status=$?
tif="$out/drawing.tif"
dxf="$out/drawing.dxf"
if [ $status -eq 0 ] && expect_files "main job" "$tif" "$dxf"; then
    echo "DXF written: $(realpath "$dxf")"
    # Independent readers confirm the files, where the machine has them.
    if command -v tiffinfo >/dev/null 2>&1 && ! tiffinfo "$tif" 2>/dev/null | grep -q 'CCITT Group 4'; then
        echo "main job FAILED: $tif is not a Group 4 TIFF" >&2
        status=1
    fi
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
main_tif_sum=$(sha256sum "$tif" 2>/dev/null)

# The raster road on its own: the scan written again as a Windows bitmap and a Group 4 TIFF.
if ! run_command_file samples/sample.cmd || ! expect_files "raster road" "$out/raster_road.bmp" "$out/raster_road.tif"; then
    echo "raster road FAILED" >&2
    status=1
fi
if [ "$(sha256sum "$tif" 2>/dev/null)" != "$main_tif_sum" ]; then
    echo "raster road FAILED: it changed $tif, the TIFF the drawing came from" >&2
    status=1
fi
exit $status
