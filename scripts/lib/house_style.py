#!/usr/bin/env python3
"""Renames the tree to the house naming style; run by rename-to-house-style.

    house_style.py <db-dir> <root> <jobs>

Three passes, each a no-op on a tree already in the style, so the script can
run again after other work lands:

1. Namespaces: the old per-program namespaces become nested namespaces of
   uvclq73 (NAMESPACES below), in code and in comments, never in strings.
2. Identifiers: clang-tidy's readability-identifier-naming (the options of
   the checked-in .clang-tidy) over every file of the compile database and
   the tracked sources it lacks, fixes exported, merged, corrected where the
   mechanical name reads badly (PREFERRED, strip_k) and applied once per
   file; repeated until clang-tidy has nothing more (at most three rounds).
3. Words: the renamed names in comments, CMake comments and the Markdown
   files' code spans, where the old name is distinctive (an underscore or an
   inner capital) and no file is named after it.

Then clang-format over the changed sources, and a list of what is left for a
hand: old names still present as code (code clang does not compile, or a
name used inside a macro, which clang-tidy neither renames nor reports).
"""
import concurrent.futures
import json
import os
import re
import subprocess
import sys
import tempfile
import time

import yaml

ROOT = [""]
OWN_TREES = ("src", "sim", "tools", "tests", "bench", "include")
SOURCE_SUFFIXES = (".c", ".cc", ".cpp", ".h", ".hpp")

# Old namespace -> its place under the one root. Longest first.
NAMESPACES = [
    ("lq73ctltest", "uvclq73::test::ctl"),
    ("lq73notify", "uvclq73::test::notify"),
    ("lq73bridge", "uvclq73::bridge"),
    ("lq73panel", "uvclq73::panel"),
    ("lq73bench", "uvclq73::bench"),
    ("lq73soak", "uvclq73::bench::soak"),
    ("lq73host", "uvclq73::bridge::host32"),
    ("lq73test", "uvclq73::test"),
    ("layertest", "uvclq73::test::layer"),
    ("paneltest", "uvclq73::test::panel"),
    ("lq73ctl", "uvclq73::ctl"),
    ("camsim", "uvclq73::sim"),
    ("lq73", "uvclq73::lib"),
]

# Names whose mechanical form reads badly: the old name's Hungarian prefix
# is not one of the data model's, or the mechanical name is taken.
PREFERRED = {
    "pfnOpenDevice": "gCamOpenDevice",
    "pfnResetDevice": "gCamResetDevice",
    "pfnDeviceIOCtrl": "gCamDeviceIOCtrl",
    "pfnCloseDevice": "gCamCloseDevice",
    "uLedSetsBegun": "gLedSetsBegun",
    "uLedSetsEnded": "gLedSetsEnded",
    "lq73notifyOnThreadEvent": "kThreadEventCallback",
    "printf_": "formatted",
    "CAMSIM_CALL_OPEN": "kCamSimCallOpen",
    "CAMSIM_CALL_RESET": "kCamSimCallReset",
    "CAMSIM_CALL_IOCTL": "kCamSimCallIoctl",
    "CAMSIM_CALL_CLOSE": "kCamSimCallClose",
}

# Renamed by text in the code of one folder, before clang-tidy runs: names
# whose mechanical form is a keyword, which clang-tidy reports and leaves.
TEXT_IN = {"tools/lq73ctl/": {"Bool": "boolean"}}

# Never renamed by text: names that GoogleTest's classes give, which a
# fixture overrides while a function of ours had the same name.
FRAMEWORK = {"SetUp", "TearDown", "TestBody", "SetUpTestSuite", "TearDownTestSuite"}

# The same, for the names of one folder: the mechanical name is a local or
# a parameter there (key(key), line(i) where line is a string).
PREFERRED_IN = {
    "tools/lq73ctl/": {"Line": "printLine", "Median": "medianOf", "Remarks": "remarksOf",
                       "Hex": "hexText", "Key": "writeKey"},
    "tools/lq73panel/": {"Line": "lineAt", "Log": "logLine", "Text": "controlText"},
}

