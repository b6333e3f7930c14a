/*
 * Draws the lexicon's search results as a list with placeholder text and row menus. Rows enter the
 * model through setRows or appendRows; the delegate reads them back with row(), measures them in
 * sizeHint and draws them in paint. Both steps must agree on fonts and padding, and they share
 * caches that depend on the base font, so changing that font has to empty them. The view draws no
 * rows itself: it adds the text for an empty list and turns a right click, the Menu key or a long
 * press into one signal. The badge code serves both the rows and the standalone badge widget.
 */
#include "features/lexicon/lexicon_results_list.h"

#include "ui/app_theme.h"
#include "ui/color_contrast.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleHints>

#include <algorithm>

namespace zyv {

namespace {

// Used by sizeHint to reserve space and by paint to place the text, so both must change together.
constexpr int kPad = 10;
constexpr int kResultGap = 8;
constexpr int kRadius = 10;

// Judges the palette rather than a theme setting: QColor lightness runs from 0 to 255, so a window
// colour in the lower half counts as dark.
bool darkTheme(const QPalette& palette) { return palette.color(QPalette::Window).lightness() < 128; }

} // namespace

// Also passed to paintLanguageBadge as the background to contrast with, so the badge is adjusted
// against the very colour the row is filled with.
QColor selectedFill(const QPalette& palette)
{
    const ColorScheme& scheme = AppTheme::active().scheme;
    return scheme.secondaryContainer.isValid() ? scheme.secondaryContainer : palette.color(QPalette::Highlight);
}

namespace {

} // namespace

void paintLanguageBadge(QPainter& p, const QRect& rect, const LanguageTag& tag, bool dark, LaidOutLine& label,
                        const QColor& background)
{
    QColor c = colorFor(tag, dark);
    if (background.isValid()) {
        // On a filled background (a selected row) the label keeps its hue but reaches 4.5:1
        // against what lies under it: the background with the badge's faint fill.
        const double share = dark ? 0.13 : 0.0;
        // Mixes each channel as alpha blending would. In a dark theme a background red of 0.2 and
        // a badge red of 0.8 give 0.2 * 0.87 + 0.8 * 0.13 = 0.278. In a light theme the share is 0
        // because no fill is drawn, which leaves the plain background.
        const QColor under = QColor::fromRgbF(float(background.redF() * (1 - share) + c.redF() * share),
                                              float(background.greenF() * (1 - share) + c.greenF() * share),
                                              float(background.blueF() * (1 - share) + c.blueF() * share));
        c = withContrast(c, under, 4.6);
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QColor bg = c;
    bg.setAlphaF(0.13);
    p.setPen(QPen(c, 1));
    p.setBrush(dark ? QBrush(bg) : QBrush(Qt::NoBrush));
    // A pen one unit wide is centred on the outline, so the half-unit inset keeps the whole border
    // inside the rectangle instead of letting its outer half spill over.
    p.drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    label.draw(p, rect, tag.label, Qt::AlignCenter);
    p.restore();
}

QSize languageBadgeSize(const QFontMetrics& metrics, const LanguageTag& tag)
{
    // Leaves 7 at each side and 2 above and below, as the label is drawn centred. A label 40 wide
    // in a font 16 high gives a badge of 54 by 20.
    return {metrics.horizontalAdvance(tag.label) + 14, metrics.height() + 4};
}

// The tag is worked out once here and does not change later. LanguageTag::from takes the
// morphology before the book, unlike this constructor.
CorpusBadge::CorpusBadge(int corpusId, std::optional<int> bookId, std::optional<int> chapter, std::optional<int> verse,
                         std::optional<QString> morphology, std::optional<TextVersion> version, QWidget* parent)
    : QLabel(parent), m_tag(LanguageTag::from(corpusId, morphology, bookId, chapter, verse, version))
{
    setObjectName(QStringLiteral("corpusBadge"));
    setTextFormat(Qt::PlainText);
    // Painting reads the tag and not this text; setting it keeps QLabel's own text() in step with
    // what is drawn.
    setText(m_tag.label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize CorpusBadge::sizeHint() const { return languageBadgeSize(QFontMetrics(font()), m_tag); }

void CorpusBadge::paintEvent(QPaintEvent*)
{
    // Painted rather than styled: a style sheet set while the palette changes recurses.
    QPainter p(this);
    // The theme is judged from the palette at each paint, so a palette change needs no stored
    // state here. No background is passed, so the tag's colour is used without a contrast
    // adjustment.
    paintLanguageBadge(p, rect(), m_tag, darkTheme(palette()), m_drawnLabel);
}

QString resultListPlaceholder(LexiconSearchMode mode, const QString& query)
{
    // Trimming makes a query of spaces count as blank, so it gets the prompt and not the
    // no-results text.
    const bool blank = query.trimmed().isEmpty();
    switch (mode) {
    case LexiconSearchMode::lexicon:
        return blank ? QStringLiteral("Search by word, quoted phrase, lemma, or Strong's number.")
                     : QStringLiteral("No lexicon entries found.");
    case LexiconSearchMode::bible:
        return blank ? QStringLiteral("Search Bible words, translations, or morphology tags.")
                     : QStringLiteral("No Bible matches found.");
    case LexiconSearchMode::verses:
        return blank ? QStringLiteral("Search whole verses in WEB, KJV wording, Hebrew, or Greek.")
                     : QStringLiteral("No verse matches found.");
    }
    return {};
}

QVariant LexiconResultsModel::data(const QModelIndex& index, int role) const
{
    // The upper bound matters because row() uses at(), which throws on an index past the end.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const auto& r = m_rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole: {
        QString text = r.lead;
        // The two spaces are only a separator: with a lead "G26" the original follows after them,
        // while without a lead the original stands alone.
        if (!r.original.isEmpty())
            text += (r.lead.isEmpty() ? QString() : QStringLiteral("  ")) + r.original;
        return text;
    }
    case Qt::AccessibleTextRole:
        return r.tag.label + QStringLiteral(", ") + r.lead + u' ' + r.original + QStringLiteral(", ") + r.subtitle;
    // An invalid QVariant means there is no tooltip.
    case Qt::ToolTipRole: return r.subtitle.isEmpty() ? QVariant() : QVariant(r.subtitle);
    default: return {};
    }
}

void LexiconResultsModel::setRows(std::vector<LexiconResultRow> rows)
{
    // A model reset makes attached views drop their selection and current row, and it invalidates
    // existing indexes. The rows must be swapped between the two calls.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void LexiconResultsModel::appendRows(std::vector<LexiconResultRow> rows)
{
    // An empty page would announce a last row before the first, which beginInsertRows does not
    // accept.
    if (rows.empty())
        return;
    // The last row is inclusive: with 20 rows shown and 10 arriving, the announced range is 20 to
    // 29. Unlike a reset, an insertion leaves the selection in place.
    beginInsertRows({}, rowCount(), rowCount() + int(rows.size()) - 1);
    m_rows.insert(m_rows.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    endInsertRows();
}

QFont LexiconResultDelegate::originalFont(int corpusId) const
{
    // Corpus 1 has its own slot and every other corpus shares the second. The font is built on
    // first use and kept until setBaseFont drops it.
    auto& cached = corpusId == 1 ? m_hebrewFont : m_otherFont;
    if (cached)
        return *cached;
    QFont f = m_base;
    if (corpusId == 1) {
        f.setFamilies({QStringLiteral("SBL Hebrew"), QStringLiteral("Ezra SIL")});
        // pixelSize() is -1 for a font sized in points, so 16 stands in and gives 24. A base of 18
        // pixels gives 27.
        const qreal size = m_base.pixelSize() > 0 ? m_base.pixelSize() : 16;
        f.setPixelSize(qRound(size * 1.5));
    } else {
        f.setFamilies({QStringLiteral("Noto Serif")});
    }
    cached = f;
    return f;
}

QSize LexiconResultDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const LexiconResultsModel*>(index.model());
    if (!model)
        return QStyledItemDelegate::sizeHint(option, index);
    const auto& row = model->row(index.row());
    const QFontMetrics base(m_base);
    const QFontMetrics original(originalFont(row.corpusId));
    // The first line is as tall as the tallest of lead, original and badge. With heights 20, 30
    // and 24 and no subtitle, the row is 10 + 30 + 10 = 50.
    int height = kPad + std::max({base.height(), row.original.isEmpty() ? 0 : original.height(),
                                  languageBadgeSize(base, row.tag).height()});
    // The floor of 80 keeps the wrapping width usable when the option has little or no width yet.
    // Two subtitle lines with a spacing of 22 add 2 + 44 = 46.
    if (!row.subtitle.isEmpty())
        height += 2 + subtitleLines(row.subtitle, std::max(80, option.rect.width() - 2 * kPad)) * base.lineSpacing();
    return {option.rect.width(), height + kPad};
}

void LexiconResultDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const LexiconResultsModel*>(index.model());
    if (!model)
        return QStyledItemDelegate::paint(p, option, index);
    const auto& row = model->row(index.row());
    const ColorScheme& scheme = AppTheme::active().scheme;
    const bool dark = darkTheme(option.palette);
    const bool selected = option.state & QStyle::State_Selected;
    const bool hovered = option.state & QStyle::State_MouseOver;
    const QRect box = option.rect.adjusted(2, 2, -2, -2);
    // The painter is shared with the view and the other rows, so pen, brush, font and render hint
    // are put back at the end.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    QColor text = option.palette.color(QPalette::Text);
    QColor muted = scheme.onSurfaceVariant.isValid() ? scheme.onSurfaceVariant : option.palette.color(QPalette::PlaceholderText);
    // Selection wins over hover. The subtitle takes the same colour as the main text here, because
    // the muted colour is meant for the unselected surface and not for this fill.
    if (selected) {
        const QColor fill = selectedFill(option.palette);
        text = scheme.onSecondaryContainer.isValid() ? scheme.onSecondaryContainer : option.palette.color(QPalette::HighlightedText);
        muted = text;
        p->setPen(Qt::NoPen);
        p->setBrush(fill);
        p->drawRoundedRect(box, kRadius, kRadius);
    } else if (hovered) {
        QColor fill = text;
        fill.setAlphaF(0.06);
        p->setPen(Qt::NoPen);
        p->setBrush(fill);
        p->drawRoundedRect(box, kRadius, kRadius);
    }
    const QFontMetrics base(m_base);
    const QFont originalF = originalFont(row.corpusId);
    const QFontMetrics original(originalF);
    const int lineHeight = std::max(base.height(), row.original.isEmpty() ? 0 : original.height());
    int x = box.left() + kPad;
    // The box is already inset by 2, so subtracting 2 starts the text exactly kPad below the row's
    // edge, which is the space sizeHint reserved.
    const int top = box.top() + kPad - 2;
    p->setFont(m_base);
    const QSize badge = languageBadgeSize(base, row.tag);
    // Centres the badge on the text line: a line of 30 and a badge of 24 give an offset of 3. The
    // offset turns negative when the badge is taller than the line.
    paintLanguageBadge(*p, QRect(QPoint(x, top + (lineHeight - badge.height()) / 2), badge), row.tag, dark,
                       drawnText(DrawnText::badge, row.tag.label), selected ? selectedFill(option.palette) : QColor());
    x += badge.width() + kResultGap;
    const int right = box.right() - kPad;
    p->setPen(text);
    if (!row.lead.isEmpty()) {
        // Both names refer into the m_fittedLeads cache, so they must be used before the next
        // fittedLead call, which may clear or rehash it.
        const auto& [lead, advance] = fittedLead(row.lead, std::max(0, right - x));
        drawnText(DrawnText::lead, lead).draw(*p, QRect(x, top, right - x, lineHeight), lead, Qt::AlignVCenter | Qt::AlignLeft);
        // Moves on by the width of the text as cut, not of the full lead, plus a gap of two
        // spaces.
        x += advance + base.horizontalAdvance(u' ') * 2;
    }
    if (!row.original.isEmpty() && x < right) {
        p->setFont(originalF);
        // Original words run right to left inside their own run; the row itself stays left to right.
        const QString& original = fittedOriginal(row.original, row.corpusId, right - x);
        // Cached lines are looked up by text alone, so the two fonts need separate kinds;
        // otherwise one string could be drawn with the layout of the other font.
        drawnText(row.corpusId == 1 ? DrawnText::hebrew : DrawnText::other, original)
            .draw(*p, QRect(x, top, right - x, lineHeight), original, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine);
        p->setFont(m_base);
    }
    if (!row.subtitle.isEmpty()) {
        const int subTop = top + lineHeight + 2;
        const int width = box.width() - 2 * kPad;
        // Two lines tall even for a one-line subtitle, which is aligned to the top. fittedSubtitle
        // has already cut the text for this same width.
        const QRect two(box.left() + kPad, subTop, width, 2 * base.lineSpacing());
        p->setPen(muted);
        const QString subtitle = fittedSubtitle(row.subtitle, width);
        drawnText(DrawnText::subtitle, subtitle).draw(*p, two, subtitle, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop);
    }
    p->restore();
}

void LexiconResultDelegate::setBaseFont(const QFont& font)
{
    // An unchanged font keeps the caches filled, so repeated calls with the same settings cost
    // nothing.
    if (font == m_base)
        return;
    m_base = font;
    // The cache keys hold text and width but no font, so every entry made with the old font would
    // still be found and used. A new font-dependent cache has to be emptied here too.
    m_hebrewFont.reset();
    m_otherFont.reset();
    m_fittedLeads.clear();
    m_fittedOriginals.clear();
    m_subtitleLines.clear();
    m_fittedSubtitles.clear();
    for (auto& drawn : m_drawn)
        drawn.clear();
}

namespace {

// A few screens of rows at a width or two; a long session must not grow it without bound.
template <typename Key, typename Value>
const Value& keep(QHash<Key, Value>& cache, const Key& key, const Value& value)
{
    // Empties the whole cache instead of evicting single entries: the 513th distinct key leaves
    // just itself. References handed out earlier for this cache are invalid afterwards.
    if (cache.size() >= 512)
        cache.clear();
    return *cache.insert(key, value);
}

} // namespace

LaidOutLine& LexiconResultDelegate::drawnText(DrawnText kind, const QString& text) const
{
    auto& drawn = m_drawn[size_t(kind)];
    // Returns the object behind the shared pointer, so a rehash of the table does not move it,
    // though clearing the cache can destroy it. Callers draw with it at once and do not store it.
    if (const auto it = drawn.constFind(text); it != drawn.cend())
        return **it;
    return *keep(drawn, text, std::make_shared<LaidOutLine>());
}

const QPair<QString, int>& LexiconResultDelegate::fittedLead(const QString& lead, int width) const
{
    const QPair<QString, int> key{lead, width};
    if (const auto it = m_fittedLeads.constFind(key); it != m_fittedLeads.cend())
        return *it;
    const QFontMetrics base(m_base);
    const QString fitted = base.elidedText(lead, Qt::ElideRight, width);
    // The advance is measured on the cut text, so paint can place the original directly after what
    // is really shown.
    return keep(m_fittedLeads, key, QPair<QString, int>{fitted, base.horizontalAdvance(fitted)});
}

const QString& LexiconResultDelegate::fittedOriginal(const QString& original, int corpusId, int width) const
{
    // The corpus is reduced to 1 or 0 because originalFont makes only that distinction; corpora 2
    // and 3 would share an entry.
    const QPair<QString, QPair<int, int>> key{original, {corpusId == 1 ? 1 : 0, width}};
    if (const auto it = m_fittedOriginals.constFind(key); it != m_fittedOriginals.cend())
        return *it;
    return keep(m_fittedOriginals, key, QFontMetrics(originalFont(corpusId)).elidedText(original, Qt::ElideRight, width));
}

int LexiconResultDelegate::subtitleLines(const QString& subtitle, int width) const
{
    const QPair<QString, int> key{subtitle, width};
    if (const auto it = m_subtitleLines.constFind(key); it != m_subtitleLines.cend())
        return *it;
    const QFontMetrics base(m_base);
    // The height of 10000 lets the text wrap freely, and dividing by the line spacing counts its
    // lines. A height of 66 at a spacing of 22 is 3 lines, clamped to 2; a result of 0 becomes 1.
    const int lines = std::clamp(base.boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, subtitle).height()
                                     / std::max(1, base.lineSpacing()),
                                 1, 2);
    keep(m_subtitleLines, key, lines);
    return lines;
}

QString LexiconResultDelegate::fittedSubtitle(const QString& subtitle, int width) const
{
    const QPair<QString, int> key{subtitle, width};
    if (const auto it = m_fittedSubtitles.constFind(key); it != m_fittedSubtitles.cend())
        return *it;
    const QFontMetrics base(m_base);
    const int twoLines = 2 * base.lineSpacing();
    QString sub = subtitle;
    // At most two lines: cut what would need a third.
    const QRect needed = base.boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, sub);
    if (needed.height() > twoLines) {
        // Each pass drops an eighth of what remains, at least one character, so 200 characters
        // shrink to 175 and then 154. Large steps save layouts but may cut more than strictly
        // needed. The ellipsis is measured along, as it takes room itself.
        while (sub.size() > 1
               && base.boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, sub + QStringLiteral("…")).height() > twoLines)
            sub.chop(std::max<qsizetype>(1, sub.size() / 8));
        sub += QStringLiteral("…");
    }
    keep(m_fittedSubtitles, key, sub);
    return sub;
}

