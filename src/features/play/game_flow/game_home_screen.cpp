/*
 * Builds a game's home page as one scrolling column and keeps its figures and start button
 * current. What differs between games comes from the GameHomeAdditions of its table row, read once
 * in the constructor. Scope changes, a return to the page and the end of a game lead to
 * reloadStats, which asks either the game's statLines or the score repository. The game's panel
 * reports through setVerseSelection, and refreshStartButton derives the start button from that
 * report and the play mode. startGame then pushes the play route with the same two values.
 */
#include "features/play/game_flow/game_home_screen.h"

#include "core/auth/user_profile_controller.h"
#include "core/links/app_link_resolver.h"
#include "core/suggestions/user_suggestion.h"
#include "core/user_data/user_data_repositories.h"
#include "features/play/game_flow/game_dispatch.h"
#include "features/play/game_flow/game_home_panel.h"
#include "features/play/game_flow/game_how_to_play.h"
#include "features/play/game_flow/game_text_styles.h"
#include "features/play/play_log.h"
#include "features/play/study_scope/study_scope_controller.h"
#include "platform/async/spawn.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/flow_layout.h"
#include "shared/widgets/page_actions_button.h"
#include "shared/widgets/pressable_row.h"
#include "shared/widgets/scrolling_page.h"
#include "shared/widgets/themed_icon.h"
#include "ui/app_theme.h"
#include "ui/navigator.h"
#include "ui/service_container.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace zyv {

using namespace Qt::StringLiterals;

namespace {

// The figures of the statistics card; all zero for a game never played.
struct GameStatsData {
    int64_t bestScore = 0;
    int64_t plays = 0;
    int64_t accuracyPercent = 0;

