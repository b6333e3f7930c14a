/*
 * Lays out a Hebrew verse as wrapped chips, paints phrase bands and words over them, and turns a
 * left release into the id of the chip hit. New targets or a new font size go through relayout(),
 * which measures each word and drops its cached images before the rectangles are computed; new
 * marks need just a repaint. Targets, sizes, texts, ink bounds, images and rectangles are parallel
 * lists sharing one index, so they must be rebuilt together. Painting asks bandsFor() for the
 * bands of each word and wordImage() for its glyphs.
 */
#include "games/diveve/diveve_word_grid.h"

#include "features/play/cantillation/cantillation_level_badge.h"
#include "features/play/game_flow/play_formatting.h"
#include "shared/widgets/text_ink.h"
#include "ui/app_theme.h"
#include "ui/color_contrast.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace zyv {

namespace {

constexpr double kLineHeight = 1.05;

QFont hebrewWordFont(double pixels)
{
    QFont font;
    // The preferred face is not packaged everywhere; the second one is.
    font.setFamilies({QStringLiteral("SBL Hebrew"), QStringLiteral("Ezra SIL")});
    // The fraction is cut off, and very small results are raised to 12 pixels.
    font.setPixelSize(std::max(12, int(pixels)));
    return font;
}

} // namespace

DiveveWordGrid::DiveveWordGrid(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("diveveWordGrid"));
    // Height for width, so that the scroll view around the grid gives a long verse a scroll range.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setCursor(Qt::PointingHandCursor);
    // A starting width, so that there is a font to measure with before the real screen width is
    // known.
    setScreenWidth(800);
}

void DiveveWordGrid::setTargets(std::vector<DiveveWordTarget> targets)
{
    m_targets = std::move(targets);
    relayout();
}

void DiveveWordGrid::setMarks(QSet<QString> found, QSet<QString> missed, QSet<QString> wrongFlash)
{
    // Equal marks leave the picture as it is, so a repeated call costs no repaint.
    if (found == m_found && missed == m_missed && wrongFlash == m_flash)
        return;
    m_found = std::move(found);
    m_missed = std::move(missed);
    m_flash = std::move(wrongFlash);
    update();
}

void DiveveWordGrid::setScreenWidth(int width)
{
    // A widget not yet laid out may report no width; the font in use is then kept.
    if (width <= 0 || width == m_screenWidth)
        return;
    m_screenWidth = width;
    m_font = hebrewWordFont(0.6 * OriginalLanguageGameTypography::promptFontSize(BiblicalLanguage::hebrew, width));
    relayout();
}

QSize DiveveWordGrid::chipSize(const QString& text) const
{
    const QFontMetricsF metrics(m_font);
    const double textWidth = metrics.horizontalAdvance(text);
    const double textHeight = metrics.height() * kLineHeight;
    // The width gets padding on both sides, the height one padding in all: a text 40.2 wide gives
    // 41 + 24 = 65, while one 20 wide gives 44 and is raised to 58.
    return {std::max(kMinChipWidth, int(std::ceil(textWidth)) + 2 * kChipPadding),
            std::max(kMinChipHeight, int(std::ceil(textHeight)) + kChipPadding)};
}

void DiveveWordGrid::relayout()
{
    m_chipSizes.clear();
    m_chipSizes.reserve(m_targets.size());
    m_texts.clear();
    m_texts.reserve(m_targets.size());
    m_inkBounds.clear();
    m_inkBounds.reserve(m_targets.size());
    // Images of the old words or the old font must not outlive them, as the cache is keyed by ink
    // alone.
    m_wordImages.assign(m_targets.size(), {});
    QTextOption option(Qt::AlignLeft);
    option.setTextDirection(Qt::RightToLeft);
    option.setWrapMode(QTextOption::NoWrap);
    const QFontMetricsF metrics(m_font);
    for (const DiveveWordTarget& t : m_targets) {
        m_chipSizes.push_back(chipSize(t.text));
        QStaticText text(t.text);
        text.setTextFormat(Qt::PlainText);
        text.setTextOption(option);
        text.prepare(QTransform(), m_font);
        // Marks may reach past the layout box; a pixel more for antialiasing.
        const QRectF ink = textInkBounds(t.text, m_font).translated(0, metrics.ascent());
        m_inkBounds.push_back(QRectF(QPointF(0, 0), text.size()).united(ink).adjusted(-2, -2, 2, 2).toAlignedRect());
        m_texts.push_back(std::move(text));
    }
    // Needs the chip sizes filled above, as does the height that the parent layout asks for after
    // updateGeometry().
    m_rects = layoutFor(width());
    updateGeometry();
    update();
}

