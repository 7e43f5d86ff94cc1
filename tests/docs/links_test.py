#!/usr/bin/env python3
"""Every relative link of the README and the docs/ pages reaches a file of the repository and,
when it names one, a heading of that file (GitHub's anchors: lower case, punctuation dropped,
spaces to hyphens). Prints "N passed, M failed" as the shell tests do.

    links_test.py SOURCE_DIR
"""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1]).resolve()
pages = [root / "README.md"] + sorted((root / "docs").glob("*.md"))
link = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)\)")


def anchors(path):
    found, seen = set(), {}
    fenced = False
    for line in path.read_text(encoding="utf-8").splitlines():
        if line.startswith("```"):
            fenced = not fenced
        if fenced or not re.match(r"#{1,6} ", line):
            continue
        text = line.lstrip("#").strip().lower()
        slug = re.sub(r"[^\w\- ]", "", text).replace(" ", "-")
        n = seen.get(slug, 0)
        seen[slug] = n + 1
        found.add(slug if n == 0 else f"{slug}-{n}")
    return found


passed = failed = 0
for page in pages:
    text = page.read_text(encoding="utf-8")
    # Indented blocks are code: their brackets are no links.
    prose = "\n".join(l for l in text.splitlines() if not l.startswith("    "))
    for target in link.findall(prose):
        if re.match(r"[a-z]+:", target):
            continue
        file_part, _, anchor = target.partition("#")
        dest = (page.parent / file_part).resolve() if file_part else page
        ok = dest.is_file() and (not anchor or anchor in anchors(dest))
        where = f"{page.relative_to(root)}: {target}"
        if ok:
            passed += 1
        else:
            failed += 1
            print(f"FAILED: {where}")
print(f"{passed} passed, {failed} failed")
sys.exit(1 if failed or not passed else 0)
