/*
 * Draws the rounds of one leg and runs the screen on which a player matches a gloss and a diagram
 * to one of several word forms. The leg builder picks a level for each language, builds the rounds
 * and gives the controller plain round records together with a shared payload. The screen finds
 * the full round again in that payload by the controller's round index, so both lists must keep
 * the same order. A refresh of the frame fills the gloss, the diagram and the hidden reveal; an
 * answer comes back from the controller and either marks the pick red or schedules the advance.
 */
#include "games/viv_iva/viv_iva_game_play_screen.h"

#include "core/progression/scoring_v2/score_field_key.h"
#include "features/play/game_flow/answer_choice_button.h"
#include "features/play/game_flow/game_status_bar.h"
#include "features/play/game_flow/game_text_styles.h"
#include "features/play/game_flow/play_formatting.h"
#include "features/play/game_flow/round_game_frame.h"
#include "features/play/game_flow/scoring_hooks.h"
#include "features/play/models/game_session.h"
#include "features/play/services/game_session_factory.h"
#include "games/viv_iva/viv_iva_diagram.h"
#include "games/viv_iva/viv_iva_registration.h"
#include "ui/app_theme.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace zyv {

namespace {

// levelsFor walks this list, so its map has an entry for each of these whatever languages the
// scope holds.
const BiblicalLanguage kLanguages[] = {BiblicalLanguage::hebrew, BiblicalLanguage::aramaic, BiblicalLanguage::greek};

// Greek is the one exception here, so a further left-to-right language has to be named too, or its
// forms are given right-to-left direction.
bool rightToLeft(BiblicalLanguage language)
{
    return language != BiblicalLanguage::greek;
}

// A label on a rounded tinted box, coloured from the theme at every paint (so it follows a theme
// change without a style sheet).
class TintedLabel final : public QLabel {
public:
    enum class Tint { primary, secondary };
    TintedLabel(Tint tint, QWidget* parent) : QLabel(parent), m_tint(tint)
    {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setAlignment(Qt::AlignCenter);
        // The margin counts twice: QLabel adds it to the size it asks for, and paintEvent insets
        // the text by it. Both read the same value, so a caller may set another margin.
        setMargin(12);
    }

protected:
    // Draws box and text itself without calling QLabel's own painting, so content other than plain
    // text, such as a pixmap, would not appear.
    void paintEvent(QPaintEvent*) override
    {
        const ColorScheme& scheme = AppTheme::active().scheme;
        QColor fill = m_tint == Tint::primary ? scheme.primaryContainer : scheme.secondaryContainer;
        // The alpha is set on a local copy, so the scheme's colour is untouched, and what lies
        // behind the label shows through the box.
        fill.setAlphaF(m_tint == Tint::primary ? 0.55f : 0.8f);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), 12, 12);
        p.setPen(m_tint == Tint::primary ? scheme.onPrimaryContainer : scheme.onSecondaryContainer);
        p.setFont(font());
        // Wrapping is asked for here whatever wordWrap() says. A label with wrapping off is
        // measured as one line, but still breaks its text if it is given less width than that.
        p.drawText(contentsRect().adjusted(margin(), margin(), -margin(), -margin()),
                   int(alignment()) | Qt::TextWordWrap, text());
    }

private:
    Tint m_tint;
};

} // namespace

// Finds each level by trial: a round set is built for one language alone and thrown away, and the
// first level that does not throw is kept. With a base of 3, if Greek fails at 3 and 4 it gets 5,
// while Hebrew can stay at 3.
std::map<BiblicalLanguage, int> VivIvaGamePlayScreen::levelsFor(const StudyScope& scope, int sessionDifficulty,
                                                                 const QSet<QString>& excluded)
{
    // The level the learner set in the Study Scope, else the session's.
    const int base = std::clamp(scope.difficulty == StudyDifficulty::adaptive
                                    ? sessionDifficulty
                                    : GameSessionFactory::explicitDifficulty(scope.difficulty),
                                1, 5);
    std::map<BiblicalLanguage, int> levels;
    for (const BiblicalLanguage language : kLanguages) {
        const QString code = scoringLanguageLetter(language);   // the same letters as the scope's codes
        // base is already held to 1 to 5, so a language costs at most four trial builds. From 2,
        // the levels 2, 3 and 4 are tried; 5 is the last resort and is taken untried.
        int level = base;
        // A study run moves on once what is left of a level makes no round, rather than starting over.
        while (level < 5) {
            try {
                VivIvaRoundSet::build(level, {{language, level}}, excluded, code, {code});
                break;
            } catch (const VivIvaRoundBuildException&) {
                // Only a failed round build moves the level up; another kind of exception leaves
                // levelsFor.
                ++level;
            }
        }
        levels[language] = level;
    }
    return levels;
}

