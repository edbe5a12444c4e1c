#!/usr/bin/env python3
"""Lists the product functions the linker drops from the morvanta executable, and fails on any that
tools/unlinked_allow.txt does not name.

A function nothing in the program reaches is either a feature the user cannot get to (its unit tests
pass because they call it by hand) or code left behind; both are faults. The check links the program
once more, into a scratch folder, with every product library loaded whole and the linker's garbage
collection printing what it removes (the objects are compiled with -ffunction-sections, see the top
CMakeLists.txt). Of what it removes it keeps the functions with external linkage defined in a
product library: inline functions and template instances (weak symbols) and internal helpers go
with the function that uses them.

usage: tools/check_unlinked.py BUILD_DIR [--allow FILE] [--list]
  --list  prints every dropped product function, allowed or not, and exits 0.
"""

import argparse
import os
import re
import shlex
import subprocess
import sys
import tempfile

# The folders whose code is the program; tests/, bench/, fuzz/ and tools/ are not.
PRODUCT_FOLDERS = (
    "app", "core", "services", "platform", "resources", "shell", "recognition", "raster_edit",
    "raster_formats", "vectorize", "vector_formats", "pdf", "filters", "view", "vector_edit", "scanning",
)

# lld: "removing unused section lib.a(member.o):(.text.SYMBOL)"; GNU ld: "ld: removing unused section
# '.text.SYMBOL' in file 'lib.a(member.o)'".
REMOVED = (re.compile(r"^removing unused section (?P<file>[^(:]+?)(?:\((?P<member>[^)]+)\))?:\(\.text\.(?P<sym>[^)]+)\)$"),
           re.compile(r"removing unused section '\.text\.(?P<sym>[^']+)' in file '(?P<file>[^'(]+?)(?:\((?P<member>[^)]+)\))?'$"))


def fail(message):
    print(f"check_unlinked: {message}", file=sys.stderr)
    sys.exit(1)


def is_product(path):
    return not os.path.isabs(path) and path.split("/", 1)[0] in PRODUCT_FOLDERS


def link_command(build_dir):
    out = subprocess.run(["ninja", "-C", build_dir, "-t", "commands", "app/morvanta"], check=True,
                         capture_output=True, text=True).stdout.strip().splitlines()
    if not out:
        fail("ninja knows no command for app/morvanta")
    command = out[-1].strip()
    # CMake wraps a link as ": && LINK && :".
    command = re.sub(r"^:\s*&&\s*", "", command)
    command = re.sub(r"\s*&&\s*:$", "", command)
    return shlex.split(command)


def product_libraries(build_dir):
    found = set()
    for folder in PRODUCT_FOLDERS:
        for root, _, files in os.walk(os.path.join(build_dir, folder)):
            for name in files:
                if name.endswith(".a"):
                    found.add(os.path.relpath(os.path.join(root, name), build_dir))
    return found


def relink(build_dir, args, scratch):
    """The program's link with every product archive loaded whole; returns the linker's removals."""
    archives, whole = [], set()
    inside_whole = False
    for arg in args:
        if "--whole-archive" in arg and "--no-whole-archive" not in arg:
            inside_whole = True
        if "--pop-state" in arg or "--no-whole-archive" in arg:
            inside_whole = False
        if arg.endswith(".a") and is_product(arg):
            if inside_whole:
                whole.add(arg)
            elif arg not in archives:
                archives.append(arg)
    archives = [a for a in archives if a not in whole]
    try:
        at = args.index("-o")
    except ValueError:
        fail("the link command of app/morvanta names no output")
    command = (args[:at] + ["-o", os.path.join(scratch, "morvanta"), "-Wl,--gc-sections", "-Wl,--print-gc-sections",
               "-Wl,--whole-archive"] + archives + ["-Wl,--no-whole-archive"] + args[at + 2:])
    run = subprocess.run(command, cwd=build_dir, capture_output=True, text=True)
    if run.returncode != 0:
        fail("the check's link of morvanta failed:\n" + run.stderr[-4000:])
    return set(archives) | whole, (run.stdout + run.stderr).splitlines()


def global_functions(build_dir, files):
    """{(file, member, mangled name)} of the functions with external linkage the files define."""
    result = set()
    for path in sorted(files):
        out = subprocess.run(["nm", "-A", "--defined-only", path], cwd=build_dir, check=True,
                             capture_output=True, text=True).stdout
        for line in out.splitlines():
            parts = line.split()
            if len(parts) != 3 or parts[1] != "T":
                continue
            # "archive:member:address" or "object:address"
            member = parts[0][len(path) + 1:].rpartition(":")[0] if path.endswith(".a") else ""
            result.add((path, member, parts[2]))
    return result


