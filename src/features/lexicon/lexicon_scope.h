#pragma once

#include "models/book.h"
#include "models/text_version.h"

#include <QColor>
#include <QString>

#include <optional>
#include <tuple>
#include <vector>

namespace zyv {

// The passage a search is limited to while Advanced is on.
enum class BibleScopeMode { all, oldTestament, newTestament, currentBook, currentChapter, custom };

struct BibleReferencePoint {
    int bookId = 0;
    int chapter = 0;
    int verse = 0;

    // Points compare by (book, chapter, verse), so chapters past 999 order correctly.
    auto key() const { return std::tie(bookId, chapter, verse); }
    bool operator==(const BibleReferencePoint&) const = default;
};

// A typed passage: start never after end.
struct BibleReferenceRange {
    BibleReferencePoint start;
    BibleReferencePoint end;

    // "Gen 1:1 - Gen 3:1", "Jonah", "Matt 1"... Fails with SearchFormatError, whose message names
    // a reference, range or Bible book so that the screen shows it word for word.
    static BibleReferenceRange parse(const QString& text, const std::vector<Book>& books);
};

// One typed reference; an end fills a missing chapter or verse with 999, a start with 1.
BibleReferencePoint parseBibleReference(const QString& text, const std::vector<Book>& books, bool isEnd);

// The language shown beside a result, with its colour.
struct LanguageTag {
    QString label;
    QColor color;

    static LanguageTag hebrew();
    static LanguageTag greek();
    static LanguageTag aramaic();

    // By morphology first, then the Aramaic passages, then the version, then the corpus.
    static LanguageTag from(int corpusId, const std::optional<QString>& morphology = std::nullopt,
                            std::optional<int> bookId = std::nullopt, std::optional<int> chapter = std::nullopt,
                            std::optional<int> verse = std::nullopt,
                            const std::optional<TextVersion>& version = std::nullopt);
    static LanguageTag fromVersion(const TextVersion& version);
    static bool isAramaicPassage(int bookId, int chapter, int verse);
    // "#RRGGBB" or "AARRGGBB" (hash optional); anything else is none.
    static std::optional<QColor> parseColor(const std::optional<QString>& text);
};

// The colour to draw a tag in: brighter and lighter in a dark theme.
QColor colorFor(const LanguageTag& tag, bool dark);

} // namespace zyv