TOKEN = re.compile(r"""
    (?P<comment>//[^\n]*|/\*.*?\*/)
  | (?P<string>(?:u8|[uUL])?R"(?P<delim>[^(\s]*)\(.*?\)(?P=delim)"
             |(?:u8|[uUL])?"(?:\\.|[^"\\\n])*"
             |(?:u8|[uUL])?'(?:\\.|[^'\\\n])*')
  | (?P<number>\.?\d(?:[eEpP][+-]|[\w.']|)*)
  | (?P<ident>[A-Za-z_]\w*)
""", re.S | re.X)


def segments(text):
    """(kind, text) pieces of a C or C++ source: code, comment or string."""
    out, pos = [], 0
    for m in TOKEN.finditer(text):
        kind = "comment" if m.group("comment") else "string" if m.group("string") else "code"
        if kind == "code":
            continue
        if m.start() > pos:
            out.append(("code", text[pos:m.start()]))
        out.append((kind, m.group(0)))
        pos = m.end()
    if pos < len(text):
        out.append(("code", text[pos:]))
    return out


def namespace_patterns():
    pats = []
    for old, new in NAMESPACES:
        # namespace lq73 {, namespace lq73::caminterface {, using namespace lq73;
        pats.append((re.compile(r"(\bnamespace\s+)" + old + r"\b"), r"\g<1>" + new))
        # x = lq73test; in a namespace alias
        pats.append((re.compile(r"(\bnamespace\s+\w+\s*=\s*(?:::)?)" + old + r"\b"),
                     r"\g<1>" + new))
        # lq73::Name, ::lq73::Name
        pats.append((re.compile(r"(?<![\w:])(::)?" + old + r"(?=\s*::)"), r"\g<1>" + new))
    return pats


def rename_namespaces(text, pats, kinds=("code", "comment")):
    out = []
    for kind, piece in segments(text):
        if kind in kinds:
            for pat, repl in pats:
                piece = pat.sub(repl, piece)
        out.append(piece)
    return "".join(out)


def tracked(root):
    names = subprocess.run(["git", "-C", root, "ls-files", "-z"], capture_output=True,
                           text=True, check=True).stdout.split("\0")
    return [n for n in names if n and os.path.isfile(os.path.join(root, n))]


def own_sources(files):
    return [f for f in files if f.startswith(tuple(t + "/" for t in OWN_TREES))
            and f.endswith(SOURCE_SUFFIXES)]


def rename_db(db_dir, root, files, out_dir):
    """The lint's database plus the tracked sources it lacks (compiled like
    the kit's hosts: the public headers only), apart from the kit's MSVC-ABI
    hosts: their entry point and imports are named for the linker."""
    entries = json.load(open(os.path.join(db_dir, "compile_commands.json")))
    have = {os.path.relpath(e["file"], root) for e in entries}
    template = {}
    for e in entries:
        lang = "c" if e["file"].endswith(".c") else "c++"
        if os.path.relpath(e["file"], root).startswith(("tools/tests/kit/host/", "samples/")):
            template.setdefault(lang, e)
    added = []
    for rel in own_sources(files):
        if rel in have or not rel.endswith((".c", ".cc", ".cpp")) or "/msvc_host/" in rel:
            continue
        lang = "c" if rel.endswith(".c") else "c++"
        base = template[lang]
        path = os.path.join(root, rel)
        args = [a for a in base["arguments"] if a not in ("-c", base["file"])]
        # The test's own folder and the kit's shared header beside it.
        args += ["-I" + os.path.dirname(path), "-I" + os.path.dirname(os.path.dirname(path)),
                 "-fsyntax-only", path]
        entries.append({"directory": os.path.dirname(path), "file": path, "arguments": args})
        added.append(rel)
    os.makedirs(out_dir, exist_ok=True)
    with open(os.path.join(out_dir, "compile_commands.json"), "w") as f:
        json.dump(entries, f, indent=1)
    return sorted({e["file"] for e in entries}), added


