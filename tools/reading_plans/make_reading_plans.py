#!/usr/bin/env python3
"""Writes the two annual reading plans Home shows (assets/Data/reading_plans/*.csv).

Both plans read the whole Bible in 365 days, each day's share balanced by verse count (a chapter is
never split); day 366 (a plan year with 29 February) reads Psalm 119. The chronological plan reads
one stream in the order the events and writings are usually placed. The topical plan gives each
day of the week its own stream, by day number modulo 7: Law, History, Psalms, Wisdom and Poetry,
Prophets, Gospels and Acts, Letters and Revelation. Chapters and verses are counted in the corpus,
whose Hebrew Bible keeps the Hebrew chapter division (Joel has four chapters, Malachi three), so
that every chapter opens in the Reader; the tool fails unless each plan reads every chapter of the
corpus exactly once.

Usage: tools/reading_plans/make_reading_plans.py CORPUS_SQLITE [OUTPUT_FOLDER]
"""
import csv
import os
import sqlite3
import sys

# The parser's book keys in the corpus's numbering (book id = position + 1).
KEYS = ["Gen", "Exo", "Lev", "Num", "Deu", "Jos", "Jdg", "1Sa", "2Sa", "1Ki", "2Ki", "Isa", "Jer", "Ezk", "Hos",
        "Jol", "Amo", "Oba", "Jon", "Mic", "Nam", "Hab", "Zep", "Hag", "Zec", "Mal", "Psa", "Pro", "Job", "Sng",
        "Rut", "Lam", "Ecc", "Est", "Dan", "Ezr", "Neh", "1Ch", "2Ch", "Mat", "Mrk", "Luk", "Jhn", "Act", "Rom",
        "1Co", "2Co", "Gal", "Eph", "Php", "Col", "1Th", "2Th", "1Ti", "2Ti", "Tit", "Phm", "Heb", "Jas", "1Pe",
        "2Pe", "1Jn", "2Jn", "3Jn", "Jud", "Rev"]

CHAPTERS = {}   # key -> chapter count, read from the corpus
VERSES = {}     # (key, chapter) -> verse count

# What the authored order below expects of the corpus (the check that it covers every chapter
# comes after the corpus is read).
EXPECTED_CHAPTERS = {
    "Gen": 50, "Exo": 40, "Lev": 27, "Num": 36, "Deu": 34, "Jos": 24, "Jdg": 21, "Rut": 4, "1Sa": 31,
    "2Sa": 24, "1Ki": 22, "2Ki": 25, "1Ch": 29, "2Ch": 36, "Ezr": 10, "Neh": 13, "Est": 10, "Job": 42,
    "Psa": 150, "Pro": 31, "Ecc": 12, "Sng": 8, "Isa": 66, "Jer": 52, "Lam": 5, "Ezk": 48, "Dan": 12,
    "Hos": 14, "Jol": 4, "Amo": 9, "Oba": 1, "Jon": 4, "Mic": 7, "Nam": 3, "Hab": 3, "Zep": 3, "Hag": 2,
    "Zec": 14, "Mal": 3, "Mat": 28, "Mrk": 16, "Luk": 24, "Jhn": 21, "Act": 28, "Rom": 16, "1Co": 16,
    "2Co": 13, "Gal": 6, "Eph": 6, "Php": 4, "Col": 4, "1Th": 5, "2Th": 3, "1Ti": 6, "2Ti": 4, "Tit": 3,
    "Phm": 1, "Heb": 13, "Jas": 5, "1Pe": 5, "2Pe": 3, "1Jn": 5, "2Jn": 1, "3Jn": 1, "Jud": 1, "Rev": 22,
}

# (book, first chapter, last chapter) in the usual chronological placement.
CHRONOLOGICAL = [
    ("Gen", 1, 11), ("Job", 1, 42), ("Gen", 12, 50), ("Exo", 1, 40), ("Lev", 1, 27), ("Num", 1, 36),
    ("Deu", 1, 34), ("Psa", 90, 90), ("Jos", 1, 24), ("Jdg", 1, 21), ("Rut", 1, 4), ("1Sa", 1, 31),
    ("Psa", 1, 41), ("2Sa", 1, 24), ("Psa", 42, 89), ("1Ch", 1, 29), ("Psa", 91, 150), ("1Ki", 1, 11),
    ("Pro", 1, 31), ("Ecc", 1, 12), ("Sng", 1, 8), ("2Ch", 1, 9), ("1Ki", 12, 22), ("2Ch", 10, 20),
    ("Oba", 1, 1), ("Jol", 1, 4), ("2Ki", 1, 14), ("Jon", 1, 4), ("Amo", 1, 9), ("Hos", 1, 14),
    ("2Ch", 21, 28), ("Isa", 1, 66), ("Mic", 1, 7), ("2Ki", 15, 25), ("2Ch", 29, 36), ("Nam", 1, 3),
    ("Zep", 1, 3), ("Hab", 1, 3), ("Jer", 1, 52), ("Lam", 1, 5), ("Ezk", 1, 48), ("Dan", 1, 12),
    ("Ezr", 1, 6), ("Hag", 1, 2), ("Zec", 1, 14), ("Est", 1, 10), ("Ezr", 7, 10), ("Neh", 1, 13),
    ("Mal", 1, 3), ("Luk", 1, 2), ("Mat", 1, 28), ("Mrk", 1, 16), ("Luk", 3, 24), ("Jhn", 1, 21),
    ("Act", 1, 14), ("Jas", 1, 5), ("Gal", 1, 6), ("Act", 15, 18), ("1Th", 1, 5), ("2Th", 1, 3),
    ("Act", 19, 19), ("1Co", 1, 16), ("2Co", 1, 13), ("Rom", 1, 16), ("Act", 20, 28), ("Eph", 1, 6),
    ("Php", 1, 4), ("Col", 1, 4), ("Phm", 1, 1), ("1Ti", 1, 6), ("Tit", 1, 3), ("1Pe", 1, 5),
    ("Heb", 1, 13), ("2Ti", 1, 4), ("2Pe", 1, 3), ("Jud", 1, 1), ("1Jn", 1, 5), ("2Jn", 1, 1),
    ("3Jn", 1, 1), ("Rev", 1, 22),
]