std::vector<QRect> DiveveWordGrid::layoutFor(int width, int* height) const
{
    std::vector<QRect> rects(m_chipSizes.size());
    const int available = std::max(width, kMinChipWidth);
    // Lines of chips, filled right to left, each line centred.
    int y = 0;
    size_t i = 0;
    while (i < m_chipSizes.size()) {
        size_t end = i;
        int lineWidth = 0;
        int lineHeight = 0;
        while (end < m_chipSizes.size()) {
            const int w = m_chipSizes[end].width() + (end > i ? kChipGap : 0);
            // The first chip of a line is taken even when it is too wide, so the loop moves on
            // with each line.
            if (end > i && lineWidth + w > available)
                break;
            lineWidth += w;
            lineHeight = std::max(lineHeight, m_chipSizes[end].height());
            ++end;
        }
        // Centres the line, then places chips leftwards from its right edge. Three chips of 58 in
        // a width of 200 make a line of 58 + 64 + 64 = 186, so right starts at 193 and the chips
        // begin at 135, 71 and 7. A line wider than the space starts at the right edge and runs
        // out past the left one.
        int right = available - std::max(0, (available - lineWidth) / 2);
        for (size_t k = i; k < end; ++k) {
            const QSize s = m_chipSizes[k];
            rects[k] = QRect(right - s.width(), y + (lineHeight - s.height()) / 2, s.width(), s.height());
            right -= s.width() + kChipGap;
        }
        y += lineHeight + kLineGap;
        i = end;
    }
    // The gap after the last line is taken off: two lines of 76 give 168 - 8 = 160.
    if (height)
        *height = y > 0 ? y - kLineGap : 0;
    return rects;
}

int DiveveWordGrid::heightForWidth(int width) const
{
    int height = 0;
    layoutFor(width, &height);
    // A grid without words still takes the height of one chip.
    return std::max(height, kMinChipHeight);
}

QSize DiveveWordGrid::sizeHint() const
{
    const int w = std::max(width(), 400);
    return {w, heightForWidth(w)};
}

QSize DiveveWordGrid::minimumSizeHint() const
{
    return {kMinChipWidth, kMinChipHeight};
}

void DiveveWordGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_rects = layoutFor(width());
}

void DiveveWordGrid::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        update();
}

QRect DiveveWordGrid::chipRect(const QString& id) const
{
    // Both sizes bound the search, so a target without a rectangle is passed over.
    for (size_t i = 0; i < m_targets.size() && i < m_rects.size(); ++i)
        if (m_targets[i].id == id)
            return m_rects[i];
    return {};
}

QString DiveveWordGrid::idAt(const QPoint& point) const
{
    for (size_t i = 0; i < m_targets.size() && i < m_rects.size(); ++i)
        if (m_rects[i].contains(point))
            return m_targets[i].id;
    return {};
}

// Higher levels get lower bands, so where phrases overlap the bands beneath still show above and
// below.
double DiveveWordGrid::bandHeightFactor(int level)
{
    switch (level) {
    case 1: return 1.0;
    case 2: return 0.82;
    case 3: return 0.64;
    case 4: return 0.46;
    default: return 0.28;
    }
}

std::vector<DiveveDomainBand> DiveveWordGrid::bandsFor(const std::vector<DiveveWordTarget>& targets, int index,
                                                       const QSet<QString>& found, const QSet<QString>& missed)
{
    std::vector<DiveveDomainBand> bands;
    for (const DiveveWordTarget& t : targets) {
        // A word's phrase shows once its id is in the found set; being in the missed set changes
        // the colour but does not bring up a band by itself.
        if (!t.mark || !t.phraseStart || !t.phraseEnd || !found.contains(t.id))
            continue;
        // Both ends of the phrase are inclusive. For a phrase from 2 to 4, words 2 and 3 continue
        // to the next word and word 4 does not.
        if (*t.phraseStart <= index && index <= *t.phraseEnd)
            bands.push_back({t.mark->level, index != *t.phraseEnd, missed.contains(t.id)});
    }
    // Stable, so bands of the same level keep the order of their targets.
    std::stable_sort(bands.begin(), bands.end(),
                     [](const DiveveDomainBand& a, const DiveveDomainBand& b) { return a.level < b.level; });
    return bands;
}

