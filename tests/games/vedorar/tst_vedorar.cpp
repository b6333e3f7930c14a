/*
 * Checks how pattern questions are built from a study pool, using small pools written out as text
 * instead of a corpus. Rows split at "|" become pool items, a helper wraps them in a pool result,
 * and the round builder draws from that with a seeded generator. Failing pools are checked by the
 * text of the error thrown, passing ones by the rounds that come out. Where the draw could hide a
 * mistake, a case repeats over several seeds. Cases share only constant rows and messages, so they
 * can run in any order.
 */
#include "games/vedorar/vedorar_game.h"

#include "core/user_data/vocab_deck_records.h"
#include "platform/crypto/crypto.h"
#include "support/test_main.h"

#include <QTest>

using namespace zyv;

namespace {

// Given when the pool holds fewer than two different usable answers, so that nothing could be
// asked at all. The tests compare the full text, so a change of wording has to be made here too.
const QString kNoPatterns = QStringLiteral(
    "VEDORAR needs scoped words with populated SynPattern and DiaPattern values. Broaden Study Scope or sync more "
    "Vivararuz data.");
// Given when the pool has answers enough but no round survives, because each language has just one
// or because every round is excluded.
const QString kNoRounds = QStringLiteral("VEDORAR could not build pattern-identification rounds from this Study Scope.");

// A lexicon lemma as the pattern pool makes it: key|lemma|pattern answer|code.
StudyScopePoolItem lemmaItem(const QString& row, BiblicalLanguage language = BiblicalLanguage::hebrew)
{
    // Fields are read by position, so a row needs all four; split keeps empty ones, which lets a
    // row leave its pattern out.
    const QStringList p = row.split('|');
    StudyScopePoolItem item;
    item.id = p[0];
    item.type = StudyScopePoolType::vedorarPattern;
    item.language = language;
    item.prompt = p[1];
    // An empty field becomes no answer at all rather than an empty one, as in the Greek rows of
    // failures_data.
    item.answer = p[2].isEmpty() ? std::nullopt : std::optional<QString>(p[2]);
    item.morphology = p[3];
    return item;
}

// A verse form: word id|form|key|pattern answer|code|reference|gloss.
StudyScopePoolItem formItem(const QString& row, BiblicalLanguage language = BiblicalLanguage::hebrew)
{
    // Seven fields by position; the first must be a number, as it becomes the word id.
    const QStringList p = row.split('|');
    VerseWord w;
    w.wordId = p[0].toLongLong();
    w.originalWord = p[1];
    // The padding is deliberate: roundFields expects the round's key to come out trimmed.
    w.strongsKey = QStringLiteral(" ") + p[2] + QStringLiteral(" ");
    w.morphology = p[4];
    w.gloss = p[6];
    StudyScopePoolItem item;
    // Word id, key and pattern, so two verse forms with the same spelling still have different
    // ids.
    item.id = p[0] + ':' + p[2] + ':' + p[3];
    item.type = StudyScopePoolType::vedorarPattern;
    item.language = language;
    item.prompt = p[1];
    item.answer = p[3];
    item.detail = p[5];
    // The source word sets a verse form apart from a lemma; roundFields expects such an item to
    // give a contextual round.
    item.sourceWord = w;
    item.morphology = p[4];
    return item;
}

// Patterns as the lexicon holds them.
const QStringList kHebrewLemmas = {
    "H6|אָבַד|פָעַל > verb, triliteral|H:V",
    "H8|אֹבֵד|פֹעֵל > noun, triliteral|H:N",
    "H9|אֲבֵדָה|פֲעֵלָה > noun, suffix ־ה|H:N",
    "H11|אֲבַדּוֹן|פֲעַלּוֹן > noun, suffix ־ון|H:Np",
    "H12|אַבְדָן|פַעְלָן > noun, suffix ־ן|H:N",
};
// Two patterns, the fewest that let a language be asked, and fewer than the usual four choices.
const QStringList kAramaicLemmas = {
    "H1|אַב|פַע > noun, biliteral|A:N",
    "H2|אֵב|פֵע > noun, biliteral|A:N",
};

// A minimum of one keeps the pool size check out of the way, so the other cases reach the round
// building itself; poolBelowItsMinimum raises it.
StudyScopePoolResult pool(const std::vector<StudyScopePoolItem>& items)
{
    StudyScopePoolResult result;
    result.type = StudyScopePoolType::vedorarPattern;
    result.minimumItems = 1;
    result.items = items;
    return result;
}

std::vector<StudyScopePoolItem> lemmas(const QStringList& rows, BiblicalLanguage language = BiblicalLanguage::hebrew)
{
    std::vector<StudyScopePoolItem> out;
    for (const auto& row : rows)
        out.push_back(lemmaItem(row, language));
    return out;
}

// Keeps the order, left list first. The left list is taken by value, so appending does not touch
// the caller's.
std::vector<StudyScopePoolItem> operator+(std::vector<StudyScopePoolItem> a, const std::vector<StudyScopePoolItem>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The generator starts from the given seed, so a draw that fails can be repeated. The default
// count of ten is more than the hand-written pools hold, so by default it cuts nothing off.
VedorarRoundSet build(const StudyScopePoolResult& result, unsigned seed = 1, const QSet<QString>& excluded = {},
                      int count = 10)
{
    std::mt19937 random(seed);
    return VedorarRoundSet::fromPool(result, excluded, count, &random);
}

// Returns the thrown message, or "built" on success, so a pool that wrongly builds shows up as a
// plain mismatch. Exceptions of other types pass through and fail the test.
QString buildError(const StudyScopePoolResult& result, const QSet<QString>& excluded = {})
{
    try {
        build(result, 1, excluded);
    } catch (const UserFacingError& error) {
        return error.message();
    }
    return QStringLiteral("built");
}

// Trimmed and gathered in a set, so a pattern shared by several items counts once; items without
// an answer are passed over.
QSet<QString> answersOf(const std::vector<StudyScopePoolItem>& items)
{
    QSet<QString> out;
    for (const auto& item : items)
        if (item.answer)
            out.insert(item.answer->trimmed());
    return out;
}

} // namespace

class TestVedorar : public QObject {
    Q_OBJECT
private slots:
    void effectiveScope_data()
    {
        QTest::addColumn<int>("difficulty");
        QTest::addColumn<int>("own");
        QTest::addColumn<int>("expected");
        const int lexical = int(StudyFormSource::lexical);
        const int context = int(StudyFormSource::context);
        // In the five fixed levels the scope's own form source is the opposite of the expected
        // one, so a scope merely handed back would fail. Only the adaptive rows keep the learner's
        // choice.
        QTest::newRow("easy") << int(StudyDifficulty::easy) << context << lexical;
        QTest::newRow("level 2") << int(StudyDifficulty::level2) << context << lexical;
        QTest::newRow("medium") << int(StudyDifficulty::medium) << lexical << context;
        QTest::newRow("hard") << int(StudyDifficulty::hard) << lexical << context;
        QTest::newRow("expert") << int(StudyDifficulty::expert) << lexical << context;
        QTest::newRow("adaptive, lexical") << int(StudyDifficulty::adaptive) << lexical << lexical;
        QTest::newRow("adaptive, context") << int(StudyDifficulty::adaptive) << context << context;
    }
    void effectiveScope()
    {
        QFETCH(int, difficulty);
        QFETCH(int, own);
        QFETCH(int, expected);
        StudyScope scope;
        scope.difficulty = StudyDifficulty(difficulty);
        scope.formSource = StudyFormSource(own);
        // An unrelated setting, given a value to show that the rest of the scope comes through
        // unchanged.
        scope.minFrequency = 50;
        const StudyScope effective = vedorarEffectiveScope(scope);
        QCOMPARE(int(effective.formSource), expected);
        QCOMPARE(effective.difficulty, scope.difficulty);
        QCOMPARE(effective.minFrequency, std::optional<int>(50));
    }

