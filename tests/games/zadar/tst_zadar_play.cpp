// ZADAR end to end on the real corpus and the built-in song pack, without a resource server, played
// into a null sink: a new learner finds three songs, learns Psalm 23 with the sound heard and the
// highlight moving, sings it in challenge mode to the outro and one stored score, and sings in study
// mode where each run is saved and the song starts again. Also checks the pack the builder wrote.
#include "core/audio/audio_playback_service.h"
#include "core/user_data/user_database.h"
#include "data/bible_repository.h"
#include "features/play/game_flow/game_route_lease.h"
#include "games/zadar/zadar_challenge_screen.h"
#include "games/zadar/zadar_game_play_screen.h"
#include "games/zadar/zadar_learn_screen.h"
#include "games/zadar/zadar_song_pack_repository.h"
#include "games/zadar/zadar_song_views.h"
#include "platform/sqlite/database.h"
#include "support/game_page_harness.h"
#include "support/resource_fixtures.h"
#include "support/sink_listener.h"

#include <QElapsedTimer>
#include <QTest>

#include <memory>

using namespace zyv;
using namespace zyv::test;

namespace {

QString builtInPack()
{
    return ZadarSongPackRepository::defaultBuiltInDirectory();
}

ZadarGamePlayScreen* zadarList(GamePageHarness& h, GamePlayMode mode)
{
    GamePlayScreen* page = h.open(QStringLiteral("zadar"), mode);
    ZadarGamePlayScreen* list = nullptr;
    waitUntil([&] {
        list = page ? qobject_cast<ZadarGamePlayScreen*>(page->game()) : nullptr;
        return list && !list->loading();
    }, std::chrono::seconds(20));
    return list;
}

ZadarSongTile* tileOf(ZadarGamePlayScreen* list, const QString& songId)
{
    for (auto* tile : list->tiles())
        if (tile->entry().songId == songId)
            return tile;
    return nullptr;
}

ZadarChallengeScreen* topChallenge(GamePageHarness& h)
{
    const Route* top = h.navigator().top();
    QWidget* content = top ? top->content() : nullptr;
    if (auto* boundary = qobject_cast<GameRouteBoundary*>(content))
        content = boundary->child();
    return qobject_cast<ZadarChallengeScreen*>(content);
}

int64_t scoreRows(GamePageHarness& h)
{
    return h.services.get<UserDatabase>().database()
        .queryOne("SELECT COUNT(*) FROM game_scores WHERE game_id = 'zadar'")->at(0).toLongLong();
}

ZadarLearnScreen* openLearn(ZadarGamePlayScreen* list, const QString& songId)
{
    ZadarSongTile* tile = tileOf(list, songId);
    if (!tile)
        return nullptr;
    tile->click();
    ZadarLearnScreen* learn = nullptr;
    waitUntil([&] {
        learn = qobject_cast<ZadarLearnScreen*>(list->openPage());
        return learn && learn->song();
    }, std::chrono::seconds(20));
    return learn && learn->song() ? learn : nullptr;
}

ZadarChallengeScreen* openChallenge(GamePageHarness& h, ZadarLearnScreen* learn)
{
    learn->openChallengeMode();
    ZadarChallengeScreen* challenge = nullptr;
    waitUntil([&] {
        challenge = topChallenge(h);
        return challenge && challenge->session();
    }, std::chrono::seconds(20));
    return challenge && challenge->session() ? challenge : nullptr;
}

// The pages' clock: real time until a case has seen what needs the song in real time (the sound
// heard, the highlight moving, answers before and at a pause), then faster, as the rest of the song
// is only waited through. The sound restarts where the song stands after each blank.
class SongClock {
public:
    SongClock() { m_real.start(); }
    int64_t nowMs() const { return m_baseMs + int64_t(double(m_real.elapsed() - m_baseRealMs) * m_rate); }
    void setRate(double rate)
    {
        m_baseMs = nowMs();
        m_baseRealMs = m_real.elapsed();
        m_rate = rate;
    }

private:
    QElapsedTimer m_real;
    int64_t m_baseMs = 0;
    int64_t m_baseRealMs = 0;
    double m_rate = 1;
};

// Every page runs on the case's clock, with shorter countdowns (8 steps of `countdownStep`).
void pageSetup(ZadarGamePlayScreen* list, std::shared_ptr<SongClock> clock, std::chrono::milliseconds countdownStep)
{
    list->setPageSetup([clock, countdownStep](ZadarPageArgs& args) {
        args.countdownStep = countdownStep;
        args.monotonicMs = [clock] { return clock->nowMs(); };
    });
}

} // namespace