# The shape each kind of name takes (the style of .clang-tidy), by the kind
# clang-tidy names in its message.
SHAPES = [
    (re.compile(r"^private member$"), re.compile(r"^[a-z][a-zA-Z0-9]*_$"), "camel_", ""),
    (re.compile(r"^scoped enum constant$"), re.compile(r"^[A-Z][a-zA-Z0-9]*$"), "Camel", ""),
    (re.compile(r"^(constexpr variable|global constant|class constant|enum constant)$"),
     re.compile(r"^k[A-Z][a-zA-Z0-9]*$"), "Camel", "k"),
    (re.compile(r"^global variable$"), re.compile(r"^g[A-Z][a-zA-Z0-9]*$"), "Camel", "g"),
    (re.compile(r"^(class|struct|union|enum|type alias|typedef|(type )?template parameter)$"),
     re.compile(r"^[A-Z][a-zA-Z0-9]*$"), "Camel", ""),
    (re.compile(r"^namespace$"), re.compile(r"^[a-z][a-z0-9_]*$"), "lower", ""),
    (re.compile(r"."), re.compile(r"^[a-z][a-zA-Z0-9]*$"), "camel", ""),
]
# The kinds whose uses clang-tidy 14 misses (a type alias as a template
# argument, a typedef in a C cast): only these are renamed by text.
BY_TEXT = {"type alias", "typedef"}
KINDS = {}
MESSAGE = re.compile(r"invalid case style for (.+) '([^']+)'$")


def house_name(kind, old, suggested):
    """The new name: the old one's words and capitals kept, reshaped for its
    kind (control_in -> controlIn, kTrigSingleAF -> TrigSingleAF,
    Cam_DeviceIOCtrlFn -> CamDeviceIOCtrlFn); clang-tidy's suggestion when
    that does not give a valid name."""
    if old in PREFERRED:
        return PREFERRED[old]
    for kinds, shape, form, prefix in SHAPES:
        if kinds.search(kind):
            break
    core = old
    m = re.match(r"^(?:k|g)(?=[A-Z])|^g_|^k_", core)
    if m and form != "lower":
        core = core[m.end():]
    core = core.strip("_")
    parts = [p for p in core.split("_") if p]
    parts = [p.capitalize() if p.isupper() and len(p) > 1 else p for p in parts]
    if not parts:
        return suggested
    joined = parts[0] + "".join(p[0].upper() + p[1:] for p in parts[1:])
    if form.startswith("camel"):
        new = joined[0].lower() + joined[1:] + ("_" if form == "camel_" else "")
    elif form == "Camel":
        new = prefix + joined[0].upper() + joined[1:]
    else:
        new = suggested
    return new if shape.match(new) else suggested


def tidy_fixes(db_dir, root, files, jobs, work):
    header_filter = "^" + re.escape(root + "/") + "(" + "|".join(OWN_TREES) + ")/"

    def run(i_file):
        i, f = i_file
        out = os.path.join(work, f"{i}.yaml")
        r = subprocess.run(["clang-tidy", "--quiet", "-p", db_dir,
                            "--checks=-*,readability-identifier-naming",
                            "--header-filter=" + header_filter, "--export-fixes=" + out, f],
                           cwd=root, capture_output=True, text=True)
        errors = [line for line in r.stdout.splitlines() + r.stderr.splitlines()
                  if ": error: " in line and "[readability-identifier-naming" not in line]
        return out, errors

    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, jobs)) as pool:
        results = list(pool.map(run, enumerate(files)))
    replacements, errors = {}, []
    for out, errs in results:
        errors += errs
        if not os.path.exists(out):
            continue
        doc = yaml.safe_load(open(out)) or {}
        for d in doc.get("Diagnostics", []):
            message = d.get("DiagnosticMessage", {})
            m = MESSAGE.match(message.get("Message", ""))
            if not m:
                continue
            kind, old = m.groups()
            KINDS.setdefault(old, set()).add(kind)
            for r in message.get("Replacements", []) or []:
                path = os.path.realpath(r["FilePath"])
                replacements.setdefault(path, set()).add(
                    (r["Offset"], r["Length"], old, house_name(kind, old, r["ReplacementText"])))
        os.remove(out)
    return replacements, errors