    // Hebrew and Aramaic rounds draw their other answers only from their own language.
    void distractorsComeFromTheRoundsLanguage()
    {
        const auto items = lemmas(kHebrewLemmas) + lemmas(kAramaicLemmas, BiblicalLanguage::aramaic);
        const QSet<QString> hebrew = answersOf(lemmas(kHebrewLemmas));
        const QSet<QString> aramaic = answersOf(lemmas(kAramaicLemmas));
        for (unsigned seed = 1; seed <= 8; ++seed) {
            const auto set = build(pool(items), seed);
            // Seven items and a limit of ten: each item must give its round.
            QCOMPARE(set.rounds.size(), items.size());
            for (const auto& round : set.rounds) {
                const QSet<QString>& own = round.language == BiblicalLanguage::aramaic ? aramaic : hebrew;
                // Hebrew has five patterns, so its rounds show four; Aramaic has two, so its
                // rounds show both and are not filled up from Hebrew.
                QCOMPARE(round.choices.size(), std::min<qsizetype>(4, own.size()));
                QCOMPARE(QSet<QString>(round.choices.begin(), round.choices.end()).size(), round.choices.size());
                QVERIFY(round.choices.contains(round.answer));
                for (const auto& choice : round.choices)
                    QVERIFY2(own.contains(choice), qPrintable(choice));
            }
        }
    }

