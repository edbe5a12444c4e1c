#!/usr/bin/env bash
# Converts many sheets to DXF: one headless morvanta run per sheet, each in a private folder of its
# own and with its own exit status; a folder (or a list) runs on every core through GNU parallel, and
# one line of a list is what one task of a Slurm job array converts (README, "Many sheets").
#
#   tools/convert_folder.sh [options] SOURCE_FOLDER TARGET_FOLDER        every raster of the folder
#   tools/convert_folder.sh [options] --list FILE TARGET_FOLDER          the sheets FILE names, one a line
#   tools/convert_folder.sh [options] --list FILE --task N TARGET_FOLDER the Nth sheet of FILE only
#   tools/convert_folder.sh [options] --sheet FILE TARGET_FOLDER         one sheet
#
# Options:
#   --program PATH     the morvanta to run (default: $MORVANTA, else the morvanta beside this
#                      script, else morvanta on PATH, else the release build of this tree)
#   --program-dir DIR  the settings folder every run reads (default: the program's own choice)
#   --work-root DIR    where each run makes its private folder (default: $TMPDIR, else /tmp)
#   --steps FILE       command-file lines run after each load and before RUNALL (clean-up, settings)
#   --jobs N           runs at once (default: one per core)
#
# Sheet NAME.EXT becomes TARGET_FOLDER/NAME.dxf, put in place only when its run succeeds, so a failed
# sheet leaves no file, or its older one untouched. Exit status: 0 every sheet converted, 1 one or more
# failed, 2 a bad command line.
set -uo pipefail

me=$(realpath -- "$0")
top=$(cd "$(dirname "$me")/.." && pwd)

usage() {
    sed -n '6,9p' "$me" | sed 's/^#   /usage: /' >&2
    echo "options: --program PATH --program-dir DIR --work-root DIR --steps FILE --jobs N" >&2
    exit 2
}
fail_usage() {
    echo "convert_folder: $*" >&2
    exit 2
}

program=${MORVANTA:-}
program_dir=
work_root=${TMPDIR:-/tmp}
steps=
jobs=
sheet=
list=
task=
positional=()
while [ $# -gt 0 ]; do
    case "$1" in
    --program | --program-dir | --work-root | --steps | --jobs | --sheet | --list | --task)
        [ $# -ge 2 ] || fail_usage "$1 needs a value"
        case "$1" in
        --program) program=$2 ;;
        --program-dir) program_dir=$2 ;;
        --work-root) work_root=$2 ;;
        --steps) steps=$2 ;;
        --jobs) jobs=$2 ;;
        --sheet) sheet=$2 ;;
        --list) list=$2 ;;
        --task) task=$2 ;;
        esac
        shift 2
        ;;
    -h | --help) usage ;;
    --) shift; positional+=("$@"); break ;;
    -*) fail_usage "unknown option $1" ;;
    *) positional+=("$1"); shift ;;
    esac
done

