/*
 * Checks a passage builder against a small fixture corpus and an audio service whose answers are
 * set verse by verse. One repository and one fake service are made at the start and shared by the
 * cases, so a case sets both fields of the fake before it builds. The builder's tasks are run to
 * their end, and the cases then compare the passage's label and verses, ask again about its audio
 * after the fake has changed, or expect an exception once the guard's condition turns false.
 */
#include "core/audio/bible_audio_service.h"
#include "core/progression/scoring_v2/stale_score_snapshot.h"
#include "data/bible_repository.h"
#include "features/play/game_flow/game_load_guard.h"
#include "games/zuzedude/zuzedude_passage_builder.h"
#include "platform/async/db_worker.h"
#include "platform/errors/user_facing_error.h"
#include "platform/sqlite/database.h"
#include "support/fixture_corpus.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QSet>
#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace {

// Audio for the listed Genesis 1 verses; the verse in `throwing` fails as a lookup with no server does.
class FakeBibleAudio final : public BibleAudioService {
public:
    QSet<int> genesisOne;
    // Verse numbers start at 1, so 0 makes no lookup fail.
    int throwing = 0;
    QCoro::Task<std::optional<VerseAudioMetadata>> metadataForVerse(int bookId, int chapter, int verse) override
    {
        // Tested before the set, so a verse listed in genesisOne can still fail: with {1, 2, 3, 4,
        // 5} and throwing at 3, verse 3 throws. The exception reaches the caller when it awaits
        // the task.
        if (bookId == 1 && chapter == 1 && verse == throwing)
            throw UserFacingError(QStringLiteral("No server is configured for this build."));
        if (bookId != 1 || chapter != 1 || !genesisOne.contains(verse))
            co_return std::nullopt;
        co_return VerseAudioMetadata{QStringLiteral("verse:heb:GEN:001:%1").arg(verse, 3, 10, QChar(u'0')), 4000, {}, {}};
    }
    QCoro::Task<void> prefetchAroundVerse(int, int) override { co_return; }
};

PendingCorpusConnection zuzedudeFixtureConnection(const QString& path)
{
    auto worker = std::make_shared<DbWorker>(sql::Database::open(path, {sql::OpenMode::ReadOnly}));
    // The worker goes in as a parameter, not a capture: a coroutine keeps its parameters in its
    // own frame, while captures would die with the temporary lambda.
    return PendingCorpusConnection([](CorpusConnection w) -> QCoro::Task<CorpusConnection> { co_return w; }(worker));
}

} // namespace

class TestZuzedudeEntry : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void playablePassage_data();
    void playablePassage();
    void storedPassageAudio();
    void staleGuardEndsTheBuild();

private:
    // Declared first, so it is destroyed last, after the repository that reads a file inside it.
    TestHome m_home;
    std::shared_ptr<BibleRepository> m_bible;
    std::shared_ptr<FakeBibleAudio> m_audio;
};

void TestZuzedudeEntry::initTestCase()
{
    const QString corpus = m_home.file(QStringLiteral("corpus.sqlite"));
    writeFixtureCorpus(corpus, true);   // Genesis 1:1-5, 1:31, 2:1
    m_bible = std::make_shared<BibleRepository>(zuzedudeFixtureConnection(corpus));
    m_audio = std::make_shared<FakeBibleAudio>();
}

