/*
 * Draws the reader's top bar: history arrows, the reference as a button, lexicon, an optional
 * audio button and a menu. Navigation is decided outside: setState brings in the reference and the
 * history stops, and clicks run callbacks from m_actions or emit a signal. Those callbacks are
 * looked up at the moment of the click, so setActions and setState can be called in either order.
 * Menu choices go through runMenuAction, which writes the line toggles to the settings, opens the
 * tutorial itself and hands the rest to callbacks.
 */
#include "features/read/reader_top_bar.h"

#include "ui/app_theme.h"
#include "platform/async/spawn.h"
#include "settings/display_settings.h"
#include "shared/widgets/app_icon.h"
#include "shared/widgets/popup_menu_style.h"
#include "shared/widgets/themed_icon.h"
#include "shared/widgets/tutorial_help_button.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QToolButton>

namespace zyv {

namespace {

QFont titleFont(QFont font)
{
    font.setPixelSize(16);
    font.setWeight(QFont::Medium);
    return font;
}

QToolButton* iconButton(const QString& icon, const QString& tooltip, const QString& objectName)
{
    auto* button = new QToolButton;
    button->setObjectName(objectName);
    button->setToolTip(tooltip);
    // The button shows no text, so the tooltip doubles as its name for screen readers.
    button->setAccessibleName(tooltip);
    setThemedIcon(button, icon, 22);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

struct LineToggle {
    ReaderMenuAction action;
    const char* label;
    const char* role;
};

// Drives both the menu entries and the toggling in runMenuAction. The label is only shown, while
// the role is the key given to setVisible. A new row also needs a case in lineShown, or it would
// read as hidden all the time.
constexpr LineToggle kLineToggles[] = {
    {ReaderMenuAction::transliteration, "Transliteration", "transliteration"},
    {ReaderMenuAction::gloss, "Gloss", "gloss"},
    {ReaderMenuAction::strongs, "Strong's", "strongs"},
    {ReaderMenuAction::morphology, "Morphology", "morphology"},
};

bool lineShown(const DisplaySettings* settings, ReaderMenuAction action)
{
    if (!settings)
        return true;   // the lines' defaults
    switch (action) {
    case ReaderMenuAction::transliteration: return settings->showTransliteration();
    case ReaderMenuAction::gloss: return settings->showGloss();
    case ReaderMenuAction::strongs: return settings->showStrongs();
    case ReaderMenuAction::morphology: return settings->showMorphology();
    default: return false;
    }
}

} // namespace

// ---- title ----

ReaderTitleButton::ReaderTitleButton(QWidget* parent) : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("referenceText"));
    setFont(titleFont(font()));
    setCursor(Qt::PointingHandCursor);
    // The title takes the width the buttons leave. Together with the small minimumSizeHint it can
    // shrink to 24 pixels, with the text elided to fit.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setFocusPolicy(Qt::TabFocus);
}

QSize ReaderTitleButton::sizeHint() const
{
    const QFontMetrics fm(font());
    // The 16 is the padding of 8 on each side that shownText and paintEvent also count on, so the
    // three must change together. A font height of 19 gives max(40, 31) = 40, and one of 30 gives
    // 42.
    return {fm.horizontalAdvance(text()) + 16, std::max(40, fm.height() + 12)};
}

QSize ReaderTitleButton::minimumSizeHint() const { return {24, sizeHint().height()}; }

QString ReaderTitleButton::shownText() const
{
    // The floor of 0 covers a title narrower than its own padding.
    return QFontMetrics(font()).elidedText(text(), Qt::ElideRight, std::max(0, width() - 16));
}

void ReaderTitleButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (isDown() || underMouse()) {
        p.setRenderHint(QPainter::Antialiasing);
        QColor hover = palette().color(QPalette::WindowText);
        // A press tints twice as strongly as hovering.
        hover.setAlphaF(isDown() ? 0.12 : 0.06);
        p.setPen(Qt::NoPen);
        p.setBrush(hover);
        p.drawRoundedRect(QRectF(rect()).adjusted(0, 4, 0, -4), 8, 8);
    }
    p.setPen(palette().color(QPalette::WindowText));
    p.setFont(font());
    p.drawText(rect().adjusted(8, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, shownText());
}

