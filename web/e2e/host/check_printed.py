"""Reads back what the print panel printed in the print output test (run.sh
print-output) and checks it against the papers' own marker positions in the
demo server's data file:

  check_printed.py <demo.sqlite3> <server origin> marks <pdf> <paper>:<page>…
  check_printed.py … document <pdf> portrait|landscape <min pages> <text>…

`marks`: the PDF has one A4 page per listed paper page, in that order; every
score and group total of that page sits where the paper's markers put it (the
scan fitted into the 210 × 296 mm sheet, as the panel lays it out) within
1 mm; the total stamp is on its page; and nothing else is printed: no image,
no other text, and no ink away from the marks.

`document`: every page is A4 in the given orientation, there are at least
<min pages>, and each text (given as <page>=<text>) is on that page, in any
letter case; the page "last" is the last one.
"""
import json
import re
import sqlite3
import subprocess
import sys
import urllib.request

MM_PER_PT = 25.4 / 72
SHEET = (210.0, 296.0)  # the printed sheet, a millimetre short of A4
GLYPH, GAP, BESIDE, SCORE, RIGHT_LIMIT, CHAR_WIDTH = 0.034, 0.0048, 0.03, 0.024, 0.985, 0.6
TOLERANCE_MM = 1.0


def fail(message):
    print(f"FAIL: {message}", file=sys.stderr)
    sys.exit(1)


def run(*argv):
    return subprocess.run(argv, capture_output=True, text=True, check=True).stdout


def page_sizes(pdf):
    info = run("pdfinfo", "-f", "1", "-l", "9999", pdf)
    return [(float(w), float(h)) for w, h in re.findall(r"Page +\d+ size: +([\d.]+) x ([\d.]+) pts", info)]


def is_a4(size, landscape):
    w, h = size if not landscape else (size[1], size[0])
    return abs(w - 595.28) < 1.5 and abs(h - 841.89) < 1.5


