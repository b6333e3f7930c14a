/*
 * Lays out the pane with its drag handle, tab buttons and scroll area, and keeps one content
 * widget per tab, built when the tab is first shown. Data comes in through setContext, which
 * stores the whole context, fixes the height and calls showContent to hide the other tabs and
 * refresh the current one. User actions go out only as signals, so a tab click or a drag changes
 * nothing here until a new context arrives. m_style and m_color have to be set before contents are
 * built, because the contents take them over then.
 */
#include "features/read/pane/info_pane.h"

#include "ui/app_theme.h"
#include "features/read/pane/read_lexicon_summary.h"
#include "features/read/pane/read_notes_content.h"
#include "features/read/pane/versions_content.h"
#include "settings/display_settings.h"
#include "shared/widgets/app_icon.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace zyv {

double readerPaneMaxHeight(double bodyHeight, double keyboardInset)
{
    // With a body of 800 and a keyboard up this gives 0.55 * 800 - 32 = 408, against 520 without
    // one. A body under about 58 would come out negative, so 0 is the floor.
    if (keyboardInset > 0)
        return std::max(0.0, 0.55 * bodyHeight - 32);
    return 0.65 * bodyHeight;
}

double readerPaneHeight(double stored, double bodyHeight, double keyboardInset)
{
    const double maximum = readerPaneMaxHeight(bodyHeight, keyboardInset);
    // The minimum gives way to a small maximum, because std::clamp is undefined when its low bound
    // is above its high one. A body of 200 without a keyboard has a maximum of 130, so the minimum
    // is 130 too and any stored height comes out as 130.
    const double minimum = std::min(180.0, maximum);
    return std::clamp(stored, minimum, maximum);
}

double draggedReaderPaneHeight(double paneBottom, double pointerY, double maxHeight)
{
    const double maximum = std::max(0.0, maxHeight);
    // With the bottom at 900 and a maximum of 520, a pointer at 600 asks for 300, one at 800 asks
    // for 100 and gets 180, and one at 200 asks for 700 and gets 520.
    return std::clamp(paneBottom - pointerY, std::min(180.0, maximum), maximum);
}