namespace {

QCoro::Task<RoundGameRounds> buildVivIvaLeg(RoundGameLegRequest request, QString shownBefore)
{
    const VivIvaLoadedVisualData loaded = loadVivIvaVisualData();
    const int difficulty = request.session ? request.session->difficulty() : 1;
    // The request's exclusions and those of the visual data are joined before a level is picked,
    // so that the trial builds and the real build work from the same set.
    QSet<QString> excluded = request.exclusions;
    for (const QString& id : loaded.data.excludedMappingIds())
        excluded.insert(id);
    const std::map<BiblicalLanguage, int> byLanguage = VivIvaGamePlayScreen::levelsFor(request.scope, difficulty, excluded);
    VivIvaRoundSet set = VivIvaRoundSet::build(difficulty, byLanguage, excluded, request.scope.languageCode,
                                               request.scope.effectiveLanguageCodes());
    // The next study leg opens on another question than the one just answered.
    VivIvaRoundSet::spreadRepeats(set.rounds, shownBefore);

    auto leg = std::make_shared<VivIvaLeg>();
    // Copied into shared storage because loaded ends with this coroutine, while the screen hands
    // the data to the diagram at later refreshes.
    leg->visualData = std::make_shared<const VivIvaVisualData>(loaded.data);
    leg->visualDataId = loaded.visualDataId;
    RoundGameRounds out;
    for (const VivIvaRound& round : set.rounds) {
        leg->rounds.push_back(std::make_shared<const VivIvaRound>(round));
        RoundGameRound r;
        r.id = round.mapping.id;   // a right answer leaves the mapping out of later study legs
        r.language = round.mapping.language;
        for (const VivIvaMapping& choice : round.mappingChoices)
            r.choices << choice.id;
        // The choices and the right answer are mapping ids, not forms, so two mappings written
        // alike stay distinct. answerMapping must pass an id as well, and decorate puts the
        // visible form on the button.
        r.correctText = round.mapping.id;
        out.rounds.push_back(std::move(r));
    }
    const bool explicitDifficulty = request.scope.difficulty != StudyDifficulty::adaptive;
    for (const RoundGameRound& r : out.rounds) {
        // The first round of a language makes its snapshot, over all mappings of that language in
        // the set; its later rounds share it.
        if (leg->selectionSnapshots.contains(r.language))
            continue;
        QStringList ids;
        for (const VivIvaMapping& mapping : set.mappings)
            if (mapping.language == r.language)
                ids << mapping.id;
        // byLanguage covers the whole of kLanguages, so the session's difficulty is used only for
        // a language outside that list.
        const int own = byLanguage.count(r.language) ? byLanguage.at(r.language) : difficulty;
        // Each language met in out.rounds gets an entry here, which is what lets the first round's
        // language be looked up with at() below.
        leg->difficultyForLanguage[r.language] = own;
        // The name carries the visual data's id, so selections made under tables with different
        // ids are told apart.
        leg->selectionSnapshots.emplace(
            r.language, ScoringSelectionSnapshot::registry(QStringLiteral("viv-iva-mappings-v1:") + toWireId(r.language)
                                                               + QLatin1Char(':') + leg->visualDataId,
                                                           ids, ids, excluded, own, explicitDifficulty));
    }
    // The leg's session carries the level its rounds were drawn at, not the factory's fixed one.
    if (!out.rounds.empty())
        out.difficulty = leg->difficultyForLanguage.at(out.rounds.front().language);
    // Describes one answered round for scoring. The lambda shares ownership of the leg, so the
    // rounds and snapshots live as long as the function does. The text of the answer is ignored,
    // only its correctness counts, and an index past the leg gives no capture.
    out.capture = [leg](size_t index, const QString&, bool correct) -> std::optional<RoundGameCapture> {
        if (index >= leg->rounds.size())
            return std::nullopt;
        const VivIvaRound& round = *leg->rounds[index];
        const VivIvaMapping& mapping = round.mapping;
        RoundGameCapture capture;
        capture.prompt.choiceCount = int(round.mappingChoices.size());
        capture.prompt.contentId = QStringLiteral("viv-iva-mapping:") + mapping.id;
        capture.prompt.correct = correct;
        capture.prompt.skillId = QStringLiteral("vocabulary");
        capture.prompt.language = mapping.language;
        QStringList forms;
        json choices = json::array();
        for (const VivIvaMapping& choice : round.mappingChoices) {
            forms << choice.form;
            // A choice is written as id, form and case, with JSON null where there is no governed
            // case, so that an entry has three places either way.
            choices.push_back(json::array({choice.id.toStdString(), choice.form.toStdString(),
                                           choice.governedCase ? json(choice.governedCase->toStdString()) : json()}));
        }
        capture.prompt.promptText = forms.join(QLatin1Char(' '));
        capture.prompt.taskKind = VivIvaGamePlayScreen::kTaskKind;
        capture.prompt.unitId = QStringLiteral("spatial-mapping:") + mapping.id;
        // The capture gets a plain pointer into the leg's map. std::map does not move its entries,
        // so the address holds while the leg lives.
        const auto snapshot = leg->selectionSnapshots.find(mapping.language);
        if (snapshot != leg->selectionSnapshots.end())
            capture.prompt.selectionSnapshot = &snapshot->second;
        const auto difficulty = leg->difficultyForLanguage.find(mapping.language);
        if (difficulty != leg->difficultyForLanguage.end())
            capture.options.difficulty = difficulty->second;
        // Gloss, scene and the choices in their order all go into the id, so the same mapping
        // asked among other choices is described by a different array.
        const json presentation = json::array(
            {mapping.id.toStdString(), mapping.gloss.toStdString(), round.scene.id.toStdString(), std::move(choices)});
        capture.options.additionalContentIds = {leg->visualDataId,
                                                scoringOpaqueId(QStringLiteral("viv-iva-presentation-v1"), presentation)};
        return capture;
    };
    // leg() casts this payload back to VivIvaLeg without a check, so nothing of another type may
    // be stored here.
    out.payload = leg;
    co_return out;
}

} // namespace