# What the mode needs: a target, and exactly one source.
if [ -n "$sheet" ] || [ -n "$list" ]; then
    [ ${#positional[@]} -eq 1 ] || usage
    [ -n "$sheet" ] && [ -n "$list" ] && fail_usage "give --sheet or --list, not both"
    target=${positional[0]}
else
    [ ${#positional[@]} -eq 2 ] || usage
    source_folder=${positional[0]}
    target=${positional[1]}
    [ -d "$source_folder" ] || fail_usage "$source_folder is not a folder"
fi
[ -n "$task" ] && [ -z "$list" ] && fail_usage "--task needs --list"
[ -z "$task" ] || [[ "$task" =~ ^[1-9][0-9]*$ ]] || fail_usage "--task takes a line number from 1"
[ -z "$jobs" ] || [[ "$jobs" =~ ^[1-9][0-9]*$ ]] || fail_usage "--jobs takes a number from 1"

if [ -z "$program" ]; then
    # Installed as morvanta-convert-folder, the program is the one installed beside it.
    [ -x "$(dirname "$me")/morvanta" ] && program=$(dirname "$me")/morvanta
fi
if [ -z "$program" ]; then
    program=$(command -v morvanta || true)
    [ -n "$program" ] || program=$top/build/release/app/morvanta
fi
if [ ! -f "$program" ] || [ ! -x "$program" ]; then
    fail_usage "no program at $program (give --program PATH)"
fi
program=$(realpath -- "$program")
[ -d "$work_root" ] || fail_usage "--work-root $work_root is not a folder"
work_root=$(realpath -- "$work_root")
# Each run's output is named inside the work root, in its command file (see convert_one).
case "$work_root" in
*"'"* | *\\* | *$'\n'* | *$'\r'*) fail_usage "--work-root $work_root: a command file cannot name a folder with an apostrophe, a backslash or a line break" ;;
esac
if [ -n "$steps" ]; then
    [ -f "$steps" ] || fail_usage "--steps $steps is not a file"
    steps=$(realpath -- "$steps")
fi
if [ -n "$program_dir" ]; then
    mkdir -p -- "$program_dir" || fail_usage "cannot make the program folder $program_dir"
    program_dir=$(realpath -- "$program_dir")
fi
mkdir -p -- "$target" || fail_usage "cannot make the target folder $target"
target=$(realpath -- "$target")

# One sheet, one run. Prints one line saying what became of it; returns 0 only when the drawing is
# in place.
convert_one() {
    local sheet=$1 path name stem run status
    if [ ! -f "$sheet" ]; then
        echo "convert_folder: $sheet failed: not a file" >&2
        return 1
    fi
    path=$(realpath -- "$sheet")
    # A command file ends a path at an apostrophe or a line end and reads \ as a separator; such a
    # name cannot be passed on faithfully, so it is refused rather than mangled.
    case "$path" in
    *"'"* | *\\* | *$'\n'* | *$'\r'* | *' ' | *$'\t')
        echo "convert_folder: $sheet failed: a name with an apostrophe, a backslash, a line break or a blank at its end cannot be given to a command file" >&2
        return 1
        ;;
    esac
    name=$(basename -- "$path")
    stem=${name%.*}
    [ -n "$stem" ] || stem=$name
    run=$(mktemp -d "$work_root/morvanta-run.XXXXXX") || {
        echo "convert_folder: $sheet failed: cannot make a private folder under $work_root" >&2
        return 1
    }
    # A cancelled run (Ctrl-C, scancel) takes its private folder with it too.
    trap 'rm -rf -- "$run"; exit 130' INT
    trap 'rm -rf -- "$run"; exit 143' TERM
    {
        echo "REMARK one sheet of tools/convert_folder.sh"
        echo "HIDEWINDOW"
        echo "LOADRASTER"
        echo "$path"
        if [ -n "$steps" ]; then
            cat -- "$steps"
            echo
        fi
        echo "RUNALL"
        echo "SAVEASVECTOR"
        echo "$run/out/$stem.dxf"
        echo "EXIT"
    } >"$run/sheet.cmd"
    mkdir "$run/out" "$run/work"
    # Started inside its private folder, so relative names and stray files stay there.
    local args=(--headless --work-dir "$run/work")
    [ -n "$program_dir" ] && args+=(--program-dir "$program_dir")
    (cd "$run" && exec "$program" "${args[@]}" "$run/sheet.cmd") 2>"$run/stderr" </dev/null
    status=$?
    local said
    while IFS= read -r said || [ -n "$said" ]; do
        printf '%s: %s\n' "$name" "$said"
    done <"$run/stderr" >&2
    local made="$run/out/$stem.dxf"
    if [ $status -eq 0 ] && [ -s "$made" ]; then
        # Copied beside its final name, then renamed: the target never holds half a drawing.
        local partial
        if partial=$(mktemp "$target/.$stem.dxf.XXXXXX") && cat -- "$made" >"$partial" &&
            chmod "$(printf '%o' $((0666 & ~0$(umask))))" "$partial" && mv -f -- "$partial" "$target/$stem.dxf"; then
            echo "converted: $sheet -> $target/$stem.dxf"
        else
            rm -f -- "$partial"
            echo "convert_folder: $sheet failed: could not write $target/$stem.dxf" >&2
            status=1
        fi
    else
        [ $status -eq 0 ] && status=1
        echo "convert_folder: $sheet failed: exit status $status, no drawing written" >&2
    fi
    rm -rf -- "$run"
    return $status
}

if [ -n "$sheet" ]; then
    convert_one "$sheet"
    exit $?
fi

# The sheets of a list (non-blank lines; CR LF line ends work) or of the source folder (the files
# whose extension the program reads as a raster, hidden ones left out), in name order.
sheets=()
if [ -n "$list" ]; then
    [ -f "$list" ] || fail_usage "--list $list is not a file"
    while IFS= read -r line || [ -n "$line" ]; do
        line=${line%$'\r'}
        [ -n "${line//[[:space:]]/}" ] && sheets+=("$line")
    done <"$list"
else
    while IFS= read -r -d '' f; do
        sheets+=("$f")
    done < <(find "$source_folder" -maxdepth 1 -type f ! -name '.*' -regextype posix-extended \
        -iregex '.*\.(tif|tiff|bmp|pcx|img|cal|gp4|cg4|mil|jpg|jpeg|jpe|jp2|j2k|jpt|j2c|jbg|jb2|gif|cit|png|pdf)' \
        -print0 | sort -z)
fi
[ ${#sheets[@]} -gt 0 ] || fail_usage "no sheets to convert"

# Two sheets with one name would write one drawing: refused before anything runs.
duplicates=$(for s in "${sheets[@]}"; do b=$(basename -- "$s"); echo "${b%.*}"; done | sort | uniq -d)
[ -z "$duplicates" ] || fail_usage "sheets share a drawing name: ${duplicates//$'\n'/, }"

if [ -n "$task" ]; then
    [ "$task" -le ${#sheets[@]} ] || fail_usage "--task $task: $list names only ${#sheets[@]} sheets"
    convert_one "${sheets[task - 1]}"
    exit $?
fi

parallel --version 2>/dev/null | grep -q '^GNU parallel' || fail_usage "GNU parallel is not installed (Debian: parallel)"
pass=(--program "$program" --work-root "$work_root")
[ -n "$program_dir" ] && pass+=(--program-dir "$program_dir")
[ -n "$steps" ] && pass+=(--steps "$steps")
joblog=$(mktemp "$work_root/morvanta-joblog.XXXXXX")
printf '%s\0' "${sheets[@]}" |
    parallel -0 -q --jobs "${jobs:-100%}" --joblog "$joblog" "$me" "${pass[@]}" --sheet {} "$target"
# The job log's seventh column is each run's exit status; the first line is its heading.
failed=$(awk -F'\t' 'NR > 1 && $7 != 0 { n++ } END { print n + 0 }' "$joblog")
ran=$(awk 'NR > 1 { n++ } END { print n + 0 }' "$joblog")
rm -f -- "$joblog"
echo "convert_folder: ${#sheets[@]} sheets, $((ran - failed)) converted, $((${#sheets[@]} - ran + failed)) failed"
[ "$failed" -eq 0 ] && [ "$ran" -eq ${#sheets[@]} ]
