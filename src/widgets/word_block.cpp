/*
 * Turns one word and a style into a measured block and paints it. A plan decides which lines the
 * block has; from it comes either a list of line requests, so that many blocks can be measured in
 * one batch, or the finished geometry, built from shaped lines. Both follow one order: the
 * original word, the note marker when there is one, then the optional lines. The shaped lines are
 * taken by position, so a change to that order has to reach both sides at once. Painting needs
 * only the geometry.
 */
#include "widgets/word_block.h"

#include "ui/app_theme.h"
#include "settings/display_settings.h"

#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace zyv {

namespace {

// The fonts of blocks, built once per face, size and weight and handed out as copies of one font:
// copies share their private part, which keeps the text cache's font lookups cheap. Rebuilt when
// the application font changes, which is looked at once per block rather than once per font.
// GUI thread only.
QHash<quint64, QFont>& blockFonts()
{
    static QHash<quint64, QFont> fonts;
    static QFont applicationFont;
    const QFont current = QGuiApplication::font();
    // The shared-data test is the cheap one and is tried first. Comparing by value keeps the table
    // when the application font is a different object but an equal font.
    if (!current.isCopyOf(applicationFont) && current != applicationFont) {
        fonts.clear();
        applicationFont = current;
    }
    return fonts;
}

// A copy: a reference into the table would not survive the next font added.
QFont blockFont(QHash<quint64, QFont>& fonts, int face, int pixelSize, int weight)
{
    // Face from bit 48, weight from bit 32, pixel size in the low half: face 1, weight 400 and
    // size 42 give 0x000101900000002A. QFont weights end at 1000, so they stay clear of the face
    // bits.
    const quint64 key = (quint64(face) << 48) | (quint64(quint32(weight)) << 32) | quint32(pixelSize);
    if (const auto it = fonts.constFind(key); it != fonts.constEnd())
        return *it;
    // Keeps the table bounded while the user tries many sizes. Fonts handed out earlier are
    // copies, so emptying it does not touch them.
    if (fonts.size() > 64)
        fonts.clear();
    // Face 0 sets no family and so keeps the application font's, which is why the table depends on
    // that font.
    QFont font;
    if (face == 1)
        font.setFamilies({QStringLiteral("SBL Hebrew"), QStringLiteral("Ezra SIL")});
    else if (face == 2)
        font.setFamilies({QStringLiteral("Noto Serif")});
    // QFont refuses a pixel size of zero or less, so a size that rounds to 0 is drawn at 1.
    font.setPixelSize(std::max(1, pixelSize));
    font.setWeight(QFont::Weight(weight));
    return *fonts.insert(key, font);
}

QFont secondaryFont(QHash<quint64, QFont>& fonts, double size, int weight = QFont::Normal)
{
    return blockFont(fonts, 0, int(std::lround(size)), weight);
}

// Gives 64 for 0, 127 for 127 and 191 for 255.
int mutedChannel(int c)
{
    // (c + 127) / 2 rounded half away from zero; the value is never negative.
    return int(std::floor((c + 127) / 2.0 + 0.5));
}

} // namespace

// Copies plain values, so a style already taken does not follow later changes of the settings: a
// view has to take a new one and lay its blocks out again. The text colours come from the
// settings; only the marker's colour comes from the scheme.
WordBlockStyle WordBlockStyle::from(const DisplaySettings& settings, const ColorScheme& scheme)
{
    WordBlockStyle style;
    style.showTransliteration = settings.showTransliteration();
    style.showGloss = settings.showGloss();
    style.showStrongs = settings.showStrongs();
    style.showMorphology = settings.showMorphology();
    style.originalSize = settings.originalSize();
    style.transliterationSize = settings.transliterationSize();
    style.glossSize = settings.glossSize();
    style.strongsSize = settings.strongsSize();
    style.morphologySize = settings.morphologySize();
    style.original = settings.originalColor();
    style.transliteration = settings.transliterationColor();
    style.gloss = settings.glossColor();
    style.strongs = settings.strongsColor();
    style.morphology = settings.morphologyColor();
    style.primary = scheme.primary;
    return style;
}

// Null when the line was switched off or the word had no value for it. The pointer leads into
// `lines` and is good only while that vector stays unchanged.
const WordBlockGeometry::Line* WordBlockGeometry::line(WordBlockLineKind kind) const
{
    for (const auto& l : lines)
        if (l.kind == kind)
            return &l;
    return nullptr;
}

// Reads only what was laid out: a hidden line or marker is not spoken. A gloss " word ", the key
// "G3056" and a note after the original "λόγος" give "λόγος, word, G3056, Has note".
QString WordBlockGeometry::accessibleLabel() const
{
    QString label;
    const auto addPart = [&label](QStringView part) {
        part = part.trimmed();
        if (part.isEmpty())
            return;
        if (!label.isEmpty())
            label += QLatin1String(", ");
        label += part;
    };
    addPart(originalText);
    for (const auto& l : lines)
        addPart(l.text);
    if (noteRect)
        addPart(u"Has note");
    return label;
}