RoundGamePolicy VivIvaGamePlayScreen::policy()
{
    RoundGamePolicy p;
    p.capture = RoundGamePolicy::Capture::firstTry;
    p.guard = RoundGamePolicy::Guard::pendingAnswer;
    p.reveal = RoundGamePolicy::Reveal::never;   // tries until right
    // Since a miss neither ends the round nor reveals the answer, the screen marks the wrong pick
    // itself and takes the mark away again.
    p.wrongChoicesStayOpen = true;
    p.study = {14, 4, 28, std::chrono::milliseconds(220)};
    p.play = {65, 22, 28, std::chrono::milliseconds(220)};
    p.order = RoundGamePolicy::Order::sessionFirst;   // the leg is drawn at the session's difficulty
    p.couldNotBuildText = VivIvaRoundSet::kNoRoundsText;
    // The visual data loader throws the same type as the round set, so a bad table and a lack of
    // rounds both count as a failed build.
    p.isRoundBuildError = isRoundBuildErrorOf<VivIvaRoundBuildException>;
    return p;
}

VivIvaGamePlayScreen::VivIvaGamePlayScreen(const GameBuildArgs& args, RoundGameController::Hooks hooks,
                                           QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("vivIvaGamePlayScreen"));
    // The builder shares the string behind m_lastSemanticId instead of holding the screen, and
    // reads it when a leg is asked for, so it sees the meaning refresh wrote last. The string must
    // be changed in place; pointing the member at a new one would leave the builder with the old.
    m_frame = RoundGameFrame::fillScreen(
        this, args.services, args.metadata, args.mode, policy(),
        [last = m_lastSemanticId](RoundGameLegRequest request) { return buildVivIvaLeg(std::move(request), *last); },
        std::move(hooks));
    m_controller = &m_frame->controller();
    m_frame->setOriginalLanguageChoices(false);
    m_frame->setChoicesInRow(true);   // three short forms under a tall diagram

    auto* prompt = new QWidget;
    auto* column = new QVBoxLayout(prompt);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(8);
    m_gloss = new TintedLabel(TintedLabel::Tint::primary, prompt);
    m_gloss->setObjectName(QStringLiteral("viv-iva-english-prompt"));
    m_gloss->setFont(gameTextFont(font(), GameTextStyle::titleLarge));
    QFont bold = m_gloss->font();
    bold.setBold(true);
    m_gloss->setFont(bold);
    column->addWidget(m_gloss);

    auto* slot = new QWidget(prompt);
    slot->setObjectName(QStringLiteral("vivIvaInstructionSlot"));
    // The slot keeps its height whether the instruction is shown or hidden, so the diagram below
    // does not jump when it appears.
    slot->setFixedHeight(48);
    auto* slotLayout = new QVBoxLayout(slot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    auto* instruction = new TintedLabel(TintedLabel::Tint::secondary, slot);
    instruction->setObjectName(QStringLiteral("viv-iva-instruction-box"));
    instruction->setText(kInstructionText);
    instruction->setMargin(8);
    instruction->setWordWrap(false);   // one line in its 48-pixel slot
    m_instructionBox = instruction;
    m_instructionOpacity = new QGraphicsOpacityEffect(instruction);
    m_instructionOpacity->setOpacity(0);
    // The label takes ownership of the effect; m_instructionOpacity only lets the fade reach it.
    instruction->setGraphicsEffect(m_instructionOpacity);
    instruction->hide();
    slotLayout->addWidget(instruction, 0, Qt::AlignHCenter);
    column->addWidget(slot);
    m_instructionFade = new QVariantAnimation(this);
    m_instructionFade->setDuration(kInstructionFadeMs);
    m_instructionFade->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_instructionFade, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { m_instructionOpacity->setOpacity(value.toDouble()); });
    // The signal also comes at the end of a fade-in, so the box is hidden only if the instruction
    // is meant to be gone.
    connect(m_instructionFade, &QVariantAnimation::finished, this, [this] {
        if (!m_showInstruction)
            m_instructionBox->hide();
    });

    m_diagram = new VivIvaDiagram(prompt);
    column->addWidget(m_diagram);
    m_frame->setPrompt(prompt);

    m_reveal = new QWidget;
    m_reveal->setObjectName(QStringLiteral("viv-iva-answer-reveal"));
    // The form, and beside it the case over the gloss: one row under the buttons, so that the
    // round's whole answer fits a short window together with the scene.
    auto* reveal = new QHBoxLayout(m_reveal);
    reveal->setContentsMargins(0, 0, 0, 0);
    reveal->setSpacing(16);
    m_revealForm = new QLabel(m_reveal);
    m_revealForm->setTextFormat(Qt::PlainText);
    m_revealForm->setAlignment(Qt::AlignCenter);
    auto* words = new QVBoxLayout;
    words->setSpacing(2);
    m_revealCase = styledLabel(QString(), GameTextStyle::bodyMedium, m_reveal);
    m_revealGloss = styledLabel(QString(), GameTextStyle::bodyLarge, m_reveal);
    words->addStretch(1);
    words->addWidget(m_revealCase);
    words->addWidget(m_revealGloss);
    words->addStretch(1);
    reveal->addStretch(1);
    reveal->addWidget(m_revealForm);
    reveal->addLayout(words);
    reveal->addStretch(1);
    // The reveal's place is kept from the round's start (its words hidden, not its row): a right
    // answer then shows it where the page already made room, and nothing moves.
    for (QWidget* kept : {static_cast<QWidget*>(m_revealForm), static_cast<QWidget*>(m_revealCase),
                          static_cast<QWidget*>(m_revealGloss)}) {
        QSizePolicy policy = kept->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        kept->setSizePolicy(policy);
        kept->hide();
    }
    m_frame->setExplanation(m_reveal);
    // fitDiagram measures the viewport, so it is the viewport's resizes that have to be seen.
    if (m_frame->scrollArea())
        m_frame->scrollArea()->viewport()->installEventFilter(this);

    m_instructionTimer = new QTimer(this);
    m_instructionTimer->setSingleShot(true);
    m_instructionTimer->setInterval(kInstructionDelay);
    // The state is checked again when the timer fires, because in the meantime the round may have
    // been answered, be saving its answer or have given way to the next leg.
    connect(m_instructionTimer, &QTimer::timeout, this, [this] {
        if (!m_controller || !round() || m_controller->roundResolved() || m_controller->pendingAnswer()
            || m_controller->savingAnswer() || m_controller->finished() || m_controller->loadingNextLeg())
            return;
        setInstructionShown(true, true);
    });

    // The decorator and both connections are in place before start(), so that the first round
    // already passes through them.
    m_frame->setChoiceDecorator([this](int index, AnswerChoice& choice) { decorate(index, choice); });
    connect(m_frame, &RoundGameFrame::refreshed, this, &VivIvaGamePlayScreen::refresh);
    connect(m_controller, &RoundGameController::answered, this, &VivIvaGamePlayScreen::answered);
    m_controller->start();
}