namespace {

// The bar at the top of the pane (44 by 4, rounded) and the strip around it that takes the drag.
class PaneDragHandle final : public QWidget {
public:
    explicit PaneDragHandle(std::function<void(double)> onDrag) : m_onDrag(std::move(onDrag))
    {
        setObjectName(QStringLiteral("infoPaneHandle"));
        setFixedHeight(18);
        setCursor(Qt::SizeVerCursor);
        setAccessibleName(QStringLiteral("Resize"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const QColor outline = AppTheme::active().scheme.outlineVariant;
        p.setBrush(outline.isValid() ? outline : palette().color(QPalette::Mid));
        p.drawRoundedRect(QRectF((width() - 44) / 2.0, (height() - 4) / 2.0, 44, 4), 2, 2);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        m_dragging = event->button() == Qt::LeftButton;
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        // Screen coordinates are used because the handle itself moves as the pane grows or
        // shrinks, so a position relative to the handle would shift under a still pointer.
        if (m_dragging && m_onDrag)
            m_onDrag(event->globalPosition().y());
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (m_dragging && m_onDrag)
            m_onDrag(event->globalPosition().y());
        m_dragging = false;
        event->accept();
    }

private:
    std::function<void(double)> m_onDrag;
    bool m_dragging = false;
};

QToolButton* makeTabButton(const QString& text, const QString& objectName)
{
    auto* button = new QToolButton;
    button->setObjectName(objectName);
    button->setText(text);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setIconSize(QSize(18, 18));
    return button;
}

// Reduces a lookup to the values that tell two lookups apart, so showContent need not compare
// whole entries. Lookups with the same entry id, requested key and fallback flag count as equal.
std::optional<std::tuple<int64_t, QString, bool>> lookupKey(const std::optional<LexiconLookup>& lookup)
{
    if (!lookup)
        return std::nullopt;
    return std::tuple{lookup->entry.lexiconId, lookup->requestedKey, lookup->isFallback};
}

std::optional<int64_t> wordIdOf(const std::optional<VerseWord>& word)
{
    return word ? std::optional<int64_t>(word->wordId) : std::nullopt;
}

// In the order of m_tabs. tabButton and refreshTabs use the integer value of a ReaderPaneMode as
// the index, so these icons, the buttons and the enum have to keep one order.
const char* const kTabIcons[3] = {"menu_book", "translate", "notes"};

} // namespace

InfoPane::InfoPane(BibleRepository* repository, DisplaySettings* settings, QWidget* parent)
    : QFrame(parent), m_repository(repository), m_settings(settings)
{
    setObjectName(QStringLiteral("infoPane"));
    setFocusPolicy(Qt::NoFocus);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_handle = new PaneDragHandle([this](double y) { dragTo(y); });
    outer->addWidget(m_handle);

    auto* tabs = new QHBoxLayout;
    tabs->setContentsMargins(8, 0, 4, 2);
    tabs->setSpacing(2);
    m_tabs[0] = makeTabButton(QStringLiteral("Lexicon"), QStringLiteral("paneTabLexicon"));
    m_tabs[1] = makeTabButton(QStringLiteral("Versions"), QStringLiteral("paneTabVersions"));
    m_tabs[2] = makeTabButton(QStringLiteral("Notes"), QStringLiteral("paneTabNotes"));
    const ReaderPaneMode modes[3] = {ReaderPaneMode::lexicon, ReaderPaneMode::english, ReaderPaneMode::notes};
    for (int i = 0; i < 3; ++i) {
        const ReaderPaneMode mode = modes[i];
        // The click only announces the mode. The highlight moves when setContext brings that mode
        // back.
        connect(m_tabs[i], &QToolButton::clicked, this, [this, mode] { emit modeChosen(mode); });
        tabs->addWidget(m_tabs[i]);
    }
    tabs->addStretch(1);
    m_close = new QToolButton;
    m_close->setObjectName(QStringLiteral("paneClose"));
    m_close->setAutoRaise(true);
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setAccessibleName(QStringLiteral("Close"));
    m_close->setToolTip(QStringLiteral("Close"));
    m_close->setIconSize(QSize(20, 20));
    connect(m_close, &QToolButton::clicked, this, &InfoPane::closeRequested);
    tabs->addWidget(m_close);
    outer->addLayout(tabs);

    auto* divider = new QFrame;
    divider->setObjectName(QStringLiteral("infoPaneDivider"));
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setFixedHeight(1);
    divider->setForegroundRole(QPalette::Mid);
    outer->addWidget(divider);

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("infoPaneScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_host = new QWidget;
    m_host->setObjectName(QStringLiteral("infoPaneContent"));
    m_hostLayout = new QVBoxLayout(m_host);
    m_hostLayout->setContentsMargins(0, 0, 0, 0);
    m_hostLayout->setSpacing(0);
    m_scroll->setWidget(m_host);
    m_scroll->viewport()->setAutoFillBackground(false);
    // Has to follow setWidget, which turns the host's background fill on. With the fill off, the
    // surface drawn in paintEvent shows through.
    m_host->setAutoFillBackground(false);
    outer->addWidget(m_scroll, 1);

    applySettings();
    if (m_settings)
        connect(m_settings, &DisplaySettings::changed, this, [this] {
            // Kept to find out whether the change touched the gloss font or colour; other changes
            // leave the built contents alone.
            const QFont oldStyle = m_style;
            const QColor oldColor = m_color;
            applySettings();
            if (oldStyle == m_style && oldColor == m_color)
                return;
            // Only the built contents take the new style; the others are built with it later.
            if (m_lexicon) {
                // Dropped instead of restyled, since it gets its font and colour at construction.
                // The null pointer makes showContent build a new one, now or when the tab is next
                // shown.
                m_lexicon->deleteLater();
                m_lexicon = nullptr;
            }
            if (m_versions)
                m_versions->setStyle(m_style, m_color);
            if (m_notes)
                m_notes->setStyle(m_style);
            if (m_hasContext)
                showContent();
        });
    refreshTabs();
}

void InfoPane::applySettings()
{
    m_style = font();
    // Without settings the contents use 14 pixels and an invalid colour, which leaves the host's
    // palette as it is.
    m_style.setPixelSize(qRound(m_settings ? m_settings->glossSize() : 14.0));
    m_color = m_settings ? m_settings->colorFor(QStringLiteral("gloss")) : QColor();
    m_host->setFont(m_style);
    if (m_color.isValid()) {
        QPalette p = m_host->palette();
        p.setColor(QPalette::WindowText, m_color);
        p.setColor(QPalette::Text, m_color);
        m_host->setPalette(p);
    }
}

QToolButton* InfoPane::tabButton(ReaderPaneMode mode) const { return m_tabs[static_cast<int>(mode)]; }

void InfoPane::refreshTabs()
{
    const ColorScheme& scheme = AppTheme::active().scheme;
    for (int i = 0; i < 3; ++i) {
        // Before the first context no tab is marked, although the default context already names
        // the lexicon mode.
        const bool current = m_hasContext && static_cast<int>(m_context.mode) == i;
        // Starts from the pane's own palette each time, so a tab that is no longer current loses
        // the highlight.
        QPalette p = palette();
        if (current && scheme.primary.isValid())
            p.setColor(QPalette::ButtonText, scheme.primary);
        m_tabs[i]->setPalette(p);
        m_tabs[i]->setProperty("current", current);
        m_tabs[i]->setIcon(AppIcon::icon(QString::fromLatin1(kTabIcons[i]), p.color(QPalette::ButtonText), 18));
    }
    m_close->setIcon(AppIcon::icon(QStringLiteral("close"), palette().color(QPalette::ButtonText), 20));
}

void InfoPane::changeEvent(QEvent* event)
{
    QFrame::changeEvent(event);
    // refreshTabs sets palettes on the buttons and not on the pane, so it does not lead back here.
    if (event->type() == QEvent::PaletteChange)
        refreshTabs();
}

void InfoPane::dragTo(double pointerGlobalY)
{
    // The bottom edge is taken in screen coordinates to match the pointer. Before the first
    // context maxHeight is 0, so the request is for 0.
    const double bottom = mapToGlobal(QPoint(0, height())).y();
    emit heightChangeRequested(draggedReaderPaneHeight(bottom, pointerGlobalY, m_context.maxHeight));
}

void InfoPane::setContext(InfoPaneContext context)
{
    // Compared before the move below overwrites the old mode. The first context counts as a change
    // whatever its mode.
    const bool modeChanged = !m_hasContext || context.mode != m_context.mode;
    m_context = std::move(context);
    m_hasContext = true;
    setFixedHeight(qMax(0, qRound(m_context.height)));
    if (modeChanged) {
        refreshTabs();
        // The note field lives with its tab: leaving the tab drops unsaved typing.
        if (m_notes && m_context.mode != ReaderPaneMode::notes) {
            m_hostLayout->removeWidget(m_notes);
            m_notes->hide();
            m_notes->deleteLater();
            m_notes = nullptr;
        }
        // Only a change of tab scrolls back to the top; a redraw of the same tab keeps the
        // learner's place.
        m_scroll->verticalScrollBar()->setValue(0);
    }
    showContent();
}

// Contents that exist are shown or hidden by mode first; then only the current tab is built or
// updated.
void InfoPane::showContent()
{
    const InfoPaneContext& c = m_context;
    if (m_lexicon)
        m_lexicon->setVisible(c.mode == ReaderPaneMode::lexicon);
    if (m_versions)
        m_versions->setVisible(c.mode == ReaderPaneMode::english);
    if (m_notes)
        m_notes->setVisible(c.mode == ReaderPaneMode::notes);

    switch (c.mode) {
    case ReaderPaneMode::lexicon: {
        // Pending is part of the comparison because it decides between the loading message and the
        // one for a missing entry. A word is compared by its id alone.
        const bool same = m_lexicon && m_lexiconWordId == wordIdOf(c.selectedWord) &&
                          m_lexiconLookupKey == lookupKey(c.lookup) && m_lexiconAbbreviation == c.abbreviation &&
                          m_lexiconPending == c.lookupPending;
        if (same)
            return;
        if (m_lexicon) {
            // Deleted later: the old content may be handling the click that led here.
            m_hostLayout->removeWidget(m_lexicon);
            m_lexicon->hide();
            m_lexicon->deleteLater();
        }
        m_lexicon = new ReadLexiconContent(m_repository, c.abbreviation, c.selectedWord, c.lookup, m_style, m_color,
                                           c.lookupPending);
        m_lexiconPending = c.lookupPending;
        m_lexiconWordId = wordIdOf(c.selectedWord);
        m_lexiconLookupKey = lookupKey(c.lookup);
        m_lexiconAbbreviation = c.abbreviation;
        m_hostLayout->addWidget(m_lexicon);
        return;
    }
    case ReaderPaneMode::english:
        if (!m_versions) {
            m_versions = new VersionsContent(m_repository, m_style, m_color);
            m_hostLayout->addWidget(m_versions);
        }
        m_versions->setVerse(c.bookId, c.chapter, c.verse, c.english);
        return;
    case ReaderPaneMode::notes:
        if (!m_notes) {
            m_notes = new ReadNotesContent([this](QString text) { emit saveNoteRequested(std::move(text)); });
            m_notes->setStyle(m_style);
            m_hostLayout->addWidget(m_notes);
        }
        m_notes->setInputs({c.selectedWord, c.notes, c.resourceNotes, c.userNote});
        return;
    }
}

void InfoPane::paintEvent(QPaintEvent* event)
{
    // A raised surface: the theme's container colour with a soft shadow along the top edge.
    QPainter p(this);
    const ColorScheme& scheme = AppTheme::active().scheme;
    const QColor surface = scheme.surfaceContainer.isValid() ? scheme.surfaceContainer : palette().color(QPalette::Window);
    p.fillRect(rect(), surface);
    for (int i = 0; i < 4; ++i) {
        // Alpha runs 28, 21, 14, 7 over the top four pixel rows.
        QColor shade(0, 0, 0, 28 - i * 7);
        p.fillRect(QRect(0, i, width(), 1), shade);
    }
    (void)event;
}

} // namespace zyv

#include "moc_info_pane.cpp"
