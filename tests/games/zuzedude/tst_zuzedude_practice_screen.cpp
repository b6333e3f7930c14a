// ZUZEDUDE's practice page over the real corpus with a scripted player, recorder and clock:
// resuming, segments, restart taps, the estimate at the speed that plays, the ends of a passage,
// leaving while recording, listen-backs and a recording removed behind the page's back.
#include "features/play/models/game_session.h"
#include "games/zuzedude/zuzedude_practice_views.h"
#include "settings/display_settings.h"
#include "ui/snack_bar.h"
#include "support/zuzedude_practice_fixture.h"
#include "core/user_data/user_database.h"
#include "core/user_data/vocab_deck_repository.h"
#include "platform/async/spawn.h"
#include "platform/sqlite/database.h"

#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace tst_zuzedude_practice_screen {

namespace {

bool idle(ZuzedudePracticeScreen* p)
{
    return waitUntil([&] { return !p->busy(); });
}

// The primary button, and the wait for what it leads to.
bool tap(ZuzedudePracticeScreen* p, const std::function<bool()>& then)
{
    p->handlePrimaryAction();
    return waitUntil([&] { return !p->busy() && then(); });
}

} // namespace

class TestZuzedudePracticeScreen : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        if (!QFileInfo::exists(realCorpusPath()))
            QSKIP("the real corpus is not built");
    }

    // A stored position 1500 ms into the third verse: the first play starts 350 ms before it, a
    // stop 2500 ms later records 1500–4000, and the next play starts at 3650.
    void resumeRecordListenBack()
    {
        ZuzedudeFixture f;
        ZuzedudePracticeScreen* p = f.resume(ZuzedudeFixture::genesis(1, 1, 3, 13500));
        QVERIFY(p);
        QCOMPARE(p->position().verseIndex(), 2);
        QCOMPARE(p->position().positionMs(), 1500);
        QCOMPARE(p->stateLabel(), QStringLiteral("Ready to continue"));
        QVERIFY(tap(p, [&] { return p->bibleAudioPlaying(); }));
        QCOMPARE(f.audio.lastPlay(), QStringLiteral("play verse:heb:GEN:001:003 @1150"));
        QVERIFY(p->progressTimerActive());
        QCOMPARE(p->stateLabel(), QStringLiteral("Listening"));
        f.now = f.now.addMillis(2850);
        QVERIFY(tap(p, [&] { return p->recording(); }));   // "Stop and record"
        QVERIFY(p->latestRecordingPath()->contains(QStringLiteral("/Gen_1_3_1500_4000_")));
        QCOMPARE(p->stateLabel(), QStringLiteral("Recording"));
        QVERIFY(!p->progressTimerActive());
        f.now = f.now.addMillis(3000);
        QVERIFY(tap(p, [&] { return p->listeningBack(); }));   // "Stop recording": counted, then heard at rate 1
        QVERIFY(!p->recording());
        QCOMPARE(f.audio.asked, 1.0);
        QCOMPARE(f.audio.current.localPath, *p->latestRecordingPath());
        QCOMPARE(f.storedState()->recordCycles, 1);
        f.now = f.now.addMillis(3000);
        f.audio.end();
        QVERIFY(!p->listeningBack());
        const auto state = f.storedState();
        QCOMPARE(state->replayCycles, 1);
        // 2850 listening, 3000 recording, 3000 hearing it back.
        QCOMPARE(state->totalPracticeMs, 8850);
        QCOMPARE(state->lastReferenceLabel, QStringLiteral("Gen 1:3"));
        QCOMPARE(f.storedPassage()->positionMs, 12000 + 4000);
        QVERIFY(tap(p, [&] { return p->bibleAudioPlaying(); }));
        QCOMPARE(f.audio.lastPlay(), QStringLiteral("play verse:heb:GEN:001:003 @3650"));
    }

    void restartTaps()
    {
        ZuzedudeFixture f;
        ZuzedudePracticeScreen* p = f.resume(ZuzedudeFixture::genesis(1, 1, 3, 13500));
        QVERIFY(p);
        p->restartOrPreviousVerse();
        QVERIFY(idle(p) && waitUntil([&] { return p->position().positionMs() == 0; }));
        QCOMPARE(p->position().verseIndex(), 2);
        f.now = f.now.addMillis(400);
        p->restartOrPreviousVerse();
        QVERIFY(waitUntil([&] { return p->position().verseIndex() == 1; }));
        f.now = f.now.addMillis(600);
        p->restartOrPreviousVerse();
        QTest::qWait(50);
        QCOMPARE(p->position().verseIndex(), 1);
        QVERIFY(f.audio.lastPlay().isEmpty());   // nothing starts playing
        QCOMPARE(f.storedPassage()->positionMs, 6000);
    }

    void estimateAtTheSpeedThatPlays_data()
    {
        QTest::addColumn<bool>("slow");
        QTest::addColumn<double>("display");
        QTest::addColumn<bool>("honours");
        QTest::addColumn<qint64>("afterOneSecond");
        QTest::newRow("slow") << true << 1.0 << true << qint64(750);
        QTest::newRow("display speed 1.5") << false << 1.5 << true << qint64(1500);
        QTest::newRow("slow asked of an MP3") << true << 1.0 << false << qint64(1000);
    }
    void estimateAtTheSpeedThatPlays()
    {
        QFETCH(bool, slow);
        QFETCH(double, display);
        QFETCH(bool, honours);
        QFETCH(qint64, afterOneSecond);
        ZuzedudeFixture f;
        f.audio.honoursRate = honours;
        auto& settings = f.h.services.get<DisplaySettings>();
        const double before = settings.audioPlaybackSpeed();
        settings.setAudioPlaybackSpeed(display);
        ZuzedudePracticeScreen* p = f.resume(ZuzedudeFixture::genesis(1, 1, 2));
        QVERIFY(p);
        if (slow) {
            p->toggleSlowerPlayback();
            QVERIFY(waitUntil([&] { return f.audio.asked == 0.75; }));
        }
        QVERIFY(tap(p, [&] { return p->bibleAudioPlaying(); }));
        QCOMPARE(f.audio.asked, slow ? 0.75 : display);
        f.now = f.now.addMillis(1000);
        p->toggleSlowerPlayback();   // the estimate so far is kept at the old speed
        QVERIFY(waitUntil([&] { return p->position().positionMs() == afterOneSecond; }));
        settings.setAudioPlaybackSpeed(before);
    }

    // In play mode the last verse's end waits to be recorded, and after the listen-back the
    // passage is completed; the primary button then starts over at the first verse.
    void playModeEnd()
    {
        ZuzedudeFixture f;
        ZuzedudePracticeScreen* p = f.resume(ZuzedudeFixture::genesis(1, 1, 2, 6000));
        QVERIFY(p);
        QCOMPARE(p->position().verseIndex(), 1);
        QVERIFY(tap(p, [&] { return p->bibleAudioPlaying(); }));
        f.now = f.now.addMillis(6000);
        f.audio.end();
        QVERIFY(waitUntil([&] { return p->completed(); }));
        QCOMPARE(p->stateLabel(), QStringLiteral("Ready to record"));
        QVERIFY(f.storedState()->completedAt);
        QCOMPARE(f.storedPassage()->positionMs, 12000);
        QVERIFY(tap(p, [&] { return p->recording(); }));   // record the last segment
        QVERIFY(tap(p, [&] { return p->listeningBack(); }));   // stop and hear it
        f.audio.end();
        QVERIFY(waitUntil([&] { return !p->listeningBack(); }));
        QCOMPARE(p->stateLabel(), QStringLiteral("Completed"));
        QVERIFY(tap(p, [&] { return p->bibleAudioPlaying(); }));
        QCOMPARE(f.audio.lastPlay(), QStringLiteral("play verse:heb:GEN:001:001 @0"));
        QCOMPARE(p->position().verseIndex(), 0);
        QCOMPARE(p->activitySession()->answeredCount(), int64_t(0));   // nothing is scored
    }

    // In study mode the passage's end saves one result and the next passage plays at once.
    void studyModeChainsPassages()
    {
        ZuzedudeFixture f;
        StudyScope scope = f.h.scopes().scope();
        scope.corpus = StudyCorpus::custom;
        scope.customStartBook = 1;
        scope.customStartChapter = 1;
        scope.customEndBook = 1;
        scope.customEndChapter = 3;
        scope.languageCode = QStringLiteral("H");
        runTask(f.h.scopes().update(scope));
        ZuzedudePracticeScreen* p = f.resume(ZuzedudeFixture::genesis(1, 1, 1), GamePlayMode::study);
        QVERIFY(p);
        GameSession* first = p->activitySession();
        QVERIFY(tap(p, [&] { return p->bibleAudioPlaying(); }));
        f.audio.end();
        QVERIFY(waitUntil([&] { return p->activitySession() != first && p->loaded() && p->bibleAudioPlaying(); },
                          std::chrono::seconds(60)));
        QVERIFY(!p->position().readyToRecord());   // the finished passage's last segment is not offered
        QCOMPARE(p->passage().verses.size(), 1);
        QVERIFY(p->passage().chapter <= 3);
        QVERIFY(f.audio.lastPlay().endsWith(QStringLiteral(" @0")));
        auto& db = f.h.services.get<UserDatabase>().database();
        QVERIFY(waitUntil([&] {
            return db.queryOne("SELECT COUNT(*) FROM game_scores WHERE game_id = 'zuzedude'")->at(0).toLongLong() == 1;
        }));
    }

    // The fresh default scope spans the Hebrew Bible, and only Genesis 1–3 has audio here: the
    // chain goes on passage after passage within those chapters.
    void studyModeChainsOnTheDefaultScope()
    {
        ZuzedudeFixture f;
        runTask(f.h.scopes().reset());
        ZuzedudePracticeScreen* p = f.resume(ZuzedudeFixture::genesis(1, 1, 1), GamePlayMode::study);
        QVERIFY(p);
        QVERIFY(tap(p, [&] { return p->bibleAudioPlaying(); }));
        for (int chained = 0; chained < 6; ++chained) {
            GameSession* before = p->activitySession();
            f.audio.end();
            QVERIFY2(waitUntil([&] { return p->activitySession() != before && p->loaded() && p->bibleAudioPlaying(); },
                               std::chrono::seconds(60)),
                     qPrintable(f.h.snackText()));
            QCOMPARE(p->passage().bookId, 1);
            QVERIFY(p->passage().chapter <= 3);
        }
    }

    // No next passage in a scope without audio: the message waits with Retry, and leaves with the page.
    void aFailedNextPassageGoesWithItsPage()
    {
        ZuzedudeFixture f;
        f.narrowToRuth();
        ZuzedudePracticeScreen* p = f.resume(ZuzedudeFixture::genesis(1, 1, 1), GamePlayMode::study);
        QVERIFY(p);
        QVERIFY(tap(p, [&] { return p->bibleAudioPlaying(); }));
        f.audio.end();
        QVERIFY(waitUntil([&] { return f.h.snackText().startsWith(QStringLiteral("Unable to prepare the next passage: ")); },
                          std::chrono::seconds(60)));
        SnackBarHost* host = SnackBarHost::of(p);
        QCOMPARE(host->actionLabel(), QStringLiteral("Retry"));
        // A newer message puts it back in the queue; it leaves with the page from there too.
        host->showMessage(QStringLiteral("Copied."), std::chrono::milliseconds(50));
        QCOMPARE(host->waitingCount(), 1);
        f.h.navigator().pop();
        QVERIFY(waitUntil([&] { return !f.entry->busy(); }));
        QTest::qWait(200);   // past the newer message's time
        QVERIFY2(!f.h.snackText().startsWith(QStringLiteral("Unable to prepare")), qPrintable(f.h.snackText()));
        runTask(f.h.scopes().reset());
    }

    // Leaving keeps a recording cut short as the latest one without counting it; a page pushed
    // over the practice page stops its audio.
    void leavingWhileRecording()
    {
        ZuzedudeFixture f;
        ZuzedudePracticeScreen* p = f.resume(ZuzedudeFixture::genesis(1, 1, 2));
        QVERIFY(p);
        QVERIFY(tap(p, [&] { return p->bibleAudioPlaying(); }));
        f.now = f.now.addMillis(2000);
        QVERIFY(tap(p, [&] { return p->recording(); }));
        const QString path = *p->latestRecordingPath();
        p->stopPlayback();
        QVERIFY(waitUntil([&] { return !p->recording(); }));
        QCOMPARE(*p->latestRecordingPath(), path);
        QVERIFY(QFileInfo::exists(path));
        QCOMPARE(f.storedState()->recordCycles, 0);

        // Still a segment to record: the skip control plays the next verse.
        p->advanceToNextVerseAndPlay();
        QVERIFY(waitUntil([&] { return p->bibleAudioPlaying() && !p->busy(); }));
        auto* cover = new QWidget;
        spawn(f.h.navigator().push(std::make_unique<Route>(RouteSettings{QStringLiteral("cover"), {}}, RouteKind::page, cover)),
              "cover");
        QVERIFY(waitUntil([&] { return !p->bibleAudioPlaying() && f.audio.state() == AudioPlaybackState::stopped; }));
        f.h.navigator().pop();
    }

    // A deck practice records one assessment for the passage's card however often the passage is
    // completed in the session: assisted, and not correct.
    void oneDeckAssessmentPerPassage()
    {
        ZuzedudeFixture f;
        // "Sweat": its one verse, Genesis 3:19, is in the shipped audio (a card's pool target is one
        // of its verses at random, and only Genesis 1-3 has audio here).
        const VocabDeck deck = f.h.studyDeck(QStringLiteral("Genesis 1 sounds"), QStringList{"H2188"});
        QVERIFY(f.open());
        f.entry->recommendPassage();   // the planner's card in its verse
        QVERIFY(waitUntil([&] { return f.entry->practicePage() || !f.h.snackText().isEmpty(); }, std::chrono::seconds(30)));
        ZuzedudePracticeScreen* p = f.practice();
        QVERIFY2(p, qPrintable(f.h.snackText()));
        QVERIFY(p->anchor() && p->anchor()->strongsKey);
        QCOMPARE(p->passage().label(), QStringLiteral("Gen 3:19"));
        for (int round = 0; round < 2; ++round) {
            QVERIFY(tap(p, [&] { return p->bibleAudioPlaying(); }));
            f.audio.end();
            QVERIFY(waitUntil([&] { return p->completed(); }));
            QVERIFY(tap(p, [&] { return p->recording(); }));
            QVERIFY(tap(p, [&] { return p->listeningBack(); }));
            f.audio.end();
            QVERIFY(waitUntil([&] { return !p->listeningBack() && p->stateLabel() == QStringLiteral("Completed"); }));
        }
        auto& db = f.h.services.get<UserDatabase>().database();
        const QString rows = QStringLiteral("SELECT %1 FROM vocab_deck_item_progress WHERE deck_id = '%2'");
        QVERIFY(waitUntil([&] { return db.queryOne(rows.arg("COUNT(*)", deck.deckId))->at(0).toLongLong() == 1; }));
        QTest::qWait(100);
        QCOMPARE(db.queryOne(rows.arg("COUNT(*)", deck.deckId))->at(0).toLongLong(), 1);
        QCOMPARE(db.queryOne(rows.arg("strongs_key", deck.deckId))->at(0).toString(), *p->anchor()->strongsKey);
        // Assisted: seen once, neither a success nor a miss.
        QCOMPARE(db.queryOne(rows.arg("exposure_count", deck.deckId))->at(0).toLongLong(), 1);
        QCOMPARE(db.queryOne(rows.arg("miss_count", deck.deckId))->at(0).toLongLong(), 0);
        QCOMPARE(db.queryOne(rows.arg("correct_count", deck.deckId))->at(0).toLongLong(), 0);
        runTask(f.h.scopes().reset());
    }

    void removedRecording()
    {
        ZuzedudeFixture f;
        ZuzedudePracticeScreen* p = f.resume(ZuzedudeFixture::genesis(1, 1, 2));
        QVERIFY(p);
        QVERIFY(tap(p, [&] { return p->bibleAudioPlaying(); }));
        f.now = f.now.addMillis(2000);
        QVERIFY(tap(p, [&] { return p->recording(); }));
        QFile::remove(*p->latestRecordingPath());
        QVERIFY(tap(p, [&] { return !p->recording(); }));   // stops, then finds nothing to play
        QVERIFY(waitUntil([&] { return f.h.snackText() == QStringLiteral("No ZUZEDUDE recording is available."); }));
        QVERIFY(!p->latestRecordingPath());
        QVERIFY(!p->listeningBack());
        QCOMPARE(f.storedState()->recordCycles, 1);
    }

    void failures()
    {
        ZuzedudeFixture f;
        Preferences::shared().setString(f.lastPassageKey(), ZuzedudeFixture::genesis(1, 1, 1).encode());
        QVERIFY(f.open());
        // A player that cannot start says so and leaves the controls usable.
        f.audio.failPlay = QStringLiteral("No audio output device is available.");
        f.entry->resumeLastPassage();
        ZuzedudePracticeScreen* p = f.practice();
        QVERIFY(p);
        QVERIFY(tap(p, [&] { return !f.h.snackText().isEmpty(); }));
        QCOMPARE(f.h.snackText(),
                 QStringLiteral("Unable to play ZUZEDUDE audio: No audio output device is available."));
        QVERIFY(!p->bibleAudioPlaying() && !p->busy());
        // Nothing sounded: a minute later the page closes and no practice time was counted.
        f.now = f.now.addMillis(60000);
        f.h.navigator().pop();
        QVERIFY(waitUntil([&] { return !f.entry->busy(); }));
        QVERIFY(f.storedState());
        QCOMPARE(f.storedState()->totalPracticeMs, 0);
        QCOMPARE(f.storedState()->practiceMinutes(), 0);
    }

    void missingVerseAudioFailsTheLoad()
    {
        ZuzedudeFixture f;
        // The entry finds the verse's audio installed; by the time the page loads it is gone.
        Preferences::shared().setString(f.lastPassageKey(), ZuzedudeFixture::genesis(3, 24, 24).encode());
        QVERIFY(f.open());
        struct NoneAudio final : BibleAudioService {
            QCoro::Task<std::optional<VerseAudioMetadata>> metadataForVerse(int, int, int) override { co_return std::nullopt; }
            QCoro::Task<void> prefetchAroundVerse(int, int) override { co_return; }
        };
        f.entry->setPracticeSetup([&](ZuzedudePracticeArgs& a) {
            a.audio = &f.audio;
            a.bibleAudio = std::make_shared<NoneAudio>();
        });
        f.entry->resumeLastPassage();
        ZuzedudePracticeScreen* page = nullptr;
        QVERIFY(waitUntil([&] {
            page = f.entry->practicePage();
            return page && page->loadFailure();
        }, std::chrono::seconds(30)));
        QCOMPARE(*page->loadFailure(), QStringLiteral("Bad state: Missing Hebrew Bible audio for Gen 3:24."));
    }
};

ZYV_TEST_MAIN(TestZuzedudePracticeScreen)
} // namespace tst_zuzedude_practice_screen
#include "tst_zuzedude_practice_screen.moc"