# The topical plan's streams, in day order modulo 7.
STREAMS = [
    ["Gen", "Exo", "Lev", "Num", "Deu"],
    ["Jos", "Jdg", "Rut", "1Sa", "2Sa", "1Ki", "2Ki", "1Ch", "2Ch", "Ezr", "Neh", "Est"],
    ["Psa"],
    ["Job", "Pro", "Ecc", "Sng", "Lam"],
    ["Isa", "Jer", "Ezk", "Dan", "Hos", "Jol", "Amo", "Oba", "Jon", "Mic", "Nam", "Hab", "Zep", "Hag", "Zec",
     "Mal"],
    ["Mat", "Mrk", "Luk", "Jhn", "Act"],
    ["Rom", "1Co", "2Co", "Gal", "Eph", "Php", "Col", "1Th", "2Th", "1Ti", "2Ti", "Tit", "Phm", "Heb", "Jas",
     "1Pe", "2Pe", "1Jn", "2Jn", "3Jn", "Jud", "Rev"],
]

DAYS = 365


def chapters_of(blocks):
    return [(book, c) for book, first, last in blocks for c in range(first, last + 1)]


def whole_books(books):
    return [(book, 1, CHAPTERS[book]) for book in books]


def split_days(chapters, days):
    """The chapters in order, cut into `days` runs of about equal verse counts, each at least one
    chapter long."""
    weights = [VERSES[c] for c in chapters]
    total = sum(weights)
    cuts, running, i = [0], 0, 0
    for day in range(1, days):
        target = total * day / days
        # Leave at least one chapter for each day still to come, and take at least one today.
        while i < len(chapters) - (days - day) and (i < cuts[-1] + 1 or running + weights[i] / 2 <= target):
            running += weights[i]
            i += 1
        cuts.append(i)
    cuts.append(len(chapters))
    return [chapters[a:b] for a, b in zip(cuts, cuts[1:])]


def passage(chapters):
    """("Gen", 50), ("Exo", 1), ("Exo", 2) -> "Gen 50; Exo 1-2"."""
    parts, i = [], 0
    while i < len(chapters):
        book, first = chapters[i]
        last = first
        while i + 1 < len(chapters) and chapters[i + 1] == (book, last + 1):
            i += 1
            last += 1
        parts.append(f"{book} {first}" if first == last else f"{book} {first}-{last}")
        i += 1
    return "; ".join(parts)


def check(chapters):
    expected = sorted((b, c) for b, n in CHAPTERS.items() for c in range(1, n + 1))
    if sorted(chapters) != expected:
        sys.exit("make_reading_plans: a plan must read every chapter of the corpus exactly once")


def read_corpus(path):
    db = sqlite3.connect(f"file:{path}?mode=ro", uri=True)
    rows = db.execute("SELECT book_id, chapter, COUNT(DISTINCT verse) FROM verse_words GROUP BY book_id, chapter")
    for book_id, chapter, verses in rows:
        key = KEYS[book_id - 1]
        VERSES[(key, chapter)] = verses
        CHAPTERS[key] = max(CHAPTERS.get(key, 0), chapter)
    if CHAPTERS != EXPECTED_CHAPTERS:
        sys.exit("make_reading_plans: the corpus's chapters are not the ones the chronological order names")


def write(path, rows):
    with open(path, "w", newline="", encoding="utf-8") as f:
        w = csv.writer(f, lineterminator="\n")
        w.writerow(["day", "passage"])
        for day, text in enumerate(rows, 1):
            w.writerow([day, text])
        w.writerow([DAYS + 1, "Psa 119"])


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    read_corpus(sys.argv[1])
    out = sys.argv[2] if len(sys.argv) > 2 else os.path.join(os.path.dirname(__file__), "..", "..", "assets",
                                                             "Data", "reading_plans")
    os.makedirs(out, exist_ok=True)
    chronological = chapters_of(CHRONOLOGICAL)
    check(chronological)
    write(os.path.join(out, "chronological.csv"), [passage(day) for day in split_days(chronological, DAYS)])
    streams = [chapters_of(whole_books(books)) for books in STREAMS]
    check([c for stream in streams for c in stream])
    readings = []
    for s, stream in enumerate(streams):
        days = len(range(s, DAYS, len(STREAMS)))
        readings.append(iter(split_days(stream, days)))
    write(os.path.join(out, "topical.csv"), [passage(next(readings[d % len(STREAMS)])) for d in range(DAYS)])


if __name__ == "__main__":
    main()
