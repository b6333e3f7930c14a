#!/usr/bin/env python3
"""Writes the two annual reading plans Home shows (assets/Data/reading_plans/*.csv).

Both plans read the whole Bible, 1,189 chapters, in 365 days; day 366 (a plan year with 29
February) repeats Psalm 119 as a day of review. The chronological plan reads one stream in the
order the events and writings are usually placed; the topical plan reads two streams side by side
each day: the Old Testament by kind (Law, History, Wisdom, Prophets) and the Psalms with the New
Testament. Chapter counts are those of the corpus's books, whose Hebrew Bible keeps the Hebrew
chapter division (Joel has four chapters, Malachi three), so that every chapter opens in the Reader.

Usage: tools/reading_plans/make_reading_plans.py [OUTPUT_FOLDER]
"""
import csv
import os
import sys

CHAPTERS = {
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

OLD_BY_KIND = ["Gen", "Exo", "Lev", "Num", "Deu",
               "Jos", "Jdg", "Rut", "1Sa", "2Sa", "1Ki", "2Ki", "1Ch", "2Ch", "Ezr", "Neh", "Est",
               "Job", "Pro", "Ecc", "Sng", "Lam",
               "Isa", "Jer", "Ezk", "Dan", "Hos", "Jol", "Amo", "Oba", "Jon", "Mic", "Nam", "Hab", "Zep",
               "Hag", "Zec", "Mal"]
NEW = ["Mat", "Mrk", "Luk", "Jhn", "Act", "Rom", "1Co", "2Co", "Gal", "Eph", "Php", "Col", "1Th", "2Th",
       "1Ti", "2Ti", "Tit", "Phm", "Heb", "Jas", "1Pe", "2Pe", "1Jn", "2Jn", "3Jn", "Jud", "Rev"]

DAYS = 365


def chapters_of(blocks):
    return [(book, c) for book, first, last in blocks for c in range(first, last + 1)]


def whole_books(books):
    return [(book, 1, CHAPTERS[book]) for book in books]


def split_days(chapters, days=DAYS):
    """The chapters in order, cut into `days` runs whose sizes differ by at most one."""
    out, start = [], 0
    for day in range(days):
        end = round((day + 1) * len(chapters) / days)
        out.append(chapters[start:end])
        start = end
    return out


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
    assert sorted(chapters) == expected, "a plan must read every chapter once"


def write(path, rows):
    with open(path, "w", newline="", encoding="utf-8") as f:
        w = csv.writer(f, lineterminator="\n")
        w.writerow(["day", "passage"])
        for day, text in enumerate(rows, 1):
            w.writerow([day, text])
        w.writerow([DAYS + 1, "Psa 119"])


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "assets",
                                                             "Data", "reading_plans")
    os.makedirs(out, exist_ok=True)
    chronological = chapters_of(CHRONOLOGICAL)
    check(chronological)
    write(os.path.join(out, "chronological.csv"), [passage(day) for day in split_days(chronological)])
    old = chapters_of(whole_books(OLD_BY_KIND))
    psalms_and_new = chapters_of(whole_books(["Psa"] + NEW))
    check(old + psalms_and_new)
    rows = []
    for a, b in zip(split_days(old), split_days(psalms_and_new)):
        rows.append("; ".join(p for p in (passage(a), passage(b)) if p))
    write(os.path.join(out, "topical.csv"), rows)


if __name__ == "__main__":
    main()
