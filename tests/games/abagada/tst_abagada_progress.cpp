/*
 * Runs the ABAGADA progress repository on a new user database for each test and data row, and
 * checks both what it returns and what it stores. Cards and band entries are built in memory, so a
 * pack holds just the ids, languages and counts a test needs. Answers, exposures and retired sets
 * are written first; readiness, levels and the next loop are then worked out from the stored rows
 * and the pack together. Test and repository share one clock that moves with each reading, so the
 * order of the writes decides which card is stalest. The last two tests make a write fail and a
 * row unreadable to see how far the damage reaches.
 */
#include "core/user_data/user_data_backup_service.h"
#include "core/user_data/user_database.h"
#include "games/abagada/abagada_progress_repository.h"
#include "platform/sqlite/database.h"
#include "platform/preferences/preferences.h"
#include "support/test_home.h"

#include <QTest>

#include <memory>

using namespace zyv;

namespace {

// The card is Hebrew whatever its id, even for 701 and 801, which the level test lists in Greek
// bands: what those tests check hangs on the id, from which the stored band also follows (412 is
// kept under band 400).
AbagadaCard progressCard(int64_t id)
{
    AbagadaCard card;
    card.id = id;
    card.displayText = QStringLiteral("בַ");
    card.transliteration = QStringLiteral("ba");
    card.language = AbagadaCardLanguage::hebrew;
    card.kind = AbagadaCardKind::consonantWithStaticVowel;
    card.defaultPromptMode = AbagadaPromptMode::originalToSound;
    return card;
}

// A negative count means "as many as listed". Any other count is kept as given, zero included, so
// that a test can make the declared count disagree with the list.
AbagadaBandPackEntry bandEntry(int64_t band, const QString& language, std::vector<int64_t> ids, int64_t count = -1)
{
    AbagadaBandPackEntry entry;
    entry.band = band;
    entry.language = language;
    entry.manifest = QStringLiteral("cards/%1.json").arg(band);
    // Read the size before the next line moves the ids away, or the count would come from a
    // moved-from vector.
    entry.cardCount = count < 0 ? int64_t(ids.size()) : count;
    entry.cardIds = std::move(ids);
    return entry;
}

// A fixed clock that a test moves forward.
struct ProgressClock {
    // The next reading, in whole seconds. Tests compare it before and after a call to learn how
    // often the repository asked for the time.
    int64_t seconds = 1'800'000'000;
    // Each reading returns the current second and then steps on by one, so two separate readings
    // never give the same time and "stalest" has one answer.
    UtcTime operator()() { return UtcTime::fromMillis(seconds++ * 1000); }
};

} // namespace

class TestAbagadaProgress : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void readinessSequences_data();
    void readinessSequences();
    void bandProgressRatios_data();
    void bandProgressRatios();
    void levels();
    void loopGroups();
    void retireUnseenCard();
    void failedWriteWritesNothing();
    void unreadableRowCostsOnlyItself();

private:
    // Declared in the order of dependence: the database file lies in the home and the repository
    // works on the database, so destruction in reverse order is right even without cleanup().
    std::unique_ptr<test::TestHome> m_home;
    std::unique_ptr<UserDatabase> m_db;
    std::shared_ptr<ProgressClock> m_clock;
    std::unique_ptr<AbagadaProgressRepository> m_repo;
};

void TestAbagadaProgress::init()
{
    m_home = std::make_unique<test::TestHome>();
    m_db = UserDatabase::openAt(m_home->file(QStringLiteral("user.sqlite")));
    m_clock = std::make_shared<ProgressClock>();
    // The lambda holds its own shared pointer to the clock, so the repository's readings advance
    // the very counter the tests look at through m_clock.
    auto clock = m_clock;
    m_repo = std::make_unique<AbagadaProgressRepository>(*m_db, [clock] { return (*clock)(); });
}

// The repository goes before the database it was given, and the database before the home that
// holds its file.
void TestAbagadaProgress::cleanup()
{
    m_repo.reset();
    m_db.reset();
    m_home.reset();
}