    static GameStatsData fromScores(const std::vector<UserGameScore>& scores)
    {
        // front() below needs at least one score.
        if (scores.empty())
            return {};
        GameStatsData data;
        // Starts from a real score, not from 0, so the best of -5 and -3 is -3.
        data.bestScore = scores.front().score;
        // Accuracy is pooled over all answers, not averaged per play: 1 of 2 and 8 of 8 give 9 of
        // 10, so 90%, where the mean of the two plays would be 75%.
        int64_t correct = 0;
        int64_t total = 0;
        for (const auto& s : scores) {
            data.bestScore = std::max(data.bestScore, s.score);
            correct += s.correctCount;
            total += s.totalCount;
        }
        data.plays = static_cast<int64_t>(scores.size());
        // std::lround rounds halves away from zero.
        data.accuracyPercent = total == 0 ? 0 : std::lround(100.0 * double(correct) / double(total));
        return data;
    }
};

QString yesNo(bool value) { return value ? u"Yes"_s : u"No"_s; }

// Turns a fraction into a whole percentage, halves rounded away from zero: 0.25 gives "25%" and
// 0.125 gives "13%".
QString weightLabel(double weight) { return QString::number(std::lround(100.0 * weight)) + u'%'; }

// Joins skills with commas and groups with bars, in the shape "language: skill 50%, skill 25% |
// Context XP 10%". A language without skills is left out, as is a context weight of zero or less;
// if nothing remains the text is "None".
QString progressionLabel(const ProgressionContributionProfile& profile)
{
    QStringList parts;
    for (const auto& [language, skills] : profile.languageSkills) {
        QStringList skillParts;
        for (const auto& [skill, weight] : skills)
            skillParts << label(skill) + u' ' + weightLabel(weight);
        if (!skillParts.isEmpty())
            parts << label(language) + u": "_s + skillParts.join(u", "_s);
    }
    if (profile.contextWeight > 0)
        parts << u"Context XP "_s + weightLabel(profile.contextWeight);
    return parts.isEmpty() ? u"None"_s : parts.join(u" | "_s);
}

// The "Details" lines of a game, in order; an empty gap entry stands for the space between groups.
QStringList detailLines(const GameMetadata& game)
{
    QStringList languages;
    for (BiblicalLanguage language : game.languages)
        languages << label(language);
    QStringList lines{u"Study Scope: "_s + studyScopePolicyLabel(game.studyScopePolicy),
                      u"Form source: "_s + formSourcePolicyLabel(game.formSourcePolicy),
                      u"Languages: "_s + languages.join(u", "_s),
                      u"Progression: "_s + progressionLabel(game.contributionProfile),
                      QString(),
                      u"Uses audio: "_s + yesNo(game.usesAudio),
                      u"Uses remote pack: "_s + yesNo(game.usesRemotePack),
                      u"Requires download: "_s + yesNo(game.requiresDownload),
                      u"Content source: "_s + (game.usesLocalSqlite ? u"Local SQLite"_s : u"Static"_s)};
    if (!game.readinessNote.isEmpty())
        lines << u"Readiness: "_s + game.readinessNote;
    return lines;
}

AppButton* actionButton(const QString& text, const QString& icon, AppButton::Style style, const char* name,
                        QWidget* parent)
{
    auto* button = new AppButton(text, icon, style, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setMinimumHeight(36);
    return button;
}

} // namespace

// The learner's figures for the game, with its properties folded away under "Details".
class GameStatsCard final : public QFrame {
public:
    // Lays the card out from top to bottom. The title must stay the first item of the layout and
    // the figures must follow it, because setLines counts its insert position from there.
    GameStatsCard(const GameMetadata& game, QWidget* parent) : QFrame(parent)
    {
        setObjectName(u"gameStatsCard"_s);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(16, 14, 16, 10);
        layout->setSpacing(4);
        layout->addWidget(styledLabel(u"Stats"_s, GameTextStyle::titleMedium, this));
        // Loops over the addresses of the members, so each new label is stored in its own field.
        for (auto** line : {&m_best, &m_plays, &m_accuracy}) {
            *line = styledLabel(QString(), GameTextStyle::bodyMedium, this);
            layout->addWidget(*line);
        }
        m_best->setObjectName(u"gameStatBest"_s);
        m_plays->setObjectName(u"gameStatPlays"_s);
        m_accuracy->setObjectName(u"gameStatAccuracy"_s);
        m_comingSoon = styledLabel(u"Coming soon"_s, GameTextStyle::bodyMedium, this);
        m_comingSoon->setObjectName(u"gameComingSoon"_s);
        // Hidden until setComingSoon decides; the page calls that right after making the card.
        m_comingSoon->setVisible(false);
        layout->addWidget(m_comingSoon);

        // The title at the start of the row, its chevron at the end.
        m_toggle = new PressableRow(this);
        m_toggle->setObjectName(u"gameDetailsToggle"_s);
        m_toggle->setCheckable(true);
        m_toggle->setAccessibleName(u"Details"_s);
        auto* toggleRow = new QHBoxLayout(m_toggle);
        toggleRow->setContentsMargins(0, 6, 0, 6);
        auto* title = PressableRow::rowLabel(u"Details"_s, u"gameDetailsTitle"_s);
        title->setFont(gameTextFont(title->font(), GameTextStyle::labelLarge));
        toggleRow->addWidget(title, 1);
        m_chevron = new QLabel(m_toggle);
        // Lets a click on the chevron reach the row beneath it, so the whole row toggles.
        m_chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
        toggleRow->addWidget(m_chevron);
        layout->addSpacing(4);
        layout->addWidget(m_toggle);

        m_details = new QWidget(this);
        m_details->setObjectName(u"gameDetails"_s);
        auto* details = new QVBoxLayout(m_details);
        details->setContentsMargins(0, 0, 0, 4);
        details->setSpacing(2);
        for (const QString& line : detailLines(game)) {
            if (line.isEmpty()) {
                details->addSpacing(8);
                continue;
            }
            auto* text = styledLabel(line, GameTextStyle::bodyMedium, m_details);
            text->setObjectName(u"gameDetailLine"_s);
            details->addWidget(text);
        }
        m_details->setVisible(false);
        layout->addWidget(m_details);
        // The row's checked state is the only record of whether the details are open; the panel
        // and the chevron both follow it from here.
        QObject::connect(m_toggle, &QAbstractButton::toggled, this, [this](bool open) {
            m_details->setVisible(open);
            setThemedIcon(m_chevron, open ? u"expand_less"_s : u"expand_more"_s, 20);
        });
        // toggled has not fired yet, so the closed state's chevron is set by hand.
        setThemedIcon(m_chevron, u"expand_more"_s, 20);
        // Gives the three labels their zero texts, so they are not blank before the first reload.
        setStats({});
    }

