#include "games/ruror/ruror_game_play_screen.h"

#include "core/progression/scoring_v2/scoring_session_buffer.h"
#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "features/play/game_flow/game_load_guard.h"
#include "features/play/game_flow/round_game_controller.h"
#include "features/play/game_flow/round_game_frame.h"
#include "features/play/game_flow/scoring_selection_snapshot.h"
#include "features/play/game_flow/study_legs.h"
#include "features/play/models/game_session.h"
#include "features/play/play_log.h"
#include "features/play/services/study_scope_pool_builder.h"
#include "games/ruror/ruror_game.h"
#include "games/ruror/ruror_registration.h"
#include "ui/app_theme.h"
#include "ui/service_container.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace zyv {

namespace {

const QString kTitle = QStringLiteral("Find the morphology mismatch");
const QString kSkillId = QStringLiteral("morphology");
const QString kTaskKind = QStringLiteral("ruror.morphology-discrimination");
constexpr int kRoundsPerLeg = 10;
constexpr int kPoolLimit = 360;
constexpr int kPoolDraws = 3;
constexpr int kHintLineHeight = 18;

const QString& buildFailureText()
{
    static const QString text = QStringLiteral(
        "ZOZ'OR needs at least three different roots with one morphology value and another root differing in "
        "exactly one parsed dimension. Broaden Study Scope and try again.");
    return text;
}

RoundGamePolicy rurorPolicy()
{
    RoundGamePolicy policy;
    policy.capture = RoundGamePolicy::Capture::firstTry;
    policy.guard = RoundGamePolicy::Guard::pendingAnswer;
    policy.reveal = RoundGamePolicy::Reveal::afterWrong;
    policy.revealAfterWrong = 3;
    policy.study = {16, 4, 32, std::chrono::milliseconds(220)};
    policy.play = {75, 28, 32, std::chrono::milliseconds(220)};
    policy.couldNotBuildText = buildFailureText();
    policy.isRoundBuildError = isRoundBuildErrorOf<RurorRoundBuildException>;
    return policy;
}

bool roundsCanBeBuilt(const StudyScopePoolResult& pool, const QSet<QString>& exclusions,
                      const std::vector<MorphCodeInterpretation>& interpretations)
{
    try {
        return !RurorRoundSet::fromPool(pool, exclusions, interpretations, 1).rounds.empty();
    } catch (const RurorRoundBuildException&) {
        return false;
    }
}

QLabel* centredLabel(const QString& text, int pixelSize, QFont::Weight weight, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    QFont f = label->font();
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    label->setFont(f);
    return label;
}

// A pill with fully rounded ends, at most 132 wide, holding one elided line: the odd choice's in
// the primary container colour with a primary border, the others muted.
class DifferenceBadge final : public QWidget {
public:
    DifferenceBadge(QString label, bool odd) : m_label(std::move(label)), m_odd(odd)
    {
        setObjectName(odd ? QStringLiteral("rurorOddBadge") : QStringLiteral("rurorBadge"));
        setAccessibleName(m_label);
        setToolTip(m_label);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        m_font = font();
        m_font.setPixelSize(12);
        m_font.setWeight(QFont::ExtraBold);
    }
    const QString& label() const { return m_label; }
    bool odd() const { return m_odd; }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(m_font);
        const int width = std::min(RurorGamePlayScreen::kBadgeWidth, metrics.horizontalAdvance(m_label) + 2 * kPadX + 2);
        return {width, metrics.height() + 2 * kPadY};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const ColorScheme& scheme = AppTheme::active().scheme;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor fill = m_odd ? scheme.primaryContainer : scheme.surfaceContainerHighest;
        if (!m_odd)
            fill.setAlphaF(0.82f);
        p.setPen(QPen(m_odd ? scheme.primary : scheme.outlineVariant, 1));
        p.setBrush(fill);
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        p.setFont(m_font);
        p.setPen(m_odd ? scheme.onPrimaryContainer : scheme.onSurfaceVariant);
        const QRect text = rect().adjusted(kPadX, 0, -kPadX, 0);
        p.drawText(text, Qt::AlignCenter, QFontMetrics(m_font).elidedText(m_label, Qt::ElideRight, text.width()));
    }

private:
    static constexpr int kPadX = 10;
    static constexpr int kPadY = 6;
    QString m_label;
    bool m_odd;
    QFont m_font;
};