def words(pdf, page):
    out = run("pdftotext", "-f", str(page), "-l", str(page), "-bbox", pdf, "-")
    found = re.findall(r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>', out)
    return [{"x0": float(a) * MM_PER_PT, "y0": float(b) * MM_PER_PT, "x1": float(c) * MM_PER_PT,
             "y1": float(d) * MM_PER_PT, "text": t} for a, b, c, d, t in found]


def mark_text(n):
    r = round((n or 0) * 100) / 100
    return str(int(r)) if r == int(r) else f"{r:g}"


def label_number(label):
    m = re.match(r"^\s*(?:(?:question|q)\s*)?(\d+)", label, re.I)
    return str(int(m.group(1))) if m else None


def groups_of(questions):
    groups, previous = {}, None
    for i, q in enumerate(questions):
        section = q.get("section") or ""
        number = label_number(q["label"])
        if number is None and previous and previous[0] == section:
            number = previous[1]
        previous = (section, number)
        if number is not None:
            groups.setdefault(f"{section}#{number}", []).append(i)
    return [members for members in groups.values() if len(members) >= 2]


def fitted(image):
    w, h = image
    scale = min(SHEET[0] / w, SHEET[1] / h)
    return ((SHEET[0] - w * scale) / 2, (SHEET[1] - h * scale) / 2, w * scale, h * scale)


def expected_marks(paper, page, image):
    """The texts the page must show, each with where its anchor sits in mm, and the spots marks are drawn at."""
    left, top, width, height = fitted(image)
    aspect = height / width
    at = lambda x, y: (left + x * width, top + y * height)
    questions = paper["questions"]
    grouped = {i for members in groups_of(questions) for i in members}
    texts, spots = [], []
    for i, q in enumerate(questions):
        m = q.get("marker")
        if not m or m["page"] != page:
            continue
        spots.append(at(m["x"], m["y"]))
        if i not in grouped:
            glyph = GLYPH * (m.get("scale") or 1)
            x = m["x"] + (glyph / 2 + GAP) * aspect
            texts.append({"text": f"{mark_text(q.get('pointsEarned'))}/{mark_text(q.get('pointsPossible'))}",
                          "at": at(x, m["y"]), "anchor": "start"})
    for members in groups_of(questions):
        qs = [questions[i] for i in members]
        earned = round(sum(q.get("pointsEarned") or 0 for q in qs) * 100) / 100
        possible = round(sum(q.get("pointsPossible") or 0 for q in qs) * 100) / 100
        text = f"{mark_text(earned)}/{mark_text(possible)}"
        own = next((q["groupMarker"] for q in qs if q.get("groupMarker")), None)
        if own:
            spot, anchor = own, "middle"
        else:
            mark = next((q["marker"] for q in qs if q.get("marker")), None)
            if not mark:
                continue
            room = CHAR_WIDTH * len(text) * SCORE * aspect
            spot, anchor = {"page": mark["page"], "x": min(mark["x"] + BESIDE * aspect, RIGHT_LIMIT - room), "y": mark["y"]}, "start"
        if spot["page"] == page:
            texts.append({"text": text, "at": at(spot["x"], spot["y"]), "anchor": anchor})
            spots.append(at(spot["x"], spot["y"]))
    stamp = (paper.get("layout") or {}).get("totalSpot") or {"page": 1, "x": 0.86, "y": 0.09}
    stamp_page = min(max(int(stamp["page"]), 1), max(1, len(paper.get("images") or [])))
    stamp_at = at(stamp["x"], stamp["y"]) if stamp_page == page and questions else None
    return texts, spots, stamp_at


def ink(pdf, page):
    """The page's dark pixels, as their centres in mm."""
    raw = subprocess.run(["pdftoppm", "-f", str(page), "-l", str(page), "-r", "25", "-gray", pdf],
                         capture_output=True, check=True).stdout
    header = re.match(rb"P5\s+(\d+)\s+(\d+)\s+(\d+)\s", raw)
    w, h = int(header.group(1)), int(header.group(2))
    pixels = raw[header.end():]
    mm_per_px = 25.4 / 25
    return [((x + 0.5) * mm_per_px, (y + 0.5) * mm_per_px) for y in range(h) for x in range(w) if pixels[y * w + x] < 200]


def stray_ink(dark, spots, boxes):
    """The first dark pixel that is neither within reach of a spot (x, y,
    reach) nor inside a text's box (x0, y0, x1, y1), or None."""
    for px, py in dark:
        if any((px - sx) ** 2 + (py - sy) ** 2 <= r ** 2 for sx, sy, r in spots):
            continue
        if any(x0 - 2 <= px <= x1 + 2 and y0 - 2 <= py <= y1 + 2 for x0, y0, x1, y1 in boxes):
            continue
        return (round(px), round(py))
    return None


def check_marks(db, origin, pdf, pages):
    papers = {}
    for key in {p for p, _ in pages}:
        row = db.execute("SELECT body FROM records WHERE kind = 'submission' AND id = ?", (key,)).fetchone()
        if not row:
            fail(f"no paper {key} in the demo data")
        papers[key] = json.loads(row[0])
    sizes = page_sizes(pdf)
    if len(sizes) != len(pages):
        fail(f"{pdf} has {len(sizes)} pages, not {len(pages)}")
    if run("pdfimages", "-list", pdf).strip().count("\n") > 1:
        fail(f"{pdf} carries images; only the marks may print")
    for n, ((key, page), size) in enumerate(zip(pages, sizes), start=1):
        if not is_a4(size, landscape=False):
            fail(f"page {n} of {pdf} is {size} pt, not A4 portrait")
        paper = papers[key]
        image_url = sorted(paper["images"], key=lambda i: i["order"])[page - 1]["path"]
        with urllib.request.urlopen(origin + image_url) as answer:
            image = tuple(int(v) for v in run_stdin(["identify", "-format", "%w %h", "-"], answer.read()).split())
        texts, spots, stamp_at = expected_marks(paper, page, image)
        found = words(pdf, n)
        boxes = [(w["x0"], w["y0"], w["x1"], w["y1"]) for w in found]
        worst = 0.0
        for t in texts:
            def off(w):
                x = w["x0"] if t["anchor"] == "start" else (w["x0"] + w["x1"]) / 2
                return max(abs(x - t["at"][0]), abs((w["y0"] + w["y1"]) / 2 - t["at"][1]))
            same = sorted((w for w in found if w["text"] == t["text"]), key=off)
            if not same:
                fail(f"page {n} ({key} page {page}) lacks {t['text']}; it shows {[w['text'] for w in found]}")
            if off(same[0]) > TOLERANCE_MM:
                fail(f"page {n}: {t['text']} is {off(same[0]):.2f} mm from where its marker puts it "
                     f"({t['at'][0]:.1f}, {t['at'][1]:.1f} mm)")
            worst = max(worst, off(same[0]))
            found.remove(same[0])
        near_stamp = [w for w in found if stamp_at and abs((w["x0"] + w["x1"]) / 2 - stamp_at[0]) < 25
                      and abs((w["y0"] + w["y1"]) / 2 - stamp_at[1]) < 15]
        if stamp_at and not any(re.search(r"\d", w["text"]) for w in near_stamp):
            fail(f"page {n}: no total stamp at {stamp_at}; it shows {[w['text'] for w in found]}")
        others = [w["text"] for w in found if w not in near_stamp]
        if others:
            fail(f"page {n} ({key} page {page}) prints more than its marks: {others}")
        # A mark's glyph is a few millimetres wide; the stamp, a ring round its texts, some 50 mm across.
        reach = [(x, y, 8) for x, y in spots] + ([(*stamp_at, 30)] if stamp_at else [])
        dark = ink(pdf, n)
        for x, y in spots:
            if not any((px - x) ** 2 + (py - y) ** 2 <= 3 ** 2 for px, py in dark):
                fail(f"page {n}: no mark drawn at its marker ({x:.1f}, {y:.1f} mm)")
        stray = stray_ink(dark, reach, boxes)
        if stray:
            fail(f"page {n} has ink at {stray} mm, away from every mark")
        print(f"  page {n}: {key} page {page}, {len(spots)} marks and {len(texts)} totals in place (at most {worst:.2f} mm off)"
              + (", and the total stamp" if stamp_at else ""))


def run_stdin(argv, data):
    return subprocess.run(argv, input=data, capture_output=True, check=True).stdout.decode()


def check_document(pdf, orientation, min_pages, texts):
    sizes = page_sizes(pdf)
    if len(sizes) < min_pages:
        fail(f"{pdf} has {len(sizes)} pages, not at least {min_pages}")
    for n, size in enumerate(sizes, start=1):
        if not is_a4(size, landscape=orientation == "landscape"):
            fail(f"page {n} of {pdf} is {size} pt, not A4 {orientation}")
    for item in texts:
        page, text = item.split("=", 1)
        page = str(len(sizes)) if page == "last" else page
        shown = " ".join(run("pdftotext", "-f", page, "-l", page, "-layout", pdf, "-").split())
        # Headings may be set in capitals by their style.
        if text.lower() not in shown.lower():
            fail(f"page {page} of {pdf} lacks “{text}”: {shown[:300]}")
    print(f"  {len(sizes)} A4 {orientation} pages")


def main():
    db = sqlite3.connect(f"file:{sys.argv[1]}?mode=ro", uri=True)
    origin, kind, pdf = sys.argv[2], sys.argv[3], sys.argv[4]
    if kind == "marks":
        pages = [(p.split(":")[0], int(p.split(":")[1])) for p in sys.argv[5:]]
        check_marks(db, origin, pdf, pages)
    else:
        check_document(pdf, sys.argv[5], int(sys.argv[6]), sys.argv[7:])


main()