def apply_fixes(replacements, mapping, conflicts):
    """Applies the renames; a replacement whose text is not the old name
    (clang-tidy 14 also offers to replace an `auto` whose type is a renamed
    alias) is left out."""
    changed = []
    for path, reps in sorted(replacements.items()):
        data = open(path, "rb").read()
        by_place = {}
        for off, length, old, new in reps:
            if data[off:off + length].decode(errors="replace") != old:
                continue
            by_place.setdefault((off, length, old), set()).add(new)
        edits = []
        rel = os.path.relpath(path, ROOT[0])
        for (off, length, old), news in sorted(by_place.items()):
            for folder, names in PREFERRED_IN.items():
                if rel.startswith(folder) and old in names:
                    news = {names[old]}
            if len(news) != 1:
                conflicts.append(f"{path}:{off}: {old} -> {sorted(news)}")
                continue
            new = news.pop()
            if edits and off < edits[-1][0] + edits[-1][1]:
                conflicts.append(f"{path}:{off}: {old} overlaps another rename")
                continue
            edits.append((off, length, new))
            if old != new:
                mapping.setdefault(old, {}).setdefault(new, set()).add(path)
        before = data
        for off, length, new in reversed(edits):
            data = data[:off] + new.encode() + data[off + length:]
        if data != before:
            open(path, "wb").write(data)
            changed.append(path)
    return changed


def distinctive(name):
    return "_" in name.strip("_") or re.search(r"[a-z0-9][A-Z]", name) is not None


def word_pass(root, files, mapping):
    """Renamed names in comments, CMake comments and Markdown code spans."""
    stems = set()
    for f in files:
        base = os.path.basename(f)
        stems.add(base.split(".")[0])
    words = {old: next(iter(new)) for old, new in mapping.items()
             if len(new) == 1 and distinctive(old) and old not in stems}
    if not words:
        return []
    pattern = re.compile(r"(?<![\w.\-/])(" + "|".join(
        re.escape(w) for w in sorted(words, key=len, reverse=True)) + r")(?![\w\-/]|\.\w)")

    def sub(piece):
        return pattern.sub(lambda m: words[m.group(1)], piece)

    ns = namespace_patterns()
    changed = []
    for rel in files:
        path = os.path.join(root, rel)
        try:
            text = open(path, encoding="utf-8").read()
        except UnicodeDecodeError:
            continue
        if rel.endswith(SOURCE_SUFFIXES) and rel.startswith(tuple(t + "/" for t in OWN_TREES)):
            new = "".join(sub(p) if k == "comment" else p for k, p in segments(text))
        elif rel.endswith(".md"):
            new = re.sub(r"`[^`\n]+`",
                         lambda m: rename_namespaces(sub(m.group(0)), ns, ("code",)), text)
        elif os.path.basename(rel) == "CMakeLists.txt" or rel.endswith(".cmake"):
            new = re.sub(r"#[^\n]*", lambda m: sub(m.group(0)), text)
        else:
            continue
        if new != text:
            open(path, "w", encoding="utf-8").write(new)
            changed.append(path)
    return changed


def leftovers(root, sources, mapping, unseen=()):
    """Old names still in code: uses clang-tidy did not reach (clang-tidy 14
    leaves a type alias in a template argument and a typedef in a C cast).
    Renamed the same way when the name is distinctive and has one new name;
    the rest, in files where clang-tidy renamed the name, are returned for a
    hand."""
    renamed_in = {}
    for old, news in mapping.items():
        for paths in news.values():
            for path in paths:
                renamed_in.setdefault(old, set()).add(path)
    if not mapping:
        return [], []
    pattern = re.compile(r"\b(" + "|".join(re.escape(n) for n in mapping) + r")\b")
    fixed, left = [], []
    for rel in sources:
        path = os.path.join(root, rel)
        text = open(path, encoding="utf-8").read()
        out, line = [], 1
        for kind, piece in segments(text):
            if kind == "code":
                def sub(m, piece=piece, line=line):
                    old, where = m.group(1), line + piece.count("\n", 0, m.start())
                    news = mapping[old]
                    # A source clang never compiles (the kit's MSVC-ABI hosts)
                    # uses names renamed elsewhere.
                    by_text = KINDS.get(old, {""}) <= BY_TEXT or (
                        rel in unseen and distinctive(old) and old not in FRAMEWORK)
                    if len(news) == 1 and by_text:
                        fixed.append(f"{path}:{where}: {old} -> {next(iter(news))}")
                        return next(iter(news))
                    if path in renamed_in.get(old, ()):
                        left.append(f"{path}:{where}: {old} (renamed here to "
                                    f"{'/'.join(sorted(news))})")
                    return old
                piece = pattern.sub(sub, piece)
            line += piece.count("\n")
            out.append(piece)
        new_text = "".join(out)
        if new_text != text:
            open(path, "w", encoding="utf-8").write(new_text)
    return fixed, left