void DiveveWordGrid::paintEvent(QPaintEvent* event)
{
    const ThemeData& theme = AppTheme::active();
    const ColorScheme& scheme = theme.scheme;
    QPainter p(this);   // bands on whole pixels need no antialiasing; the text has its own
    const qreal ratio = p.device()->devicePixelRatioF();
    for (size_t i = 0; i < m_targets.size() && i < m_rects.size(); ++i) {
        const QRect chip = m_rects[i];
        // A band may stick out to the left of its chip, so a repaint of that strip must include
        // this word too.
        if (!event->rect().intersects(chip.adjusted(-kBandReach, 0, 0, 0)))
            continue;
        const DiveveWordTarget& t = m_targets[i];
        QColor under = theme.background.isValid() ? theme.background : scheme.surface;
        for (const DiveveDomainBand& band : bandsFor(m_targets, int(i), m_found, m_missed)) {
            const int h = int(std::lround(chip.height() * bandHeightFactor(band.level)));
            // The next word lies to the left, so a continuing band grows that way: 10 pixels,
            // which crosses the gap of 6 and overlaps the neighbour by 4. For a chip 76 high,
            // level 3 gives 48.64, rounded to 49, and starts 13 below the chip's top.
            const QRect r(chip.left() - (band.continues ? kBandReach : 0), chip.top() + (chip.height() - h) / 2,
                          chip.width() + (band.continues ? kBandReach : 0), h);
            const QColor fill = band.missed ? DiveveLevelStyle::missedDomainFillColorFor(band.level, scheme.dark)
                                            : DiveveLevelStyle::domainFillColorFor(band.level, scheme.dark);
            p.fillRect(r, fill);
            // After the loop this holds the topmost band's colour, or the background when no band
            // covers the word; the ink is fitted to it.
            under = fill;
        }
        QColor ink = withContrast(scheme.onSurface, under, 4.5);
        if (m_flash.contains(t.id)) {
            QPainterPath path;
            path.addRoundedRect(QRectF(chip).adjusted(1, 1, -1, -1), 8, 8);
            p.setRenderHint(QPainter::Antialiasing, true);
            p.fillPath(path, scheme.errorContainer);
            p.setRenderHint(QPainter::Antialiasing, false);
            ink = scheme.onErrorContainer;
        }
        if (i < m_texts.size()) {
            const QSizeF size = m_texts[i].size();
            // Rounded down to whole coordinates, like the ink bounds, so the cached image is not
            // placed between them.
            const QPoint at(int(std::floor(chip.center().x() + 0.5 - size.width() / 2)),
                            int(std::floor(chip.center().y() + 0.5 - size.height() / 2)));
            // The image begins at the ink bounds' corner, not at the text's. With bounds starting
            // at (-2, -2) it is drawn 2 further left and up, which puts the layout box back at the
            // point computed above.
            p.drawImage(QPointF(at) + m_inkBounds[i].topLeft(), wordImage(i, ink, ratio));
        }
    }
}

const QImage& DiveveWordGrid::wordImage(size_t index, const QColor& ink, qreal pixelRatio) const
{
    // Images are made for one pixel ratio at a time, so a change, such as a move to another
    // display, discards them all. The ratio starts at 0, so the first paint passes here too.
    if (pixelRatio != m_imageRatio) {
        m_imageRatio = pixelRatio;
        m_wordImages.assign(m_targets.size(), {});
    }
    QHash<QRgb, QImage>& images = m_wordImages[index];
    const QRgb key = ink.rgba();
    if (auto it = images.constFind(key); it != images.constEnd())
        return *it;
    if (images.size() >= 4)
        images.clear();   // inks of an earlier theme
    const QRectF bounds = m_inkBounds[index];
    // Sized in device pixels; with the ratio set below, the painter still works in logical
    // coordinates.
    QImage image((bounds.size() * pixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(pixelRatio);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setFont(m_font);
    p.setPen(ink);
    p.drawStaticText(-bounds.topLeft(), m_texts[index]);
    p.end();
    // The reference points into the hash, so it must be used before the cache changes again;
    // paintEvent draws it at once.
    return *images.insert(key, std::move(image));
}

void DiveveWordGrid::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    emit tapped(idAt(event->position().toPoint()));
}

} // namespace zyv

#include "moc_diveve_word_grid.cpp"
