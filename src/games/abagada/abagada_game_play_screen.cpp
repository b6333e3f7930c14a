/*
 * Opens the game: loads the card pack, then shows one body at a time under the app bar, be it the
 * loading panel, an error, the missing-pack page, the language choice or the game loop. The
 * constructor starts load(), and refresh() picks the body from the load state, the pack and the
 * language, in that order. The end of the load, a change of study scope and the choice or reset of
 * a language all lead back to refresh(). It builds a new body only when the kind shown changes, so
 * a running loop survives a scope change. The probe methods at the end let outside code find and
 * press what is on screen.
 */
#include "games/abagada/abagada_game_play_screen.h"

#include "core/progression/scoring_v2/score_snapshot_repository.h"
#include "core/sync/manifest_update_check.h"
#include "core/sync/resource_download_service.h"
#include "core/user_data/user_data_repositories.h"
#include "features/play/game_flow/game_app_bar.h"
#include "features/play/game_flow/game_load_guard.h"
#include "features/play/game_flow/game_start_error.h"
#include "features/play/game_flow/game_text_styles.h"
#include "features/play/services/game_session_factory.h"
#include "features/play/study_scope/study_scope_controller.h"
#include "games/abagada/abagada_card_pack_repository.h"
#include "games/abagada/abagada_registration.h"
#include "games/abagada/abagada_stage.h"
#include "platform/async/spawn.h"
#include "shared/widgets/app_icon.h"
#include "shared/widgets/flow_layout.h"
#include "ui/app_theme.h"
#include "ui/navigator.h"
#include "ui/service_container.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zyv {

namespace {

// A scrolling page of centred text: a title, then lines below it.
QWidget* messagePage(const QString& title, const QString& text, QWidget* parent, QVBoxLayout** columnOut = nullptr)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 32, 24, 24);
    column->setSpacing(12);
    auto* heading = new QLabel(title, content);
    heading->setObjectName(QStringLiteral("abagadaPageTitle"));
    // Plain text, so that nothing in the title is read as markup.
    heading->setTextFormat(Qt::PlainText);
    heading->setWordWrap(true);
    heading->setAlignment(Qt::AlignCenter);
    QFont f = heading->font();
    f.setPixelSize(24);
    f.setBold(true);
    heading->setFont(f);
    column->addWidget(heading);
    auto* body = styledLabel(text, GameTextStyle::bodyLarge, content);
    body->setObjectName(QStringLiteral("abagadaPageText"));
    body->setAlignment(Qt::AlignCenter);
    column->addWidget(body);
    scroll->setWidget(content);
    // A caller that asks for the column adds its own widgets and must end with a stretch itself; a
    // stretch added here would push those widgets to the bottom.
    if (columnOut)
        *columnOut = column;
    else
        column->addStretch(1);
    return scroll;
}

} // namespace

// ---- language button ----

AbagadaLanguageButton::AbagadaLanguageButton(QString language, bool enabled, QWidget* parent)
    : QAbstractButton(parent), m_language(std::move(language))
{
    setObjectName(QStringLiteral("abagadaLanguage-") + m_language);
    setText(abagadaLanguageLabel(m_language));
    setAccessibleName(text());
    setEnabled(enabled);
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFixedSize(sizeHint());
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (isEnabled())
            emit selected(m_language);
    });
}

QSize AbagadaLanguageButton::sizeHint() const
{
    return {180, 132};
}

void AbagadaLanguageButton::paintEvent(QPaintEvent*)
{
    const ColorScheme& s = AppTheme::active().scheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Drawn one pixel inside the widget: the 1.5 wide border reaches 0.75 to each side of the
    // path, so its outer edge is not cut off.
    path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 16, 16);
    QColor fill = isEnabled() ? s.surfaceContainer : s.surface;
    p.fillPath(path, fill);
    // The shade is laid over the fill and under the border, and is stronger while pressed (0.12)
    // than under the mouse (0.07).
    if (isEnabled() && (isDown() || underMouse())) {
        QColor shade = s.primary;
        shade.setAlphaF(isDown() ? 0.12f : 0.07f);
        p.fillPath(path, shade);
    }
    p.setPen(QPen(isEnabled() ? s.primary : s.outlineVariant, isEnabled() ? 1.5 : 1));
    p.drawPath(path);
    QColor ink = isEnabled() ? s.primary : s.onSurfaceVariant;
    if (!isEnabled())
        ink.setAlphaF(0.55f);
    // At a width of 180 the icon starts at x = 70 and covers y from 24 to 64, which leaves 12
    // pixels before the label at 76. Changing sizeHint() moves the icon sideways only; the heights
    // are fixed.
    AppIcon::paint(p, QRectF((width() - 40) / 2.0, 24, 40, 40), abagadaLanguageIcon(m_language), ink);
    QFont f = font();
    f.setPixelSize(18);
    f.setBold(true);
    p.setFont(f);
    QColor label = isEnabled() ? s.onSurface : s.onSurfaceVariant;
    if (!isEnabled())
        label.setAlphaF(0.6f);
    p.setPen(label);
    p.drawText(QRectF(0, 76, width(), 32), Qt::AlignCenter, text());
}