    // A language with one answer asks nothing, even beside a language with many.
    void aLanguageWithOneAnswerYieldsNoRound()
    {
        const auto items = lemmas(kHebrewLemmas) + lemmas({"H3|אַבָּא|פַעָּא > noun, biliteral|A:N"}, BiblicalLanguage::aramaic);
        const auto set = build(pool(items), 2);
        QCOMPARE(set.rounds.size(), kHebrewLemmas.size());
        for (const auto& round : set.rounds)
            QCOMPARE(round.language, BiblicalLanguage::hebrew);
        // The other way round: two Aramaic answers are enough to build, whatever the single Hebrew
        // one does.
        QCOMPARE(buildError(pool(lemmas({"H3|אַבָּא|פַעָּא > noun, biliteral|A:N", "H4|אָב|פָע > noun, biliteral|A:N"},
                                        BiblicalLanguage::aramaic)
                                 + lemmas({kHebrewLemmas[0]}))),
                 QStringLiteral("built"));
        // Two answers in the pool but one per language: it passes the check for patterns and fails
        // only when no round can be made.
        QCOMPARE(buildError(pool(lemmas({kAramaicLemmas[0]}, BiblicalLanguage::aramaic) + lemmas({kHebrewLemmas[0]}))),
                 kNoRounds);
    }

    // Several verse forms with one spelling and pattern are asked once per leg; another spelling or
    // another language is another question.
    void languagePromptAndAnswerAskedOnce()
    {
        const QString pattern = QStringLiteral("פָעַל > verb, triliteral");
        std::vector<StudyScopePoolItem> items = lemmas(kHebrewLemmas);
        // The three forms differ in word id and reference but match the lemma H6 in spelling,
        // pattern and language, so eight items leave five questions.
        items.push_back(formItem("100|אָבַד|H6|" + pattern + "|HVqp3ms|Deut 7:20|perish"));
        items.push_back(formItem("200|אָבַד|H6|" + pattern + "|HVqp3ms|Ps 1:6|perish"));
        items.push_back(formItem("300|אָבַד|H6|" + pattern + "|HVqp3ms|Jer 7:28|perish"));
        for (unsigned seed = 1; seed <= 8; ++seed) {
            const auto set = build(pool(items), seed);
            QCOMPARE(set.rounds.size(), kHebrewLemmas.size());   // the lemma אָבַד and the forms are one question
            QSet<QString> asked;
            for (const auto& round : set.rounds)
                asked.insert(round.prompt + ':' + round.answer);
            QCOMPARE(asked.size(), int(set.rounds.size()));
        }
    }

