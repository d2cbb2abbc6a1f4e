#!/usr/bin/env python3
"""Runs clang's checks over a compile database made by clang_db.py.

    clang_lint.py <db-dir> <root> <jobs>

clang-tidy (the checked-in .clang-tidy) over every file of the database,
with the project's own headers included. The commands carry -Werror, so
that clang's own warnings are errors, which clang-tidy always reports: a
separate clang syntax pass would find nothing more. Findings are printed
once each, in file order, whatever order the parallel runs finish in; the
exit status is 1 when there is any.
"""
import concurrent.futures
import json
import os
import re
import resource
import subprocess
import sys
import time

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
    files = sorted({e["file"] for e in entries})
    work = [["clang-tidy", "--quiet", "-p", db_dir, "--header-filter=" + header_filter, f]
            for f in files]
    problems = set()
    wall, cpu = time.monotonic(), resource.getrusage(resource.RUSAGE_CHILDREN)
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, jobs)) as pool:
        for future in [pool.submit(run, cmd, root) for cmd in work]:
            problems.update(future.result())
    done = resource.getrusage(resource.RUSAGE_CHILDREN)
    user, system = done.ru_utime - cpu.ru_utime, done.ru_stime - cpu.ru_stime
    for block in sorted(problems, key=location):
        print(block.replace(root + "/", ""))
    print(f"lint: clang-tidy: {len(files)} files ({len(entries)} compilations), "
          f"{len(problems)} finding(s)")
    print(f"time: {'lint: clang-tidy':<34} {time.monotonic() - wall:7.1f} s wall "
          f"{user + system:7.1f} s CPU ({user:.1f} user + {system:.1f} sys)", file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
