/*
 * Lists the answers of a finished game, the missed ones before the correct ones, and lets the
 * learner collect words for a vocabulary deck on the way to the results. The constructor builds
 * the whole page once through section() and tile(). After that the shared state is m_selection, a
 * set of trimmed lexicon keys: a checkbox changes it through setSelected(), which brings the other
 * tiles of the same key into line and renews the deck button. The continue button and the back
 * request both end in continueToResults(), which replaces this page once and hands its arguments
 * on.
 */
#include "features/play/game_flow/game_review_screen.h"

#include "core/links/app_link_resolver.h"
#include "features/play/game_flow/game_flow_widgets.h"
#include "platform/async/spawn.h"
#include "shared/widgets/add_to_vocab_deck_button.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icon.h"
#include "shared/widgets/flow_layout.h"
#include "shared/widgets/themed_icon.h"
#include "ui/app_theme.h"
#include "ui/color_contrast.h"
#include "ui/service_container.h"

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zyv {

namespace {

// The lowest contrast ratio legibleReviewColor() accepts, for the entry's own colour and for the
// adjusted one alike.
constexpr double kLegibleContrast = 3.0;

// A missing key and one made of blanks both become the empty string, which the code below treats
// as "no key". Selection, duplicates and the lexicon link all use this trimmed form, so " a" and
// "a" are the same word.
QString trimmedKey(const GameReviewEntry& entry) { return entry.lexiconKey.value_or(QString()).trimmed(); }

// Has to agree with the filter in selectedReviewCandidates(); otherwise a box could be ticked
// without adding to the deck count.
bool selectable(const GameReviewEntry& entry) { return entry.deckCandidate && !trimmedKey(entry).isEmpty(); }

QLabel* text(const QString& value, QWidget* parent, int pixelSize = 0, bool bold = false)
{
    auto* label = new QLabel(value, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // With neither a size nor bold asked for, the inherited font is left untouched.
    if (pixelSize > 0 || bold) {
        QFont f = label->font();
        if (pixelSize > 0)
            f.setPixelSize(pixelSize);
        f.setBold(bold);
        label->setFont(f);
    }
    return label;
}

// A small outlined box: the label above the value.
QWidget* reviewStat(const QString& label, const QString& value, QWidget* parent)
{
    auto* box = new OutlinedBox(10, parent);
    box->setObjectName(QStringLiteral("reviewStat"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(14, 8, 14, 8);
    column->setSpacing(2);
    column->addWidget(text(label, box, 12));
    auto* valueLabel = text(value, box, 18, true);
    valueLabel->setObjectName(QStringLiteral("reviewStatValue"));
    // The boxes share their object names, so the property is what tells one value label from
    // another.
    valueLabel->setProperty("stat", label);
    column->addWidget(valueLabel);
    return box;
}

// The entry's label in its language's font and direction, in a legible form of its own colour
// (worked out again for the surface of a new theme).
class ReviewEntryLabel final : public QLabel {
public:
    ReviewEntryLabel(const GameReviewEntry& entry, QWidget* parent) : QLabel(entry.label, parent), m_color(entry.labelColor)
    {
        setObjectName(QStringLiteral("reviewEntryLabel"));
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        QFont f = font();
        f.setPixelSize(18);
        // An entry without a language keeps the font family and the layout direction it inherits.
        if (entry.language) {
            if (*entry.language == BiblicalLanguage::greek) {
                f.setFamilies({QStringLiteral("Noto Serif")});
                setLayoutDirection(Qt::LeftToRight);
            } else {
                // "SBL Hebrew" where the learner installed it; the packaged Hebrew face otherwise.
                f.setFamilies({QStringLiteral("SBL Hebrew"), QStringLiteral("Ezra SIL")});
                setLayoutDirection(Qt::RightToLeft);
            }
        }
        setFont(f);
        recolor();
    }

protected:
    void changeEvent(QEvent* event) override
    {
        QLabel::changeEvent(event);
        // setPalette() in recolor() itself raises a PaletteChange, so without the flag the label
        // would go on calling recolor() from within itself.
        if (event->type() == QEvent::PaletteChange && !m_recoloring)
            recolor();
    }

private:
    void recolor()
    {
        // An entry without a colour of its own keeps the theme's text colour.
        if (!m_color)
            return;
        m_recoloring = true;
        QPalette p = palette();
        // Starts from the stored original colour each time, not from the one now on show, so
        // repeated theme changes do not pile up adjustments.
        p.setColor(QPalette::WindowText, legibleReviewColor(*m_color, AppTheme::active().scheme.surface));
        setPalette(p);
        m_recoloring = false;
    }

    std::optional<QColor> m_color;
    bool m_recoloring = false;
};

} // namespace

// Tries three steps in turn: the colour as given, the same hue with saturation and lightness moved
// into a readable range, and a plain text colour.
QColor legibleReviewColor(const QColor& color, const QColor& surface)
{
    if (contrastRatio(color, surface) >= kLegibleContrast)
        return color;
    const double l = relativeLuminance(surface);
    // Decides which way to move the lightness. The bound is met up to a luminance of about 0.337:
    // black gives 0.0025 and counts as dark, white gives 1.1025 and counts as light.
    const bool dark = (l + 0.05) * (l + 0.05) <= 0.15;
    const QColor hsl = color.toHsl();
    // An achromatic colour has no hue of its own; it takes red's, as the HSL conversion defines.
    const float hue = std::max(0.0f, hsl.hslHueF());
    // The lower bound gives pale colours enough saturation to be told apart. A grey has saturation
    // 0 and is raised to 0.45, so together with hue 0 it comes out reddish.
    const float saturation = std::clamp(hsl.hslSaturationF(), 0.45f, 1.0f);
    // On a dark surface a lightness of 0.25 is raised to 0.68; on a light one 0.9 is lowered to
    // 0.38. Values already inside the range stay as they are.
    const float lightness = dark ? std::clamp(hsl.lightnessF(), 0.68f, 0.92f) : std::clamp(hsl.lightnessF(), 0.20f, 0.38f);
    const QColor adjusted = QColor::fromHslF(hue, saturation, lightness).toRgb();
    if (contrastRatio(adjusted, surface) >= kLegibleContrast)
        return adjusted;
    // The last resort is returned without another contrast test: white on dark surfaces, black at
    // 87 percent opacity on light ones.
    return dark ? QColor(Qt::white) : QColor::fromRgbF(0, 0, 0, 0.87f);
}

// Returns one candidate per selected key, in the order in which the keys first appear among the
// entries. The result can be smaller than the selection, since a key counts here just when an
// entry with a deck candidate carries it.
std::vector<VocabDeckCandidate> selectedReviewCandidates(const std::vector<GameReviewEntry>& entries,
                                                         const QSet<QString>& selection)
{
    QStringList order;
    QHash<QString, VocabDeckCandidate> byKey;
    for (const auto& entry : entries) {
        const QString key = trimmedKey(entry);
        if (!entry.deckCandidate || key.isEmpty() || !selection.contains(key))
            continue;
        // Asked before the insert below, which would make the key known. For entries with the keys
        // A, B, A the order is A, B, and A ends up with the candidate of the third entry, because
        // a later insert replaces an earlier one.
        if (!byKey.contains(key))
            order << key;
        byKey.insert(key, *entry.deckCandidate);
    }
    std::vector<VocabDeckCandidate> out;
    out.reserve(static_cast<size_t>(order.size()));
    for (const QString& key : order)
        out.push_back(byKey.value(key));
    return out;
}

GameReviewScreen::GameReviewScreen(ServiceContainer& services, GameResultArgs args,
                                   std::vector<GameReviewEntry> entries, QWidget* parent)
    : QWidget(parent), m_services(services), m_args(std::move(args)), m_entries(std::move(entries))
{
    setObjectName(QStringLiteral("gameReview"));
    QVBoxLayout* layout = gameFlowPageColumn(this, QStringLiteral("Review"));
    QWidget* content = layout->parentWidget();

    layout->addWidget(text(m_args.metadata.title, content, 24));
    if (!m_args.endReason.isEmpty()) {
        QLabel* reason = text(m_args.endReason, content);
        reason->setObjectName(QStringLiteral("reviewEndReason"));
        layout->addWidget(reason);
    }

    // Counted from the entries, while the score and the correct count come from the result, so the
    // figures need not add up when the game lists fewer entries than it asked questions.
    const auto missed = std::count_if(m_entries.begin(), m_entries.end(), [](const auto& e) { return !e.correct; });
    auto* stats = new QWidget(content);
    auto* statsRow = new FlowLayout(stats, 12, 12);
    statsRow->setContentsMargins(0, 0, 0, 0);
    // May be null; the boxes then show zeros.
    const GameResult* result = m_args.result.get();
    statsRow->addWidget(reviewStat(QStringLiteral("Score"), QString::number(result ? result->score : 0), stats));
    statsRow->addWidget(reviewStat(QStringLiteral("Correct"),
                                   QStringLiteral("%1/%2").arg(result ? result->correctCount : 0).arg(result ? result->totalCount : 0),
                                   stats));
    statsRow->addWidget(reviewStat(QStringLiteral("Missed"), QString::number(missed), stats));
    layout->addWidget(stats);

    auto* deckRow = new QHBoxLayout;
    deckRow->addStretch(1);
    m_deckButton = new AppButton(QStringLiteral("Add selected to deck"), QStringLiteral("playlist_add"),
                                 AppButton::Style::outlined, content);
    m_deckButton->setObjectName(QStringLiteral("reviewAddToDeck"));
    connect(m_deckButton, &QPushButton::clicked, this, [this] {
        // Collected at the click, so the sheet gets the selection as it stands at that moment.
        auto candidates = selectedReviewCandidates(m_entries, m_selection);
        if (!candidates.empty())
            spawn(showAddToVocabDeckSheet(QPointer<QWidget>(this), std::move(candidates)), "review deck sheet");
    });
    deckRow->addWidget(m_deckButton);
    layout->addLayout(deckRow);

    // A section appears when it has something to list. With 5 entries and 2 missed both are built,
    // with 5 missed just the first, and with no entries neither.
    if (missed > 0)
        layout->addWidget(section(QStringLiteral("Review Again"), QStringLiteral("refresh"), false));
    if (missed < static_cast<long>(m_entries.size()))
        layout->addWidget(section(QStringLiteral("Correct"), QStringLiteral("check_circle"), true));

    auto* next = new AppButton(QStringLiteral("Continue to Results"), QStringLiteral("arrow_forward"),
                               AppButton::Style::filled, content);
    next->setObjectName(QStringLiteral("reviewContinue"));
    connect(next, &QPushButton::clicked, this, &GameReviewScreen::continueToResults);
    layout->addWidget(next);
    layout->addStretch(1);
    // Nothing is selected yet, so this first call leaves the button disabled with its general
    // label.
    refreshDeckButton();
}

QWidget* GameReviewScreen::section(const QString& title, const QString& icon, bool correct)
{
    // Created without a parent; the layout it is added to by the constructor takes it into the
    // page.
    auto* box = new QWidget;
    box->setObjectName(correct ? QStringLiteral("reviewCorrect") : QStringLiteral("reviewAgain"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(8);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(new RoleIconLabel(icon, QPalette::WindowText, 22, box));
    auto* heading = text(title, box, 16, true);
    heading->setObjectName(QStringLiteral("reviewSectionTitle"));
    head->addWidget(heading, 1);
    column->addLayout(head);
    // Goes through the entries in their given order, so each section keeps the order of the game.
    for (const auto& entry : m_entries) {
        if (entry.correct == correct)
            column->addWidget(tile(entry));
    }
    return box;
}

QWidget* GameReviewScreen::tile(const GameReviewEntry& entry)
{
    const QString key = trimmedKey(entry);
    auto* tile = new OutlinedBox(12);
    tile->setObjectName(QStringLiteral("reviewEntry"));
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(12, 8, 8, 8);
    row->setSpacing(12);
    row->addWidget(entry.correct ? new RoleIconLabel(QStringLiteral("check_circle_outline"), QPalette::Link, 24, tile)
                                 : new RoleIconLabel(QStringLiteral("error_outline"), QPalette::BrightText, 24, tile),
                   0, Qt::AlignTop);

    auto* body = new QVBoxLayout;
    body->setSpacing(2);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    titleRow->addWidget(new ReviewEntryLabel(entry, tile));
    // The key label here and the lexicon button below need a key; an entry without one shows its
    // label and answer alone.
    if (!key.isEmpty()) {
        auto* keyLabel = text(key, tile, 14);
        keyLabel->setObjectName(QStringLiteral("reviewEntryKey"));
        keyLabel->setWordWrap(false);
        keyLabel->setForegroundRole(QPalette::Link);
        titleRow->addWidget(keyLabel);
    }
    titleRow->addStretch(1);
    body->addLayout(titleRow);
    auto* answer = text(entry.answer, tile);
    answer->setObjectName(QStringLiteral("reviewEntryAnswer"));
    body->addWidget(answer);
    // A detail made of blanks is treated like a missing one, so no empty line is left in the tile.
    const QString detail = entry.detail.value_or(QString()).trimmed();
    if (!detail.isEmpty()) {
        auto* detailLabel = text(detail, tile);
        detailLabel->setObjectName(QStringLiteral("reviewEntryDetail"));
        detailLabel->setForegroundRole(QPalette::PlaceholderText);
        body->addWidget(detailLabel);
    }
    row->addLayout(body, 1);

    if (!key.isEmpty()) {
        auto* open = new QToolButton(tile);
        open->setObjectName(QStringLiteral("reviewOpenLexicon"));
        open->setToolTip(QStringLiteral("Open lexicon"));
        open->setAccessibleName(QStringLiteral("Open lexicon"));
        setThemedIcon(open, QStringLiteral("menu_book"), 22);
        open->setAutoRaise(true);
        // The key is captured by value because the click comes long after this method has
        // returned.
        connect(open, &QToolButton::clicked, this, [this, key] {
            if (auto* navigator = Navigator::of(this))
                spawn(navigator->pushNamed(routes::lexicon, key), "review lexicon");
        });
        row->addWidget(open);
    }
    auto* check = new QCheckBox(tile);
    check->setObjectName(QStringLiteral("reviewSelect"));
    // setSelected() reads this property to find the other tiles of the same word.
    check->setProperty("lexiconKey", key);
    // Entries that cannot go into a deck still show the box, but disabled.
    check->setEnabled(selectable(entry));
    // Set before the connection below, so that giving the box its first state does not call
    // setSelected().
    check->setChecked(!key.isEmpty() && m_selection.contains(key));
    connect(check, &QCheckBox::toggled, this, [this, key](bool on) { setSelected(key, on); });
    row->addWidget(check);
    return tile;
}

void GameReviewScreen::setSelected(const QString& key, bool selected)
{
    if (selected)
        m_selection.insert(key);
    else
        m_selection.remove(key);
    // Entries listed twice share their key: every tile of it shows the same state.
    for (auto* check : findChildren<QCheckBox*>(QStringLiteral("reviewSelect"))) {
        // With two tiles of the key A, ticking one finds the other still unticked here and ticks
        // it too. The box that was clicked already has the new state and is passed over. A
        // disabled tile of the same key follows as well.
        if (check->property("lexiconKey").toString() == key && check->isChecked() != selected) {
            // Without the blocker, changing a box here would raise toggled and enter setSelected()
            // again from inside this loop.
            const QSignalBlocker block(check);
            check->setChecked(selected);
        }
    }
    refreshDeckButton();
}

void GameReviewScreen::refreshDeckButton()
{
    // Counts distinct words, not ticked boxes: two tiles with the same key make "Add 1 to deck".
    const auto n = selectedReviewCandidates(m_entries, m_selection).size();
    m_deckButton->setText(n > 0 ? QStringLiteral("Add %1 to deck").arg(n) : QStringLiteral("Add selected to deck"));
    m_deckButton->setEnabled(n > 0);
}

QCoro::Task<bool> GameReviewScreen::willPop()
{
    // The way back from the review leads on to the results, never into the finished game.
    continueToResults();
    // The pop is refused in any case, because the page leaves by being replaced and not by being
    // popped.
    co_return false;
}

void GameReviewScreen::continueToResults()
{
    Navigator* navigator = Navigator::of(this);
    // The button and the back request can both arrive here, even in quick succession. The flag
    // lets one of them through, and the page must be on top because the replacement does not name
    // the page it is meant for.
    if (m_continued || !navigator || navigator->top() != navigator->routeOf(this))
        return;
    // Set before the push starts, so a second request during the page change is turned away. It is
    // not reset, which makes leaving the review a single step.
    m_continued = true;
    // The arguments are copied, since this page still exists while it is being replaced. They
    // carry a save already under way, if there is one, and the result screen then follows that
    // save instead of starting its own.
    spawn(navigator->pushReplacement(makeGameResultRoute(m_services, m_args)), "review to results");
}

std::unique_ptr<Route> makeGameReviewRoute(ServiceContainer& services, GameResultArgs args,
                                           std::vector<GameReviewEntry> entries)
{
    return std::make_unique<Route>(RouteSettings{GameReviewScreen::kRouteName, {}}, RouteKind::page,
                                   new GameReviewScreen(services, std::move(args), std::move(entries)));
}

} // namespace zyv

#include "moc_game_review_screen.cpp"