// ---- bar ----

ReaderTopBar::ReaderTopBar(DisplaySettings* settings, QWidget* parent)
    : QWidget(parent), m_settings(settings), m_layout(new QHBoxLayout(this)),
      m_back(new HistoryNavigationButton(QStringLiteral("arrow_back"), QString::fromLatin1(kNoEarlierDestinations))),
      m_forward(
          new HistoryNavigationButton(QStringLiteral("arrow_forward"), QString::fromLatin1(kNoForwardDestinations))),
      m_title(new ReaderTitleButton),
      m_lexicon(iconButton(QStringLiteral("search"), QStringLiteral("Lexicon"), QStringLiteral("lexiconButton"))),
      m_menuButton(iconButton(QStringLiteral("more_vert"), QStringLiteral("Reader menu"),
                              QStringLiteral("readerMenuButton")))
{
    setObjectName(QStringLiteral("readerTopBar"));
    m_layout->setContentsMargins(4, 2, 4, 2);
    m_layout->setSpacing(2);
    m_layout->addWidget(m_back);
    m_layout->addWidget(m_forward);
    m_layout->addWidget(m_title, 1);
    m_layout->addWidget(m_lexicon);
    m_layout->addWidget(m_menuButton);
    // The bar's own width decides what it shows, not what its buttons would like.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    connect(m_title, &QAbstractButton::clicked, this, &ReaderTopBar::referencePickerRequested);
    connect(m_lexicon, &QToolButton::clicked, this, [this] {
        if (m_actions.lexicon)
            m_actions.lexicon();
    });
    connect(m_menuButton, &QToolButton::clicked, this, [this] { openMenu(); });
    // Puts both arrows in their state without a press action and shows a prompt until a reference
    // arrives.
    setState(QStringLiteral("Select verse"), false, false, {}, {});
    applyWidthRules();
}

void ReaderTopBar::setActions(Actions actions)
{
    m_actions = std::move(actions);
    // Reads m_actions when it runs, so one lambda serves both arrows and a missing callback is
    // ignored.
    auto select = [this](int64_t id) {
        if (m_actions.selectStop)
            m_actions.selectStop(id);
    };
    m_back->setSelectAction(select);
    m_forward->setSelectAction(select);
}

void ReaderTopBar::setState(const QString& referenceText, bool hasBack, bool hasForward,
                            std::vector<VerseHistoryTarget> backStops, std::vector<VerseHistoryTarget> forwardStops)
{
    // The size hint depends on the text, so a new reference needs a new layout as well as a
    // repaint; an unchanged one skips both.
    if (m_title->text() != referenceText) {
        m_title->setText(referenceText);
        m_title->setToolTip(referenceText);
        m_title->setAccessibleName(referenceText);
        m_title->updateGeometry();
        m_title->update();
    }
    m_back->setTargets(std::move(backStops));
    m_forward->setTargets(std::move(forwardStops));
    // An empty function tells the arrow that there is nowhere to go. Otherwise the wrapper looks
    // up the callback on each press, so a later setActions takes effect without another setState.
    m_back->setPressAction(hasBack ? std::function<void()>([this] {
        if (m_actions.back)
            m_actions.back();
    })
                                   : std::function<void()>());
    m_forward->setPressAction(hasForward ? std::function<void()>([this] {
        if (m_actions.forward)
            m_actions.forward();
    })
                                         : std::function<void()>());
}

void ReaderTopBar::setAudioButton(QWidget* button)
{
    // Must come before the delete, which would otherwise destroy the very button about to be
    // inserted.
    if (button == m_audio)
        return;
    // The bar owns the audio button: a new one replaces and destroys the old, and null just
    // removes it.
    delete m_audio;
    m_audio = button;
    // The index is looked up after the old button is gone, so the new one lands directly before
    // the menu button.
    if (button)
        m_layout->insertWidget(m_layout->indexOf(m_menuButton), button);
}

QString ReaderTopBar::referenceText() const { return m_title->text(); }

void ReaderTopBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyWidthRules();
}

void ReaderTopBar::applyWidthRules()
{
    // Each arrow has its own threshold, and a hidden one leaves its room to the title.
    m_back->setVisible(width() >= kBackMinWidth);
    m_forward->setVisible(width() >= kForwardMinWidth);
}

void ReaderTopBar::paintEvent(QPaintEvent*)
{
    const ColorScheme& scheme = AppTheme::active().scheme;
    const QColor fill = scheme.surfaceContainerHighest.isValid() ? scheme.surfaceContainerHighest
                        : scheme.surface.isValid()              ? scheme.surface
                                                                : palette().color(QPalette::Window);
    QPainter(this).fillRect(rect(), fill);
}

QMenu* ReaderTopBar::openMenu()
{
    // Keeps to one open menu; WA_DeleteOnClose, set below, makes a closed one delete itself.
    if (m_menu)
        m_menu->close();
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("readerMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    stylePopupMenu(menu, this);
    const QColor ink = palette().color(QPalette::WindowText);
    auto add = [&](const QString& icon, const QString& label, ReaderMenuAction action) {
        QAction* item = icon.isEmpty() ? menu->addAction(label) : menu->addAction(AppIcon::icon(icon, ink, 20), label);
        item->setData(int(action));
        connect(item, &QAction::triggered, this, [this, action] { runMenuAction(action); });
        return item;
    };
    add(QStringLiteral("help"), QStringLiteral("Reading tutorial"), ReaderMenuAction::tutorial);
    for (const LineToggle& line : kLineToggles) {
        QAction* item = add(QString(), QString::fromLatin1(line.label), line.action);
        item->setCheckable(true);
        item->setChecked(lineShown(m_settings, line.action));
        // Without settings the lines appear checked, as lineShown reports their defaults, but
        // cannot be switched.
        item->setEnabled(m_settings != nullptr);
    }
    menu->addSeparator();
    add(QStringLiteral("format_size"), QStringLiteral("Font Size"), ReaderMenuAction::fontSize);
    add(QStringLiteral("history"), QStringLiteral("History"), ReaderMenuAction::history);
    add(QStringLiteral("comment"), QStringLiteral("Verse Links"), ReaderMenuAction::verseLinks);
    add(QStringLiteral("tune"), QStringLiteral("Settings"), ReaderMenuAction::settings);
    m_menu = menu;
    // The menu hangs from the button's lower right corner, right edges aligned: with the corner at
    // x 400 and a menu 180 wide, it opens at x 220. Its width is only known once all entries are
    // added, so this comes last.
    const QPoint below = m_menuButton->mapToGlobal(QPoint(m_menuButton->width(), m_menuButton->height()));
    menu->popup(below - QPoint(menu->sizeHint().width(), 0));
    return menu;
}

void ReaderTopBar::runMenuAction(ReaderMenuAction action)
{
    // The new value is the opposite of the stored setting, not the entry's check mark, which Qt
    // has already flipped by now. The loop returns on a match even without settings, so line
    // toggles never reach the switch.
    for (const LineToggle& line : kLineToggles) {
        if (line.action != action)
            continue;
        // Stored at once; every screen that reads the settings redraws.
        if (m_settings)
            m_settings->setVisible(QString::fromLatin1(line.role), !lineShown(m_settings, action));
        return;
    }
    // Points at the callback instead of copying it. Each case below either sets it or returns, so
    // it is not null after the switch, though the function it points at may be empty.
    const std::function<void()>* chosen = nullptr;
    switch (action) {
    case ReaderMenuAction::tutorial: spawn(openTutorialHelp(this, kTutorialId), "reading tutorial"); return;
    case ReaderMenuAction::fontSize: chosen = &m_actions.fontSize; break;
    case ReaderMenuAction::history: chosen = &m_actions.history; break;
    case ReaderMenuAction::verseLinks: chosen = &m_actions.verseActions; break;
    case ReaderMenuAction::settings: chosen = &m_actions.settings; break;
    default: return;
    }
    if (*chosen)
        (*chosen)();
}

} // namespace zyv

#include "moc_reader_top_bar.cpp"