    void setStats(const GameStatsData& data)
    {
        m_best->setText(u"Best score: "_s + QString::number(data.bestScore));
        m_plays->setText(u"Plays: "_s + QString::number(data.plays));
        m_accuracy->setText(u"Average accuracy: "_s + QString::number(data.accuracyPercent) + u'%');
    }

    // What a game that keeps no score shows in place of the score figures.
    void setLines(const QStringList& lines)
    {
        // The score labels are hidden, not deleted, because setStats and setComingSoon still use
        // them.
        for (QLabel* line : {m_best, m_plays, m_accuracy})
            line->setVisible(false);
        // Labels are reused between reloads and only the difference is made or removed. Going from
        // three lines to one deletes the last two, and deleting a label also takes it out of the
        // layout.
        while (m_lines.size() > lines.size())
            delete m_lines.takeLast();
        // The cast holds because the constructor installs a QVBoxLayout.
        auto* column = static_cast<QVBoxLayout*>(layout());
        while (m_lines.size() < lines.size()) {
            QLabel* line = styledLabel(QString(), GameTextStyle::bodyMedium, this);
            line->setObjectName(u"gameStatLine"_s);
            // Index 0 is the "Stats" title, so with two lines present the third goes to index 3,
            // after them and before the hidden score labels.
            column->insertWidget(1 + int(m_lines.size()), line);
            line->setVisible(true);
            m_lines.append(line);
        }
        for (qsizetype i = 0; i < lines.size(); ++i)
            m_lines[i]->setText(lines[i]);
    }