LexiconResultsView::LexiconResultsView(QWidget* parent) : QListView(parent)
{
    setObjectName(QStringLiteral("lexiconResults"));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Heights vary with the subtitle and the original text, so the view may not reuse one row's
    // size for all.
    setUniformItemSizes(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Moves now arrive with no button held too, which is why mouseMoveEvent checks the press timer
    // first.
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    viewport()->setAutoFillBackground(false);
    // Fires once per press, so holding longer does not ask for the menu again.
    m_pressTimer.setSingleShot(true);
    m_pressTimer.setInterval(QGuiApplication::styleHints()->mousePressAndHoldInterval());
    connect(&m_pressTimer, &QTimer::timeout, this, [this] {
        // The row is looked up when the timer fires, not at the press, so rows replaced meanwhile
        // cannot leave a stale index.
        const QModelIndex index = indexAt(m_pressPos);
        if (index.isValid())
            emit rowMenuRequested(index, viewport()->mapToGlobal(m_pressPos));
    });
}

void LexiconResultsView::setPlaceholderText(const QString& text)
{
    if (m_placeholder == text)
        return;
    m_placeholder = text;
    // The text is painted on the viewport, so the viewport has to be repainted and not just the
    // frame around it.
    viewport()->update();
}

void LexiconResultsView::paintEvent(QPaintEvent* event)
{
    QListView::paintEvent(event);
    if (model() && model()->rowCount() == 0 && !m_placeholder.isEmpty()) {
        // A scroll area's content must be painted on its viewport; a painter on the view itself
        // would not work in this event.
        QPainter p(viewport());
        p.setPen(palette().color(QPalette::PlaceholderText));
        p.drawText(viewport()->rect().adjusted(16, 16, -16, -16), Qt::AlignCenter | Qt::TextWordWrap, m_placeholder);
    }
}

void LexiconResultsView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressPos = event->position().toPoint();
        // Starting a running timer restarts it, so the delay counts from the latest press.
        m_pressTimer.start();
    }
    QListView::mousePressEvent(event);
}