// Goes through the frame and not through the guarded m_controller, so it may be called only while
// the frame exists.
RoundGameController& VivIvaGamePlayScreen::controller() const
{
    return m_frame->controller();
}

// Null until a leg with a payload has loaded. The cast is unchecked and relies on buildVivIvaLeg
// being the builder this screen gave its frame.
const VivIvaLeg* VivIvaGamePlayScreen::leg() const
{
    const RoundGameLoadResult* loaded = m_controller ? m_controller->loaded() : nullptr;
    return loaded && loaded->rounds.payload ? static_cast<const VivIvaLeg*>(loaded->rounds.payload.get()) : nullptr;
}

// The controller holds only the plain record of a round; the full one sits at the same index in
// the leg. Null comes back when there is no leg, no current round or no such index, so callers
// check before use.
const VivIvaRound* VivIvaGamePlayScreen::round() const
{
    const VivIvaLeg* shown = leg();
    // A leg is found only through a live controller, so m_controller needs no check of its own
    // here.
    if (!shown || !m_controller->round())
        return nullptr;
    const size_t index = size_t(m_controller->roundIndex());
    return index < shown->rounds.size() ? shown->rounds[index].get() : nullptr;
}

// An id that the shown round does not offer is dropped, so a late press from an earlier round has
// no effect unless the same mapping is offered again.
void VivIvaGamePlayScreen::answerMapping(const QString& mappingId)
{
    const VivIvaRound* shown = round();
    if (!shown || !m_controller)
        return;
    const bool offered = std::any_of(shown->mappingChoices.begin(), shown->mappingChoices.end(),
                                     [&mappingId](const VivIvaMapping& choice) { return choice.id == mappingId; });
    if (offered)
        m_controller->answer(mappingId);
}