void TestAbagadaProgress::readinessSequences_data()
{
    // Each step: "+" or "-" and the mode letter (o originalToSound, a audioToOriginal, w without
    // transliteration); the expected confidence, due and mastered after each.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("expected");
    // Without the transliteration a right answer adds 0.5, so two of them reach 1 and master the
    // card; a third changes nothing.
    QTest::newRow("audio from scratch") << QStringList{"+a", "+a", "+a"} << QStringList{"0.5 0 0", "1 0 1", "1 0 1"};
    // With the transliteration shown a right answer adds 0.25 and stops at 0.6: the third would
    // make 0.75. Such answers alone never master a card.
    QTest::newRow("transliteration shown caps") << QStringList{"+o", "+o", "+o", "+o"}
                                               << QStringList{"0.25 0 0", "0.5 0 0", "0.6 0 0", "0.6 0 0"};
    // A wrong answer takes 0.35 (0.5 to 0.15). The last step would be 0.65 + 0.25 = 0.9, and the
    // cap of 0.6 then leaves the card lower than it stood before a right answer.
    QTest::newRow("shown lowers from 0.9") << QStringList{"+w", "-w", "+w", "+o"}
                                          << QStringList{"0.5 0 0", "0.15 1 0", "0.65 0 0", "0.6 0 0"};
    // 0.25 - 0.35 stops at 0. The first right answer with the transliteration shown leaves the
    // card due, and the second clears it.
    QTest::newRow("due needs two shown") << QStringList{"+o", "-o", "+o", "+o"}
                                        << QStringList{"0.25 0 0", "0 1 0", "0.25 1 0", "0.5 0 0"};
    QTest::newRow("due cleared by one unshown") << QStringList{"-o", "+w"} << QStringList{"0 1 0", "0.5 0 0"};
    // A wrong answer on a mastered card neither lowers it nor makes it due.
    QTest::newRow("wrong on mastered") << QStringList{"+a", "+a", "-o"} << QStringList{"0.5 0 0", "1 0 1", "1 0 1"};
}

void TestAbagadaProgress::readinessSequences()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, expected);
    const AbagadaCard card = progressCard(101);
    for (int i = 0; i < steps.size(); ++i) {
        // A step is read by position, sign first and mode letter second; a letter other than a or
        // w falls through to originalToSound.
        const bool correct = steps[i].at(0) == QLatin1Char('+');
        const QChar m = steps[i].at(1);
        const QString mode = m == QLatin1Char('a') ? AbagadaPromptMode::audioToOriginal
            : m == QLatin1Char('w')                ? AbagadaPromptMode::originalWithoutTransliteration
                                                   : AbagadaPromptMode::originalToSound;
        // The last argument tells whether the transliteration was visible, which here holds for
        // originalToSound alone.
        const auto p = m_repo->recordCardResult(card, correct, mode, mode == AbagadaPromptMode::originalToSound);
        // Six significant digits hide the binary remainder of sums such as 0.5 - 0.35, so the text
        // can be compared exactly.
        const QString actual = QStringLiteral("%1 %2 %3").arg(QString::number(p.confidence, 'g', 6)).arg(int(p.reviewDue)).arg(int(p.mastered));
        QCOMPARE(actual, expected[i]);
    }
    // What was returned is what was stored.
    const auto stored = m_repo->progressForCards({101, 101, 999});
    // The repeated 101 yields one entry and the never recorded 999 none.
    QCOMPARE(stored.size(), 1);
    // Wrong answers count as exposures too.
    QCOMPARE(stored.value(101).exposureCount, int64_t(steps.size()));
    QCOMPARE(stored.value(101).band, int64_t(100));
}

void TestAbagadaProgress::bandProgressRatios_data()
{
    QTest::addColumn<int>("cardCount");
    QTest::addColumn<int>("listed");
    QTest::addColumn<int>("mastered");
    QTest::addColumn<double>("partialConfidence");
    QTest::addColumn<bool>("ready");
    QTest::addColumn<double>("ratio");
    // Ten cards: eight mastered and two at 0.25 sum to 8.5; at 0.2 they sum to 8.4.
    QTest::newRow("8.5 of 10") << 10 << 10 << 8 << 0.25 << true << 1.0;
    // The target is 85 percent of the count: 8.5 for ten cards. Here 8 + 2 * 0.2 = 8.4 falls just
    // short, and the ratio is measured against the target, not against ten.
    QTest::newRow("8.4 of 10") << 10 << 10 << 8 << 0.2 << false << 8.4 / 8.5;
    // A declared count of zero is never ready, although three cards are mastered.
    QTest::newRow("count 0") << 0 << 3 << 3 << 0.0 << false << 0.0;
    // All ten listed cards are mastered, yet the band declares twelve. The ratio is 10 / 12, over
    // the whole count and not over the target of 10.2, so a short list cannot finish a band.
    QTest::newRow("list shorter than count") << 12 << 10 << 10 << 0.0 << false << 10.0 / 12.0;
}

