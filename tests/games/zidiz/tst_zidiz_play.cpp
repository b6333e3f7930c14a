// Zidiz on the real corpus with the application's own services and evidence store: a played leg
// to its outro, verse passages and their cursor (an account change included), and pictures of a
// round and of the review card.
#include "core/user_data/user_database.h"
#include "data/bible_repository.h"
#include "features/play/game_flow/game_outro_screen.h"
#include "features/play/game_flow/round_game_frame.h"
#include "features/play/models/game_session.h"
#include "features/play/services/study_scope_pool_builder.h"
#include "games/zidiz/zidiz_game.h"
#include "games/zidiz/zidiz_game_play_screen.h"
#include "games/zidiz/zidiz_review_card.h"
#include "games/zidiz/zidiz_verse_progress.h"
#include "platform/async/spawn.h"
#include "platform/preferences/preferences.h"
#include "platform/sqlite/database.h"
#include "shared/widgets/loading_message.h"
#include "support/corpus_proper_names.h"
#include "support/game_page_harness.h"

#include <QLabel>
#include <QPushButton>
#include <QSemaphore>
#include <QTest>

#include <atomic>

using namespace zyv;
using namespace zyv::test;

namespace {

// Opens the game page and waits until its round data is loaded. Returns null if the wait runs out
// or no round came of it, so callers check the result first. The page keeps ownership of the
// screen.
ZidizGamePlayScreen* openZidiz(GamePageHarness& h, GamePlayMode mode,
                               std::optional<ZidizVerseSelection> verse = std::nullopt)
{
    GamePlayScreen* screen = h.open(QStringLiteral("zidiz"), mode, verse);
    ZidizGamePlayScreen* z = nullptr;
    waitUntil([&] {
        // Looked up afresh on each poll, since the page may not hold its game yet when open()
        // returns.
        z = screen ? qobject_cast<ZidizGamePlayScreen*>(screen->game()) : nullptr;
        return z && !z->controller().loading();
    }, std::chrono::seconds(60));
    return z && z->round() ? z : nullptr;
}

// The first choice that is not the answer, or an empty string if there is none.
QString wrongChoice(const ZidizRound& round)
{
    for (const QString& choice : round.choices)
        if (choice != round.answer)
            return choice;
    return {};
}

// Answers are saved asynchronously. The tests wait here after each one, before they advance or
// read its result.
bool settled(ZidizGamePlayScreen* z)
{
    return waitUntil([&] { return !z->controller().savingAnswer(); }, std::chrono::seconds(20));
}

// Holds the corpus worker (one thread, jobs in order) until released: every corpus read asked
// meanwhile waits behind it, so a step between two reads can be placed exactly.
class CorpusGate {
public:
    // Queues a job that reports its start and then blocks the worker. The job holds its own shared
    // references to the flag and the semaphore, so it stays valid even if the gate is destroyed
    // before the job has finished.
    explicit CorpusGate(BibleRepository& repository)
    {
        spawn(repository.runOnCorpus([entered = m_entered, open = m_open](sql::Database&) {
            entered->store(true);
            open->acquire();
        }),
              "corpus gate");
    }
    // A failed check returns early from a test. Without this the worker would stay blocked and
    // later corpus reads would never run.
    ~CorpusGate() { release(); }
    // The job may still be queued behind others when the gate is made. Only once this returns true
    // are later reads sure to wait.
    bool holding() const
    {
        return waitUntil([this] { return m_entered->load(); }, std::chrono::seconds(20));
    }
    void release()
    {
        // The exchange makes a second call do nothing, so a test may release the gate itself and
        // the destructor can still run.
        if (!std::exchange(m_released, true))
            m_open->release();
    }

private:
    // Set on the worker thread and read on the test's thread, hence atomic.
    std::shared_ptr<std::atomic_bool> m_entered = std::make_shared<std::atomic_bool>(false);
    std::shared_ptr<QSemaphore> m_open = std::make_shared<QSemaphore>(0);
    bool m_released = false;
};

// Signs in under another user id. The owner seen by the game's services may follow later, so
// callers wait until it has changed.
void signInAnother(GamePageHarness& h, const QString& userId)
{
    UserAccessProfile profile;
    profile.status = AccountStatus::signedIn;
    profile.userId = userId;
    h.accounts.signIn(h.services.get<UserProfileController>(), profile);
}

} // namespace