// Can run several times within one round, so it sets everything from the current state and
// compares where a step must happen once. Without a round the page stays as it is.
void VivIvaGamePlayScreen::refresh()
{
    const VivIvaLeg* shown = leg();
    const VivIvaRound* current = round();
    if (!shown || !current)
        return;
    m_gloss->setText(current->mapping.gloss);
    // A leg over several languages may play them at different levels: the chip shows the shown
    // round's, the level its evidence carries.
    if (GameStatusBar* status = m_frame->statusBar(); status && m_controller->session()) {
        const auto own = shown->difficultyForLanguage.find(current->mapping.language);
        GameStatusBar::Values values = status->values();
        // With a session at level 2 and a Greek round drawn at 4, the chip goes from 2 to 4. The
        // other values go back as they were read, and an equal level is not written.
        if (own != shown->difficultyForLanguage.end() && values.level != own->second) {
            values.level = own->second;
            status->setValues(values);
        }
    }
    *m_lastSemanticId = current->semantic.id;
    const bool revealed = m_controller->roundResolved();
    m_diagram->setRound(shown->rounds[size_t(m_controller->roundIndex())], shown->visualData, revealed);
    // Filled while still hidden, so that its kept place has the size it shows at.
    const VivIvaMapping& mapping = current->mapping;
    // A body narrower than 320, as it may be before the first layout, counts as 320, so the font
    // size is not worked out from a tiny width.
    const double available = std::max(320, m_frame->body() ? m_frame->body()->width() : this->width());
    // The revealed form ends at 0.62 times 0.72 of the prompt size: a prompt size of 50 gives 31
    // here and about 22.3 for the form.
    const double promptSize = 0.62 * OriginalLanguageGameTypography::promptFontSize(mapping.language, available);
    m_revealForm->setFont(originalLanguageFont(mapping.language, 0.72 * promptSize));
    m_revealForm->setLayoutDirection(rightToLeft(mapping.language) ? Qt::RightToLeft : Qt::LeftToRight);
    m_revealForm->setText(mapping.form);
    m_revealCase->setText(mapping.governedCase.value_or(QString()));
    m_revealGloss->setText(mapping.gloss);
    // True only at the step from hidden to revealed, so later refreshes of a solved round do not
    // scroll again. It has to be worked out before m_revealShown is overwritten.
    const bool newlyRevealed = revealed && !m_revealShown;
    m_revealShown = revealed;
    m_revealForm->setVisible(revealed);
    // Without a governed case the label stays hidden even in the reveal, and its kept place stays
    // empty.
    m_revealCase->setVisible(revealed && mapping.governedCase.has_value());
    m_revealGloss->setVisible(revealed);
    if (newlyRevealed)
        m_frame->bringIntoView(m_reveal);   // only a window too small for the whole round scrolls
    scheduleInstruction();
    scheduleDiagramFit();
}

