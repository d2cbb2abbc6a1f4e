#!/usr/bin/env python3
"""Runs clang's checks over a compile database made by clang_db.py.

    clang_lint.py <db-dir> <root> <jobs>

Two passes: a clang syntax pass (-fsyntax-only) over src/ and tools/, and
clang-tidy (the checked-in .clang-tidy) over every file of the database,
with the project's own headers included. Findings are printed once each, in
file order, whatever order the parallel runs finish in; the exit status is
1 when there is any.
"""
import concurrent.futures
import json
import os
import re
import resource
import subprocess
import sys
import time

SYNTAX_TREES = ("src/", "tools/")
OWN_TREES = ("src", "sim", "tools", "tests", "bench", "include")
DIAGNOSTIC = re.compile(r"^(/[^:]+):(\d+):(\d+): (error|warning|fatal error): ")
COLOUR = re.compile(r"\x1b\[[0-9;]*m")
# clang-tidy's tallies, not findings.
NOISE = re.compile(r"^(\d+ (warnings?|errors?)( and \d+ errors?)? generated\.|Error while processing .*|"
                   r"Suppressed \d+ warnings.*|Use -header-filter=.*|\s*)$")


def findings(text):
    """Diagnostics with their notes and source lines, one string each."""
    blocks, current = [], None
    for line in COLOUR.sub("", text).splitlines():
        if DIAGNOSTIC.match(line):
            current = [line]
            blocks.append(current)
        elif current is not None and not NOISE.match(line):
            current.append(line)
    return ["\n".join(b) for b in blocks]


def location(block):
    m = DIAGNOSTIC.match(block)
    return (m.group(1), int(m.group(2)), int(m.group(3)), block)


def syntax_command(entry):
    args, out, skip = entry["arguments"], [], False
    for a in args:
        if skip:
            skip = False
        elif a == "-o":
            skip = True
        elif a != "-c":
            out.append(a)
    return out[:1] + ["-fsyntax-only"] + out[1:]


def run(command, directory):
    r = subprocess.run(command, cwd=directory, capture_output=True, text=True)
    found = findings(r.stdout + "\n" + r.stderr)
    if r.returncode != 0 and not found:
        found = [f"{command[-1]}:1:1: error: {command[0]} failed ({r.returncode}):\n"
                 + (r.stderr or r.stdout).strip()]
    return found


def main():
    db_dir, root, jobs = sys.argv[1], os.path.realpath(sys.argv[2]), int(sys.argv[3])
    entries = json.load(open(os.path.join(db_dir, "compile_commands.json")))
    header_filter = "^" + re.escape(root + "/") + "(" + "|".join(OWN_TREES) + ")/"
    work = []
    for e in entries:
        rel = os.path.relpath(e["file"], root)
        if rel.startswith(SYNTAX_TREES):
            work.append(("clang syntax", syntax_command(e), e["directory"]))
    files = sorted({e["file"] for e in entries})
    for f in files:
        work.append(("clang-tidy", ["clang-tidy", "--quiet", "-p", db_dir,
                                    "--header-filter=" + header_filter, f], root))
    problems = {}
    times = []
    # One pass after the other, so that each one's time shows.
    for phase in ("clang syntax", "clang-tidy"):
        wall, cpu = time.monotonic(), resource.getrusage(resource.RUSAGE_CHILDREN)
        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, jobs)) as pool:
            runs = [(name, pool.submit(run, cmd, cwd)) for name, cmd, cwd in work if name == phase]
            for name, future in runs:
                for block in future.result():
                    problems.setdefault(name, set()).add(block)
        done = resource.getrusage(resource.RUSAGE_CHILDREN)
        user, system = done.ru_utime - cpu.ru_utime, done.ru_stime - cpu.ru_stime
        times.append(f"time: {'lint: ' + phase:<34} {time.monotonic() - wall:7.1f} s wall "
                     f"{user + system:7.1f} s CPU ({user:.1f} user + {system:.1f} sys)")
    syntax_files = sum(1 for name, _, _ in work if name == "clang syntax")
    for name, count, unit in (("clang syntax", syntax_files, "compilations"),
                              ("clang-tidy", len(files), "files")):
        found = sorted(problems.get(name, ()), key=location)
        for block in found:
            print(block.replace(root + "/", ""))
        print(f"lint: {name}: {count} {unit}, {len(found)} finding(s)")
    print("\n".join(times))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
