#pragma once

// What the RUZOD and VERSUS play-throughs share: the rows a leg leaves in the user database, a game
// once its page has loaded it, a learner's taps on the round frame, and study legs one after another.
#include "core/user_data/user_database.h"
#include "features/play/game_flow/answer_choice_button.h"
#include "features/play/game_flow/round_game_controller.h"
#include "features/play/game_flow/round_game_frame.h"
#include "features/play/models/game_session.h"
#include "platform/sqlite/database.h"
#include "shared/widgets/app_button.h"
#include "support/game_page_harness.h"

#include <QTest>

#include <chrono>

namespace zyv::test {

inline int64_t countRows(GamePageHarness& h, const QString& sql)
{
    return h.services.get<UserDatabase>().database().queryOne(sql)->at(0).toLongLong();
}

inline int64_t scoreRows(GamePageHarness& h, const QString& game)
{
    return countRows(h, QStringLiteral("SELECT COUNT(*) FROM game_scores WHERE game_id = '%1'").arg(game));
}

inline int64_t attemptRows(GamePageHarness& h)
{
    return countRows(h, QStringLiteral("SELECT COUNT(*) FROM scoring_attempts"));
}

template <typename Screen>
Screen* gameOf(GamePlayScreen* page)
{
    Screen* game = nullptr;
    waitUntil([&] {
        game = page ? qobject_cast<Screen*>(page->game()) : nullptr;
        return game && game->controller() && !game->controller()->loading();
    }, std::chrono::seconds(60));
    return game;
}

inline QString wrongChoice(const RoundGameController& c)
{
    for (const QString& choice : c.round()->choices)
        if (choice != c.round()->correctText)
            return choice;
    return QString();
}

// Taps a choice as the learner does and waits until its evidence (if any) is stored.
inline bool tap(RoundGameFrame& frame, const QString& choice)
{
    AnswerChoiceButton* button = frame.choiceButton(choice);
    if (!button || !button->isEnabled())
        return false;
    QTest::mouseClick(button, Qt::LeftButton);
    return waitUntil([&] { return !frame.controller().savingAnswer(); }, std::chrono::seconds(20));
}

// A study leg answered right leads into the next: the first leg's points carried, its result saved
// before the next leg was built, the next leg's first round open.
inline void checkStudyLegsFollowOneAnother(const QString& id)
{
    GamePageHarness app;
    GamePlayScreen* page = app.open(id, GamePlayMode::study);
    QWidget* game = nullptr;
    RoundGameFrame* frame = nullptr;
    QVERIFY(waitUntil([&] {
        game = page->game();
        frame = game ? game->findChild<RoundGameFrame*>() : nullptr;
        return frame && frame->controller().loaded();
    }, std::chrono::seconds(60)));
    RoundGameController& c = frame->controller();
    const GameSession* firstLeg = c.session();
    AppButton* next = game->findChild<AppButton*>(id + QStringLiteral("-next"));
    QVERIFY(next);
    const int64_t saved = scoreRows(app, id);
    for (int i = 0; i < c.roundCount(); ++i) {
        QVERIFY(tap(*frame, c.round()->correctText));
        QTest::mouseClick(next, Qt::LeftButton);
    }
    QVERIFY2(waitUntil([&] { return c.session() != firstLeg && !c.loadingNextLeg(); }, std::chrono::seconds(60)),
             qPrintable(app.snackText()));
    QCOMPARE(c.roundIndex(), 0);
    QVERIFY(c.session()->displayScore() > 0);   // the first leg's points carried
    QCOMPARE(scoreRows(app, id), saved + 1);    // the first leg saved before the next was built
    QVERIFY(c.round() && !c.roundResolved());
}

} // namespace zyv::test