// Joins requests: however many arrive before the event loop runs again, one fit follows. By then
// the refresh that asked for it has returned, so the fit measures the page with all its new texts.
void VivIvaGamePlayScreen::scheduleDiagramFit()
{
    if (m_diagramFitQueued)
        return;
    m_diagramFitQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the fit, so that a request raised by the fit itself queues another run
        // and is not lost.
        m_diagramFitQueued = false;
        fitDiagram();
    });
}

void VivIvaGamePlayScreen::fitDiagram()
{
    // The diagram takes what the page leaves once everything else of the round, the kept place of
    // the reveal included, is in view; the frame's own fit shrinks the text only when even the
    // smallest diagram leaves too little.
    QWidget* viewport = m_frame->scrollArea() ? m_frame->scrollArea()->viewport() : nullptr;
    QLayout* column = m_frame->column();
    // A viewport without height has not been laid out; the resize that gives it one queues the fit
    // again.
    if (!viewport || !column || !round() || viewport->height() <= 0)
        return;
    const QMargins margins = column->contentsMargins();
    const int width = viewport->width();
    // The column is asked for its height at the full width because its margins are part of it, the
    // diagram at the width left inside them.
    const int diagramWidth = std::max(1, width - margins.left() - margins.right());
    // In a viewport 600 high, with a column that wants 700 of which the diagram takes 300, the
    // others need 400 and the cap becomes 200.
    const int others = column->totalHeightForWidth(width) - m_diagram->heightForWidth(diagramWidth);
    m_diagram->setHeightCap(viewport->height() - others);
}

// Only watches: the event is passed on, so the scroll area still handles its own resize.
bool VivIvaGamePlayScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && m_frame->scrollArea() && watched == m_frame->scrollArea()->viewport())
        scheduleDiagramFit();
    return QWidget::eventFilter(watched, event);
}