void TestAbagadaProgress::bandProgressRatios()
{
    QFETCH(int, cardCount);
    QFETCH(int, listed);
    QFETCH(int, mastered);
    QFETCH(double, partialConfidence);
    QFETCH(bool, ready);
    QFETCH(double, ratio);
    std::vector<int64_t> ids;
    for (int i = 0; i < listed; ++i)
        ids.push_back(101 + i);
    AbagadaCardPack pack;
    pack.bands = {bandEntry(100, "hebrew", ids, cardCount)};
    std::vector<AbagadaCard> retired;
    // The rows must keep mastered no larger than listed, since ids is indexed without a check.
    for (int i = 0; i < mastered; ++i) {
        m_repo->recordCardExposure(progressCard(ids[size_t(i)]));   // only cards shown count as introduced
        retired.push_back(progressCard(ids[size_t(i)]));
    }
    m_repo->retirePerfectSet(retired);
    for (int i = mastered; i < listed; ++i) {
        m_repo->recordCardExposure(progressCard(ids[size_t(i)]));
        // Confidence is set directly in the table, so a row can name any value without a chain of
        // answers that leads to it. The explicit qlonglong gives the variant one integer type on
        // platforms where int64_t is long as well.
        m_db->database().exec(QStringLiteral("UPDATE abagada_card_progress SET confidence = ? WHERE card_id = ?"),
                              {partialConfidence, QVariant::fromValue<qlonglong>(ids[size_t(i)])});
    }
    // Index 0 asks for the band itself, so the result does not depend on which band the repository
    // would choose.
    const auto level = m_repo->currentLevelForLanguage(pack, QStringLiteral("hebrew"), 0);
    QCOMPARE(level.bandProgress.advanceReady(), ready);
    QCOMPARE(level.complete, ready);
    QVERIFY(qAbs(level.bandProgress.advanceProgressRatio() - ratio) < 1e-9);
}

void TestAbagadaProgress::levels()
{
    AbagadaCardPack pack;
    // "heb" counts as Hebrew, which makes three Hebrew bands: 100, 200 and 1200.
    pack.bands = {bandEntry(100, "hebrew", {101}), bandEntry(200, "heb", {201}), bandEntry(1200, "hebrew", {1201}),
                  bandEntry(700, "greek", {701}), bandEntry(800, "greek", {801})};
    // Without an order the bands are the language's, by number; an index past the end is the last.
    const auto last = m_repo->currentLevelForLanguage(pack, QStringLiteral("hebrew"), 5);
    QCOMPARE(last.band.band, int64_t(1200));
    QCOMPARE(last.allBandProgress.size(), size_t(3));
    QVERIFY(!last.complete);
    // A negative index is taken as the first band.
    QCOMPARE(m_repo->currentLevelForLanguage(pack, QStringLiteral("hebrew"), -2).band.band, int64_t(100));
    // The first band not ready; a level limit of 1 keeps bands 100 to 499.
    m_repo->retirePerfectSet({progressCard(101)});
    QCOMPARE(m_repo->currentLevelForLanguage(pack, QStringLiteral("H")).band.band, int64_t(100));   // never shown
    m_repo->recordCardExposure(progressCard(101));
    // The exposure keeps the mastery from the retired set, so band 100 is now ready and the choice
    // moves on to 200.
    QCOMPARE(m_repo->currentLevelForLanguage(pack, QStringLiteral("H")).band.band, int64_t(200));
    QCOMPARE(m_repo->currentLevelForLanguage(pack, QStringLiteral("hebrew"), std::nullopt, 1).allBandProgress.size(), size_t(2));
    // Greek at level 1 has no band 500 to 699 here: its first band alone is offered.
    const auto greek = m_repo->currentLevelForLanguage(pack, QStringLiteral("grc"), std::nullopt, 1);
    QCOMPARE(greek.allBandProgress.size(), size_t(1));
    QCOMPARE(greek.band.band, int64_t(700));
    // Every band ready: the last one, complete.
    m_repo->recordCardExposure(progressCard(701));
    m_repo->recordCardExposure(progressCard(801));
    m_repo->retirePerfectSet({progressCard(701), progressCard(801)});
    const auto done = m_repo->currentLevelForLanguage(pack, QStringLiteral("greek"));
    QCOMPARE(done.band.band, int64_t(800));
    QVERIFY(done.complete);
    // An explicit order wins over the entries' own languages.
    pack.languageBandOrder.insert(QStringLiteral("greek"), {100, 800, 999});
    const auto ordered = m_repo->currentLevelForLanguage(pack, QStringLiteral("greek"));
    QCOMPARE(ordered.allBandProgress.size(), size_t(2));
    QCOMPARE(ordered.allBandProgress[0].band, int64_t(100));
    // Caught by hand because the message matters too, not just the type.
    try {
        m_repo->currentLevelForLanguage(pack, QStringLiteral(" Latin"));
        QFAIL("no failure");
    } catch (const AbagadaProgressException& e) {
        // The name is quoted as it was passed, leading space included, hence the two spaces.
        QCOMPARE(e.message(), QStringLiteral("No ABAGADA  Latin levels are available."));
    }
    QVERIFY(m_repo->progressForCards({}).isEmpty());
}

