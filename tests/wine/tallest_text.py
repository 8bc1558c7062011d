#!/usr/bin/python3
# Prints the height in pixels of the tallest band of light text rows in a
# screenshot of the program's window: the headings, whose size follows the
# display scale like all text. Light means all three channels summing above
# 540, which the dark background, the blue buttons and the grey header bar
# never reach. Needs python3-pil.
#   tests/wine/tallest_text.py <png>
import sys

from PIL import Image


def tallest_text_band(path):
    image = Image.open(path).convert("RGB")
    width, height = image.size
    pixels = image.load()
    tallest = run = 0
    for y in range(height):
        # A few pixels off each side: the window's own border lines.
        light = any(sum(pixels[x, y]) > 540 for x in range(6, width - 6))
        run = run + 1 if light else 0
        tallest = max(tallest, run)
    return tallest


if __name__ == "__main__":
    print(tallest_text_band(sys.argv[1]))