    void roundFields()
    {
        std::vector<StudyScopePoolItem> items = lemmas(kHebrewLemmas);
        // Spelled differently from the lemma with the same pattern, so it stays a question of its
        // own and the set holds both kinds.
        items.push_back(formItem("100|אָבְד֖וּ|H6|פָעַל > verb, triliteral|HVqp3cp|Deut 7:20|perish"));
        const auto set = build(pool(items), 4);
        const VedorarRound* lexical = nullptr;
        const VedorarRound* contextual = nullptr;
        // Each round sets one of the two pointers, so they end on the last round of each kind.
        // They point into the set, which must outlive them.
        for (const auto& round : set.rounds)
            (round.contextual ? contextual : lexical) = &round;
        QVERIFY(lexical && contextual);
        // The round id is the item id with the answer added; a verse form's id already ends in its
        // pattern, hence the pattern twice.
        QCOMPARE(contextual->id, QStringLiteral("100:H6:פָעַל > verb, triliteral:פָעַל > verb, triliteral"));
        QCOMPARE(contextual->strongKey, QStringLiteral("H6"));   // the word's key, trimmed
        QCOMPARE(contextual->reference, QStringLiteral("Deut 7:20"));
        QCOMPARE(contextual->gloss, QStringLiteral("perish"));
        QCOMPARE(contextual->morphology, QStringLiteral("HVqp3cp"));
        QCOMPARE(contextual->sourceWord->wordId, int64_t(100));
        QVERIFY(!lexical->reference && !lexical->gloss && !lexical->sourceWord);
        // A lemma's item id is its key, so the part before the first colon is the key again.
        QCOMPARE(lexical->strongKey, lexical->id.section(':', 0, 0));
        QVERIFY(lexical->isCorrect(lexical->answer));
        // The unit is a hash of the answer in double quotes, as UTF-8. Neither the word nor its
        // key enters it, so all words of one pattern share a unit.
        const QString hex = crypto::sha256Hex(QByteArray("\"") + contextual->answer.toUtf8() + QByteArray("\""));
        QCOMPARE(contextual->unitId(), QStringLiteral("pattern:") + hex);
        QVERIFY(contextual->contentId().startsWith(QStringLiteral("pattern-item:")));
    }

    void failures_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("error");
        QTest::newRow("no patterns (Greek lemmas)") << QStringList{"G3056|λόγος||G:N", "G2316|θεός||G:N"} << kNoPatterns;
        // Two lemmas, but the same pattern: different answers count, not items.
        QTest::newRow("one answer") << QStringList{"H6|אָבַד|פָעַל > verb, triliteral|H:V", "H7|אֲבַד|פָעַל > verb, triliteral|A:V"}
                                    << kNoPatterns;
        // The blank prompt makes the first item unusable, which leaves one answer.
        QTest::newRow("blank prompt") << QStringList{"H6| |פָעַל > verb|H:V", "H8|אֹבֵד|פֹעֵל > noun|H:N"} << kNoPatterns;
    }
    void failures()
    {
        QFETCH(QStringList, rows);
        QFETCH(QString, error);
        QCOMPARE(buildError(pool(lemmas(rows))), error);
    }

    void exclusionsAndTargets()
    {
        const auto items = lemmas(kHebrewLemmas);
        // Round ids of lemmas, key and answer joined by a colon. Two of the five go, three remain.
        const QSet<QString> excluded = {"H6:פָעַל > verb, triliteral", "H8:פֹעֵל > noun, triliteral"};
        const auto set = build(pool(items), 3, excluded);
        QCOMPARE(set.rounds.size(), size_t(3));
        for (const auto& round : set.rounds)
            QVERIFY(!excluded.contains(round.id));
        StudyScopePoolResult targeted = pool(items);
        // Targets are matched by item id, here the lemma's key, and limit which words are asked.
        targeted.targetIds = QSet<QString>{"H9", "H11"};
        const auto only = build(targeted, 3);
        QCOMPARE(only.rounds.size(), size_t(2));
        for (const auto& round : only.rounds)
            QVERIFY(round.strongKey == u"H9" || round.strongKey == u"H11");
        // Five rounds are possible, so the count is what stops it at two.
        QCOMPARE(build(pool(items), 3, {}, 2).rounds.size(), size_t(2));
        QSet<QString> all;
        for (const auto& item : items)
            all.insert(item.id + ':' + *item.answer);
        // The patterns are all there and only the exclusions empty the set, so the error is the
        // one about rounds.
        QCOMPARE(buildError(pool(items), all), kNoRounds);
    }

    void poolBelowItsMinimum()
    {
        StudyScopePoolResult result = pool(lemmas(kHebrewLemmas));
        // The same five lemmas build well elsewhere; only the raised minimum turns them down, and
        // the message gives the number found.
        result.minimumItems = 10;
        QCOMPARE(buildError(result), QStringLiteral("Only 5 matching items. Broaden Study Scope and try again."));
    }
};

ZYV_QTEST_GUILESS_MAIN(TestVedorar)
#include "tst_vedorar.moc"