double originalPixelSize(int corpusId, double originalSize) { return corpusId == 1 ? originalSize * 1.5 : originalSize; }

namespace {
QFont originalFontFrom(QHash<quint64, QFont>& fonts, int corpusId, double originalSize)
{
    return blockFont(fonts, corpusId == 1 ? 1 : 2, int(std::lround(originalPixelSize(corpusId, originalSize))),
                     QFont::Normal);
}
} // namespace

QFont originalWordFont(int corpusId, double originalSize) { return originalFontFrom(blockFonts(), corpusId, originalSize); }

QColor mutedWordColor(const QColor& color)
{
    const QRgb rgb = color.rgba();
    return QColor(mutedChannel(qRed(rgb)), mutedChannel(qGreen(rgb)), mutedChannel(qBlue(rgb)), qAlpha(rgb));
}

namespace {

// Which lines a block has, in which fonts: what laying it out and measuring ahead both follow.
struct WordBlockPlan {
    struct Line {
        WordBlockLineKind kind;
        // Points into the word's own value, so the word has to outlive the plan.
        const QString* text;
        QFont font;
        // The unrounded setting. The line's height comes from it, which lets a plan without fonts
        // still be laid out.
        double size;
        QColor color;
    };
    QFont originalFont;
    bool hasNote = false;
    std::vector<Line> lines;
};

QFont noteMarkerFont(const WordBlockStyle& style) { return secondaryFont(blockFonts(), style.glossSize, QFont::Bold); }

// Without `withFonts` the plan's fonts stay unset: laying out lines measured already needs none.
WordBlockPlan planWordBlock(const WordBlockInput& input, const WordBlockStyle& style, bool withFonts = true)
{
    // The word must be set; it is read without a test for null.
    const VerseWord& word = *input.word;
    WordBlockPlan plan;
    QHash<quint64, QFont>* fonts = withFonts ? &blockFonts() : nullptr;
    if (fonts)
        plan.originalFont = originalFontFrom(*fonts, word.corpusId, style.originalSize);
    const auto nonBlank = [](const std::optional<QString>& text) { return text && !text->trimmed().isEmpty(); };
    // A note of nothing but spaces counts as none, and either the word's note or the user's is
    // enough for the marker.
    plan.hasNote = input.showNoteMarker && (nonBlank(word.notes) || nonBlank(input.userNote));
    struct Wanted {
        WordBlockLineKind kind;
        bool shown;
        const std::optional<QString>& value;
        double size;
        QColor color;
    };
    // The order of this table is the order of the lines from top to bottom and also of their
    // requests.
    const Wanted wanted[] = {
        {WordBlockLineKind::transliteration, style.showTransliteration, word.transliteration, style.transliterationSize,
         style.transliteration},
        {WordBlockLineKind::gloss, style.showGloss, word.gloss, style.glossSize, style.gloss},
        {WordBlockLineKind::strongs, style.showStrongs, word.strongsKey, style.strongsSize, style.strongs},
        {WordBlockLineKind::morphology, style.showMorphology, word.morphology, style.morphologySize, style.morphology},
    };
    plan.lines.reserve(std::size(wanted));
    // Only a missing value drops a line. An empty string is still a value and takes its row.
    for (const auto& w : wanted)
        if (w.shown && w.value)
            plan.lines.push_back({w.kind, &*w.value, fonts ? secondaryFont(*fonts, w.size) : QFont(), w.size, w.color});
    return plan;
}

} // namespace

// Appends one to six requests, depending on the style and the notes, so a caller that batches
// blocks has to remember where each block begins. Only the original word follows the input's
// direction.
void wordBlockLineRequests(const WordBlockInput& input, const WordBlockStyle& style,
                           std::vector<ShapedLineRequest>& requests)
{
    const WordBlockPlan plan = planWordBlock(input, style);
    requests.push_back({input.word->originalWord, plan.originalFont, input.isRtl});
    if (plan.hasNote)
        requests.push_back({QStringLiteral("N"), noteMarkerFont(style), false});
    for (const auto& line : plan.lines)
        requests.push_back({*line.text, line.font, false});
}