// ---- language choice ----

AbagadaLanguageChoice::AbagadaLanguageChoice(const AbagadaCardPack& pack, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("abagadaLanguageChoice"));
    QSet<QString> enabled;
    // Normalized so that the pack's spelling can match the constants used for the buttons below.
    for (const AbagadaLanguagePackEntry& entry : pack.languages)
        if (entry.enabled)
            enabled.insert(AbagadaCardLanguage::normalize(entry.language));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout* column = nullptr;
    QWidget* page = messagePage(QStringLiteral("Choose ABAGADA language"),
                                QStringLiteral("Your Study Scope is set to all languages. Pick a language to continue; "
                                               "ABAGADA will choose the level from your progress."),
                                this, &column);
    auto* row = new QWidget(page);
    auto* flow = new FlowLayout(row, 16, 16);
    flow->setAlignment(Qt::AlignHCenter);
    // All three languages get a button, also those the pack lacks or has switched off; these are
    // disabled rather than hidden.
    for (const QString& language :
         {AbagadaCardLanguage::hebrew, AbagadaCardLanguage::aramaic, AbagadaCardLanguage::greek}) {
        auto* button = new AbagadaLanguageButton(language, enabled.contains(language), row);
        connect(button, &AbagadaLanguageButton::selected, this, &AbagadaLanguageChoice::selected);
        flow->addWidget(button);
        m_buttons.push_back(button);
    }
    column->addSpacing(12);
    column->addWidget(row);
    column->addStretch(1);
    layout->addWidget(page);
}

// Null for a language without a button. The name is compared as it stands, so pass one of the
// AbagadaCardLanguage constants.
AbagadaLanguageButton* AbagadaLanguageChoice::button(const QString& language) const
{
    for (auto* b : m_buttons)
        if (b->language() == language)
            return b;
    return nullptr;
}

// ---- entry screen ----