    // A game whose own screen is not built has no figures to show: its stand-in saves nothing.
    void setComingSoon(bool comingSoon)
    {
        // Passing false shows the score labels again, so this has to run before setLines for a
        // game that has its own lines. The page's constructor keeps that order.
        for (QLabel* line : {m_best, m_plays, m_accuracy})
            line->setVisible(!comingSoon);
        m_comingSoon->setVisible(comingSoon);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The colours are read at each paint, so a repaint is enough to follow a new theme. The
        // fill comes first, so that the outline lies on top of it.
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        const ColorScheme& scheme = AppTheme::active().scheme;
        p.fillPath(path, scheme.surfaceContainer);
        p.setPen(QPen(scheme.outlineVariant, 1));
        p.drawPath(path);
    }

private:
    QLabel* m_best = nullptr;
    QLabel* m_plays = nullptr;
    QLabel* m_accuracy = nullptr;
    QLabel* m_comingSoon = nullptr;
    QList<QLabel*> m_lines;
    PressableRow* m_toggle = nullptr;
    QLabel* m_chevron = nullptr;
    QWidget* m_details = nullptr;
};

// Builds the widgets in the order they appear, then connects the scope controller and does the
// first refresh at the end, when every widget that refresh touches exists. The services are looked
// up with find, which may give null: without a StudyScopeController the page works with a default
// scope and in play mode.
GameHomeScreen::GameHomeScreen(ServiceContainer& services, GameMetadata metadata, QWidget* parent)
    : QWidget(parent), m_services(services), m_metadata(std::move(metadata)),
      m_scopes(services.find<StudyScopeController>())
{
    setObjectName(u"gameHomeScreen"_s);
    const ScrollingColumn page = scrollingPage(this, m_metadata.title);
    page.scroll->setObjectName(u"gameHomeList"_s);
    QWidget* content = page.content;
    QVBoxLayout* list = page.column;

    auto* description = styledLabel(m_metadata.description, GameTextStyle::bodyLarge, content);
    description->setObjectName(u"gameDescription"_s);
    // Scales the font that styledLabel has already set, so it must come after it.
    description->setFont(scaledInstructionFont(description->font()));
    list->addWidget(description);
    auto* rationale = styledLabel(m_metadata.rationale, GameTextStyle::bodyMedium, content);
    rationale->setObjectName(u"gameRationale"_s);
    list->addWidget(rationale);

    m_stats = new GameStatsCard(m_metadata, content);
    // Decided once, here; a screen added to the table later does not change a page already open.
    m_stats->setComingSoon(!gameHasOwnScreen(m_metadata.id));
    list->addWidget(m_stats);

    PageActionTarget target;
    target.label = m_metadata.title;
    target.appLink = u"zyv://game/"_s + m_metadata.id;
    target.suggestionType = SuggestionType::gameAssociation;
    target.icon = u"sports_esports"_s;
    auto* pageActions = new PageActionsButton({target}, u"Page actions"_s, /*allowSuggestions=*/true, {}, content);
    auto* pageActionsRow = new QHBoxLayout;
    pageActionsRow->addStretch(1);
    pageActionsRow->addWidget(pageActions);
    list->addLayout(pageActionsRow);

    const GameHomeAdditions additions = gameScreens().homeAdditions(m_metadata.id);
    // Kept as a member because reloadStats calls it again each time, while the rest of the
    // additions is used only in this constructor.
    m_statLines = additions.statLines;
    if (additions.panel) {
        // The panel gets the scope and revision as they stand now; later values reach it through
        // update. Its callback captures this page, which owns the panel through `content`.
        m_versePanel = additions.panel({m_services, m_scopes ? m_scopes->scope() : StudyScope(), m_verseRevision,
                                        [this](bool verseMode, std::optional<ZidizVerseSelection> selection) {
                                            setVerseSelection(verseMode, std::move(selection));
                                        },
                                        content});
        if (m_versePanel) {
            list->addWidget(m_versePanel);
            // The panel is the receiver, so Qt drops the connection when the panel is destroyed.
            if (auto* profiles = m_services.find<UserProfileController>())
                connect(profiles, &ChangeNotifier::changed, m_versePanel, &GameHomePanel::ownerMayHaveChanged);
        }
    }

    auto* actions = new QWidget(content);
    actions->setObjectName(u"gameHomeActions"_s);
    auto* flow = new FlowLayout(actions, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    // Its label and icon follow the play mode (refreshStartButton).
    m_start = actionButton(QString(), QString(), AppButton::Style::filled, "gameStartButton", actions);
    connect(m_start, &QPushButton::clicked, this, &GameHomeScreen::startGame);
    flow->addWidget(m_start);

    auto* howToPlay =
        actionButton(u"How to Play"_s, u"help_outline"_s, AppButton::Style::outlined, "gameHowToPlayButton", actions);
    connect(howToPlay, &QPushButton::clicked, this,
            [this] { spawn(openGameHowToPlay(this, m_metadata), "game how to play"); });
    flow->addWidget(howToPlay);
    if (additions.actions) {
        // The buttons come with `actions` as the parent they are to be made with, and stand
        // between "How to Play" and "Study Scope".
        for (QWidget* action : additions.actions(actions))
            flow->addWidget(action);
    }
    // A game that ignores the study scope gets no button for it, as the choice would have no
    // effect there.
    if (m_metadata.studyScopePolicy != StudyScopePolicy::ignored) {
        auto* studyScope =
            actionButton(u"Study Scope"_s, u"tune"_s, AppButton::Style::outlined, "gameStudyScopeButton", actions);
        connect(studyScope, &QPushButton::clicked, this, &GameHomeScreen::openStudyScope);
        flow->addWidget(studyScope);
    }
    list->addWidget(actions);
    // Takes up spare height, so a short page keeps its content at the top.
    list->addStretch(1);

    if (m_scopes) {
        // A new scope may switch the start between play and study.
        connect(m_scopes, &ChangeNotifier::changed, this, [this] {
            refreshStartButton();
            reloadStats();
            // Hands the panel the new scope with the revision as it stands, since a change of
            // scope does not itself raise the revision.
            if (m_versePanel)
                m_versePanel->update(m_scopes->scope(), m_verseRevision);
        });
    }
    refreshStartButton();
    reloadStats();
}

GameHomeScreen::~GameHomeScreen()
{
    // The observer was given a pointer to this page, so the page must leave it before it is gone.
    // A page that was never subscribed has nothing to undo.
    if (m_subscribed)
        appRouteObserver().unsubscribe(this);
}

GamePlayMode GameHomeScreen::playMode() const
{
    // Study needs both a controller and a scope set to study; every other case is play.
    return m_scopes && m_scopes->scope().playMode == StudyPlayMode::study ? GamePlayMode::study : GamePlayMode::play;
}

// Called from the panel's callback. Both values are replaced together, so turning verse mode off
// without a selection also forgets the verse.
void GameHomeScreen::setVerseSelection(bool verseMode, std::optional<ZidizVerseSelection> selection)
{
    m_verseMode = verseMode;
    m_verseSelection = std::move(selection);
    refreshStartButton();
}

void GameHomeScreen::refreshStartButton()
{
    const bool study = playMode() == GamePlayMode::study;
    m_start->setText(study ? u"Study"_s : u"Play"_s);
    m_start->setIconName(study ? u"school"_s : u"play_arrow"_s);
    // Only verse mode without a verse blocks the start; with verse mode off the button is enabled
    // whether or not a verse is still held.
    m_start->setEnabled(!(m_verseMode && !m_verseSelection));
}

// Subscribes at the first show and not in the constructor, since the page must already sit inside
// a route for routeOf to find it. Show events can come many times, so m_subscribed prevents a
// second subscription; if no route is found it stays unset and the next show tries again.
void GameHomeScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_subscribed)
        return;
    Navigator* navigator = Navigator::of(this);
    if (const Route* route = navigator ? navigator->routeOf(this) : nullptr) {
        appRouteObserver().subscribe(this, route);
        m_subscribed = true;
    }
}