void TestZuzedudeEntry::playablePassage_data()
{
    QTest::addColumn<int>("book");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("fixedEnd");   // 0: none
    QTest::addColumn<int>("throwing");
    QTest::addColumn<QString>("label");  // empty: no passage
    QTest::newRow("three verses") << 1 << 3 << 1 << 0 << 0 << "Gen 1:1-3";
    QTest::newRow("eight verses stop before the first without audio") << 1 << 8 << 1 << 0 << 0 << "Gen 1:1-5";
    QTest::newRow("a failing lookup is no audio") << 1 << 8 << 1 << 0 << 3 << "Gen 1:1-2";
    // Nothing precedes the failure at verse 3, so there is no passage at all, not one that starts
    // at verse 4.
    QTest::newRow("failing first verse") << 1 << 2 << 3 << 0 << 3 << "";
    QTest::newRow("count 0 is one verse") << 1 << 0 << 2 << 0 << 0 << "Gen 1:2";
    QTest::newRow("chosen one verse") << 1 << 1 << 4 << 4 << 0 << "Gen 1:4";
    // A chosen end is all or nothing: verses 1 to 5 have audio but 31 has none, so the range is
    // refused instead of being cut to 1:1-5 as in the second row.
    QTest::newRow("chosen range with a gap") << 1 << 6 << 1 << 31 << 0 << "";
    QTest::newRow("chosen range with a failing lookup") << 1 << 5 << 1 << 5 << 3 << "";
    QTest::newRow("verse not in the chapter") << 1 << 3 << 9 << 0 << 0 << "";
    QTest::newRow("New Testament book") << 43 << 2 << 1 << 0 << 0 << "";
}

void TestZuzedudeEntry::playablePassage()
{
    QFETCH(int, book);
    QFETCH(int, count);
    QFETCH(int, first);
    QFETCH(int, fixedEnd);
    QFETCH(int, throwing);
    QFETCH(QString, label);
    m_audio->genesisOne = {1, 2, 3, 4, 5};
    m_audio->throwing = throwing;
    ZuzedudePassageBuilder builder(m_bible, m_audio);
    const GameLoadGuard guard([] { return true; });
    // A fixedEnd of 0 in the table becomes nullopt, which lets the builder shorten the passage.
    const auto passage = runTask(builder.buildPlayablePassage(book, 1, guard, count, first,
                                                              fixedEnd ? std::optional<int>(fixedEnd) : std::nullopt));
    QCOMPARE(passage ? passage->label() : QString(), label);
    if (passage) {
        QCOMPARE(passage->bookName, QStringLiteral("Genesis"));
        QCOMPARE(passage->positionMs, 0);
        // The verses must run without a hole: 1:1-3 needs 3 - 1 + 1 = 3 entries.
        QCOMPARE(passage->verses.size(), passage->endVerse - passage->startVerse + 1);
        QCOMPARE(passage->verses.first().audioId,
                 QStringLiteral("verse:heb:GEN:001:%1").arg(passage->startVerse, 3, 10, QChar(u'0')));
    }
}

void TestZuzedudeEntry::storedPassageAudio()
{
    m_audio->genesisOne = {1, 2, 3};
    m_audio->throwing = 0;
    ZuzedudePassageBuilder builder(m_bible, m_audio);
    const GameLoadGuard guard([] { return true; });
    const auto passage = runTask(builder.buildPlayablePassage(1, 1, guard, 3, 1));
    QVERIFY(passage);
    QVERIFY(runTask(builder.passageHasAudio(*passage, guard)));
    // The builder shares this fake, so the change takes effect without building again.
    m_audio->genesisOne = {1, 3};   // the audio of a stored verse was removed
    QVERIFY(!runTask(builder.passageHasAudio(*passage, guard)));
    m_audio->genesisOne = {1, 2, 3};
    // The set is whole again, so only the failing lookup can turn the answer to false, and it must
    // not escape as an exception.
    m_audio->throwing = 2;
    QVERIFY(!runTask(builder.passageHasAudio(*passage, guard)));
}

void TestZuzedudeEntry::staleGuardEndsTheBuild()
{
    m_audio->genesisOne = {1, 2, 3};
    m_audio->throwing = 0;
    ZuzedudePassageBuilder builder(m_bible, m_audio);
    bool open = true;
    // Captured by reference, so closing it after the guard is made still reaches the guard. All
    // three verses have audio, so missing audio cannot be what ends the build.
    const GameLoadGuard guard([&] { return open; });
    open = false;
    QVERIFY_THROWS_EXCEPTION(StaleScoreSnapshot, runTask(builder.buildPlayablePassage(1, 1, guard, 3, 1)));
}

ZYV_TEST_MAIN(TestZuzedudeEntry)
#include "tst_zuzedude_entry.moc"
