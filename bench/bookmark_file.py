#!/usr/bin/python3
"""Writes a large Netscape-format bookmark file to standard output.

    bench/bookmark_file.py ENTRIES [--seed N] [--compact] [--flat]

The file looks like a browser's export that years of browsing made: a title,
folders of a few hundred bookmarks each (some folders inside others, folder
names repeating now and then), titles built from ordinary words with a site
name, some titles repeated within a folder (a page saved twice), and http
locations with paths, queries and the usual file endings. The same ENTRIES and
seed always give the same file.

--compact leaves out the dates and the indentation and keeps titles and paths
short, so that a million entries stay below the import's limit of 64 MiB per
file (about 60 bytes an entry instead of 150). --flat writes no folders: every
bookmark lands in the Subject of the file's title, the case where the names
of one Subject's Channels crowd each other most.
"""

import argparse
import random
import sys

WORDS = """
about account advanced analysis annual apple archive article art audio autumn
basic beach best blog book budget building business camera car career chart
cheap city class climate cloud club code coffee college community company
compare computer concert conference cooking course credit culture daily data
deal design develop digital dinner directory discount doctor download driving
easy economy education election energy engine event family fashion festival
film finance fitness food football forum free fresh friend garden game garden
global golf government green guide guitar health history holiday home hotel
house how index insurance internet jazz job journal kitchen language latest
law learn library life linux list live local loan login map market media
medical meeting menu mobile money mortgage mountain movie museum music network
news office online open page paper park photo plan player policy price
project property radio rail recipe report research restaurant review river
road rock school science search security service shop show skiing soccer
software space sport store story student study summer support system team
tennis theatre ticket tool top tour town track trade train travel tutorial
university update used video village watch water weather web week wiki
winter wood world
""".split()

SITES = """
example.com example.org example.net news.test shop.test wiki.test
jazzclub.test citypaper.test railways.test weatherdesk.test golfworld.test
recipes.test univ.test museum.test cinema.test market.test library.test
""".split()

ENDINGS = ["/", "/index.html", ".html", ".htm", ".php", ".asp", ".txt", ".jpg", "", "?id="]

FOLDER_NAMES = ["Bookmarks Toolbar", "Other Bookmarks"] + """
News Sports Music Travel Work Shopping Recipes Reading
Finance Weather Software Linux Jazz Golf Movies Photography Science History
Research University Garden Kitchen Family Holidays Rail Cars Tennis Football
Museums Theatre Libraries Maps Blogs Tutorials Health Fitness Housing
""".split()


def title(rng, compact):
    words = [rng.choice(WORDS) for _ in range(rng.randint(1, 3 if compact else 6))]
    words[0] = words[0].capitalize()
    if rng.random() < 0.3:
        words.insert(0, rng.choice(["The", "A", "My", "Our"]))
    text = " ".join(words)
    if not compact and rng.random() < 0.5:
        text += " - " + rng.choice(SITES).split(".")[0].capitalize()
    if rng.random() < 0.05:
        text += " &amp; more"
    return text


def location(rng, compact):
    scheme = "http" if rng.random() < 0.97 else "HTTP"
    host = rng.choice(["www.", "", "en.", "m."]) + rng.choice(SITES)
    path = "/".join(rng.choice(WORDS) for _ in range(rng.randint(0, 1 if compact else 4)))
    ending = rng.choice(ENDINGS)
    url = f"{scheme}://{host}/{path}"
    if ending == "?id=":
        url += ("/" if path else "") + f"page.php?id={rng.randint(1, 999999)}"
    elif path:
        url += ending
    return url


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("entries", type=int)
    parser.add_argument("--seed", type=int, default=18)
    parser.add_argument("--compact", action="store_true")
    parser.add_argument("--flat", action="store_true")
    args = parser.parse_args()
    rng = random.Random(args.seed)
    out = sys.stdout
    out.write("<!DOCTYPE NETSCAPE-Bookmark-file-1>\n")
    out.write('<META HTTP-EQUIV="Content-Type" CONTENT="text/html; charset=UTF-8">\n')
    out.write("<TITLE>Bookmarks</TITLE>\n<H1>Bookmarks</H1>\n<DL><p>\n")
    stamp = 946684800
    written = 0
    depth = 0

    def indent(level):
        return "" if args.compact else "    " * level

    def dates():
        return "" if args.compact else f' ADD_DATE="{stamp}" LAST_MODIFIED="{stamp}"'

    while written < args.entries:
        # A folder, sometimes inside the previous one.
        if depth > 0 and rng.random() < 0.6:
            out.write(indent(depth) + "</DL><p>\n")
            depth -= 1
        name = rng.choice(FOLDER_NAMES)
        if rng.random() < 0.5:
            name += f" {rng.randint(1990, 2026)}"
        if not args.flat:
            depth += 1
            out.write(f"{indent(depth)}<DT><H3{dates()}>{name}</H3>\n{indent(depth)}<DL><p>\n")
        recent = []
        for _ in range(min(rng.randint(150, 450), args.entries - written)):
            stamp += rng.randint(1, 5000)
            if recent and rng.random() < 0.04:
                text = rng.choice(recent)  # saved twice
            else:
                text = title(rng, args.compact)
                recent = (recent + [text])[-50:]
            out.write(
                f'{indent(depth + 1)}<DT><A HREF="{location(rng, args.compact)}"{dates()}>'
                f"{text}</A>\n"
            )
            written += 1
        if depth > 2 or (depth > 0 and rng.random() < 0.5):
            out.write(indent(depth) + "</DL><p>\n")
            depth -= 1
    while depth > 0:
        out.write(indent(depth) + "</DL><p>\n")
        depth -= 1
    out.write("</DL><p>\n")


if __name__ == "__main__":
    main()
