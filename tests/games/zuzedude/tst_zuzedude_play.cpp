// ZUZEDUDE end to end on the real corpus and the installed Genesis audio, played into a null sink
// and recorded from its remapped monitor: a new learner practises Genesis 1:1–3, comes back to it,
// and goes through passages in study; without a sound server both devices say they are missing.
#include "core/audio/audio_playback_service.h"
#include "core/user_data/user_database.h"
#include "games/zuzedude/zuzedude_practice_views.h"
#include "platform/sqlite/database.h"
#include "support/sink_listener.h"
#include "support/zuzedude_practice_fixture.h"
#include "support/without_sound_server.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QProcess>
#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace tst_zuzedude_play {

namespace {

// Both halves are needed: the null sink to play into, and an input from which the recorder can
// take sound.
bool soundHere()
{
    return nullSinkOutputHere() && !QMediaDevices::audioInputs().isEmpty();
}

// Waits until the page has finished its current step; false means it was still busy after 20
// seconds.
bool idle(ZuzedudePracticeScreen* p)
{
    return waitUntil([&] { return !p->busy(); }, std::chrono::seconds(20));
}

} // namespace

class TestZuzedudePlay : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        if (!QFileInfo::exists(realCorpusPath()))
            QSKIP("the real corpus is not built");
    }

    void aNewLearnerPractisesGenesisOne()
    {
        if (!soundHere())
            QSKIP("needs the null sink and its remapped source (tests/support/with_null_sink.sh)");
        // Passing false turns off the fixture's scripted audio, so the real player and recorder
        // run.
        ZuzedudeFixture f(false);
        QVERIFY(f.open());
        QVERIFY(f.choose(1, 1, 1, 3));
        ZuzedudePracticeScreen* p = f.practice();
        QVERIFY(p);
        QCOMPARE(p->passage().label(), QStringLiteral("Gen 1:1-3"));
        // Genesis 1:1 has seven words in Hebrew, which shows that the verse text comes from the
        // real corpus.
        QCOMPARE(p->passageView()->lineForVerse(1)->wordTexts().size(), 7);
        auto& audio = f.h.services.get<AudioPlaybackService>();

        // Verse 1 is heard to its end, and waits to be repeated.
        SinkListener sink;
        // The same action means something else at each stage: here it plays the verse, later it
        // starts a recording, and pressed once more it ends the recording and plays it back. Each
        // press therefore waits for the state before it.
        p->handlePrimaryAction();
        QVERIFY(waitUntil([&] { return p->bibleAudioPlaying(); }, std::chrono::seconds(20)));
        QCOMPARE(p->stateLabel(), QStringLiteral("Listening"));
        QVERIFY(waitUntil([&] { return p->position().readyToRecord(); }, std::chrono::seconds(30)));
        // The player's state alone would not prove that sound came out, so the level heard at the
        // sink is checked as well.
        QVERIFY2(sink.peak() > 1000, qPrintable(QStringLiteral("peak %1").arg(sink.peak())));
        QCOMPARE(p->position().verseIndex(), 0);
        QVERIFY(!p->completed());

        // Recorded, then heard back to its end.
        p->handlePrimaryAction();
        QVERIFY(waitUntil([&] { return p->recording(); }, std::chrono::seconds(20)));
        // The path is read only once recording has begun, as the optional is dereferenced without
        // a check.
        const QString path = *p->latestRecordingPath();
        // Lets the file grow past 44144 bytes before stopping, so that there is something to hear
        // back.
        QVERIFY(waitUntil([&] { return QFileInfo(path).size() > 44 + 44100; }, std::chrono::seconds(20)));
        p->handlePrimaryAction();
        QVERIFY(waitUntil([&] { return p->listeningBack(); }, std::chrono::seconds(20)));
        QVERIFY(waitUntil([&] { return !p->listeningBack() && !p->busy(); }, std::chrono::seconds(30)));
        // The wait above would also end if the playback broke off, so the player's state is
        // checked too.
        QVERIFY(audio.state() != AudioPlaybackState::error);

        // Skipped on to verse 2, then the page closes.
        p->advanceToNextVerseAndPlay();
        QVERIFY(waitUntil([&] { return p->bibleAudioPlaying() && p->position().verseIndex() == 1; },
                          std::chrono::seconds(20)));
        // Plays for a second so that the position stored on closing lies inside verse 2.
        QTest::qWait(1000);
        f.h.navigator().pop();
        QVERIFY(waitUntil([&] { return !f.entry->busy(); }, std::chrono::seconds(20)));

        // Read only after the page has closed and the entry is idle, when the totals have been
        // stored.
        const auto state = f.storedState();
        QVERIFY(state);
        QCOMPARE(state->practiceMinutes(), 1);
        QCOMPARE(state->recordCycles, 1);
        QCOMPARE(state->replayCycles, 1);
        QStringList chips;
        for (ZuzedudePracticeChip* chip : f.entry->summaryCard()->chips())
            chips << chip->text();
        QVERIFY(chips.contains(QStringLiteral("Practice minutes: 1")));
        QVERIFY(chips.contains(QStringLiteral("Recordings: 1")));
        QVERIFY(chips.contains(QStringLiteral("Replays: 1")));
        // Only the start is compared, because the time depends on how far this run played.
        QVERIFY(f.entry->continueTile()->subtitle().startsWith(QStringLiteral("Gen 1:1-3 - at ")));

        // "Continue last practice" opens verse 2 where it was left.
        const int64_t stored = f.storedPassage()->positionMs;
        QVERIFY(stored > 0);
        f.entry->resumeLastPassage();
        ZuzedudePracticeScreen* again = nullptr;
        QVERIFY(waitUntil([&] {
            again = f.entry->practicePage();
            return again && again != p && again->loaded();
        }, std::chrono::seconds(30)));
        // Indices start at 0, so 1 is verse 2. The page finds the verse from the stored position,
        // which counts through the whole passage.
        QCOMPARE(again->position().verseIndex(), 1);
        QCOMPARE(again->position().totalPositionMs(), stored);
        f.h.navigator().pop();
        QVERIFY(waitUntil([&] { return !f.entry->busy(); }, std::chrono::seconds(20)));
    }

    void studyGoesFromPassageToPassage()
    {
        if (!soundHere())
            QSKIP("needs the null sink and its remapped source (tests/support/with_null_sink.sh)");
        ZuzedudeFixture f(false);
        StudyScope scope = f.h.scopes().scope();
        scope.corpus = StudyCorpus::custom;
        scope.customStartBook = 1;
        scope.customStartChapter = 1;
        scope.customEndBook = 1;
        scope.customEndChapter = 3;
        scope.languageCode = QStringLiteral("H");
        // Narrowed to chapters with installed audio, so that study can find a next passage to go
        // on to.
        runTask(f.h.scopes().update(scope));
        QVERIFY(f.open(GamePlayMode::study));
        QVERIFY(f.choose(1, 1, 1, 1));
        ZuzedudePracticeScreen* p = f.practice();
        QVERIFY(p);
        // Kept only for comparison: a different session shows that the page has moved on to
        // another passage.
        GameSession* first = p->activitySession();
        p->handlePrimaryAction();
        // There is one press in all: when the verse ends, study brings the next passage and plays
        // it by itself. The long limit leaves time for the first verse to be heard out.
        QVERIFY(waitUntil([&] { return p->activitySession() != first && p->bibleAudioPlaying(); },
                          std::chrono::seconds(60)));
        QCOMPARE(p->passage().verses.size(), 1);
        auto& db = f.h.services.get<UserDatabase>().database();
        // Exactly one score is expected, as the first passage is finished and the second has only
        // begun. The row may be written a little after the new session starts, hence the wait.
        QVERIFY(waitUntil([&] {
            return db.queryOne("SELECT COUNT(*) FROM game_scores WHERE game_id = 'zuzedude'")->at(0).toLongLong() == 1;
        }, std::chrono::seconds(20)));
        f.h.navigator().pop();
        QVERIFY(waitUntil([&] { return !f.entry->busy(); }, std::chrono::seconds(20)));
    }

    // Without a sound server nothing pretends: playing and recording each say what is missing.
    void noSoundServer()
    {
        if (!qEnvironmentVariableIsEmpty("ZYV_TEST_NULL_SINK")) {
            // Beside the null sink, this case runs again in a child that reaches no sound server.
            QByteArray output;
            // The child's output becomes the failure message, because its own checks are not seen
            // here.
            QVERIFY2(runCaseWithoutSoundServer(QStringLiteral("noSoundServer"), &output), output.constData());
            return;
        }
        if (!QMediaDevices::audioOutputs().isEmpty() || !QMediaDevices::audioInputs().isEmpty())
            QSKIP("this computer has sound devices");
        ZuzedudeFixture f(false);
        // Stores a passage directly, so the page can be reached by resuming, without the picker.
        Preferences::shared().setString(f.lastPassageKey(), ZuzedudeFixture::genesis(1, 1, 2).encode());
        QVERIFY(f.open());
        f.entry->resumeLastPassage();
        ZuzedudePracticeScreen* p = f.practice();
        QVERIFY(p);
        p->handlePrimaryAction();
        QVERIFY(waitUntil([&] {
            return f.h.snackText()
                == QStringLiteral("Unable to play ZUZEDUDE audio: No audio output device is available.");
        }, std::chrono::seconds(20)));
        // A failed start must leave the page idle and not marked as playing.
        QVERIFY(idle(p));
        QVERIFY(!p->bibleAudioPlaying());
        QCOMPARE(p->stateLabel(), QStringLiteral("Audio error"));   // the player says what it is
        // The page's own recorder: there is no microphone to ask.
        const auto recorder = ZuzedudeRecordingService::overMicrophone();
        // Stays empty if the recorder starts after all, so the comparison below fails in that case
        // too.
        QString refused;
        try {
            runTask(recorder->start({}, QStringLiteral("Gen_1_1_0_2000")));
        } catch (const ZuzedudeRecordingException& error) {
            refused = error.message();
        }
        QCOMPARE(refused, QStringLiteral("No microphone is available on this computer."));
    }

    void pictures()
    {
        if (qEnvironmentVariableIsEmpty("ZYV_TEST_SHOTS"))
            QSKIP("set ZYV_TEST_SHOTS to a folder for the pictures");
        ZuzedudeFixture f;   // scripted audio: the pictures hold still
        f.storePractice(7500, 185000, 2, 3, true);
        QVERIFY(f.open());
        saveThemeShots(f.h, QStringLiteral("zuzedude-entry"), [] {});
        f.entry->choosePassage();
        QVERIFY(f.picker());
        saveThemeShots(f.h, QStringLiteral("zuzedude-picker"), [] {});
        f.picker()->cancelButton()->click();
        QVERIFY(waitUntil([&] { return !f.entry->busy(); }));
        f.entry->resumeLastPassage();
        ZuzedudePracticeScreen* p = f.practice();
        QVERIFY(p);
        p->handlePrimaryAction();
        // Waits for the page to be idle as well, so the picture does not catch it halfway through
        // a change.
        QVERIFY(waitUntil([&] { return p->bibleAudioPlaying() && !p->busy(); }));
        saveThemeShots(f.h, QStringLiteral("zuzedude-practice"), [] {});
        // The fixture's time is moved by hand, here by 2.5 seconds between the start of the verse
        // and the next press.
        f.now = f.now.addMillis(2500);
        // Pressed while the verse is still playing, which goes straight to recording without
        // hearing it to its end.
        p->handlePrimaryAction();
        QVERIFY(waitUntil([&] { return p->recording() && !p->busy(); }));
        saveThemeShots(f.h, QStringLiteral("zuzedude-recording"), [] {});
    }
};

ZYV_TEST_MAIN(TestZuzedudePlay)
} // namespace tst_zuzedude_play
#include "tst_zuzedude_play.moc"