class TestZidizPlay : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A skip here, before the first test, skips the whole class.
        if (!QFileInfo::exists(realCorpusPath()))
            QSKIP("the real corpus is not built");
    }

    void aPlayedLegReachesItsOutro()
    {
        GamePageHarness h;
        ZidizGamePlayScreen* z = openZidiz(h, GamePlayMode::play);
        QVERIFY(z);
        RoundGameController& c = z->controller();
        QCOMPARE(c.roundCount(), ZidizGamePlayScreen::kRoundsPerLeg);
        // Notices if the page drops the game in the middle of the leg, so that the loop fails on a
        // check and does not use a deleted screen.
        QPointer<ZidizGamePlayScreen> alive(z);
        QStringList keys;
        for (int i = 0; i < ZidizGamePlayScreen::kRoundsPerLeg; ++i) {
            QVERIFY(alive);
            QCOMPARE(c.roundIndex(), i);
            // A copy, because the screen's current round changes as soon as the game moves on.
            const ZidizRound round = *z->round();
            keys << zidizWordKey(round);
            QCOMPARE(round.choices.size(), 4);
            if (i == 0) {
                c.answer(wrongChoice(round));
                QVERIFY(settled(z));
                // A wrong choice does not end the round. The right one still has to be given
                // before the review card appears.
                c.answer(round.answer);
                QVERIFY(settled(z));
                QVERIFY(z->showsReview());
                QTest::mouseClick(z->reviewCard()->findChild<QPushButton*>(QStringLiteral("zidiz-review-continue")),
                                  Qt::LeftButton);
                continue;
            }
            if (i == 1) {
                QTest::mouseClick(z->findChild<QPushButton*>(QStringLiteral("zidiz-dont-know")), Qt::LeftButton);
                QVERIFY(settled(z));
                QVERIFY(z->revealedByDontKnow());
                QTest::mouseClick(z->reviewCard()->findChild<QPushButton*>(QStringLiteral("zidiz-review-continue")),
                                  Qt::LeftButton);
                continue;
            }
            c.answer(round.answer);
            QVERIFY(settled(z));
            QVERIFY(c.roundResolved());
            if (i < ZidizGamePlayScreen::kRoundsPerLeg - 1) {
                // The round is already resolved, so this click on its answer moves on to the next
                // round and does not answer again.
                QTest::mouseClick(z->frame()->choiceButton(round.answer), Qt::LeftButton);
            } else {
                c.advance();
            }
        }
        GameOutroScreen* outro = nullptr;
        QVERIFY(waitUntil([&] { return (outro = qobject_cast<GameOutroScreen*>(h.top())); }, std::chrono::seconds(10)));
        const auto& entries = outro->args().reviewEntries;
        QCOMPARE(int(entries.size()), ZidizGamePlayScreen::kRoundsPerLeg);
        for (int i = 0; i < int(entries.size()); ++i) {
            // The keys were collected while playing, so this proves that the review keeps the
            // order of play.
            QCOMPARE(*entries[size_t(i)].lexiconKey, keys[i]);
            // Rounds 0 and 1 were missed, and the right answer given later in round 0 does not
            // make up for it.
            QCOMPARE(entries[size_t(i)].correct, i >= 2);
        }
        sql::Database& db = h.services.get<UserDatabase>().database();
        auto stored = [&db] {
            return db.queryOne(QStringLiteral("SELECT COUNT(*) FROM game_scores WHERE game_id = 'zidiz'"))->at(0).toLongLong();
        };
        QVERIFY(waitUntil([&] { return stored() > 0; }, std::chrono::seconds(20)));
        // The first wait ends as soon as one score is stored. This pause gives a second, unwanted
        // save the time to appear before the count must still be 1.
        QTest::qWait(300);
        QCOMPARE(stored(), 1);
    }

    void studyLegsFollowOneAnother()
    {
        GamePageHarness h;
        ZidizGamePlayScreen* z = openZidiz(h, GamePlayMode::study);
        QVERIFY(z);
        RoundGameController& c = z->controller();
        // Kept only to be compared: a different session pointer is the sign that the next leg has
        // taken over.
        const GameSession* first = c.session();
        const QString firstId = z->round()->id;
        for (int i = 0; i < c.roundCount(); ++i) {
            c.answer(z->round()->answer);
            QVERIFY(settled(z));
            c.advance();
        }
        // Advancing past the last round of a study leg loads another one in the background, so
        // both the new session and the end of loading are awaited.
        QVERIFY(waitUntil([&] { return c.session() != first && !c.loadingNextLeg(); }, std::chrono::seconds(30)));
        QCOMPARE(c.roundIndex(), 0);
        // Words answered right earlier in the screen's life are left out of the next pool.
        for (const auto& round : z->leg()->rounds)
            QVERIFY(round.id != firstId);
        // The new session starts at round 0 but keeps the points of the leg before it.
        QVERIFY(c.session()->carriedScore() > 0);
    }

    // Plays verse 1:1:1 through and expects the game to go on to 1:1:2 by itself, with the stored
    // cursor following the verse on screen.
    void aStudyVerseLegMovesTheCursor()
    {
        GamePageHarness h;
        ZidizGamePlayScreen* z = openZidiz(h, GamePlayMode::study, ZidizVerseSelection{PassageReference{1, 1, 1}, false});
        QVERIFY(z);
        QVERIFY(z->verseMode());
        RoundGameController& c = z->controller();
        QCOMPARE(z->currentVerse()->reference, (PassageReference{1, 1, 1}));
        QVERIFY(z->round()->id.startsWith(QStringLiteral("verse:1:1:1:")));
        const StudyScope scope = versePassageScope(h.scopes().scope());
        // The cursor is stored per scope and per owner, so the test has to build the key from the
        // same two parts as the game.
        const QString key = ZidizVerseProgress::key(scope, ZidizVerseProgress::owner(h.services));
        QCOMPARE(Preferences::shared().getString(key), QStringLiteral("1:1:1"));   // the verse being played
        const GameSession* first = c.session();
        while (c.session() == first && c.roundIndex() < c.roundCount()) {
            // Read before advancing, because after the last round the controller may already be on
            // the next verse with its index back at 0.
            const int index = c.roundIndex();
            // Some words of a verse are shown without a question. They are passed by advancing,
            // with no answer given.
            if (z->round()->assessable) {
                c.answer(z->round()->answer);
                QVERIFY(settled(z));
            }
            c.advance();
            // The next verse loads asynchronously, so the old session can still be current after
            // the last advance. Without this the loop could advance once more.
            if (index == c.roundCount() - 1)
                break;
        }
        QVERIFY(waitUntil([&] { return c.session() != first && !c.loadingNextLeg(); }, std::chrono::seconds(30)));
        QCOMPARE(z->currentVerse()->reference, (PassageReference{1, 1, 2}));
        QCOMPARE(Preferences::shared().getString(key), QStringLiteral("1:1:2"));
        QCOMPARE(c.roundIndex(), 0);
        QVERIFY(c.session()->carriedScore() > 0);
    }

    void aPlayedVerseSavesOnceAndResumesFromTheCursor()
    {
        GamePageHarness h;
        sql::Database& db = h.services.get<UserDatabase>().database();
        auto stored = [&db] {
            return db.queryOne(QStringLiteral("SELECT COUNT(*) FROM game_scores WHERE game_id = 'zidiz'"))->at(0).toLongLong();
        };
        // The count is compared with its value before the game, so scores already stored do not
        // matter.
        const int64_t before = stored();
        ZidizGamePlayScreen* z = openZidiz(h, GamePlayMode::play, ZidizVerseSelection{PassageReference{1, 1, 3}, false});
        QVERIFY(z);
        RoundGameController& c = z->controller();
        for (int i = 0; i < c.roundCount(); ++i) {
            if (z->round()->assessable) {
                c.answer(z->round()->answer);
                QVERIFY(settled(z));
            }
            c.advance();
        }
        GameOutroScreen* outro = nullptr;
        QVERIFY(waitUntil([&] { return (outro = qobject_cast<GameOutroScreen*>(h.top())); }, std::chrono::seconds(20)));
        // In verse play the save is already under way when the outro opens. The outro receives its
        // future and so has no need to start another.
        QVERIFY(outro->args().saveFuture.has_value());
        QVERIFY(outro->args().replayBuilder);
        const StudyScope scope = versePassageScope(h.scopes().scope());
        // The verse played was 1:1:3, so the cursor must already stand on the one after it.
        QCOMPARE(Preferences::shared().getString(ZidizVerseProgress::key(scope, ZidizVerseProgress::owner(h.services))),
                 QStringLiteral("1:1:4"));
        QTest::qWait(300);
        QCOMPARE(stored(), before + 1);   // saved before the outro, which does not save it again
    }

    // The page starts a new game for a new account, so a learner never keeps a game across an
    // account change; these hold the game alone, outside the page, to check the fences of its own:
    // a game that outlives its account writes no cursor, for either account.
    void anAccountChangeWhileThePassagePrepares()
    {
        GamePageHarness h;
        const StudyScope scope = versePassageScope(h.scopes().scope());
        const QString first = ZidizVerseProgress::owner(h.services);
        const QString second = QStringLiteral("learner-2");
        QVERIFY(first != second);
        Preferences& prefs = Preferences::shared();
        // The first owner gets a cursor unlike the verse being opened and the second gets none, so
        // a write for either of them would show.
        prefs.setString(ZidizVerseProgress::key(scope, first), QStringLiteral("1:3:2"));
        prefs.remove(ZidizVerseProgress::key(scope, second));

        // The owner is taken before the verse's first corpus read, which waits behind the gate.
        CorpusGate gate(*h.services.get<StudyScopePoolBuilder>().dependencies().repository);
        QVERIFY(gate.holding());
        // Built directly and owned by the test, so no page replaces it when the account changes.
        auto z = std::make_unique<ZidizGamePlayScreen>(GameBuildArgs{
            h.services, *GameCatalog::byId(QStringLiteral("zidiz")), GamePlayMode::study,
            ZidizVerseSelection{PassageReference{1, 1, 1}, false}});
        QVERIFY(z->controller().loading());
        signInAnother(h, second);
        // The new owner must be in place before the gate opens. Otherwise the verse could finish
        // loading under the old one and the test would check nothing.
        QVERIFY(waitUntil([&] { return ZidizVerseProgress::owner(h.services) == second; }, std::chrono::seconds(20)));
        gate.release();

        QVERIFY(waitUntil([&] { return !z->controller().loading(); }, std::chrono::seconds(30)));
        // The load ends with an error, not with a verse prepared for an account that has left.
        QCOMPARE(z->controller().loadError().value_or(QString()), ZidizGamePlayScreen::kOwnerChangedText);
        QVERIFY(!z->controller().loaded());
        QCOMPARE(prefs.getString(ZidizVerseProgress::key(scope, first)), QStringLiteral("1:3:2"));
        QVERIFY(!prefs.contains(ZidizVerseProgress::key(scope, second)));
    }

    // The account changes between a verse's load and the move past it: the old account's session may
    // no longer write, so the move stops before its cursor is saved, shows its retry text, and no
    // cursor moves.
    void anAccountChangeBeforeTheMoveIsSaved_data()
    {
        QTest::addColumn<bool>("study");
        QTest::newRow("study: the next verse") << true;
        QTest::newRow("play: the verse's result") << false;
    }
    void anAccountChangeBeforeTheMoveIsSaved()
    {
        QFETCH(bool, study);
        GamePageHarness h;
        const StudyScope scope = versePassageScope(h.scopes().scope());
        const QString first = ZidizVerseProgress::owner(h.services);
        const QString second = QStringLiteral("learner-2");
        Preferences& prefs = Preferences::shared();
        prefs.remove(ZidizVerseProgress::key(scope, second));
        auto z = std::make_unique<ZidizGamePlayScreen>(GameBuildArgs{
            h.services, *GameCatalog::byId(QStringLiteral("zidiz")), study ? GamePlayMode::study : GamePlayMode::play,
            ZidizVerseSelection{PassageReference{1, 1, 3}, false}});
        RoundGameController& c = z->controller();
        QVERIFY(waitUntil([&] { return !c.loading(); }, std::chrono::seconds(60)));
        QVERIFY(c.loaded());
        // Loading the verse has already stored it as the cursor. That value must still be there
        // after the failed move.
        QCOMPARE(prefs.getString(ZidizVerseProgress::key(scope, first)), QStringLiteral("1:1:3"));
        for (int i = 0; i < c.roundCount(); ++i) {
            if (z->round()->assessable) {
                c.answer(z->round()->answer);
                QVERIFY(settled(z.get()));
            }
            // Stops on the last round with its answer saved. The one advance left, after the
            // account change, is the move past the verse.
            if (i + 1 < c.roundCount())
                c.advance();
        }
        // Remembered to show that the failed move leaves the game on the same session and the same
        // verse.
        const GameSession* session = c.session();
        signInAnother(h, second);
        QVERIFY(waitUntil([&] { return ZidizVerseProgress::owner(h.services) == second; }, std::chrono::seconds(20)));

        c.advance();
        QVERIFY(waitUntil([&] { return z->errorText().has_value(); }, std::chrono::seconds(30)));
        // The two modes fail at different steps, study when going to the next verse and play when
        // finishing this one, so each has its own text.
        QCOMPARE(*z->errorText(), study ? ZidizGamePlayScreen::kNextVerseFailedText : ZidizGamePlayScreen::kVerseFailedText);
        QVERIFY(!c.loadingNextLeg());
        // The leg is not marked finished, so the learner stays on the verse with the retry text.
        QVERIFY(!c.finished());
        QCOMPARE(c.session(), session);
        QCOMPARE(z->currentVerse()->reference, (PassageReference{1, 1, 3}));
        QCOMPARE(prefs.getString(ZidizVerseProgress::key(scope, first)), QStringLiteral("1:1:3"));
        QVERIFY(!prefs.contains(ZidizVerseProgress::key(scope, second)));
    }

    void resumingAPlayedOutPassage_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<QString>("verse");
        // The passage was played out, so the game opens on the selected verse, 1:1:5, and says
        // that the passage is complete.
        QTest::newRow("complete") << "complete" << true << "1:1:5";
        QTest::newRow("a later verse") << "1:3:2" << false << "1:3:2";
        // A stored value with only two parts names no verse, so it is ignored and the game opens
        // on the selected one.
        QTest::newRow("malformed") << "1:3" << false << "1:1:5";
    }
    void resumingAPlayedOutPassage()
    {
        QFETCH(QString, stored);
        QFETCH(bool, complete);
        QFETCH(QString, verse);
        GamePageHarness h;
        const StudyScope scope = versePassageScope(h.scopes().scope());
        const QString key = ZidizVerseProgress::key(scope, ZidizVerseProgress::owner(h.services));
        Preferences::shared().setString(key, stored);
        // The second value is true here and false in the other verse tests. It lets the stored
        // cursor take the place of the given verse: with "1:3:2" stored, the game opens there and
        // not at 1:1:5.
        ZidizGamePlayScreen* z = openZidiz(h, GamePlayMode::study, ZidizVerseSelection{PassageReference{1, 1, 5}, true});
        QVERIFY(z);
        QCOMPARE(z->passageComplete(), complete);
        QCOMPARE(z->currentVerse()->reference.id(), verse);
        QCOMPARE(z->findChild<QWidget*>(QStringLiteral("zidiz-passage-complete"))->isVisible(), complete);
        // A played-out passage stores nothing; otherwise the verse being played is the cursor.
        QCOMPARE(Preferences::shared().getString(key), complete ? QStringLiteral("complete") : verse);
    }

    // With "No Proper Nouns", over 500 rounds of each language on the real corpus: neither the word
    // asked nor any choice offered beside its gloss is a name.
    void noNameWithoutProperNouns_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("Hebrew") << "H";
        QTest::newRow("Greek") << "G";
    }

    void noNameWithoutProperNouns()
    {
        QFETCH(QString, language);
        GamePageHarness h;
        // Starts from the default scope, so that the language and the name filter set below are
        // the only choices under test.
        runTask(h.scopes().reset());
        StudyScope scope = h.scopes().scope();
        scope.languageCode = language;
        scope.excludeProperNouns = true;
        scope.sessionGame = QStringLiteral("zidiz");
        const StudyScopePoolResult pool =
            runTask(h.services.get<StudyScopePoolBuilder>().vocabularyStrongPool(scope, 240, {}, true));
        const QSet<QString> names = realCorpusProperNameKeys();
        // Guards the test itself: with an empty set, or keys written in another form, the checks
        // below would pass without testing anything.
        QVERIFY(names.contains(QStringLiteral("H279")) && names.contains(QStringLiteral("G1889")));
        // A gloss is a name's when some item offering it is a name.
        QHash<QString, QString> nameOfGloss;
        // Wrong choices may come from a wider list than the words asked. Without such a list the
        // words themselves serve as choices.
        const auto& offered = pool.choiceItems ? *pool.choiceItems : pool.items;
        for (const auto* list : {&offered, &pool.items})
            for (const StudyScopePoolItem& item : *list) {
                // An item is known by the key of its source word when it has one, otherwise by its
                // own id. Both are brought to the plain form used by the set of names.
                const QString key = plainStrongKey(item.sourceWord && item.sourceWord->strongsKey ? *item.sourceWord->strongsKey
                                                                                                   : item.id);
                // An item without a gloss cannot be offered as a choice, so it is passed over.
                if (item.answer && names.contains(key))
                    nameOfGloss.insert(item.answer->trimmed(), key);
            }
        // On failure the message lists the offending glosses, which tells more than a count would.
        QVERIFY2(nameOfGloss.isEmpty(), qPrintable(QStringList(nameOfGloss.keys()).join(QStringLiteral(", "))));
        int rounds = 0;
        // Each seed gives a different but repeatable set of rounds. At ten rounds a seed, 50 seeds
        // are enough; the limit on seeds only stops a pool that yields too few from looping
        // forever.
        for (unsigned seed = 1; rounds < 500 && seed < 400; ++seed) {
            std::mt19937 random(seed);
            ZidizBuildOptions options;
            options.random = &random;
            for (const ZidizRound& round : ZidizRoundSet::fromPool(pool, {}, 10, options).rounds) {
                ++rounds;
                QVERIFY2(!names.contains(plainStrongKey(round.strongKey)), qPrintable(round.strongKey));
            }
        }
        // The loop can also end by running out of seeds, so the number of rounds really checked is
        // verified here.
        QVERIFY(rounds >= 500);
    }

    void pictures()
    {
        if (qEnvironmentVariableIsEmpty("ZYV_TEST_SHOTS"))
            QSKIP("set ZYV_TEST_SHOTS to a folder for the pictures");
        GamePageHarness h;
        ZidizGamePlayScreen* z = openZidiz(h, GamePlayMode::play);
        QVERIFY(z);
        saveThemeShots(h, QStringLiteral("zidiz-round"), [] {});
        RoundGameController& c = z->controller();
        c.answer(wrongChoice(*z->round()));
        QVERIFY(settled(z));
        saveThemeShots(h, QStringLiteral("zidiz-wrong"), [] {});
        c.answer(z->round()->answer);
        QVERIFY(settled(z));
        // The card fills in part of its content later. The picture waits until its loading message
        // is gone.
        QVERIFY(waitUntil([&] { return !z->reviewCard()->findChild<LoadingMessage*>(); }, std::chrono::seconds(10)));
        saveThemeShots(h, QStringLiteral("zidiz-review"), [] {});
        // Leaves the first game and lets the page close before another is opened on the same
        // harness.
        h.navigator().pop();
        QTest::qWait(300);
        ZidizGamePlayScreen* verse =
            openZidiz(h, GamePlayMode::study, ZidizVerseSelection{PassageReference{1, 1, 1}, false});
        QVERIFY(verse);
        verse->controller().answer(verse->round()->answer);
        QVERIFY(settled(verse));
        // Moves one round into the verse, so the picture shows a passage with a word already
        // answered.
        verse->controller().advance();
        saveThemeShots(h, QStringLiteral("zidiz-verse"), [] {});
    }
};

ZYV_TEST_MAIN(TestZidizPlay)
#include "tst_zidiz_play.moc"