def demangle(names):
    out = subprocess.run(["c++filt"], input="\n".join(names) + "\n", check=True, capture_output=True,
                         text=True).stdout.splitlines()
    return dict(zip(names, out))


def bare_name(signature):
    """The qualified name without its parameter list and qualifiers: the name the allow list uses."""
    text = re.sub(r"\s+(const|volatile|&|&&)$", "", signature.strip())
    text = re.sub(r"\s+(const|volatile|&|&&)$", "", text)
    if text.endswith(")"):
        depth = 0
        for i in range(len(text) - 1, -1, -1):
            if text[i] == ")":
                depth += 1
            elif text[i] == "(":
                depth -= 1
                if depth == 0:
                    text = text[:i]
                    break
    return text.replace("[abi:cxx11]", "")


def read_allow_list(path):
    """[(pattern, reason, line number)]: one function a line, "name  # reason"; "*" matches any text."""
    entries = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            name, sep, reason = line.partition(" # ")
            if not sep or not reason.strip():
                fail(f"{path}:{number}: an entry needs its reason after \" # \": {line}")
            entries.append((name.strip(), reason.strip(), number))
    return entries


def matches(pattern, name):
    return re.fullmatch(".*".join(re.escape(part) for part in pattern.split("*")), name) is not None


def source_lines(build_dir, files, symbols):
    """{mangled name: "file:line"} from the debug information, for the report."""
    where = {}
    for path in sorted(files):
        out = subprocess.run(["nm", "-l", "--defined-only", path], cwd=build_dir, capture_output=True,
                             text=True).stdout
        for line in out.splitlines():
            parts = line.split()
            if len(parts) >= 4 and parts[2] in symbols:
                where[parts[2]] = os.path.relpath(parts[3], os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    return where


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser()
    parser.add_argument("build_dir")
    parser.add_argument("--allow", default=os.path.join(here, "unlinked_allow.txt"))
    parser.add_argument("--list", action="store_true")
    options = parser.parse_args()
    build_dir = options.build_dir

    args = link_command(build_dir)
    linked, lines = None, None
    with tempfile.TemporaryDirectory(prefix="morvanta-unlinked-") as scratch:
        linked, lines = relink(build_dir, args, scratch)
    # A product library the program does not link at all would hide every function in it.
    missing = sorted(product_libraries(build_dir) - linked)
    if missing:
        fail("product libraries not linked into morvanta: " + ", ".join(missing))
    # Both backends are in the one executable; without the window's the check would miss its code.
    if not any(a.endswith("libmorvanta_platform_qt.a") for a in linked):
        fail("morvanta is linked without the Qt backend (platform/qt): install Qt 6 (tools/setup.sh)")

    removed = set()
    for line in lines:
        m = next((r.search(line.strip()) for r in REMOVED if r.search(line.strip())), None)
        if m and is_product(m["file"]):
            removed.add((m["file"], m["member"] or "", m["sym"]))
    objects = [a for a in linked] + sorted({f for f, _, _ in removed if not f.endswith(".a")})
    dropped = sorted(removed & global_functions(build_dir, set(objects)), key=lambda r: r[2])
    names = demangle([sym for _, _, sym in dropped])
    # A standard library function the compiler emitted out of line is not ours to wire.
    dropped = [d for d in dropped if not names[d[2]].startswith(("std::", "__gnu_cxx::"))]

    entries = read_allow_list(options.allow)
    used = set()
    unallowed = []
    for path, member, sym in dropped:
        signature = names[sym]
        name = bare_name(signature)
        hit = next((e for e in entries if matches(e[0], name)), None)
        if hit:
            used.add(hit[2])
        if options.list:
            print(f"{'allowed ' if hit else 'UNLINKED'} {signature}  [{path}]")
        elif not hit:
            unallowed.append((path, sym, signature))
    if options.list:
        return 0
    stale = [e for e in entries if e[2] not in used]
    if unallowed:
        where = source_lines(build_dir, {p for p, _, _ in unallowed}, {s for _, s, _ in unallowed})
        print(f"check_unlinked: {len(unallowed)} product functions are never linked into morvanta.", file=sys.stderr)
        print("Call each from where the program needs it, delete it, move a test-only one into tests/,"
              f" or name it with its reason in {os.path.relpath(options.allow)}:", file=sys.stderr)
        for path, sym, signature in unallowed:
            print(f"  {signature}    {where.get(sym, path)}", file=sys.stderr)
    if stale:
        print(f"check_unlinked: entries of {os.path.relpath(options.allow)} that name no dropped function"
              " (the function is linked now, or gone): remove them:", file=sys.stderr)
        for pattern, _, number in stale:
            print(f"  line {number}: {pattern}", file=sys.stderr)
    if unallowed or stale:
        return 1
    print(f"check_unlinked: every product function is linked into morvanta"
          f" ({len(dropped)} dropped ones are on the allow list)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
