#!/usr/bin/env python3
"""Turns the compile database of the mingw-w64 build into one for clang.

    clang_db.py <root> <out-dir> <mingw-build-dir>...

Writes <out-dir>/compile_commands.json, from the databases of the given
builds (the 32-bit one and the 64-bit one), with the project's own sources only
(tracked files under <root>, nothing of GoogleTest): each command is the
build's own, run by clang for the same target, with the mingw-w64 sysroot
and gcc's C++ library headers, the response files of the include folders
spelled out, gcc's warnings that clang lacks left out, and -Werror, so that
clang-tidy reports clang's own warnings too (it always shows errors). The developer
kit's host samples, which the build does not compile, are added as a
customer builds them: the public header only.
"""
import json
import os
import re
import shlex
import subprocess
import sys

KIT_TARGET = "i686-w64-mingw32"
GCC_ONLY = {"-Wduplicated-cond", "-Wlogical-op", "-Wuseless-cast"}
KIT_HOSTS = ("tools/tests/kit/host/", "samples/")
KIT_FLAGS = {"c": ["-std=c11"], "c++": ["-std=c++17"]}


def gcc_search_dirs(compiler, lang):
    """The include folders gcc itself searches for <lang> ("c" or "c++")."""
    out = subprocess.run([compiler, "-x", lang, "-E", "-v", "-"], input="",
                         capture_output=True, text=True, check=True).stderr
    block = out.split("#include <...> search starts here:")[1].split("End of search list.")[0]
    return [os.path.normpath(line.strip()) for line in block.splitlines() if line.strip()]


def clang_flags(compiler, lang):
    # i686-w64-mingw32-g++-posix -> i686-w64-mingw32
    target = re.sub(r"-(gcc|g\+\+|c\+\+)[^/]*$", "", os.path.basename(compiler))
    dirs = gcc_search_dirs(compiler, lang)
    sysroot = [d for d in dirs if d.endswith(os.path.join(target, "include"))]
    if not sysroot:
        sys.exit(f"clang_db: no {target}/include among {compiler}'s folders: {dirs}")
    # Warning options that only gcc knows may come and go in the build.
    flags = ["--target=" + target, "--sysroot=" + os.path.dirname(sysroot[0]),
             "-Wno-unknown-warning-option"]
    # gcc's own headers (intrinsics) stay clang's; its C++ library is the one
    # the build links.
    for d in dirs:
        if os.sep + "c++" in d:
            flags += ["-isystem", d]
    return flags


def expand(args, directory):
    out = []
    for a in args:
        if a.startswith("@"):
            with open(os.path.join(directory, a[1:])) as f:
                out += expand(shlex.split(f.read()), directory)
        else:
            out.append(a)
    return out


def main():
    root, out_dir = (os.path.realpath(p) for p in sys.argv[1:3])
    tracked = set(subprocess.run(["git", "-C", root, "ls-files", "-z"], capture_output=True,
                                 text=True, check=True).stdout.split("\0"))
    entries = []
    for build in sys.argv[3:]:
        entries += json.load(open(os.path.join(build, "compile_commands.json")))
    extra = {}
    result = []
    for e in entries:
        path = os.path.realpath(os.path.join(e["directory"], e["file"]))
        rel = os.path.relpath(path, root)
        if rel not in tracked:
            continue
        args = shlex.split(e["command"]) if "command" in e else list(e["arguments"])
        compiler = args[0]
        lang = "c" if re.search(r"gcc[^/]*$", compiler) else "c++"
        if compiler not in extra:
            extra[compiler] = clang_flags(compiler, lang)
        rest = [a for a in expand(args[1:], e["directory"]) if a not in GCC_ONLY]
        if "-Werror" not in rest:  # a build configured with UVCLQ73_WERROR=OFF
            rest.insert(0, "-Werror")
        clang = "clang" if lang == "c" else "clang++"
        result.append({"directory": e["directory"], "file": path,
                       "arguments": [clang] + extra[compiler] + rest})
    compilers = {"c": "gcc", "c++": "g++"}
    for rel in sorted(tracked):
        if not rel.startswith(KIT_HOSTS) or not rel.endswith((".c", ".cpp")):
            continue
        lang = "c" if rel.endswith(".c") else "c++"
        compiler = f"{KIT_TARGET}-{compilers[lang]}-posix"
        if compiler not in extra:
            extra[compiler] = clang_flags(compiler, lang)
        path = os.path.join(root, rel)
        result.append({"directory": os.path.dirname(path), "file": path,
                       "arguments": ["clang" if lang == "c" else "clang++"] + extra[compiler]
                       + KIT_FLAGS[lang] + ["-I" + os.path.join(root, "include"),
                                            # UvcLq73Version.h, written by the configure
                                            "-I" + os.path.join(sys.argv[3], "include"), "-Wall",
                                            "-Wextra", "-Werror", "-c", path]})
    result.sort(key=lambda e: e["file"])
    os.makedirs(out_dir, exist_ok=True)
    with open(os.path.join(out_dir, "compile_commands.json"), "w") as f:
        json.dump(result, f, indent=1)


if __name__ == "__main__":
    main()
