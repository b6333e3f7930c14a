/*
 * Builds the how-to-play page of a game from its metadata: the title names the page and the id
 * picks the steps. The steps are fixed text, laid out as one label each in a scrolling column, and
 * the finished page is wrapped in a route ready to push.
 */
#include "features/play/game_flow/game_tutorial_screen.h"

#include "features/play/game_flow/game_text_styles.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/scrolling_page.h"
#include "ui/navigator.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zyv {

using namespace Qt::StringLiterals;

// Each step carries its number in its text, so adding or moving one means renumbering the others
// by hand. An id without a list of its own gets the three general steps at the end.
QStringList GameTutorialScreen::steps(const QString& gameId)
{
    if (gameId == u"vodavu"_s)
        return {u"1. Look at the picture prompt."_s, u"2. Choose the matching Bible word."_s,
                u"3. Harder rounds may show the word first."_s,
                u"4. Use Study Scope to control language, range, and frequency."_s};
    // The 100 and 20 points are plain text here, so a change to this game's scoring has to be
    // carried over to these lines as well.
    if (gameId == u"abagada"_s)
        return {u"1. Listen to the sound, or read the letters shown."_s,
                u"2. Choose the matching letters or reading before the bar runs out."_s,
                u"3. A first-try answer in time earns 100 points; each wrong try takes 20 off."_s,
                u"4. Once the bar has run out, the card stays until you answer it, but earns no points."_s};
    return {u"1. Read the prompt."_s, u"2. Choose the best answer."_s, u"3. Build points before the timer runs out."_s};
}

GameTutorialScreen::GameTutorialScreen(GameMetadata metadata, QWidget* parent)
    : QWidget(parent), m_metadata(std::move(metadata))
{
    setObjectName(u"gameTutorialScreen"_s);
    // Reads the member, not the parameter, which has been moved from by now.
    const ScrollingColumn page = scrollingPage(this, m_metadata.title + u": How to Play"_s);
    QWidget* content = page.content;
    QVBoxLayout* list = page.column;

    auto* heading = styledLabel(u"Tutorial"_s, GameTextStyle::headlineSmall, content);
    heading->setObjectName(u"tutorialHeading"_s);
    list->addWidget(heading);
    for (const QString& step : steps(m_metadata.id)) {
        auto* label = styledLabel(step, GameTextStyle::bodyMedium, content);
        // All step labels share one object name, so a lookup by that name has to fetch the whole
        // list to see every step.
        label->setObjectName(u"tutorialStep"_s);
        list->addWidget(label);
    }
    // A placeholder for a practice round: pressing it does nothing yet.
    auto* sample = new AppButton(u"Try sample interaction"_s, u"touch_app"_s, AppButton::Style::outlined, content);
    sample->setObjectName(u"tryTutorialSample"_s);
    sample->setMinimumHeight(36);
    list->addWidget(sample, 0, Qt::AlignLeft);
    // Takes up the spare height, so a short tutorial stays at the top of the page.
    list->addStretch(1);
}

std::unique_ptr<Route> makeGameTutorialRoute(GameMetadata metadata)
{
    return std::make_unique<Route>(RouteSettings{u"gameTutorial"_s, {}}, RouteKind::page,
                                   new GameTutorialScreen(std::move(metadata)));
}

} // namespace zyv

#include "moc_game_tutorial_screen.cpp"