// The settled round's panel: a surface with rounded corners.
class ExplanationPanel final : public QWidget {
public:
    explicit ExplanationPanel(QWidget* parent = nullptr) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        const ColorScheme& scheme = AppTheme::active().scheme;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(scheme.surfaceContainer);
        p.drawRoundedRect(QRectF(rect()), 16, 16);
    }
};

} // namespace

RurorGamePlayScreen::RurorGamePlayScreen(const GameBuildArgs& args, QWidget* parent)
    : QWidget(parent), m_services(args.services), m_mode(args.mode)
{
    setObjectName(QStringLiteral("rurorGamePlayScreen"));
    QPointer<RurorGamePlayScreen> self(this);
    m_frame = RoundGameFrame::fillScreen(this, args.services, args.metadata, args.mode, rurorPolicy(),
                                         [self](RoundGameLegRequest request) { return buildLeg(self, std::move(request)); });
    m_controller = &m_frame->controller();

    // The prompt: the title, and under it the hint line, which keeps its place while hidden.
    auto* prompt = new QWidget;
    prompt->setObjectName(QStringLiteral("rurorPrompt"));
    auto* promptColumn = new QVBoxLayout(prompt);
    promptColumn->setContentsMargins(0, 0, 0, 4);
    promptColumn->setSpacing(6);
    auto* title = centredLabel(kTitle, 22, QFont::Normal, prompt);
    title->setObjectName(QStringLiteral("rurorTitle"));
    promptColumn->addWidget(title);
    m_hint = centredLabel(QString(), 12, QFont::Normal, prompt);
    m_hint->setObjectName(QStringLiteral("rurorHint"));
    m_hint->setWordWrap(false);
    m_hint->setFixedHeight(kHintLineHeight);
    m_hintEffect = new QGraphicsOpacityEffect(m_hint);
    m_hintEffect->setOpacity(0.0);
    m_hint->setGraphicsEffect(m_hintEffect);
    m_hintFade = new QPropertyAnimation(m_hintEffect, "opacity", this);
    m_hintFade->setDuration(kHintFadeMs);
    promptColumn->addWidget(m_hint);
    m_frame->setPrompt(prompt);
    m_prompt = prompt;
    prompt->installEventFilter(this);

    m_hintTimer = new QTimer(this);
    m_hintTimer->setSingleShot(true);
    m_hintTimer->setInterval(kHintDelayMs);

    // The explanation: the odd dimension, then the matching and the odd code with their meanings.
    m_explanation = new ExplanationPanel;
    m_explanation->setObjectName(QStringLiteral("rurorExplanation"));
    auto* lines = new QVBoxLayout(m_explanation);
    lines->setContentsMargins(16, 14, 16, 14);
    lines->setSpacing(4);
    m_oddDimension = centredLabel(QString(), 14, QFont::Medium, m_explanation);
    m_oddDimension->setObjectName(QStringLiteral("rurorOddDimension"));
    lines->addWidget(m_oddDimension);
    lines->addSpacing(6);
    m_matchingCode = centredLabel(QString(), 14, QFont::Bold, m_explanation);
    m_matchingCode->setObjectName(QStringLiteral("rurorMatchingCode"));
    lines->addWidget(m_matchingCode);
    m_matchingMeaning = centredLabel(QString(), 12, QFont::Normal, m_explanation);
    lines->addWidget(m_matchingMeaning);
    lines->addSpacing(6);
    m_oddCode = centredLabel(QString(), 14, QFont::Bold, m_explanation);
    m_oddCode->setObjectName(QStringLiteral("rurorOddCode"));
    lines->addWidget(m_oddCode);
    m_oddMeaning = centredLabel(QString(), 12, QFont::Normal, m_explanation);
    lines->addWidget(m_oddMeaning);
    m_frame->setExplanation(m_explanation);
    m_explanation->hide();

    m_frame->setChoiceDecorator([this](int index, AnswerChoice& choice) { decorateChoice(index, choice); });
    connect(m_frame, &RoundGameFrame::refreshed, this, &RurorGamePlayScreen::refresh);
    connect(m_frame, &RoundGameFrame::bodyTapped, this, &RurorGamePlayScreen::continueAfterReview);
    connect(m_hintTimer, &QTimer::timeout, this, &RurorGamePlayScreen::showHint);
    // A right answer settles the round, and so does the answer that reveals it.
    connect(m_controller, &RoundGameController::answered, this, [this](bool, bool resolved) {
        if (resolved)
            scheduleStudyAdvance();
    });
    refresh();
    m_controller->start();
}