void LexiconResultsView::mouseMoveEvent(QMouseEvent* event)
{
    // Small jitter is tolerated: with a drag distance of 10, a move of 6 across and 5 down sums to
    // 11 and cancels the long press.
    if (m_pressTimer.isActive()
        && (event->position().toPoint() - m_pressPos).manhattanLength() > QApplication::startDragDistance())
        m_pressTimer.stop();
    QListView::mouseMoveEvent(event);
}

void LexiconResultsView::mouseReleaseEvent(QMouseEvent* event)
{
    m_pressTimer.stop();
    QListView::mouseReleaseEvent(event);
}

void LexiconResultsView::contextMenuEvent(QContextMenuEvent* event)
{
    // Stops a pending long press so that the same row does not get a second menu request.
    m_pressTimer.stop();
    QModelIndex index = indexAt(event->pos());
    QPoint at = event->globalPos();
    // A keyboard request concerns the current row, wherever the pointer is, so both index and
    // position are replaced. Without a current row the index is invalid and nothing is emitted.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        index = currentIndex();
        at = viewport()->mapToGlobal(visualRect(index).center());
    }
    if (index.isValid())
        emit rowMenuRequested(index, at);
    event->accept();
}

} // namespace zyv

#include "moc_lexicon_results_list.cpp"