// Turns a choice that carries a mapping id into what the button shows: form, font, direction, red
// mark and press handler. A value that matches no mapping of the round leaves the choice as it
// came.
void VivIvaGamePlayScreen::decorate(int index, AnswerChoice& choice)
{
    const VivIvaRound* shown = round();
    if (!shown || !m_controller)
        return;
    const QString id = choice.comparedValue();
    const auto it = std::find_if(shown->mappingChoices.begin(), shown->mappingChoices.end(),
                                 [&id](const VivIvaMapping& m) { return m.id == id; });
    if (it == shown->mappingChoices.end())
        return;
    choice.label = it->form;
    choice.labelFont = originalLanguageFont(it->language, rightToLeft(it->language) ? 30 : 22);
    choice.labelDirection = rightToLeft(it->language) ? Qt::RightToLeft : Qt::LeftToRight;
    // A wrong pick shows red until its reset; then the choice may be picked again.
    choice.wrongChoices.clear();
    // Of the round's misses only the one in m_wrongMappingId is put back, so earlier ones lose
    // their red.
    if (m_wrongMappingId)
        choice.wrongChoices.insert(*m_wrongMappingId);
    if (!m_controller->roundResolved() && !m_controller->finished()) {
        // The handler may outlive the screen, so it holds a guarded pointer and its own copy of
        // the id, and does nothing once the screen is gone.
        QPointer<VivIvaGamePlayScreen> self(this);
        choice.onPressed = [self, id] {
            if (self)
                self->answerMapping(id);
        };
    }
    // Named again at each pass, because the same button can stand for another mapping in the next
    // round.
    const auto& buttons = m_frame->choiceButtons();
    if (index < int(buttons.size()))
        buttons[size_t(index)]->setObjectName(shown->isCorrectMapping(id) ? QStringLiteral("viv-iva-correct-mapping")
                                                                          : QStringLiteral("viv-iva-mapping-") + id);
}

// A right answer drops the red mark, refreshes into the reveal and advances after kAdvanceDelay. A
// wrong one is marked red for kWrongResetDelay while the round stays open. Either way the
// instruction is put away first.
void VivIvaGamePlayScreen::answered(bool correct, bool)
{
    markActivity();
    if (!m_controller)
        return;
    if (correct) {
        m_wrongMappingId.reset();
        m_frame->refresh();
        m_controller->scheduleAdvance(kAdvanceDelay);
        return;
    }
    // The last entry of the controller's list is the pick to mark; an empty list gives no mark.
    m_wrongMappingId = m_controller->wrongAnswers().isEmpty() ? std::nullopt
                                                              : std::optional<QString>(m_controller->wrongAnswers().last());
    // Each miss takes a new number, and its timer acts only while that number is the latest. After
    // misses at 0 and 200 ms, the first timer at 360 ms finds 2 instead of 1 and does nothing; the
    // second clears the mark at 560 ms.
    const int token = ++m_wrongResets;
    m_frame->refresh();
    QTimer::singleShot(kWrongResetDelay, this, [this, token] {
        if (token != m_wrongResets || !m_controller || m_controller->roundResolved())
            return;
        m_wrongMappingId.reset();
        m_frame->refresh();
    });
}

// Called at every refresh, but the remembered round id lets the wait start once per round, so a
// refresh after a miss does not restart it. This relies on neighbouring rounds having different
// ids.
void VivIvaGamePlayScreen::scheduleInstruction()
{
    const VivIvaRound* current = round();
    if (!current || m_instructionRoundId == current->id)
        return;
    m_instructionRoundId = current->id;
    m_instructionTimer->stop();
    m_wrongMappingId.reset();
    setInstructionShown(false, false);
    m_instructionTimer->start();
}

// Only a new round starts the timer, so after an answer the instruction does not come back until
// the next round.
void VivIvaGamePlayScreen::markActivity()
{
    m_instructionTimer->stop();
    if (m_showInstruction)
        setInstructionShown(false, true);
}

// Sets the wanted state first, since the handler at the end of the fade reads it. A fade-in shows
// the box before it begins; a fade-out leaves the hiding to that handler.
void VivIvaGamePlayScreen::setInstructionShown(bool shown, bool animate)
{
    m_showInstruction = shown;
    // Stopping a fade before its end sends no finished signal, so a broken-off fade-out does not
    // hide the box.
    m_instructionFade->stop();
    if (shown)
        m_instructionBox->show();
    if (!animate) {
        m_instructionOpacity->setOpacity(shown ? 1 : 0);
        m_instructionBox->setVisible(shown);
        return;
    }
    // Starts from the opacity of the moment, so a fade turned round at 0.4 goes on from 0.4
    // without a jump.
    m_instructionFade->setStartValue(m_instructionOpacity->opacity());
    m_instructionFade->setEndValue(shown ? 1.0 : 0.0);
    m_instructionFade->start();
}

void registerVivIvaGame(GameScreens& screens)
{
    screens.add(QStringLiteral("viv-iva"), gameScreen<VivIvaGamePlayScreen>);
}

} // namespace zyv

#include "moc_viv_iva_game_play_screen.cpp"
