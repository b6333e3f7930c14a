/*
 * Feeds small hand-made rows and terms to the scoring functions and pins the numbers they return;
 * a lower score is a closer match. row() lets an in-memory SQLite database select literal values
 * under chosen column names, so no corpus is needed. The table-driven tests score one row at a
 * time, while scoreCompleteLexicon and matchSearchRows take a batch and give one optional score
 * per row, in input order, with nullopt for a row that doesn't match.
 */
#include "data/search/search_scoring.h"
#include "platform/sqlite/database.h"
#include "support/test_main.h"

#include <QTest>

using namespace zyv;

namespace tst_search_scoring {

namespace {

// Builds a row by running, for example, SELECT ? AS dstr,? AS lemma with the values bound. A
// select without FROM gives exactly one row, so the result can be dereferenced directly. At least
// one column is needed for the statement to be valid.
sql::Row row(const std::vector<std::pair<const char*, QVariant>>& columns)
{
    // Static, so the database is opened on the first call and shared by the later ones.
    static auto db = sql::Database::openInMemory();
    QStringList select;
    std::vector<sql::Value> values;
    for (const auto& [name, value] : columns) {
        // The name goes into the statement and the value into the bindings. Both lists grow
        // together, so each placeholder keeps its own value.
        select << QStringLiteral("? AS ") + QLatin1String(name);
        values.push_back(value);
    }
    return *db->queryOne(QStringLiteral("SELECT ") + select.join(QLatin1Char(',')), values);
}

// The kjv and original texts are NULL, so a score can come only from the web text.
sql::Row verse(const QString& web)
{
    return row({{"verse_id", 1}, {"corpus_id", 1}, {"web_text", web}, {"kjv_text", QVariant()},
                {"original_text", QVariant()}});
}

BibleSearchOptions options(BibleSearchMatchMode match = BibleSearchMatchMode::partial,
                           BibleSearchPatternMode pattern = BibleSearchPatternMode::wildcard)
{
    BibleSearchOptions o;
    o.matchMode = match;
    o.patternMode = pattern;
    return o;
}

} // namespace

class TestSearchScoring : public QObject {
    Q_OBJECT

private slots:
    void lexiconRanks_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("dstr");
        QTest::addColumn<QString>("lemma");
        QTest::addColumn<QString>("gloss");
        QTest::addColumn<QString>("html");
        QTest::addColumn<int>("score");
        // Leading zeros don't count: H0430 is the same key as H430 and gets the best rank. In the
        // next row H4300 merely begins with H430 and falls to 1.
        QTest::newRow("key with zeros") << "H430" << "H0430" << "" << "" << "" << 0;
        QTest::newRow("longer key") << "H430" << "H4300" << "" << "" << "" << 1;
        QTest::newRow("lemma") << "love" << "H1" << "love" << "" << "" << 2;
        QTest::newRow("lemma word start") << "love" << "H1" << "lovely" << "" << "" << 3;
        // The query is one of the words of the gloss, which ranks behind a lemma that equals it
        // (2) or starts with it (3).
        QTest::newRow("gloss words") << "love" << "H1" << "ahab" << "to love, to like" << "" << 4;
        QTest::newRow("entry words") << "love" << "H1" << "ahab" << "like" << "<p>to love</p>" << 5;
        // This row and the next have the same entry and the same letters inside "beloved". Quoted,
        // they count as a phrase and rank 6; unquoted, they drop to 20.
        QTest::newRow("phrase in entry") << "\"lov\"" << "H1" << "ahab" << "" << "<p>beloved</p>" << 6;
        QTest::newRow("other") << "lov" << "H1" << "ahab" << "" << "<p>beloved</p>" << 20;
        QTest::newRow("symbols only") << "^.+$" << "H1" << "ahab" << "" << "" << 99;
    }
    void lexiconRanks()
    {
        QFETCH(QString, query);
        QFETCH(QString, dstr);
        QFETCH(QString, lemma);
        QFETCH(QString, gloss);
        QFETCH(QString, html);
        QFETCH(int, score);
        const auto r = row({{"lexicon_id", 1}, {"dstr", dstr}, {"e_strong", QVariant()}, {"lemma", lemma},
                            {"root", QVariant()}, {"gloss", gloss}, {"entry_html", html}});
        QCOMPARE(rankScore(r, query), score);
    }

