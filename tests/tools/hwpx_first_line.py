#!/usr/bin/env python3
# hwpx_first_line.py OUTLINE.json HWPXJS.json: checks that the first text line of the document
# (the runs of its first paragraph with text, from plimora-hwp dump --json) is in the text the
# independent reader extracted. Blanks are left out on both sides: the reader trims each piece.
import json
import sys

outline = json.load(open(sys.argv[1], encoding="utf-8"))
found = json.load(open(sys.argv[2], encoding="utf-8"))
first = ""
for section in outline["sections"]:
    for p in section["paragraphs"]:
        first = "".join(r["text"] for r in p.get("runs", [])).strip()
        if first:
            break
    if first:
        break
squeeze = lambda s: "".join(s.split())
if not first:
    sys.exit("the document has no text line")
if squeeze(first) not in squeeze(found.get("text", "")):
    sys.exit("first line %r not in the reader's text %r" % (first, found.get("text", "")[:300]))
print("first line found: " + first)