def main():
    db_dir, root, jobs = sys.argv[1], os.path.realpath(sys.argv[2]), int(sys.argv[3])
    started = time.monotonic()
    ROOT[0] = root
    files = tracked(root)
    sources = own_sources(files)

    # 1. Namespaces.
    pats = namespace_patterns()
    ns_changed = []
    for rel in sources:
        path = os.path.join(root, rel)
        text = open(path, encoding="utf-8").read()
        new = rename_namespaces(text, pats)
        if new != text:
            open(path, "w", encoding="utf-8").write(new)
            ns_changed.append(path)
    print(f"rename: namespaces: {len(ns_changed)} files")
    for folder, names in TEXT_IN.items():
        pattern = re.compile(r"\b(" + "|".join(names) + r")\b")
        for rel in sources:
            if not rel.startswith(folder):
                continue
            path = os.path.join(root, rel)
            text = open(path, encoding="utf-8").read()
            new = "".join(pattern.sub(lambda m: names[m.group(1)], p) if k == "code" else p
                          for k, p in segments(text))
            if new != text:
                open(path, "w", encoding="utf-8").write(new)
                ns_changed.append(path)

    # 2. Identifiers, until clang-tidy finds nothing more.
    work = tempfile.mkdtemp(prefix="house-style-")
    db = os.path.join(work, "db")
    tidy_files, added = rename_db(db_dir, root, files, db)
    if added:
        print("rename: not in the build's database, compiled on their own: " + ", ".join(added))
    mapping, conflicts, changed = {}, [], set(ns_changed)
    broken = False
    fixed, left = [], []
    for round_no in range(1, 4):
        t = time.monotonic()
        replacements, errors = tidy_fixes(db, root, tidy_files, jobs, work)
        for e in sorted(set(errors)):
            print("rename: clang: " + e.replace(root + "/", ""))
        # After a round of renames, an error is most likely a new name that a
        # local or parameter already has: give it a name in PREFERRED_IN.
        broken = round_no > 1 and bool(errors)
        done = apply_fixes(replacements, mapping, conflicts)
        # Uses clang-tidy did not reach in the files it renamed.
        unseen = {rel for rel in sources if rel.endswith((".c", ".cc", ".cpp"))
                  and os.path.join(root, rel) not in tidy_files}
        fixed, left = leftovers(root, sources, mapping, unseen)
        done += [item.split(":")[0] for item in fixed]
        changed.update(done)
        print(f"rename: clang-tidy round {round_no}: {len(tidy_files)} files, "
              f"{len(set(done))} changed, {time.monotonic() - t:.0f} s")
        if not done:
            break
    for c in conflicts:
        print("rename: not applied, conflicting fixes: " + c.replace(root + "/", ""))
    for item in left:
        print("rename: left for a hand: " + item.replace(root + "/", ""))

    # 3. Words in comments and docs.
    changed.update(word_pass(root, files, mapping))

    formatted = [p for p in sorted(changed) if p.endswith(SOURCE_SUFFIXES)]
    if formatted:
        subprocess.run(["clang-format", "-i"] + formatted, check=True, cwd=root)
    listing = os.path.join(work, "renames.txt")
    with open(listing, "w") as log:
        for old in sorted(mapping):
            log.write(f"{old} -> {' | '.join(sorted(mapping[old]))}\n")
    print(f"rename: {len(mapping)} names renamed (old -> new: {listing}), "
          f"{len(changed)} files changed, {len(left)} uses left for a hand, "
          f"{time.monotonic() - started:.0f} s")
    if broken:
        print("rename: FAILED: the renamed tree has clang errors (above); a new name "
              "is taken where it is used: name it in PREFERRED or PREFERRED_IN")
    return 1 if conflicts or broken else 0


if __name__ == "__main__":
    sys.exit(main())
