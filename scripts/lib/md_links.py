#!/usr/bin/env python3
"""Checks the links of Markdown files: every relative link and picture must
name a file or folder that exists, and every #anchor a heading of its page
(GitHub's anchors: lower case, punctuation dropped, spaces as hyphens).
Links to web addresses are left alone; code blocks and code spans are skipped.
  md_links.py FILE.md|FOLDER...   (a folder: its *.md) exits 1 and names each
                                  broken link
"""
import os
import re
import sys

LINK = re.compile(r'!?\[(?:[^\]\\]|\\.)*\]\(\s*<?([^)\s>]+)>?(?:\s+"[^"]*")?\s*\)')
HEADING = re.compile(r'^ {0,3}(#{1,6})\s+(.*?)\s*#*\s*$')


def strip_code(text):
    """The text with fenced blocks and code spans blanked, lines kept."""
    out, fence, in_block = [], None, False
    for line in text.split('\n'):
        m = re.match(r'^ {0,3}(`{3,}|~{3,})', line)
        if fence:
            if m and m.group(1)[0] == fence[0] and len(m.group(1)) >= len(fence):
                fence = None
            out.append('')
            continue
        if m:
            fence = m.group(1)
            out.append('')
            continue
        indented = line.startswith('    ') or line.startswith('\t')
        if indented and (not out or out[-1] == '' or in_block):
            in_block = True  # an indented code block: after a blank line
            out.append('')
            continue
        in_block = False
        out.append(re.sub(r'(`+)(?:(?!\1).)+?\1', '', line))
    return '\n'.join(out)


def anchors(path, cache={}):
    if path not in cache:
        seen, found = {}, set()
        with open(path, encoding='utf-8') as f:
            text = strip_code(f.read())
        for line in text.split('\n'):
            m = HEADING.match(line)
            if not m:
                continue
            title = re.sub(r'[`*_]|<[^>]+>', '', m.group(2))
            title = re.sub(r'\[([^\]]*)\]\([^)]*\)', r'\1', title)
            slug = re.sub(r'[^\w\- ]', '', title.lower(), flags=re.UNICODE).replace(' ', '-')
            n = seen.get(slug, 0)
            seen[slug] = n + 1
            found.add(slug if n == 0 else '%s-%d' % (slug, n))
        cache[path] = found
    return cache[path]


def check(md):
    broken = []
    with open(md, encoding='utf-8') as f:
        text = strip_code(f.read())
    for lineno, line in enumerate(text.split('\n'), 1):
        for m in LINK.finditer(line):
            target = m.group(1)
            if re.match(r'^[a-z][a-z0-9+.-]*:', target, re.I):
                continue  # a web address or mailto:
            path, _, anchor = target.partition('#')
            dest = os.path.normpath(os.path.join(os.path.dirname(md), path)) if path else md
            if not os.path.exists(dest):
                broken.append('%s:%d: %s: no such file' % (md, lineno, target))
            elif anchor and dest.endswith('.md') and anchor not in anchors(dest):
                broken.append('%s:%d: %s: no heading for #%s' % (md, lineno, target, anchor))
    return broken


def main(args):
    files = []
    for a in args:
        if os.path.isdir(a):
            files += sorted(os.path.join(a, n) for n in os.listdir(a) if n.endswith('.md'))
        else:
            files.append(a)
    if not files:
        print(__doc__.strip().split('\n', 4)[-1], file=sys.stderr)
        return 2
    broken = [b for md in files for b in check(md)]
    for b in broken:
        print('md_links: ' + b)
    print('md_links: %d files, %d broken links' % (len(files), len(broken)))
    return 1 if broken else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
