#!/usr/bin/python3
# Compares, in a screenshot of the program's window, the row of a title
# drawn from real fonts with the row of the same title made of U+FFFD, which
# the program draws for a character no face gives it (a "?" in the
# toolkit's built-in font): the title "Glyphen X X ..." is cut at its blanks
# into cells (the word, then one character each), and every character's
# cell must differ from every replacement cell by far more than those differ
# among themselves (they sit at different fractions of a pixel).
#   tests/wine/title_cells.py <png> <number of characters>
# Prints one line per character; exits 1 when a character's
# cell looks like the replacement or the rows are not found. Needs python3-pil.
import sys

from PIL import Image

LIGHT = 330  # sum of the channels: text ink, never a row's background


def rows_of_text(image, count):
    """Each row of text cut into count + 1 cells at its count widest blanks:
    the blanks between the title's characters are wider than any gap
    between the letters of one word."""
    width, height = image.size
    px = image.load()
    # The title column: right of the row numbers, left of the times.
    left, right = int(width * 0.07), int(width * 0.8)
    bands, start = [], None
    for y in range(height):
        lit = any(sum(px[x, y]) > LIGHT for x in range(left, right))
        if lit and start is None:
            start = y
        if not lit and start is not None:
            bands.append((start, y))
            start = None
    rows = []
    for top, bottom in bands:
        columns = [x for x in range(left, right) if any(sum(px[x, y]) > LIGHT for y in range(top, bottom))]
        gaps = sorted(
            (columns[i + 1] - columns[i], -i) for i in range(len(columns) - 1) if columns[i + 1] - columns[i] > 1
        )
        if len(gaps) < count:
            continue
        cuts = sorted(-i for _, i in gaps[len(gaps) - count :])
        edges = [0] + [i + 1 for i in cuts] + [len(columns)]
        cells = [columns[a:b] for a, b in zip(edges, edges[1:])]
        # Rows are striped: ink is measured above the row's own background,
        # its most common colour.
        sums = [sum(px[x, y]) for y in range(top, bottom) for x in range(left, right)]
        background = max(set(sums), key=sums.count)
        rows.append([crop(px, c[0], c[-1], top, bottom, background) for c in cells])
    return rows


def crop(px, x0, x1, top, bottom, background):
    """The cell's ink, cut to its own lines: a row's band is as tall as its
    tallest character, so the same word starts at another line in another
    row."""
    lines = [
        [max(0, sum(px[x, y]) - background) / (765.0 - background) for x in range(x0, x1 + 1)]
        for y in range(top, bottom)
    ]
    inked = [i for i, line in enumerate(lines) if max(line) > 0.2]
    return lines[inked[0] : inked[-1] + 1] if inked else lines


def difference(a, b):
    """Ink that differs over all ink, at the best of three horizontal
    placements: the same glyph drawn at another fraction of a pixel starts a
    column earlier or later."""
    height = max(len(a), len(b))
    width = max(len(a[0]), len(b[0])) + 2
    get = lambda m, x, y: m[y][x] if y < len(m) and 0 <= x < len(m[0]) else 0.0
    ink = sum(map(sum, a)) + sum(map(sum, b))
    if not ink:
        return 1.0
    return min(
        sum(abs(get(a, x, y) - get(b, x - shift, y)) for y in range(height) for x in range(-1, width)) / ink
        for shift in (-1, 0, 1)
    )


def main(path, count):
    image = Image.open(path).convert("RGB")
    rows = rows_of_text(image, count)
    marks = None
    for r in rows:
        if max(difference(r[1], c) for c in r[2:]) < 0.35:
            marks = r
    if marks is None:
        print("no row of replacement characters found")
        return 1
    baseline = max(difference(marks[1], c) for c in marks[2:])
    real = [r for r in rows if r is not marks and difference(r[0], marks[0]) <= max(baseline, 0.1) * 2]
    if len(real) != 1:
        print(f"{len(real)} rows of the title found besides the replacements")
        return 1
    failed = 0
    for i, cell in enumerate(real[0][1:], 1):
        nearest = min(difference(cell, m) for m in marks[1:])
        ok = nearest > max(2 * baseline, 0.3)
        failed += not ok
        print(
            f"character {i}: {'differs from' if ok else 'looks like'} the replacement"
            f" (difference {nearest:.2f}, replacements among themselves {baseline:.2f})"
        )
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], int(sys.argv[2])))