class TestZadarPlay : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        if (!QFileInfo::exists(realCorpusPath()))
            QSKIP("the real corpus is not built");
        if (!QFileInfo::exists(builtInPack() + "/manifest.json"))
            QSKIP("the built-in song pack is not built (scripts/build-corpus)");
    }

    void builtInPackIsTimedAndWhole()
    {
        const auto pack = ZadarSongPackRepository::tryLoadPackDirectory(builtInPack());
        QVERIFY(pack);
        QCOMPARE(pack->songs.size(), size_t(3));
        ZadarSongPackRepository repository({}, builtInPack());
        for (const auto& entry : pack->songs) {
            const ZadarSong song = runTask(repository.loadSong(entry));
            QVERIFY(!song.words().empty());
            for (const auto& line : song.lines)
                for (const auto& word : line.words) {
                    QVERIFY2(word.startMs >= line.startMs && word.endMs <= line.endMs && word.startMs < word.endMs,
                             qPrintable(word.wordId));
                    QVERIFY(word.endMs <= song.audio.durationMs);
                    QCOMPARE(word.normalized, ZadarSong::normalizeText(word.text));
                }
            // 22,050 Hz mono 16-bit PCM: its length is its duration.
            const QByteArray wav = readAll(repository.audioFilePath(entry));
            QVERIFY(wav.startsWith("RIFF"));
            const int64_t wavMs = (wav.size() - 44) / 2 * 1000 / 22050;
            QVERIFY2(std::abs(wavMs - song.audio.durationMs) <= 50, qPrintable(entry.songId));
            QCOMPARE(song.references.size(), size_t(1));
        }
        const ZadarSong psalm = runTask(repository.loadSong(pack->songs.front()));
        QCOMPARE(psalm.direction, ZadarTextDirection::rtl);
        QCOMPARE(psalm.words().size(), size_t(57));
        // It aims at 22 blanks; a random draw of words not side by side may end with fewer.
        int eligible = 0;
        for (const auto& word : psalm.words())
            eligible += word.challengeEligible && word.index > 1 && word.index < 56 ? 1 : 0;
        QCOMPARE(ZadarChallengePlan::targetCount(eligible), 22);
        const size_t blanks = ZadarChallengePlan::forSong(psalm).blanks.size();
        QVERIFY(blanks >= 15 && blanks <= 22);
    }

    void plainReferencesOpenTheReader_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("label");
        QTest::newRow("en dash range") << QString::fromUtf8("Psalms 23:1\u20136") << "Psalms 23:1";
        QTest::newRow("song of songs, dot") << "Song of Songs 2.4" << "Song of Songs 2:4";
        QTest::newRow("alias") << "Jn 1:1" << "John 1:1";
        QTest::newRow("no verse part") << "Psalm 151" << "";
    }

    void plainReferencesOpenTheReader()
    {
        QFETCH(QString, text);
        QFETCH(QString, label);
        GamePageHarness h;
        const auto verse = runTask(parseZadarPlainVerseReference(h.services.getShared<BibleRepository>(), text));
        QCOMPARE(verse ? verse->label : QString(), label);
        if (!label.isEmpty())
            return;
        ZadarSongReference reference;
        reference.ref = text;
        openZadarReference(h.top(), h.services, reference);
        QVERIFY(waitUntil([&] { return h.snackText() == "Could not open Bible reference: " + text; }));
    }

    void aNewLearnerLearnsThenSingsPsalm23()
    {
        if (!nullSinkOutputHere())
            QSKIP("needs the null sink (tests/support/with_null_sink.sh)");
        GamePageHarness h;
        ZadarGamePlayScreen* list = zadarList(h, GamePlayMode::play);
        QVERIFY(list);
        QCOMPARE(list->tiles().size(), 3);
        // A blank stays open long enough for the theme pictures taken at it (ZYV_TEST_SHOTS); the
        // answer at a pause comes as soon as the pause is seen, before any countdown step.
        const auto clock = std::make_shared<SongClock>();
        pageSetup(list, clock, std::chrono::milliseconds(qEnvironmentVariableIsEmpty("ZYV_TEST_SHOTS") ? 40 : 150));
        saveThemeShots(h, QStringLiteral("zadar-list"), [] {});

        // Learn: the sound is heard and the highlight moves with it.
        ZadarLearnScreen* learn = openLearn(list, "psalm-23");
        QVERIFY(learn);
        QCOMPARE(list->tiles().first()->entry().songId, QStringLiteral("psalm-23"));
        SinkListener sink;
        learn->togglePlayback();
        QVERIFY(waitUntil([&] { return learn->playing(); }, std::chrono::seconds(20)));
        QVERIFY(waitUntil([&] { return learn->lyrics()->activeWord().has_value(); }, std::chrono::seconds(10)));
        const QString first = learn->lyrics()->activeWord()->wordId;
        QVERIFY(waitUntil([&] {
            return learn->lyrics()->activeWord() && learn->lyrics()->activeWord()->wordId != first;
        }, std::chrono::seconds(10)));
        QVERIFY(waitUntil([&] { return sink.peak() > 1000; }, std::chrono::seconds(10)));
        saveThemeShots(h, QStringLiteral("zadar-learn"), [] {});

        // Challenge: a blank answered before its pause, one at it, the rest left to time out.
        ZadarChallengeScreen* challenge = openChallenge(h, learn);
        QVERIFY(challenge);
        QVERIFY(challenge->session()->blanks().size() >= 15);
        // The harness keeps one home for the program: rows of earlier cases stay.
        const int64_t rowsBefore = scoreRows(h);
        challenge->playAction();
        QVERIFY(waitUntil([&] { return challenge->playing(); }, std::chrono::seconds(20)));
        QVERIFY(waitUntil([&] { return challenge->answerPanelShown() && !challenge->awaiting(); }, std::chrono::seconds(20)));
        challenge->answer(challenge->session()->currentBlank()->word.text);
        QCOMPARE(*challenge->status(), QStringLiteral("Correct"));
        QVERIFY(waitUntil([&] { return challenge->awaiting(); }, std::chrono::seconds(20)));
        saveThemeShots(h, QStringLiteral("zadar-challenge"), [] {});
        challenge->answer(challenge->session()->currentBlank()->word.text);
        QCOMPARE(*challenge->status(), QStringLiteral("Correct - keep singing"));
        QVERIFY(waitUntil([&] { return challenge->session()->timeouts() >= 1; }, std::chrono::seconds(40)));
        // To the end of the song and the outro; the score is stored once.
        clock->setRate(8);
        QVERIFY(waitUntil([&] { return scoreRows(h) == rowsBefore + 1; }, std::chrono::seconds(150)));
        QTest::qWait(300);
        QCOMPARE(scoreRows(h), rowsBefore + 1);
    }

    void studyRunsAreSavedAndTheSongStartsAgain()
    {
        if (!nullSinkOutputHere())
            QSKIP("needs the null sink (tests/support/with_null_sink.sh)");
        GamePageHarness h;
        ZadarGamePlayScreen* list = zadarList(h, GamePlayMode::study);
        QVERIFY(list);
        // No answer is given and no picture taken: every blank times out at once.
        const auto clock = std::make_shared<SongClock>();
        pageSetup(list, clock, std::chrono::milliseconds(20));
        ZadarLearnScreen* learn = openLearn(list, "john-1-prologue");
        QVERIFY(learn);
        ZadarChallengeScreen* challenge = openChallenge(h, learn);
        QVERIFY(challenge);
        const QStringList firstBlanks = [&] {
            QStringList ids;
            for (const auto& b : challenge->session()->blanks())
                ids << b.id;
            return ids;
        }();
        const int64_t rowsBefore = scoreRows(h);
        clock->setRate(8);
        challenge->playAction();
        QVERIFY(waitUntil([&] { return scoreRows(h) == rowsBefore + 1; }, std::chrono::seconds(150)));
        // The song that starts again runs in real time.
        clock->setRate(1);
        QVERIFY(waitUntil([&] { return challenge->playing() && challenge->session(); }, std::chrono::seconds(20)));
        QVERIFY(challenge->carriedScore() > 0);
        QCOMPARE(challenge->carriedScore(), challenge->shownScore());
        QVERIFY(challenge->session()->currentBlank());
        QStringList again;
        for (const auto& b : challenge->session()->blanks())
            again << b.id;
        QVERIFY2(again != firstBlanks || again.size() < 3, qPrintable(again.join(",") + " / " + firstBlanks.join(",")));
    }
};

ZYV_TEST_MAIN(TestZadarPlay)
#include "tst_zadar_play.moc"
