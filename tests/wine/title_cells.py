#!/usr/bin/python3
# Compares, in a screenshot of the program's window, the row of a title
# drawn from real fonts with the row of the same title made of U+FFFD, which
# the program draws for a character no face gives it (a "?" in the
# toolkit's built-in font): the title "Glyphen X X ..." is cut at its blanks
# into cells (the word, then one character each), and every character's
# cell must differ from every replacement cell by far more than those differ
# among themselves (they sit at different fractions of a pixel).
# With --proportional the screenshot also holds two rows of another word
# followed by the same count of one narrow letter and of one wide letter
# ("Breite i i ...", "Breite M M ..."): their steps must differ, as in any
# text face and unlike the toolkit's built-in pixel font, which is
# monospace.
#   tests/wine/title_cells.py <png> <number of characters> [--proportional]
# Prints one line per character; exits 1 when a character's cell looks like
# the replacement, the letters step alike, or the rows are not found. Needs python3-pil.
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


class Cell(list):
    """A cell's lines of ink; `left` is the screen column of its first."""

    left = 0


def crop(px, x0, x1, top, bottom, background):
    """The cell's ink, cut to its own lines: a row's band is as tall as its
    tallest character, so the same word starts at another line in another
    row."""
    lines = [
        [max(0, sum(px[x, y]) - background) / (765.0 - background) for x in range(x0, x1 + 1)]
        for y in range(top, bottom)
    ]
    inked = [i for i, line in enumerate(lines) if max(line) > 0.2]
    cell = Cell(lines[inked[0] : inked[-1] + 1] if inked else lines)
    cell.left = x0
    return cell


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


def self_similar(row):
    """The same character after the word, at fractions of a pixel apart."""
    return max(difference(row[1], c) for c in row[2:]) < 0.35


def same_word(a, b):
    return difference(a[0], b[0]) < 0.25


def advance(row):
    """From one character after the word to the next, blank included."""
    return (row[-1].left - row[1].left) / (len(row) - 2)


def main(path, count, proportional):
    image = Image.open(path).convert("RGB")
    rows = rows_of_text(image, count)
    similar = [r for r in rows if self_similar(r)]
    # The replacements' row shares its word with the title's row, the only
    # other one with that word; the width rows share theirs with each other.
    marks = next((r for r in similar if any(same_word(r, o) for o in rows if not self_similar(o))), None)
    if marks is None:
        print("no row of replacement characters found")
        return 1
    failed = 0
    if proportional:
        widths = [r for r in similar if r is not marks and not same_word(r, marks)]
        if len(widths) != 2 or not same_word(*widths):
            print(f"{len(widths)} rows of narrow and wide letters found, not 2")
            return 1
        narrow, wide = sorted(advance(r) for r in widths)
        ok = narrow / wide < 0.8
        failed += not ok
        print(
            f"letter steps {narrow:.1f} and {wide:.1f} px: "
            f"{'a proportional face' if ok else 'monospace, like the built-in pixel font'}"
        )
    baseline = max(difference(marks[1], c) for c in marks[2:])
    real = [r for r in rows if not self_similar(r) and same_word(r, marks)]
    if len(real) != 1:
        print(f"{len(real)} rows of the title found besides the replacements")
        return 1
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
    sys.exit(main(sys.argv[1], int(sys.argv[2]), "--proportional" in sys.argv[3:]))