AbagadaGamePlayScreen::AbagadaGamePlayScreen(const GameBuildArgs& args, AbagadaLoopScreenOptions options,
                                             std::shared_ptr<AbagadaCardPackRepository> packs, QWidget* parent)
    : QWidget(parent), m_services(args.services), m_metadata(args.metadata), m_options(std::move(options))
{
    setObjectName(QStringLiteral("abagadaGamePlayScreen"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    GameAppBar::Options bar;
    bar.playing = false;
    m_appBar = new GameAppBar(m_metadata.title, bar, this);
    m_layout->addWidget(m_appBar);
    if (m_services.isRegistered<StudyScopeController>())
        connect(&m_services.changes<StudyScopeController>(), &ServiceEntrySignal::changed, this,
                &AbagadaGamePlayScreen::refresh);
    // The repository must be set before load(), which reads it. refresh() also comes first, so
    // that a body is in place before load() changes the message.
    m_repository = packs ? std::move(packs) : createRepository();
    refresh();
    spawn(load(this), "abagada pack load");
}

AbagadaGamePlayScreen::~AbagadaGamePlayScreen() = default;

// A registered repository wins. Downloaded packs need all three resource services; if one is
// missing, the repository is made without them and uses the shipped pack.
std::shared_ptr<AbagadaCardPackRepository> AbagadaGamePlayScreen::createRepository()
{
    if (m_services.isRegistered<AbagadaCardPackRepository>())
        return m_services.getShared<AbagadaCardPackRepository>();
    if (m_services.isRegistered<UpdateCheckService>() && m_services.isRegistered<ResourceDownloadService>()
        && m_services.isRegistered<ResourceVersionRepository>()) {
        AbagadaCardPackRepository::Services services;
        services.updates = m_services.getShared<UpdateCheckService>();
        services.downloads = m_services.getShared<ResourceDownloadService>();
        services.versions = m_services.getShared<ResourceVersionRepository>();
        return std::make_shared<AbagadaCardPackRepository>(AbagadaCardPackRepository::defaultFallbackDirectory(),
                                                           std::move(services), true);
    }
    return std::make_shared<AbagadaCardPackRepository>();
}

// A scope with no language code, or with another code than these three, gives nothing, and the
// learner has to choose.
std::optional<QString> AbagadaGamePlayScreen::scopeLanguage(const StudyScope& scope)
{
    const QString code = scope.languageCode.value_or(QString());
    if (code == QLatin1String("H"))
        return AbagadaCardLanguage::hebrew;
    if (code == QLatin1String("A"))
        return AbagadaCardLanguage::aramaic;
    if (code == QLatin1String("G"))
        return AbagadaCardLanguage::greek;
    return std::nullopt;
}

std::optional<int> AbagadaGamePlayScreen::levelLimit(const StudyScope& scope)
{
    // An adaptive scope takes every level; an explicit one stops at its own.
    if (scope.difficulty == StudyDifficulty::adaptive)
        return std::nullopt;
    return GameSessionFactory::explicitDifficulty(scope.difficulty);
}

StudyScope AbagadaGamePlayScreen::scope() const
{
    auto* scopes = m_services.find<StudyScopeController>();
    return scopes ? scopes->scope() : StudyScope();
}

void AbagadaGamePlayScreen::setLoadMessage(const QString& text)
{
    // Kept as well as shown, because a panel that refresh() builds later starts with this text.
    m_loadMessage = text;
    if (m_loadingPanel)
        m_loadingPanel->setTitle(text);
}

// Static, with a guarded pointer instead of `this`, because the screen can be destroyed while the
// pack is loading.
QCoro::Task<> AbagadaGamePlayScreen::load(QPointer<AbagadaGamePlayScreen> self)
{
    std::optional<QString> failure;
    std::optional<AbagadaCardPack> pack;
    try {
        GameLoadGuard::Options options;
        if (self->m_services.isRegistered<ScoreSnapshotRepository>())
            options.scoreSnapshots = self->m_services.getShared<ScoreSnapshotRepository>();
        const GameLoadGuard guard(self.data(), options);
        self->setLoadMessage(QStringLiteral("Downloading or opening ABAGADA content..."));
        // A copy of the shared pointer keeps the repository alive through the wait, even if the
        // screen that owns it goes away.
        std::shared_ptr<AbagadaCardPackRepository> repository = self->m_repository;
        pack = co_await guard.wait(repository->loadPack());
        self->setLoadMessage(QStringLiteral("Preparing ABAGADA lessons..."));
        guard.check();
    } catch (const std::exception& error) {
        failure = errorText(error);
    }
    // Tested before any member is touched: after the wait the screen may be gone or no longer
    // mounted, and then the result is dropped.
    if (!self || !isGameWidgetMounted(self))
        co_return;
    // All three fields are set before the single refresh(). If something fails after the pack has
    // arrived, both the error and the pack are set; refresh() asks for the error first, so the
    // error is shown.
    self->m_loading = false;
    self->m_loadError = failure;
    // Shared and const, so the loop screen can hold the same pack without a copy.
    if (pack)
        self->m_pack = std::make_shared<const AbagadaCardPack>(std::move(*pack));
    self->refresh();
}

void AbagadaGamePlayScreen::chooseLanguage(const QString& language)
{
    // While the choice page is up, a language whose button is disabled is refused. Without the
    // page there is no button to ask, and the language is taken as given.
    if (m_choice && !m_choice->button(language)->isEnabled())
        return;
    m_chosen = language;
    refresh();
}

// Replaces the body and hides the old one at once, so the two are never seen together.
void AbagadaGamePlayScreen::showBody(QWidget* body)
{
    if (m_body) {
        m_layout->removeWidget(m_body);
        m_body->hide();
        retireGameWidget(m_body);
    }
    // These may point into the body just retired, so all are cleared. For this reason refresh()
    // sets its pointer after calling showBody(); set before, it would be lost here.
    m_loadingPanel = nullptr;
    m_choice = nullptr;
    m_loopScreen = nullptr;
    m_body = body;
    m_layout->addWidget(body, 1);
    body->show();
}

void AbagadaGamePlayScreen::refresh()
{
    const StudyScope active = scope();
    const std::optional<QString> fromScope = scopeLanguage(active);
    // The scope's language goes before the learner's own choice but does not erase it: if the
    // scope returns to all languages, the earlier choice applies again.
    const std::optional<QString> language = fromScope ? fromScope : m_chosen;
    // Pause once a language is known; Back while it is being chosen.
    m_appBar->setPlaying(language.has_value());
    if (m_loading) {
        // While the same kind of body is up it is left alone, so a scope change during loading
        // does not replace the panel. The branches below follow the same rule.
        if (m_shown != Shown::loading) {
            m_shown = Shown::loading;
            auto* panel = new AbagadaLoadingPanel(
                m_loadMessage, QStringLiteral("This may take a moment the first time ABAGADA content is downloaded."),
                this);
            showBody(panel);
            m_loadingPanel = panel;
        }
        return;
    }
    if (m_loadError) {
        if (m_shown != Shown::error) {
            m_shown = Shown::error;
            showBody(new GameStartError(m_services, *m_loadError, this));
        }
        return;
    }
    // A pack without bands is treated like no pack, since there would be nothing to play.
    if (!m_pack || m_pack->bands.empty()) {
        if (m_shown != Shown::unavailable) {
            m_shown = Shown::unavailable;
            showBody(messagePage(QStringLiteral("ABAGADA card pack unavailable."),
                                 QStringLiteral("Install or generate an ABAGADA card pack before starting letter and "
                                                "vowel sound training."),
                                 this));
        }
        return;
    }
    if (!language) {
        if (m_shown != Shown::choice) {
            m_shown = Shown::choice;
            auto* choice = new AbagadaLanguageChoice(*m_pack, this);
            connect(choice, &AbagadaLanguageChoice::selected, this, &AbagadaGamePlayScreen::chooseLanguage);
            showBody(choice);
            m_choice = choice;
        }
        return;
    }
    // From here the pack is loaded and the language known. The inputs are built afresh on each
    // refresh, so a changed scope or level limit reaches a loop that is already running.
    AbagadaLoopScreenInputs inputs;
    inputs.game = m_metadata;
    inputs.packs = m_repository;
    inputs.progress = m_services.getShared<AbagadaProgressRepository>();
    inputs.pack = m_pack;
    inputs.language = *language;
    inputs.scope = active;
    inputs.levelLimit = levelLimit(active);
    // Offered only when the learner chose the language. With a language set by the scope, clearing
    // `m_chosen` would change nothing. The guarded pointer covers a call that comes after this
    // screen is gone.
    if (!fromScope)
        inputs.languageChange = [self = QPointer<AbagadaGamePlayScreen>(this)] {
            if (!self)
                return;
            // With no choice and no scope language, refresh() falls back to the choice page, which
            // retires the loop screen.
            self->m_chosen.reset();
            self->refresh();
        };
    // Handing over new inputs keeps the loop screen and its widgets; a new one is built only when
    // another body was showing.
    if (m_shown == Shown::loop && m_loopScreen) {
        m_loopScreen->setInputs(std::move(inputs));
        return;
    }
    m_shown = Shown::loop;
    auto* loop = new AbagadaLoopScreen(m_services, std::move(inputs), m_options, this);
    showBody(loop);
    m_loopScreen = loop;
}

void registerAbagadaGame(GameScreens& screens)
{
    screens.add(QStringLiteral("abagada"), [](const GameBuildArgs& args) -> QWidget* {
        return new AbagadaGamePlayScreen(args);
    });
}

// Null until the loop screen exists and has loaded its loop.
const GameSession* AbagadaGamePlayScreen::probeSession() const
{
    const AbagadaLoopLoadResult* loop = m_loopScreen ? m_loopScreen->loop() : nullptr;
    return loop ? loop->session.get() : nullptr;
}

QWidget* AbagadaGamePlayScreen::probePrompt() const
{
    return m_loopScreen && m_loopScreen->stage() ? m_loopScreen->stage()->prompt() : nullptr;
}

std::vector<GameProbeChoice> AbagadaGamePlayScreen::probeChoices() const
{
    std::vector<GameProbeChoice> out;
    const AbagadaLoopLoadResult* loop = m_loopScreen ? m_loopScreen->loop() : nullptr;
    // Empty while there is nothing to answer: before the loop is ready, during feedback and after
    // the last round. isComplete() must be asked before currentRound(), which throws on a finished
    // challenge.
    if (!loop || !loop->challenge || loop->challenge->isComplete() || !m_loopScreen->answerReady()
        || m_loopScreen->feedbackShowing() || !m_loopScreen->stage())
        return out;
    const AbagadaChallengeRound round = loop->challenge->currentRound();
    // Answers already rejected in this round are left out, so the same wrong choice is not offered
    // twice. isVisibleTo() asks about visibility within this screen, so it also works while the
    // window itself is not shown.
    for (AbagadaChoiceButton* button : m_loopScreen->stage()->choiceButtons())
        if (button->isVisibleTo(this) && !m_loopScreen->rejectedAnswers().contains(button->choice()))
            out.push_back({button, button->choice(), round.isCorrect(button->choice()), {}});
    return out;
}

// Clears at most one obstacle per call, the language page or the sounds page. True means a step
// was taken and there may be another; false means that neither page was in the way.
bool AbagadaGamePlayScreen::probeBeginPlay()
{
    if (m_choice && m_choice->isVisibleTo(this)) {
        chooseLanguage(QStringLiteral("hebrew"));
        return true;
    }
    // The band's sounds open over the game before its first round.
    Navigator* navigator = Navigator::of(this);
    // The name is checked so that no other page on top of the game is closed by mistake.
    if (navigator && navigator->top() && navigator->top()->name() == QLatin1String("abagadaReviewSounds")) {
        navigator->pop();
        return true;
    }
    return false;
}

} // namespace zyv

#include "moc_abagada_game_play_screen.cpp"