RurorGamePlayScreen::~RurorGamePlayScreen()
{
    m_hintTimer->stop();
    if (m_controller)
        m_controller->cancelFeedback();
}

const RurorRound* RurorGamePlayScreen::round() const
{
    return m_controller ? m_controller->shownRound<RurorRound>() : nullptr;
}

double RurorGamePlayScreen::hintOpacity() const
{
    return m_hintEffect->opacity();
}

RurorGamePlayScreen::HintRound RurorGamePlayScreen::shownRound() const
{
    if (!m_controller || !m_controller->round())
        return {};
    return {m_controller->session(), m_controller->roundIndex()};
}

QCoro::Task<RoundGameRounds> RurorGamePlayScreen::buildLeg(QPointer<RurorGamePlayScreen> self, RoundGameLegRequest request)
{
    if (!self)
        throw StaleScoreSnapshot();
    ServiceContainer& services = self->m_services;
    const std::shared_ptr<StudyScopePoolBuilder> pools = services.getShared<StudyScopePoolBuilder>();
    StudyScopeChanges changes;
    changes.formSource = StudyFormSource::context;
    const StudyScope poolScope = request.scope.copyWith(changes);
    const std::vector<MorphCodeInterpretation> interpretations =
        co_await pools->morphologyInterpretations(StudyFormSource::context);
    // The pool is a random draw of the scope's words, and now and then a draw of a wide scope holds
    // no three roots sharing a code beside a fourth one dimension apart: draw again before telling
    // the learner the scope cannot hold a round.
    StudyScopePoolResult pool;
    for (int draw = 1;; ++draw) {
        pool = co_await pools->morphologyPool(poolScope, kPoolLimit);
        if (!self)
            throw StaleScoreSnapshot();
        if (pool.isTooSmall())
            throw RurorRoundBuildException(pool.recoveryMessage().value_or(buildFailureText()));
        if (draw == kPoolDraws || roundsCanBeBuilt(pool, request.exclusions, interpretations))
            break;
        qCInfo(lcPlay, "ZOZ'OR: pool draw %d held no round; drawing again", draw);
    }

    ScoringSelectionSnapshot::CaptureOptions selection;
    selection.excludedIds = request.exclusions;
    auto snapshot = ScoringSelectionSnapshot::capture(poolScope, pool, selection);
    if (!self || !isGameWidgetMounted(self.data()))
        throw StaleScoreSnapshot();
    RoundGameLegParts<RurorRound> parts;
    parts.roundsPerLeg = kRoundsPerLeg;
    parts.skill = LanguageSkill::morphology;
    parts.build = [&](int count) {
        return RurorRoundSet::fromPool(pool, request.exclusions, interpretations, count).rounds;
    };
    parts.deckKey = [](const RurorRound& round) { return round.lexicalKey(); };
    parts.skeleton = [](const RurorRound& round) {
        RoundGameRound shown;
        shown.id = round.id;
        shown.language = round.language;
        for (const RurorChoice& choice : round.choices)
            shown.choices << choice.label;
        shown.correctText = round.answer;
        return shown;
    };
    parts.capture = [](const RurorRound& round, bool correct) {
        RoundGameCapture capture;
        capture.prompt.choiceCount = int(round.choices.size());
        capture.prompt.contentId = round.contentId();
        capture.prompt.correct = correct;
        capture.prompt.skillId = kSkillId;
        capture.prompt.language = round.language;
        capture.prompt.promptText = round.promptText();
        capture.prompt.taskKind = kTaskKind;
        capture.prompt.unitId = round.unitId();
        capture.options.deckTarget = round.lexicalKey();
        capture.options.requiredWordIds = round.requiredWordIds();
        return capture;
    };
    RoundGameRounds out = buildRoundGameLeg(GameHookContext{services, self.data()}, request.scope, pool, parts);
    out.selectionSnapshot = std::move(snapshot);
    co_return out;
}

void RurorGamePlayScreen::refresh()
{
    const bool roundChanged = ensureHintTimer();
    updateHint(roundChanged);
    refreshExplanation();
}