void GameHomeScreen::didPopNext()
{
    // The flag set by startGame counts for one return only: coming back from a verse game renews
    // the panel's figures, while a later return from another page does not.
    reloadStats(m_refreshVerseOnReturn);
    m_refreshVerseOnReturn = false;
}

// Renews the figures from one of two sources: a game with statLines never has its scores read
// here. The verse part runs only on request.
void GameHomeScreen::reloadStats(bool refreshVerse)
{
    if (m_statLines)
        m_stats->setLines(m_statLines(m_services));
    else
        reloadScores();
    // Raised before the update below, so that the panel receives a number it has not seen and can
    // tell that its figures are out of date.
    if (refreshVerse)
        ++m_verseRevision;
    if (m_versePanel && refreshVerse)
        m_versePanel->update(m_scopes ? m_scopes->scope() : StudyScope(), m_verseRevision);
}

void GameHomeScreen::reloadScores()
{
    // Stays all zero when there is no score repository or reading fails, so setStats below always
    // has something to show.
    GameStatsData data;
    try {
        if (auto* scores = m_services.find<GameScoreRepository>())
            data = GameStatsData::fromScores(scores->gameScores(m_metadata.id));
    } catch (const std::exception& error) {
        // The card shows zeros; the learner is not troubled with a message.
        qCWarning(lcPlay) << "game home: reading the scores of" << m_metadata.id << "failed:" << error.what();
    }
    m_stats->setStats(data);
}

void GameHomeScreen::startGame()
{
    Navigator* navigator = Navigator::of(this);
    // Without a navigator there is nowhere to push the game. The button's state is the one test of
    // whether a start is allowed, so verse mode without a verse stops here too.
    if (!navigator || !m_start->isEnabled())
        return;
    const bool verse = m_verseMode;
    // Set before the push, so it is ready whenever didPopNext runs.
    m_refreshVerseOnReturn = verse;
    // A verse still held while verse mode is off is not passed on; the game gets nullopt instead.
    auto route = makeGamePlayRoute(m_services, m_metadata, playMode(), verse ? m_verseSelection : std::nullopt);
    spawn(reloadWhenGameEnds(this, navigator->push(std::move(route))), "game home start");
}

// Takes both arguments by value, so they live in the coroutine's own frame. The page can be
// destroyed while the game runs; the QPointer is then null and nothing is reloaded.
QCoro::Task<> GameHomeScreen::reloadWhenGameEnds(QPointer<GameHomeScreen> self, QCoro::Task<QVariant> game)
{
    // Ends when the game's page is popped or replaced by its outro.
    co_await std::move(game);
    if (self)
        self->reloadStats();
}

void GameHomeScreen::openStudyScope()
{
    // Waits for no result: a new scope reaches this page through the changed signal connected in
    // the constructor.
    if (auto* navigator = Navigator::of(this))
        spawn(navigator->pushNamed(routes::studyScope), "game home study scope");
}

} // namespace zyv

#include "moc_game_home_screen.cpp"

#include "moc_game_home_panel.cpp"