    // A regular expression of symbols matches every entry with text and ranks each at 99.
    void lexiconBatchRegex()
    {
        LexiconScoreInput in;
        // These rows have no e_strong, root or entry_html column at all, unlike the NULL values
        // used in lexiconRanks, so the batch scorer has to work with columns that are absent.
        in.rows = {row({{"lexicon_id", 1}, {"dstr", "H1"}, {"lemma", "אב"}, {"gloss", "father"}}),
                   row({{"lexicon_id", 2}, {"dstr", "G2"}, {"lemma", "Ἀαρών"}, {"gloss", "Aaron"}})};
        in.query = QStringLiteral("^.+$");
        in.options = options(BibleSearchMatchMode::partial, BibleSearchPatternMode::regex);
        const RowScores scores = scoreCompleteLexicon(in, {});
        QCOMPARE(scores, (RowScores{99, 99}));

        in.query = QStringLiteral("father");
        in.options = options();
        // father is a word of the first gloss, which ranks 4 as in lexiconRanks. The second entry
        // doesn't match and keeps its place as nullopt.
        QCOMPARE(scoreCompleteLexicon(in, {}), (RowScores{4, std::nullopt}));
    }

    void verseScores_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("terms");
        QTest::addColumn<int>("match");
        QTest::addColumn<int>("pattern");
        QTest::addColumn<int>("score");   // -1: none
        const int partial = int(BibleSearchMatchMode::partial);
        const int wild = int(BibleSearchPatternMode::wildcard);
        // Counting from 0, God is word 1 and loved is word 3. Their distance of 2 on top of the 10
        // that a single found term gets makes 12.
        QTest::newRow("span 2") << "For God so loved the world" << QStringList{"love", "god"} << partial << wild << 12;
        // lave is one edit from love, and the distance is again 2. The score of 42 against 12
        // places a misspelt match well behind a true one.
        QTest::newRow("typo") << "god is lave" << QStringList{"love", "god"} << partial << wild << 42;
        // A verse that lacks one of the terms is still a match, but it ranks behind the misspelt
        // one.
        QTest::newRow("one term of two") << "god is here" << QStringList{"love", "god"} << partial << wild << 76;
        QTest::newRow("none") << "nothing at all" << QStringList{"love", "god"} << partial << wild << -1;
        QTest::newRow("single term anywhere") << "and then it was beloved" << QStringList{"love"} << partial << wild
                                              << 10;
        // If the second love were taken as a term of its own, it could add a distance or count as
        // missing. The score stays that of a single term.
        QTest::newRow("repeated term counts once") << "love one another" << QStringList{"love", "love"} << partial
                                                   << wild << 10;
        QTest::newRow("wildcard") << "a lovely day" << QStringList{"lov*"} << partial << wild << 10;
        // Exact means that the terms together make up the whole verse, with case and the full stop
        // ignored. The next row leaves out wept, and so it doesn't match.
        QTest::newRow("exact") << "Jesus wept." << QStringList{"jesus", "wept"} << int(BibleSearchMatchMode::exact)
                               << wild << 0;
        QTest::newRow("exact, not whole") << "Jesus wept." << QStringList{"jesus"} << int(BibleSearchMatchMode::exact)
                                          << wild << -1;
        QTest::newRow("regex") << "Jesus wept." << QStringList{"wep?t"} << partial << int(BibleSearchPatternMode::regex)
                               << 10;
        QTest::newRow("whole word") << "a lovely day" << QStringList{"love"} << int(BibleSearchMatchMode::wholeWord)
                                    << wild << -1;
    }
    void verseScores()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, terms);
        QFETCH(int, match);
        QFETCH(int, pattern);
        QFETCH(int, score);
        TermMatchContext ctx(options(static_cast<BibleSearchMatchMode>(match), static_cast<BibleSearchPatternMode>(pattern)));
        const auto s = verseSearchScore(ctx, verse(text), VerseSearchField::all, std::nullopt, terms);
        // No expected score is negative, so -1 can stand for a missing score.
        QCOMPARE(s.value_or(-1), score);
    }

    void phraseScoresZero()
    {
        TermMatchContext ctx(options());
        const auto s = verseSearchScore(ctx, verse("In the beginning"), VerseSearchField::english,
                                        QStringLiteral("the beginning"), {"the", "beginning"});
        // The phrase occurs in the text as given, which scores 0 and not the 10 or more that terms
        // found separately get.
        QCOMPARE(s.value_or(-1), 0);
    }

    void editDistance_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("near");
        QTest::newRow("same") << "love" << "love" << true;
        QTest::newRow("substitution") << "lave" << "love" << true;
        QTest::newRow("insertion") << "loove" << "love" << true;
        QTest::newRow("deletion") << "lve" << "love" << true;
        QTest::newRow("end left over") << "loves" << "love" << true;
        // Two letters differ, a for o and s for e, although the lengths are equal.
        QTest::newRow("two edits") << "lavs" << "love" << false;
        QTest::newRow("length two apart") << "lo" << "love" << false;
        QTest::newRow("empty and one") << "" << "a" << true;
    }
    void editDistance()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, near);
        QCOMPARE(editDistanceAtMostOne(a, b), near);
        // The distance is the same in both directions, so each insertion row also tests a
        // deletion.
        QCOMPARE(editDistanceAtMostOne(b, a), near);
    }

    void span()
    {
        // One term has no distance to anything, so its positions don't matter. A term without
        // positions, in the next check, makes the span 99.
        QCOMPARE(verseProximityScore({{4, 9}}), 0);
        QCOMPARE(verseProximityScore({{1}, {}}), 99);
        QCOMPARE(verseProximityScore({{1, 10}, {3, 12}}), 2);
        // The best window takes 20, 21 and 22, one from each list, and is 2 wide. The first
        // entries 0, 10 and 5 would give 10, so later positions must be tried as well.
        QCOMPARE(verseProximityScore({{0, 20}, {10, 21}, {5, 22}}), 2);
    }

    void strongPreference_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("required");
        QTest::addColumn<int>("score");
        QTest::newRow("same sense") << "H430A" << "H430A" << 0;
        // Both sides are normalised before they are compared: zeros go from the stored key, and
        // the blank and lower case from the required one.
        QTest::newRow("zeros in stored key") << "H0430A" << "h 430A" << 0;
        QTest::newRow("another sense") << "H430B" << "H430A" << 1;
        // With a sense asked for, the key without a sense scores 1, the same as a key with another
        // sense.
        QTest::newRow("plain key") << "H430" << "H430A" << 1;
        QTest::newRow("one of several") << "H1, H430A" << "H430A" << 0;
        QTest::newRow("no sense asked") << "H430B" << "H430" << 0;
        QTest::newRow("not a key") << "H430B" << "love" << 0;
    }
    void strongPreference()
    {
        QFETCH(QString, stored);
        QFETCH(QString, required);
        QFETCH(int, score);
        QCOMPARE(strongPreferenceScore(stored, required), score);
        QCOMPARE(strongPreferenceScore(std::nullopt, std::nullopt), 0);
    }

    // A boolean query scores every match 0; a Words field alone does too.
    void matcherVariants()
    {
        MatchRowsInput in;
        in.rows = {verse("light and darkness"), verse("only light")};
        in.fields = SearchFields{VerseSearchField::all, BooleanSearchQuery::tryParse("light darkness", true)};
        in.terms = {"light", "darkness"};
        in.options = options();
        // The boolean query needs both words, so "only light" is no match at all.
        QCOMPARE(matchSearchRows(in, {}), (RowScores{0, std::nullopt}));
        in.fields = SearchFields{VerseSearchField::all, std::nullopt};
        // Without the boolean query the terms are scored: light and darkness are two words apart,
        // hence 12, and "only light" now stays in with the 76 of one term out of two.
        QCOMPARE(matchSearchRows(in, {}), (RowScores{12, 76}));
    }
};

ZYV_QTEST_GUILESS_MAIN(TestSearchScoring)
} // namespace tst_search_scoring
#include "tst_search_scoring.moc"