bool RurorGamePlayScreen::ensureHintTimer()
{
    const HintRound shown = shownRound();
    if (shown == m_hintRound)
        return false;
    m_hintTimer->stop();
    m_hintRound = shown;
    m_hintVisible = false;
    m_hintAwaitingPaint = bool(shown.session);
    // Armed once the round has been drawn: the prompt's next paint, then the turn of the loop after it.
    if (m_hintAwaitingPaint)
        m_prompt->update();
    return true;
}

bool RurorGamePlayScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_prompt && event->type() == QEvent::Paint && m_hintAwaitingPaint) {
        m_hintAwaitingPaint = false;
        QTimer::singleShot(0, this, [this, armed = m_hintRound] {
            if (m_hintRound == armed && isGameWidgetMounted(this))
                m_hintTimer->start();
        });
    }
    return QWidget::eventFilter(watched, event);
}

void RurorGamePlayScreen::showHint()
{
    if (!m_controller || !m_controller->loaded() || m_controller->loadingNextLeg())
        return;
    const HintRound shown = shownRound();
    if (!shown.session || shown != m_hintRound)
        return;
    m_controller->session()->scoring().assistPresentation(m_controller->round()->presentationKey(),
                                                          QStringLiteral("interrupted"));
    m_hintVisible = true;
    refresh();
}

void RurorGamePlayScreen::updateHint(bool roundChanged)
{
    const RurorRound* shown = round();
    const bool visible = shown && (m_hintVisible || m_controller->resolvedAnswer());
    if (shown)
        m_hint->setText(shown->hintText());
    if (roundChanged) {
        // A new round's line starts hidden at once: it names another dimension.
        m_hintFade->stop();
        m_hintEffect->setOpacity(visible ? 1.0 : 0.0);
        m_hintShown = visible;
        return;
    }
    if (visible == m_hintShown)
        return;
    m_hintShown = visible;
    m_hintFade->stop();
    m_hintFade->setStartValue(m_hintEffect->opacity());
    m_hintFade->setEndValue(visible ? 1.0 : 0.0);
    m_hintFade->start();
}

void RurorGamePlayScreen::decorateChoice(int index, AnswerChoice& choice)
{
    const RurorRound* shown = round();
    if (!shown || !m_controller->resolvedAnswer() || size_t(index) >= shown->choices.size()) {
        // The buttons delete the badges they give up later; they go from sight now.
        for (const QPointer<QWidget>& badge : m_badges)
            if (badge)
                badge->hide();
        m_badges.clear();
        choice.trailing = nullptr;
        return;
    }
    if (index == 0) {
        const bool stale = m_badgeRound != shownRound() || m_badges.size() != shown->choices.size()
            || std::any_of(m_badges.begin(), m_badges.end(), [](const QPointer<QWidget>& b) { return !b; });
        if (stale) {
            m_badges.clear();
            for (const RurorDifferenceBadge& badge : shown->badges()) {
                auto* widget = new DifferenceBadge(badge.label, badge.odd);
                widget->setParent(this);   // until its button takes it over
                widget->hide();
                m_badges.emplace_back(widget);
            }
            m_badgeRound = shownRound();
        }
    }
    if (size_t(index) < m_badges.size())
        choice.trailing = m_badges[size_t(index)];
    choice.trailingInset = kBadgeWidth + 8;
}

void RurorGamePlayScreen::refreshExplanation()
{
    const RurorRound* shown = round();
    const bool settled = shown && m_controller->resolvedAnswer();
    if (settled) {
        const RurorExplanation explanation = shown->explanation();
        m_oddDimension->setText(explanation.heading);
        m_matchingCode->setText(explanation.matching.line());
        m_matchingMeaning->setText(explanation.matching.meaning);
        m_oddCode->setText(explanation.odd.line());
        m_oddMeaning->setText(explanation.odd.meaning);
    }
    m_explanation->setVisible(settled);
}

void RurorGamePlayScreen::scheduleStudyAdvance()
{
    if (m_mode == GamePlayMode::study)
        m_controller->scheduleAdvance(std::chrono::milliseconds(kStudyAdvanceMs));
}

void RurorGamePlayScreen::continueAfterReview()
{
    if (m_controller->roundResolved() && m_controller->resolvedAnswer() && !m_controller->loadingNextLeg())
        m_controller->advance();
}

void registerRurorGame(GameScreens& screens)
{
    screens.add(QStringLiteral("ruror"), gameScreen<RurorGamePlayScreen>);
}

} // namespace zyv

#include "moc_ruror_game_play_screen.cpp"
