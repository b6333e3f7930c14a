#pragma once

#include "models/verse_word.h"
#include "widgets/text_layout_cache.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace zyv {

class DisplaySettings;
struct ColorScheme;

// What the blocks read of the display settings and theme, taken once per layout pass.
struct WordBlockStyle {
    bool showTransliteration = true;
    bool showGloss = true;
    bool showStrongs = true;
    bool showMorphology = true;
    double originalSize = 28;
    double transliterationSize = 14;
    double glossSize = 14;
    double strongsSize = 12;
    double morphologySize = 12;
    QColor original, transliteration, gloss, strongs, morphology;
    QColor primary;   // the note marker

    static WordBlockStyle from(const DisplaySettings& settings, const ColorScheme& scheme);
};

// The per-word inputs of a block.
struct WordBlockInput {
    const VerseWord* word = nullptr;
    bool isRtl = false;
    std::optional<QString> userNote;
    bool muted = false;
    bool showNoteMarker = true;
    std::optional<QColor> colorOverride;
};

enum class WordBlockLineKind { transliteration, gloss, strongs, morphology };

// A block laid out at the origin: the original word with its optional note marker on the first row,
// then up to four smaller lines, all centred. Views place blocks with WordFlow and paint them with
// paintWordBlock; no widget stands behind a word.
struct WordBlockGeometry {
    struct Line {
        WordBlockLineKind kind;
        QString text;
        QRectF rect;
        QColor color;
        std::shared_ptr<const ShapedLine> shaped;
    };
    QSizeF size;              // including the outer margin
    QRectF decorationRect;    // inside the margin: where the selection fill goes
    QRectF originalRect;
    QColor originalColor;
    std::shared_ptr<const ShapedLine> original;
    std::optional<QRectF> noteRect;
    std::shared_ptr<const ShapedLine> noteMarker;
    QColor noteColor;
    std::vector<Line> lines;
    QString originalText;
    double horizontalMargin = 0, verticalMargin = 0, horizontalPadding = 0, verticalPadding = 0;

    const Line* line(WordBlockLineKind kind) const;
    // The original and each line, trimmed, blanks left out, then "Has note", joined with ", ".
    // Built when asked: a chapter lays out thousands of blocks and reads few labels.
    QString accessibleLabel() const;
};

// Fonts of the original text: Hebrew and Aramaic (corpus 1) at 1.5 times in the Hebrew faces,
// Greek in the serif face.
QFont originalWordFont(int corpusId, double originalSize);
double originalPixelSize(int corpusId, double originalSize);

// The muted form of a colour: each channel halfway towards 127, alpha kept.
QColor mutedWordColor(const QColor& color);

WordBlockGeometry layoutWordBlock(const WordBlockInput& input, const WordBlockStyle& style);
// Appends the lines layoutWordBlock will ask the text cache for, to measure many blocks ahead at once.
void wordBlockLineRequests(const WordBlockInput& input, const WordBlockStyle& style,
                           std::vector<ShapedLineRequest>& requests);
// The same block laid out from `lines`: the lines of wordBlockLineRequests, in its order, as
// TextLayoutCache::prefetch hands them back.
WordBlockGeometry layoutWordBlock(const WordBlockInput& input, const WordBlockStyle& style,
                                  const std::shared_ptr<const ShapedLine>* lines);

// Paints `block` at `origin`. `fill` is drawn behind it on a rounded rectangle when given (the
// selection); `originalColor` replaces the colour the block was laid out with (pulse frames).
void paintWordBlock(QPainter& painter, const WordBlockGeometry& block, QPointF origin,
                    const std::optional<QColor>& fill = std::nullopt,
                    const std::optional<QColor>& originalColor = std::nullopt);

} // namespace zyv