void TestAbagadaProgress::loopGroups()
{
    std::vector<int64_t> ids;
    for (int i = 0; i < 10; ++i)
        ids.push_back(1001 + i);
    AbagadaCardPack pack;
    pack.bands = {bandEntry(1000, "hebrew", ids)};
    // Worked out anew at each call from the stored progress. The pack is captured by reference, so
    // later changes to it count as well.
    const auto loopIds = [&] { return m_repo->nextLoopForLanguage(pack, QStringLiteral("hebrew")).cardIds; };
    // New cards in card order, seven at most.
    QCOMPARE(loopIds(), (std::vector<int64_t>{1001, 1002, 1003, 1004, 1005, 1006, 1007}));
    // Cards due for review come before new ones.
    m_repo->recordCardResult(progressCard(1009), false, AbagadaPromptMode::originalToSound, true);
    m_repo->recordCardResult(progressCard(1002), false, AbagadaPromptMode::originalToSound, true);
    // The due cards stand alone and are not filled up to seven with new ones. Both have confidence
    // 0 and come in card order, although 1009 was answered first.
    QCOMPARE(loopIds(), (std::vector<int64_t>{1002, 1009}));
    // Nothing due and everything seen: the weakest, then the stalest.
    for (int64_t id : ids)
        m_repo->recordCardResult(progressCard(id), true, AbagadaPromptMode::audioToOriginal, false);
    // Every card stands at 0.5 after the loop above, with nothing due any more; a second such
    // answer brings these three to 1. The band sums to 7 * 0.5 + 3 = 6.5, still under 8.5.
    m_repo->recordCardResult(progressCard(1002), true, AbagadaPromptMode::audioToOriginal, false);   // mastered
    m_repo->recordCardResult(progressCard(1003), true, AbagadaPromptMode::audioToOriginal, false);   // mastered
    m_repo->recordCardResult(progressCard(1009), true, AbagadaPromptMode::audioToOriginal, false);   // mastered
    QCOMPARE(loopIds(), (std::vector<int64_t>{1001, 1004, 1005, 1006, 1007, 1008, 1010}));
    // A finished band is reviewed from its stalest cards.
    std::vector<AbagadaCard> rest;
    // Listed backwards on purpose: a set is stamped with one time, so these seven tie on age, and
    // the expected ascending order must come from the ids.
    for (int64_t id : {1010, 1008, 1007, 1006, 1005, 1004, 1001})
        rest.push_back(progressCard(id));
    m_repo->retirePerfectSet(rest);
    const auto finished = m_repo->nextLoopForLanguage(pack, QStringLiteral("hebrew"));
    QVERIFY(finished.level.complete);
    // The three mastered earlier are older than the set and lead; four of the tied seven fill the
    // loop.
    QCOMPARE(finished.cardIds, (std::vector<int64_t>{1002, 1003, 1009, 1001, 1004, 1005, 1006}));
    // Every card mastered but the band asked by index while not complete: no cards.
    pack.bands[0].cardCount = 20;
    // With a count of 20 the ten mastered cards no longer complete the band, so neither the review
    // of a finished band nor any weaker card supplies a loop.
    QVERIFY(m_repo->nextLoopForLanguage(pack, QStringLiteral("hebrew"), 0).cardIds.empty());
}