namespace {

// The block's geometry from its plan and its lines: the original, the note marker when the plan
// has one, then the plan's lines.
WordBlockGeometry layoutPlannedBlock(const WordBlockInput& input, const WordBlockStyle& style, const WordBlockPlan& plan,
                                     const std::shared_ptr<const ShapedLine>* shaped)
{
    WordBlockGeometry g;
    const VerseWord& word = *input.word;
    const double size = originalPixelSize(word.corpusId, style.originalSize);
    g.horizontalMargin = 2;
    g.verticalMargin = 0.125 * size;
    g.horizontalPadding = 0.25 * size;
    g.verticalPadding = 2;

    // Muting wins over an override.
    if (input.muted)
        g.originalColor = mutedWordColor(style.original);
    else
        g.originalColor = input.colorOverride.value_or(style.original);

    const bool hasNote = plan.hasNote;
    g.originalText = word.originalWord;
    // The pointer moves on by one for each line the plan has. Skipping or adding a step here would
    // give every later line its neighbour's shape.
    g.original = *shaped++;
    QSizeF firstRow = g.original->size();
    QSizeF noteSize;
    if (hasNote) {
        g.noteMarker = *shaped++;
        g.noteColor = style.primary;
        noteSize = g.noteMarker->size();
        firstRow = QSizeF(firstRow.width() + 2 + noteSize.width(), std::max(firstRow.height(), noteSize.height()));
    }

    double contentWidth = firstRow.width();
    g.lines.reserve(plan.lines.size());
    for (const auto& planned : plan.lines) {
        WordBlockGeometry::Line line{planned.kind, *planned.text, {}, planned.color, *shaped++};
        // Line height 1.0: each line takes a pitch of its pixel size.
        line.rect = QRectF(0, 0, line.shaped->size().width(), std::max(1.0, std::round(planned.size)));
        contentWidth = std::max(contentWidth, line.rect.width());
        g.lines.push_back(std::move(line));
    }

    // Corpus 2 at size 28, an original of 40 by 34 and one gloss 60 wide at size 14: left is 2 + 7
    // = 9 and y starts at 3.5 + 2 = 5.5. The original sits at x 19, the gloss at y 39.5, and the
    // whole block measures 78 by 59.
    const double left = g.horizontalMargin + g.horizontalPadding;
    double y = g.verticalMargin + g.verticalPadding;
    const double firstLeft = left + (contentWidth - firstRow.width()) / 2;
    g.originalRect = QRectF(firstLeft, y, g.original->size().width(), g.original->size().height());
    // QRectF::right() is the true edge, x plus width, so the gap is exactly the 2 pixels counted
    // in the first row's width.
    if (hasNote)
        g.noteRect = QRectF(g.originalRect.right() + 2, y, noteSize.width(), noteSize.height());
    y += firstRow.height();
    for (auto& line : g.lines) {
        line.rect.moveTopLeft(QPointF(left + (contentWidth - line.rect.width()) / 2, y));
        y += line.rect.height();
    }
    y += g.verticalPadding;
    g.decorationRect = QRectF(g.horizontalMargin, g.verticalMargin, contentWidth + 2 * g.horizontalPadding,
                              y - g.verticalMargin);
    g.size = QSizeF(contentWidth + 2 * (g.horizontalPadding + g.horizontalMargin), y + g.verticalMargin);

    return g;
}

} // namespace

// For a single block: each line is looked up in the cache, which shapes what it lacks. The second
// plan needs no fonts because the shaped lines bring their own, and it matches the first since
// input and style are the same.
WordBlockGeometry layoutWordBlock(const WordBlockInput& input, const WordBlockStyle& style)
{
    // The same lines, in the same order, as a batch would ask for them.
    std::vector<ShapedLineRequest> requests;
    wordBlockLineRequests(input, style, requests);
    auto& cache = TextLayoutCache::shared();
    std::vector<std::shared_ptr<const ShapedLine>> shaped;
    shaped.reserve(requests.size());
    for (const auto& request : requests)
        shaped.push_back(cache.line(request.text, request.font, request.rtl));
    return layoutPlannedBlock(input, style, planWordBlock(input, style, false), shaped.data());
}

// `lines` points at this block's first line and carries no count, so input and style must be those
// the requests were made with. The geometry shares ownership of the lines and keeps them alive
// after the cache is emptied.
WordBlockGeometry layoutWordBlock(const WordBlockInput& input, const WordBlockStyle& style,
                                  const std::shared_ptr<const ShapedLine>* lines)
{
    return layoutPlannedBlock(input, style, planWordBlock(input, style, false), lines);
}

void paintWordBlock(QPainter& painter, const WordBlockGeometry& block, QPointF origin, const std::optional<QColor>& fill,
                    const std::optional<QColor>& originalColor)
{
    if (fill) {
        // The pen, brush and antialiasing set for the fill must not leak into the text or the next
        // block.
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Qt::NoPen);
        painter.setBrush(*fill);
        painter.drawRoundedRect(block.decorationRect.translated(origin), 5, 5);
        painter.restore();
    }
    block.original->draw(painter, block.originalRect.topLeft() + origin, originalColor.value_or(block.originalColor));
    if (block.noteRect && block.noteMarker)
        block.noteMarker->draw(painter, block.noteRect->topLeft() + origin, block.noteColor);
    for (const auto& line : block.lines) {
        // Negative when the shaped line is taller than its row: a height of 19 in a row of 14
        // gives -2.5, so the excess spreads evenly above and below.
        const double dy = (line.rect.height() - line.shaped->size().height()) / 2;
        line.shaped->draw(painter, line.rect.topLeft() + origin + QPointF(0, dy), line.color);
    }
}

} // namespace zyv
