/*
 * Plays the comparison game: two cards show the expressions, and a tap on a card or on the equal
 * button answers. buildRazezuLeg fetches a pool of Hebrew forms and turns it into rounds, which
 * the frame's controller then runs. Input goes one way, from the buttons through answer() to the
 * controller as a wire id; the result comes back through the frame's refreshed signal, and
 * refresh() copies the controller's state into the cards and the reveal panel. The widgets
 * therefore hold no game state of their own beyond what they paint.
 */
#include "games/razezu/razezu_game_play_screen.h"

#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "features/play/game_flow/answer_choice_button.h"
#include "features/play/game_flow/game_load_guard.h"
#include "features/play/game_flow/game_text_styles.h"
#include "features/play/game_flow/play_formatting.h"
#include "features/play/game_flow/round_game_controller.h"
#include "features/play/game_flow/round_game_frame.h"
#include "features/play/game_flow/study_legs.h"
#include "features/play/game_flow/verse_reference_link.h"
#include "features/play/models/game_session.h"
#include "features/play/services/study_scope_pool_builder.h"
#include "games/razezu/razezu_registration.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icon.h"
#include "ui/app_theme.h"
#include "ui/color_contrast.h"
#include "ui/service_container.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTextOption>
#include <QVBoxLayout>

namespace zyv {

namespace {

constexpr int kPoolSize = 240;
constexpr int kPlannedRounds = 10;
constexpr double kRadius = 8.0;

QFont sizedFont(QFont font, int pixels, QFont::Weight weight = QFont::Normal)
{
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

QLabel* centredLabel(const QString& text, const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Plain text keeps a value line such as "3 < 8" from being taken for markup.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setFont(font);
    return label;
}

// Parameters are taken by value because the coroutine suspends while the pool loads, and a
// reference to a caller's object could dangle by then. The QPointer turns null if the screen is
// destroyed in the meantime.
QCoro::Task<RoundGameRounds> buildRazezuLeg(ServiceContainer* services, QPointer<QWidget> screen,
                                            RoundGameLegRequest request)
{
    const StudyScopePoolBuilder pools = services->get<StudyScopePoolBuilder>();
    StudyScopeChanges hebrewForms;
    hebrewForms.languageCode = QStringLiteral("H");
    hebrewForms.formSource = StudyFormSource::context;
    // No minimum: below level 4 outside decks the builder plays generated expressions only.
    const StudyScopePoolResult pool = co_await pools.contextFormPool(request.scope.copyWith(hebrewForms), kPoolSize);
    const bool deck = request.scope.source == StudyScopeSource::deck;
    // Without a session the leg is built at level 1. A value outside 1 to 5 needs no check here
    // because the generator clamps it.
    const int level = request.session ? request.session->difficulty() : 1;
    RoundGameLegParts<RazezuRound> parts;
    parts.roundsPerLeg = kPlannedRounds;
    parts.skill = LanguageSkill::reading;
    // Captures the locals by reference, so it may run only while this coroutine's frame exists.
    // The screen is tested after the rounds are built: if it has gone, the exception ends the
    // build before they are handed over.
    parts.build = [&](int count) {
        std::vector<RazezuRound> built = RazezuRoundSet::fromPool(pool, deck, level, request.exclusions, count).rounds;
        if (!screen || !isGameWidgetMounted(screen.data()))
            throw StaleScoreSnapshot();
        return built;
    };
    parts.deckKey = [](const RazezuRound& round) { return round.lexicalKey(); };
    // The choices are wire ids, not labels. correctText has to equal one of them, and refresh()
    // later turns the same strings back into a RazezuComparison to find the learner's pick.
    parts.skeleton = [](const RazezuRound& round) {
        RoundGameRound r;
        r.id = round.id;
        r.language = BiblicalLanguage::hebrew;
        r.choices = {toWireId(RazezuComparison::greater), toWireId(RazezuComparison::equal),
                     toWireId(RazezuComparison::less)};
        r.correctText = toWireId(round.comparison);
        return r;
    };
    co_return buildRoundGameLeg(GameHookContext{*services, screen}, request.scope, pool, parts);
}

} // namespace

RazezuExpressionCard::RazezuExpressionCard(QWidget* parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_highlight.setDuration(kHighlightMs);
    m_highlight.setStartValue(0.0);
    m_highlight.setEndValue(1.0);
    connect(&m_highlight, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

// Returns early when nothing changed, so refresh() can call it freely. A change of text or font
// can alter the wrapped height, so the layout is told as well as the painter.
void RazezuExpressionCard::setExpression(const QString& text, const QFont& font)
{
    if (text == this->text() && font == m_font)
        return;
    m_font = font;
    setText(text);
    setAccessibleName(text);
    updateGeometry();
    update();
}

void RazezuExpressionCard::setHighlighted(bool highlighted)
{
    if (highlighted == m_highlighted)
        return;
    m_highlighted = highlighted;
    // A fade reversed midway starts from the value it has reached: turned off at 0.4, it runs from
    // 0.4 to 0 without a jump. The value must be read before stop(), after which the state is no
    // longer Running.
    const double from = m_highlight.state() == QAbstractAnimation::Running ? m_highlight.currentValue().toDouble()
                                                                         : (highlighted ? 0.0 : 1.0);
    m_highlight.stop();
    m_highlight.setStartValue(from);
    m_highlight.setEndValue(highlighted ? 1.0 : 0.0);
    m_highlight.start();
}

void RazezuExpressionCard::setVerdict(std::optional<bool> correct)
{
    if (correct == m_verdict)
        return;
    m_verdict = correct;
    update();
}

QRect RazezuExpressionCard::textRect(const QRect& bounds) const
{
    return bounds.adjusted(kPadding, kPadding, -kPadding, -kPadding);
}

// Measures the wrapped text at the width left inside the padding, the same inset textRect uses for
// painting. The height of 10000 leaves room for the text to wrap, and max(1, …) keeps the
// rectangle valid on a very narrow card.
int RazezuExpressionCard::heightForWidth(int width) const
{
    const QFontMetrics metrics(m_font);
    const QRect text = metrics.boundingRect(QRect(0, 0, std::max(1, width - 2 * kPadding), 10000),
                                            Qt::AlignCenter | Qt::TextWordWrap, this->text());
    return std::max(kMinimumHeight, text.height() + 2 * kPadding);
}

QSize RazezuExpressionCard::sizeHint() const
{
    return {200, heightForWidth(200)};
}

QSize RazezuExpressionCard::minimumSizeHint() const
{
    return {80, kMinimumHeight};
}

// Paints in layers: the background blended by the highlight, its border, the verdict on top of
// both, and the text last so that nothing covers it. While the animation runs, its current value
// sets the blend; at rest the flag decides.
void RazezuExpressionCard::paintEvent(QPaintEvent*)
{
    const ColorScheme& scheme = AppTheme::active().scheme;
    const double t = m_highlight.state() == QAbstractAnimation::Running ? m_highlight.currentValue().toDouble()
                                                                      : (m_highlighted ? 1.0 : 0.0);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset of 1 pixel keeps the 2 pixel highlight border, which is centred on the path, from
    // being cut off at the widget's edge.
    const QRectF card = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath path;
    path.addRoundedRect(card, kRadius, kRadius);
    p.fillPath(path, mixColors(scheme.surfaceContainer, scheme.primaryContainer, t));
    if (t > 0) {
        QColor border = scheme.primary;
        border.setAlphaF(float(t));
        p.setPen(QPen(border, 2));
        p.drawPath(path);
    }
    QColor ink = mixColors(scheme.onSurface, scheme.onPrimaryContainer, t);
    if (m_verdict) {
        // The learner's own card, as the answer buttons mark a pick.
        const auto colors = AnswerChoiceButton::colorsFor(scheme, *m_verdict, !*m_verdict, true);
        p.fillPath(path, colors.background);
        p.setPen(QPen(*m_verdict ? scheme.tertiary : scheme.error, 3));
        p.drawPath(path);
        ink = colors.foreground;
        AppIcon::paint(p, QRectF(card.right() - 30, card.top() + 6, 24, 24), *m_verdict ? QStringLiteral("check_circle")
                                                                                         : QStringLiteral("close"),
                       *m_verdict ? scheme.tertiary : scheme.error);
    }
    p.setPen(ink);
    p.setFont(m_font);
    QTextOption option(Qt::AlignCenter);
    option.setWrapMode(QTextOption::WordWrap);
    option.setTextDirection(Qt::RightToLeft);
    p.drawText(QRectF(textRect(rect())), text(), option);
}

RazezuValueReveal::RazezuValueReveal(QWidget* parent) : FilledPanel(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(4);
    m_verdict = centredLabel(QString(), gameTextFont(font(), GameTextStyle::labelLarge), this);
    m_verdict->setObjectName(QStringLiteral("razezuVerdict"));
    column->addWidget(m_verdict);
    m_values = centredLabel(QString(), sizedFont(font(), 22), this);   // the large title
    m_values->setObjectName(QStringLiteral("razezuValues"));
    column->addWidget(m_values);
    m_rules = centredLabel(QString(), sizedFont(font(), 14), this);
    m_rules->setObjectName(QStringLiteral("razezuRules"));
    column->addWidget(m_rules);
    m_references = new QWidget(this);
    m_referenceRow = new QHBoxLayout(m_references);
    m_referenceRow->setContentsMargins(0, 0, 0, 0);
    m_referenceRow->setSpacing(4);
    column->addWidget(m_references);
}

// A wrong pick names both answers, for example "Your answer: Less than. The answer: Greater than";
// a right one is named once.
void RazezuValueReveal::setAnswer(RazezuComparison picked, const RazezuRound& round)
{
    m_verdict->setText(picked == round.comparison
                           ? QStringLiteral("Right: ") + label(round.comparison)
                           : QStringLiteral("Your answer: ") + label(picked) + QStringLiteral(". The answer: ")
                                 + label(round.comparison));
}

void RazezuValueReveal::setRound(const RazezuRound& round)
{
    m_values->setText(round.valueLine());
    // Which rule gave each side its value, a line each, read left to right (a mark opens each line
    // and follows each Hebrew run, so a number never moves to the other side of its letter).
    const auto line = [](const RazezuExpression& e) {
        const QChar ltr(0x200E);
        return ltr + e.text + ltr + QStringLiteral(": ") + razezuValueRule(e);
    };
    m_rules->setText(line(round.left) + QLatin1Char('\n') + line(round.right));
    // The texts above are cheap to set again, but the reference links are widgets. Rebuilding them
    // just for a new round id keeps them in place when a resize or another refresh shows the same
    // round.
    if (round.id == m_roundId)
        return;
    m_roundId = round.id;
    // takeAt hands over the layout item without deleting it or its widget, so both are deleted
    // here. A stretch has no widget, and deleting the null pointer does nothing.
    while (QLayoutItem* item = m_referenceRow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto hasReference = [](const RazezuExpression& e) { return e.reference && !e.reference->trimmed().isEmpty(); };
    const QFont small = sizedFont(font(), 12);
    const auto link = [&](const RazezuExpression& e) {
        VerseReferenceLinkTarget target;
        target.word = e.sourceWord;
        m_referenceRow->addWidget(verseReferenceLink(m_references, e.reference, small, target));
    };
    m_referenceRow->addStretch(1);
    if (hasReference(round.left))
        link(round.left);
    if (hasReference(round.left) && hasReference(round.right))
        m_referenceRow->addWidget(centredLabel(QStringLiteral("/"), small, m_references));
    if (hasReference(round.right))
        link(round.right);
    m_referenceRow->addStretch(1);
    m_references->setVisible(hasReference(round.left) || hasReference(round.right));
}

// One answer ends a round, right or wrong, so there is no second try to manage in the screen. The
// build error test matches the exception fromPool throws, and activeLanguages ignores its
// arguments because the rounds are Hebrew whatever the scope holds.
RoundGamePolicy RazezuGamePlayScreen::policy()
{
    RoundGamePolicy p;
    p.capture = RoundGamePolicy::Capture::none;
    p.reveal = RoundGamePolicy::Reveal::afterWrong;
    p.revealAfterWrong = 1;   // one answer settles the round
    p.study = {18, 4, 30, std::chrono::milliseconds(250)};
    p.play = {70, 20, 30, std::chrono::milliseconds(250)};
    p.order = RoundGamePolicy::Order::sessionFirst;
    p.timesPrompts = false;
    p.couldNotBuildText = QStringLiteral("RAZEZU could not build comparison rounds from this Study Scope.");
    p.activeLanguages = [](const std::vector<BiblicalLanguage>&, const std::vector<BiblicalLanguage>&) {
        return std::vector<BiblicalLanguage>{BiblicalLanguage::hebrew};
    };
    p.isRoundBuildError = isRoundBuildErrorOf<RazezuRoundBuildException>;
    return p;
}

// The order matters: the frame creates the controller, then the prompt and the reveal are built,
// then the signals are connected, and start() comes last. refresh() uses the cards and the panel
// without null checks, so they must exist before a round can be shown.
RazezuGamePlayScreen::RazezuGamePlayScreen(const GameBuildArgs& args, QWidget* parent) : QWidget(parent)
{
    ServiceContainer* services = &args.services;
    QPointer<QWidget> self(this);
    m_frame = RoundGameFrame::fillScreen(
        this, args.services, args.metadata, args.mode, policy(),
        [services, self](RoundGameLegRequest request) { return buildRazezuLeg(services, self, std::move(request)); });
    m_controller = &m_frame->controller();
    // The cards and the equal button take the place of the frame's own choice buttons, while the
    // controller still receives the same choice ids.
    m_frame->setChoicesVisible(false);

    auto* prompt = new QWidget;
    auto* column = new QVBoxLayout(prompt);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(12);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    m_left = new RazezuExpressionCard(prompt);
    m_left->setObjectName(QStringLiteral("razezuLeft"));
    m_right = new RazezuExpressionCard(prompt);
    m_right->setObjectName(QStringLiteral("razezuRight"));
    auto* question = centredLabel(QStringLiteral("?"), sizedFont(font(), 36), prompt);   // the small display
    question->setWordWrap(false);
    // Left to right whatever the cards' script: the left card is the left operand.
    row->setDirection(QBoxLayout::LeftToRight);
    row->addWidget(m_left, 1);
    row->addWidget(question, 0);
    row->addWidget(m_right, 1);
    column->addLayout(row);
    column->addWidget(centredLabel(QStringLiteral("Select the greater value"),
                                   gameTextFont(font(), GameTextStyle::labelLarge), prompt));
    m_equal = new AppButton(QStringLiteral("=  Equal"), QString(), AppButton::Style::outlined, prompt);
    m_equal->setObjectName(QStringLiteral("razezuEqual"));
    column->addWidget(m_equal, 0, Qt::AlignHCenter);
    m_frame->setPrompt(prompt);

    m_settled = new QWidget;
    auto* settled = new QVBoxLayout(m_settled);
    settled->setContentsMargins(0, 4, 0, 0);
    settled->setSpacing(12);
    m_reveal = new RazezuValueReveal(m_settled);
    settled->addWidget(m_reveal);
    m_tap = centredLabel(QStringLiteral("Tap to continue"), gameTextFont(font(), GameTextStyle::labelLarge), m_settled);
    settled->addWidget(m_tap);
    m_frame->setExplanation(m_settled);
    m_settled->hide();

    // The learner taps the greater value, so the left card means left > right and the right card
    // means left < right.
    connect(m_left, &QAbstractButton::clicked, this, [this] { answer(RazezuComparison::greater); });
    connect(m_right, &QAbstractButton::clicked, this, [this] { answer(RazezuComparison::less); });
    connect(m_equal, &QAbstractButton::clicked, this, [this] { answer(RazezuComparison::equal); });
    connect(m_frame, &RoundGameFrame::bodyTapped, this, &RazezuGamePlayScreen::bodyTapped);
    connect(m_frame, &RoundGameFrame::refreshed, this, &RazezuGamePlayScreen::refresh);
    m_controller->start();
}

RoundGameController& RazezuGamePlayScreen::controller() const
{
    return m_frame->controller();
}

// Null until the controller shows a round. The type asked for must be the one buildRazezuLeg puts
// into RoundGameLegParts.
const RazezuRound* RazezuGamePlayScreen::round() const
{
    return m_controller ? m_controller->shownRound<RazezuRound>() : nullptr;
}

void RazezuGamePlayScreen::answer(RazezuComparison comparison)
{
    if (m_controller)
        m_controller->answer(toWireId(comparison));
}

// A tap before the round is answered does nothing, and one made while the next leg loads can't ask
// for it again.
void RazezuGamePlayScreen::bodyTapped()
{
    // An answered round moves on; after a failed next leg the same tap tries it again.
    if (m_controller && m_controller->resolvedAnswer() && !m_controller->loadingNextLeg())
        m_controller->advance();
}

// Brings the widgets in line with the controller. It runs on each refreshed signal and on resizes,
// so it must give the same result when repeated: it sets states outright and toggles nothing.
void RazezuGamePlayScreen::refresh()
{
    const RazezuRound* shown = round();
    if (!shown)
        return;
    const RoundGameController& c = controller();
    const bool answered = c.resolvedAnswer().has_value();
    // One choice stands for the three here: the cards and the equal button open and close
    // together.
    const bool open = c.canAnswer(toWireId(RazezuComparison::equal));
    QFont cardFont = RoundGameFrame::choiceFont(BiblicalLanguage::hebrew, font());
    // The card font follows the width of the screen, which is why resizeEvent calls this method
    // again.
    cardFont.setPixelSize(qRound(0.58 * OriginalLanguageGameTypography::promptFontSize(BiblicalLanguage::hebrew, width())));
    m_left->setExpression(shown->left.text, cardFont);
    m_right->setExpression(shown->right.text, cardFont);
    m_left->setEnabled(open);
    m_right->setEnabled(open);
    m_equal->setEnabled(open);
    m_left->setCursor(open ? Qt::PointingHandCursor : Qt::ArrowCursor);
    m_right->setCursor(open ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // The highlight marks the greater side, whatever was picked. Equal values highlight neither
    // card.
    m_left->setHighlighted(answered && shown->comparison == RazezuComparison::greater);
    m_right->setHighlighted(answered && shown->comparison == RazezuComparison::less);
    // The learner's pick: the wrong one, or the settled answer when it was right.
    std::optional<RazezuComparison> picked;
    if (answered) {
        // With no wrong answer, the resolved answer is the pick itself. Otherwise the first wrong
        // one is: if "greater" is right and the learner chose "less", the right card gets the
        // wrong mark while the left one is highlighted as the answer.
        const QString text = c.wrongAnswers().isEmpty() ? *c.resolvedAnswer() : c.wrongAnswers().front();
        for (const RazezuComparison option : {RazezuComparison::greater, RazezuComparison::equal, RazezuComparison::less})
            if (toWireId(option) == text)
                picked = option;
    }
    // Marks just the card that was picked. A pick of "equal" belongs to neither card, so its
    // result shows in the reveal panel alone.
    const auto verdictFor = [&](RazezuComparison side) -> std::optional<bool> {
        if (!picked || *picked != side)
            return std::nullopt;
        return *picked == shown->comparison;
    };
    m_left->setVerdict(verdictFor(RazezuComparison::greater));
    m_right->setVerdict(verdictFor(RazezuComparison::less));
    // The panel is filled before it becomes visible, so it doesn't appear with the previous
    // round's text.
    if (answered) {
        m_reveal->setRound(*shown);
        if (picked)
            m_reveal->setAnswer(*picked, *shown);
    }
    m_settled->setVisible(answered);
}

// A resize can arrive before a round is shown; round() is then null and the cards are left alone.
void RazezuGamePlayScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (round())
        refresh();
}

void registerRazezuGame(GameScreens& screens)
{
    screens.add(QStringLiteral("razezu"), gameScreen<RazezuGamePlayScreen>);
}

} // namespace zyv

#include "moc_razezu_game_play_screen.cpp"