void TestAbagadaProgress::retireUnseenCard()
{
    const int64_t before = m_clock->seconds;
    // The same card twice in one set: one row and one reading of the clock.
    m_repo->retirePerfectSet({progressCard(412), progressCard(412)});
    const auto p = m_repo->progressForCards({412}).value(412);
    QCOMPARE(p.exposureCount, int64_t(0));
    QCOMPARE(p.confidence, 1.0);
    QCOMPARE(p.correctStreak, int64_t(2));
    QVERIFY(p.mastered);
    QVERIFY(!p.reviewDue);
    QCOMPARE(p.band, int64_t(400));
    QCOMPARE(p.updatedAt, UtcTime::fromMillis(before * 1000));
    // A missing practice time becomes the default time and fails the comparison instead of being
    // dereferenced.
    QCOMPARE(p.lastPracticedAt.value_or(UtcTime()), p.updatedAt);
    m_repo->retirePerfectSet({});
    // An empty set returns without reading the clock; the single step is that of the first set.
    QCOMPARE(m_clock->seconds, before + 1);
}

void TestAbagadaProgress::failedWriteWritesNothing()
{
    m_repo->recordCardExposure(progressCard(101));
    // The second card's write fails inside the set: the first card's write is undone with it.
    m_db->database().execScript(QStringLiteral(
        "CREATE TRIGGER abagada_refuse BEFORE INSERT ON abagada_card_progress WHEN NEW.card_id = 102 "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    QVERIFY_THROWS_EXCEPTION(sql::SqliteError, m_repo->retirePerfectSet({progressCard(101), progressCard(102)}));
    const auto stored = m_repo->progressForCards({101, 102});
    QCOMPARE(stored.size(), 1);
    QVERIFY(!stored.value(101).mastered);
    // A transaction left open would catch the writes that follow.
    QVERIFY(!m_db->database().inTransaction());
    QVERIFY_THROWS_EXCEPTION(sql::SqliteError,
                             m_repo->recordCardResult(progressCard(102), true, AbagadaPromptMode::originalToSound, true));
    QVERIFY(!m_db->database().inTransaction());
}

// A row the reader cannot take (an imported time it cannot read) is left out, not a wall: the
// other cards read, the card plays afresh and its next answer writes a sound row. A backup bringing
// such a row has it refused by the same reader.
void TestAbagadaProgress::unreadableRowCostsOnlyItself()
{
    m_repo->recordCardExposure(progressCard(101));
    m_repo->recordCardExposure(progressCard(102));
    // Written past the repository, which stores times of its own making.
    m_db->database().exec(QStringLiteral("UPDATE abagada_card_progress SET updated_at = 'yesterday' WHERE card_id = 102"));
    QCOMPARE(m_repo->progressForCards({101, 102}).keys(), QList<int64_t>{101});
    const auto mended = m_repo->recordCardResult(progressCard(102), true, AbagadaPromptMode::audioToOriginal, false);
    // One and not two: the exposure in the unreadable row is not carried over.
    QCOMPARE(mended.exposureCount, int64_t(1));
    QCOMPARE(m_repo->progressForCards({101, 102}).size(), 2);

    // Declared before the backup service, which reaches it by reference through the lambda.
    Preferences prefs(m_home->file(QStringLiteral("prefs.json")));
    UserDataBackupService backup(*m_db, 100, [&prefs]() -> Preferences& { return prefs; });
    json doc = jsonutil::parse(backup.exportToJsonString().toUtf8());
    // A copy of a good exported row with a new id, so that the time, with its month 13, is all
    // that can be refused.
    json bad = doc["tables"]["abagada_card_progress"][0];
    bad["card_id"] = 103;
    bad["updated_at"] = "2024-13-45";
    doc["tables"]["abagada_card_progress"].push_back(bad);
    // Emptied first, so the rows found at the end can only come from the import: 101 and 102,
    // without 103.
    m_db->database().exec(QStringLiteral("DELETE FROM abagada_card_progress"));
    const UserDataBackupImportResult r = backup.importFromJsonString(QString::fromUtf8(jsonutil::compact(doc)), false);
    QCOMPARE(r.skippedInvalid.size(), size_t(1));
    QCOMPARE(r.skippedInvalid[0].table, QStringLiteral("abagada_card_progress"));
    QVERIFY2(r.skippedInvalid[0].reason.contains(QLatin1String("updated_at")), qPrintable(r.skippedInvalid[0].reason));
    QCOMPARE(m_repo->progressForCards({101, 102, 103}).size(), 2);
}

ZYV_TEST_MAIN(TestAbagadaProgress)
#include "tst_abagada_progress.moc"
