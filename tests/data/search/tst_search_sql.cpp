/*
 * Checks the builders of search SQL by comparing the text and bound values they return; the
 * statements themselves are never run here. The tests go from small pieces, such as LIKE escaping,
 * regex literals, key conditions and passage limits, up to the choice of a word strategy and
 * complete nearness statements. A builder that has no condition to offer returns an empty
 * optional, and many checks are about when that happens. Values are bound by position, so their
 * order matters as much as the SQL.
 */
#include "data/search/proximity_sql.h"
#include "data/search/search_narrowing.h"
#include "data/search/search_sql.h"
#include "utils/search_regex.h"
#include "support/test_main.h"

#include <QTest>

using namespace zyv;

namespace tst_search_sql {

namespace {

// The defaults are partial matching with wildcards, so a test names only the mode it is about.
BibleSearchOptions options(BibleSearchMatchMode match = BibleSearchMatchMode::partial,
                           BibleSearchPatternMode pattern = BibleSearchPatternMode::wildcard)
{
    BibleSearchOptions o;
    o.matchMode = match;
    o.patternMode = pattern;
    return o;
}

// Turns the bound values into strings, so that numbers and texts can be compared in one list: the
// id 99 becomes "99".
QStringList texts(const std::vector<sql::Value>& params)
{
    QStringList out;
    for (const auto& p : params)
        out << p.toString();
    return out;
}

// The optional columns that the strategy is told exist. It picks its conditions from these.
const QSet<QString> kAllWordColumns{QStringLiteral("normalized_original"), QStringLiteral("normalized_ketiv"),
                                    QStringLiteral("normalized_gloss"), QStringLiteral("normalized_morphology")};
// Names the full-text table as present, so a row that expects LIKE shows a choice by query or mode
// and not a lack of the table.
const QSet<QString> kWithFts{QStringLiteral("verse_words"), QStringLiteral("verse_word_fts")};

} // namespace

class TestSearchSql : public QObject {
    Q_OBJECT

private slots:
    void likeEscapes()
    {
        // The backslash is escaped too, since it is the escape character itself. Without the C++
        // quoting, a\b%c_d becomes a\\b\%c\_d.
        QCOMPARE(escapeSqlLike(QStringLiteral("a\\b%c_d")), QStringLiteral("a\\\\b\\%c\\_d"));
    }

    // Each row lists the letter runs that a text must contain for the pattern to match. Where that
    // can't be told, the list is empty, which claims nothing; a run too many would rule out true
    // matches.
    void regexLiterals_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QStringList>("literals");
        // The group may match e or ed, so its content is skipped and only the letters before it
        // are certain.
        QTest::newRow("prefix before a group") << "lov(e|ed)" << QStringList{"lov"};
        QTest::newRow("anchored letters") << "^ב.*ת$" << QStringList{"ב", "ת"};
        QTest::newRow("upper case folded") << "LoVe" << QStringList{"love"};
        // The u may be missing, so it is taken off the run before it. "color" has colo and r, but
        // not colou.
        QTest::newRow("optional letter ends the run") << "colou?r" << QStringList{"colo", "r"};
        // b and c may both occur zero times. a and d stay separate runs because letters can stand
        // between them, as in "abbd".
        QTest::newRow("star and zero count drop the letter") << "ab*c{0}d" << QStringList{"a", "d"};
        // One b is certain and stays with the a, but the run ends there: in "abbccd" another b
        // follows, so "abc" would be wrong.
        QTest::newRow("plus and counts keep one") << "ab+c{2,}d" << QStringList{"ab", "c", "d"};
        // A second sign after the quantifier changes how it matches, not how few it accepts: +?
        // still needs one b, and *+ still allows no d.
        QTest::newRow("lazy and possessive") << "ab+?cd*+e" << QStringList{"ab", "c", "e"};
        // A ] doesn't always close a class: the one in [:alpha:] belongs to the inner name, and
        // the one directly after the opening bracket is a member. Closing too early would take y
        // or a for required letters.
        QTest::newRow("classes and posix classes skipped") << "x[[:alpha:]y]z[]a]w" << QStringList{"x", "z", "a", "w"};
        QTest::newRow("group quantifier skipped") << "(ab){2}cd" << QStringList{"cd"};
        // \s and \. stand for characters that aren't part of a run. \b matches no character at all
        // but still ends the run, which merely gives shorter pieces.
        QTest::newRow("escapes end runs") << "ab\\sc\\.d\\bef" << QStringList{"ab", "c", "d", "ef"};
        QTest::newRow("blank and dot end runs") << "in the.beginning" << QStringList{"in", "the", "beginning"};
        // Greek letters end a run here, while the Hebrew letters above are taken as literals.
        QTest::newRow("underscore and greek end runs") << "a_bλογc" << QStringList{"a", "b", "c"};
        // Either side may match alone, so neither word is required.
        QTest::newRow("top-level alternative") << "love|hate" << QStringList{};
        // An option can change how the rest is read; with x, the blanks aren't part of the text.
        // The whole pattern is given up.
        QTest::newRow("option setting") << "(?x) l o v e" << QStringList{};
        QTest::newRow("inline options group") << "(?i:ab)cd" << QStringList{};
        // The L names a property and isn't a letter of the text.
        QTest::newRow("letter escape") << "\\p{L}ove" << QStringList{};
        QTest::newRow("back reference") << "(a)\\1b" << QStringList{};
        // Inside \Q and \E the bar is plain text and no alternative, so reading it as usual would
        // be wrong.
        QTest::newRow("quoted run") << "\\Qa|b\\Ec" << QStringList{};
        QTest::newRow("comment") << "(?#x)ab" << QStringList{};
        QTest::newRow("odd brace") << "a{x}b" << QStringList{};
        QTest::newRow("unclosed group") << "ab(cd" << QStringList{};
        QTest::newRow("repeated run once") << "ab.ab" << QStringList{"ab"};
        // What a lookaround names isn't taken as a literal. The c must even be absent after ab.
        QTest::newRow("lookaround skipped") << "(?<=x)ab(?!c)" << QStringList{"ab"};
    }
    void regexLiterals()
    {
        QFETCH(QString, pattern);
        QFETCH(QStringList, literals);
        QCOMPARE(requiredRegexLiterals(pattern), literals);
    }

    // Every folded text a pattern matches holds each of its literals.
    void regexLiteralsAreRequired()
    {
        const QStringList patterns{"lov(e|ed)", "^ב.*ת$", "colou?r", "ab+c{2,}d", "x[[:alpha:]y]z", "LIGHT\\b",
                                   "(?<=x)ab(?!c)", "(ab){2}cd"};
        const QStringList texts{"i loved you", "בראשית", "color", "colour", "abbccd", "xqz", "xyz", "the light shines",
                                "xab", "ababcd", "abcd", "love"};
        for (const QString& pattern : patterns) {
            // Ignores case, so the pattern "LIGHT\b" matches "the light shines", and its literal
            // has to be the folded "light" to be found there.
            SearchRegex regex(pattern, SearchRegex::Caseless | SearchRegex::Unicode);
            for (const QString& text : texts) {
                // A text that the pattern doesn't match says nothing about its literals. "abbccd",
                // for example, does match "ab+c{2,}d" and so must contain ab, c and d.
                if (!regex.search(text))
                    continue;
                for (const QString& literal : requiredRegexLiterals(pattern))
                    QVERIFY2(text.contains(literal), qPrintable(pattern + " / " + text + " / " + literal));
            }
        }
    }

    void likeConditions_data()
    {
        QTest::addColumn<QStringList>("terms");
        QTest::addColumn<int>("pattern");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("params");
        const QString one = QStringLiteral("(vw.gloss LIKE ? ESCAPE '\\')");
        // In plain mode the percent sign and the underscore are ordinary characters, so both are
        // escaped. Only the outer percent signs act as wildcards.
        QTest::newRow("percent literal in plain") << QStringList{"50%_x"} << int(BibleSearchPatternMode::plain) << one
                                                  << QStringList{"%50\\%\\_x%"};
        // Plain mode has no wildcards, and a star means nothing to LIKE, so it goes through
        // unchanged.
        QTest::newRow("star literal in plain") << QStringList{"lov*"} << int(BibleSearchPatternMode::plain) << one
                                               << QStringList{"%lov*%"};
        // The question mark becomes an underscore and the star a percent sign. With the outer
        // percent signs added, the pattern ends in two, which match the same as one.
        QTest::newRow("wildcards in SQL") << QStringList{"l?v*"} << int(BibleSearchPatternMode::wildcard) << one
                                          << QStringList{"%l_v%%"};
        // A blank term gives no condition of its own, so three terms leave two conditions and two
        // values. The anchors aren't searched for as characters.
        QTest::newRow("anchors dropped, blank terms dropped")
            << QStringList{"^light$", " ", "dark"} << int(BibleSearchPatternMode::wildcard) << one + " AND " + one
            << QStringList{"%light%", "%dark%"};
    }
    void likeConditions()
    {
        QFETCH(QStringList, terms);
        QFETCH(int, pattern);
        QFETCH(QString, sql);
        QFETCH(QStringList, params);
        const auto where = andTermLikeWhere(terms, options(BibleSearchMatchMode::partial,
                                                           static_cast<BibleSearchPatternMode>(pattern)),
                                            {QStringLiteral("gloss")});
        QVERIFY(where);
        QCOMPARE(where->sql, sql);
        QCOMPARE(texts(where->params), params);
    }

    void likeConditionAbsent()
    {
        // A regular expression can't be written as LIKE, so there is no condition rather than a
        // wrong one.
        QVERIFY(!andTermLikeWhere({"x"}, options(BibleSearchMatchMode::partial, BibleSearchPatternMode::regex),
                                  {QStringLiteral("gloss")}));
        QVERIFY(!andTermLikeWhere({"x"}, options(), {}));
        // Nothing is left of either term once the anchor signs and the blank are gone.
        QVERIFY(!andTermLikeWhere({"^$", " "}, options(), {QStringLiteral("gloss")}));
        // The columns of one term are joined with OR, and the value is bound once for each column,
        // so one term gives two values.
        const auto two = andTermLikeWhere({"a"}, options(), {QStringLiteral("gloss"), QStringLiteral("ketiv")});
        QCOMPARE(two->sql, QStringLiteral("(vw.gloss LIKE ? ESCAPE '\\' OR vw.ketiv LIKE ? ESCAPE '\\')"));
        QCOMPARE(texts(two->params), (QStringList{"%a%", "%a%"}));
    }

    void descendantPatterns_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("patterns");
        // Four digits have no form with an added zero, and without a letter both H and G are
        // tried.
        QTest::newRow("four digits") << "7225" << QStringList{"H7225[A-Z]*", "G7225[A-Z]*"};
        // A key of three digits may be stored plain or filled up to four, so each letter needs two
        // patterns.
        QTest::newRow("three digits") << "430"
                                      << QStringList{"H430[A-Z]*", "H0430[A-Z]*", "G430[A-Z]*", "G0430[A-Z]*"};
        // The sense letter is dropped, so the patterns reach the other senses of the key too.
        // [A-Z] demands a letter right after the digits: H4300 stays out, and so does H430 itself,
        // which needs a condition of its own.
        QTest::newRow("letter, zeros and sense") << " h0430a " << QStringList{"H430[A-Z]*", "H0430[A-Z]*"};
        QTest::newRow("no key") << "love" << QStringList{};
    }
    void descendantPatterns()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, patterns);
        QCOMPARE(strongKeyDescendantGlobPatterns(query), patterns);
    }

    void keyConditions()
    {
        // Exact matching accepts the one sense only, and the stored key is normalised so that
        // H0430A is found as well.
        const auto exact = strongKeySqlWhere(QStringLiteral("vw.strongs_key"), QStringLiteral("H430A"),
                                             options(BibleSearchMatchMode::exact));
        QCOMPARE(exact->sql, searchStrongSql(QStringLiteral("vw.strongs_key")) + " IN (?)");
        QCOMPARE(texts(exact->params), QStringList{"H430A"});

        // Partial matching accepts the sense asked for, the plain key and other senses, so H430A
        // also finds H430 and H430B. The four listed values are bound before the two patterns.
        const auto partial = strongKeySqlWhere(QStringLiteral("c"), QStringLiteral("H430A"), options());
        QCOMPARE(partial->sql,
                 QStringLiteral("UPPER(c) IN (?,?,?,?) OR UPPER(c) GLOB ? OR UPPER(c) GLOB ?"));
        QCOMPARE(texts(partial->params),
                 (QStringList{"H430A", "H0430A", "H430", "H0430", "H430[A-Z]*", "H0430[A-Z]*"}));

        // The narrowed plan compares the column as stored. A function around a column keeps SQLite
        // from using an ordinary index on it.
        const auto raw = strongKeySqlWhere(QStringLiteral("c"), QStringLiteral("H430"), options(), SearchPlan::narrowed);
        QVERIFY(raw->sql.startsWith(QStringLiteral("c IN (")));
        QVERIFY(!raw->sql.contains(QStringLiteral("UPPER")));
        QVERIFY(!strongKeySqlWhere(QStringLiteral("c"), QStringLiteral("love"), options()));
        // Only the first character is put in upper case and only the zeros right after it are cut:
        // h0430 becomes H430, while the zero at the end stays.
        QCOMPARE(searchStrongSql(QStringLiteral("x")), QStringLiteral("UPPER(SUBSTR(x,1,1))||LTRIM(SUBSTR(x,2),'0')"));
    }

    void passageRestriction()
    {
        // No restriction still gives a valid condition, so it can stand after WHERE as it is.
        QCOMPARE(bibleSearchWhere({}).sql, QStringLiteral("1 = 1"));
        BibleSearchOptions o;
        o.startBookId = 1;
        o.startChapter = 2;   // no verse: the start bound is ignored entirely
        o.endBookId = 3;
        o.endChapter = 4;
        o.endVerse = 5;
        o.corpusId = 1;
        // 99 becomes the lower limit for the word id. The corpus from the options, 1, is used and
        // not the 2 given as last argument.
        const SqlWhere w = bibleSearchWhere(o, 99, SqlWhere{QStringLiteral("x = ?"), {7}}, 2);
        QCOMPARE(w.sql, QStringLiteral("vw.word_id > ? AND vw.corpus_id = ? AND (vw.book_id < ? OR (vw.book_id = ? AND "
                                       "(vw.chapter < ? OR (vw.chapter = ? AND vw.verse <= ?)))) AND (x = ?)"));
        // The end bound 3, 4, 5 allows an earlier book, or the same book with an earlier chapter,
        // or the same chapter up to verse 5. That binds the book twice, the chapter twice and the
        // verse once; the 7 of the added condition comes last.
        QCOMPARE(texts(w.params), (QStringList{"99", "1", "3", "3", "4", "4", "5", "7"}));
        const SqlWhere v = verseSearchWhere(o);
        QVERIFY(v.sql.startsWith(QStringLiteral("1 = 1 AND bv.corpus_id = ? AND (bv.book_id < ?")));
        // One value for the corpus and five for the end bound.
        QCOMPARE(v.params.size(), size_t(6));
    }

    void fullTextQuery()
    {
        const QStringList cols{QStringLiteral("normalized_gloss")};
        // Terms are quoted, and a quote inside a term is removed, since it would end the string
        // early. The star after each makes it a prefix, and the braces limit the match to the
        // listed columns.
        QCOMPARE(*wordFtsQuery(std::nullopt, {"light", "\"x"}, options(), cols),
                 QStringLiteral("{normalized_gloss} : (\"light\"* \"x\"*)"));
        // A term with a wildcard of its own gives no full-text query at all, and neither does a
        // regular expression or an empty list of columns.
        QVERIFY(!wordFtsQuery(std::nullopt, {"lov*"}, options(), cols));
        QVERIFY(!wordFtsQuery(std::nullopt, {"love"}, options(BibleSearchMatchMode::partial,
                                                             BibleSearchPatternMode::regex), cols));
        QVERIFY(!wordFtsQuery(std::nullopt, {"love"}, options(), {}));
        const QStringList nine{"a", "b", "c", "d", "e", "f", "g", "h", "i"};
        // Each term adds one star, so nine terms with eight stars show that only eight are used.
        QCOMPARE(wordFtsQuery(std::nullopt, nine, options(), cols)->count(QLatin1Char('*')), 8);
    }

    // Full text only in the whole-word modes; never for partial, exact, wildcard terms or regex.
    void wordStrategies_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("field");
        QTest::addColumn<int>("match");
        QTest::addColumn<int>("pattern");
        QTest::addColumn<QString>("contains");
        QTest::addColumn<int>("corpus");
        const int wild = int(BibleSearchPatternMode::wildcard);
        const int all = int(BibleSearchField::all);
        // Partial matching has to find letters in the middle of a word, which a full-text prefix
        // can't, so LIKE is used although the full-text table exists.
        QTest::newRow("english partial: LIKE on gloss")
            << "light" << all << int(BibleSearchMatchMode::partial) << wild << "vw.normalized_gloss LIKE" << 0;
        QTest::newRow("english whole word: full text")
            << "light" << all << int(BibleSearchMatchMode::wholeWord) << wild << "verse_word_fts MATCH" << 0;
        QTest::newRow("english exact: LIKE") << "light" << all << int(BibleSearchMatchMode::exact) << wild
                                             << "vw.normalized_gloss LIKE" << 0;
        QTest::newRow("wildcard term: LIKE") << "lig*" << all << int(BibleSearchMatchMode::wholeWord) << wild
                                             << "vw.normalized_gloss LIKE" << 0;
        // The script tells the corpus, so the strategy reports 2 along with a condition on the
        // original columns.
        QTest::newRow("greek word: original columns, corpus 2")
            << "λογος" << all << int(BibleSearchMatchMode::partial) << wild << "vw.normalized_original LIKE" << 2;
        QTest::newRow("key") << "H430" << all << int(BibleSearchMatchMode::partial) << wild << "UPPER(vw.strongs_key)"
                             << 0;
        QTest::newRow("regex: nothing") << "light" << all << int(BibleSearchMatchMode::partial)
                                        << int(BibleSearchPatternMode::regex) << "" << 0;
        // The text has no shape the strategy knows, neither key nor plain word, so the search goes
        // broad and includes the key column.
        QTest::newRow("mixed text: five columns") << "a1!" << all << int(BibleSearchMatchMode::partial) << wild
                                                  << "vw.strongs_key LIKE" << 0;
        // Whole-word mode would allow full text, but three characters are too few for a morphology
        // term.
        QTest::newRow("short morphology: no full text")
            << "HVq" << int(BibleSearchField::morphology) << int(BibleSearchMatchMode::wholeWord) << wild
            << "vw.normalized_morphology LIKE" << 0;
    }
    void wordStrategies()
    {
        QFETCH(QString, text);
        QFETCH(int, field);
        QFETCH(int, match);
        QFETCH(int, pattern);
        QFETCH(QString, contains);
        QFETCH(int, corpus);
        const auto o = options(static_cast<BibleSearchMatchMode>(match), static_cast<BibleSearchPatternMode>(pattern));
        const QStringList terms{text};
        const auto s = bibleWordSearchStrategy(text, static_cast<BibleSearchField>(field), std::nullopt, terms, o,
                                               kWithFts, kAllWordColumns);
        // An empty expected text means that no condition may be returned, so the optional itself
        // is tested.
        if (contains.isEmpty())
            QVERIFY(!s.search);
        else
            QVERIFY2(s.search && s.search->sql.contains(contains), qPrintable(s.search ? s.search->sql : "none"));
        // 0 stands for no inferred corpus.
        QCOMPARE(s.inferredCorpusId.value_or(0), corpus);
    }

    void greekWordKeepsOptionsCorpus()
    {
        auto o = options();
        o.corpusId = 1;
        // The term has the final sigma folded to the ordinary one, while the query text is as
        // typed.
        const auto s = bibleWordSearchStrategy("λογος", BibleSearchField::all, std::nullopt, {"λογοσ"}, o, kWithFts,
                                               kAllWordColumns);
        const SqlWhere w = bibleSearchWhere(o, std::nullopt, s.search, s.inferredCorpusId);
        // The Greek word alone would infer corpus 2, but the corpus set in the options goes first.
        // It is the first bound value because there is no word id limit here.
        QCOMPARE(w.params.front().toInt(), 1);
    }

    void queryShapes()
    {
        // Blanks around the key, lower case, a leading zero and a sense letter are accepted; a
        // separate letter after the digits isn't.
        QVERIFY(looksLikeStrongKeyQuery(" h0430a "));
        QVERIFY(!looksLikeStrongKeyQuery("H 430 x"));
        QVERIFY(looksLikeMorphologyQuery("HVqp3ms"));
        QVERIFY(looksLikeMorphologyQuery("G:V-IAI-3S"));
        QVERIFY(!looksLikeMorphologyQuery("light"));
        QVERIFY(looksLikeSimpleEnglishQuery("let there be", options()));
        // The same word isn't treated as simple English under a regular expression, where its
        // characters may be operators.
        QVERIFY(!looksLikeSimpleEnglishQuery("let", options(BibleSearchMatchMode::partial, BibleSearchPatternMode::regex)));
        QCOMPARE(inferredOriginalLanguageCorpusId("אור").value_or(0), 1);
        // Accents don't hinder the recognition of the script.
        QCOMPARE(inferredOriginalLanguageCorpusId("λόγος").value_or(0), 2);
        QVERIFY(!inferredOriginalLanguageCorpusId("light"));
        QVERIFY(canUseMorphologyFts(std::nullopt, {"hvqp3ms"}));
        QVERIFY(!canUseMorphologyFts(std::nullopt, {"hvq"}));
        // The term is long enough, but the star in it rules out full text.
        QVERIFY(!canUseMorphologyFts(std::nullopt, {"hvq*p"}));
    }

    void proximityParse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("parsed");
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("distance");
        QTest::newRow("nearw2") << "light nearw2 darkness" << true << "light" << "darkness" << 0 << 2;
        // Without a number the distance is 3. In this table kind 0 is nearness in words and kind 1
        // nearness in verses.
        QTest::newRow("default distance, any case") << "light NEARW darkness" << true << "light" << "darkness" << 0 << 3;
        QTest::newRow("nearv1") << "light nearv1 darkness" << true << "light" << "darkness" << 1 << 1;
        // A distance above the limit is cut to 100 and the query stays valid, whereas 0 further
        // down isn't raised to 1 but refused.
        QTest::newRow("clamped") << "light nearw250 darkness" << true << "light" << "darkness" << 0 << 100;
        // Only the first operator counts. The second stays in the right side as ordinary text.
        QTest::newRow("first operator splits") << " a b nearw1 c nearw2 d " << true << "a b" << "c nearw2 d" << 0 << 1;
        QTest::newRow("quoted phrase") << "\"in the\" nearw3 light" << true << "\"in the\"" << "light" << 0 << 3;
        QTest::newRow("zero") << "light nearw0 darkness" << false << "" << "" << 0 << 0;
        QTest::newRow("near without kind") << "light near3 darkness" << false << "" << "" << 0 << 0;
        // The number doesn't fit into an int, so it is refused and not cut to 100 like 250.
        QTest::newRow("too large") << "a nearw99999999999 b" << false << "" << "" << 0 << 0;
        QTest::newRow("no left side") << "nearw2 darkness" << false << "" << "" << 0 << 0;
    }
    void proximityParse()
    {
        QFETCH(QString, text);
        QFETCH(bool, parsed);
        const auto q = ProximitySearchQuery::tryParse(text);
        QCOMPARE(q.has_value(), parsed);
        // The other columns of a refused row are only fillers, so there is nothing more to
        // compare.
        if (!q)
            return;
        QFETCH(QString, left);
        QFETCH(QString, right);
        QFETCH(int, kind);
        QFETCH(int, distance);
        QCOMPARE(q->left, left);
        QCOMPARE(q->right, right);
        QCOMPARE(int(q->kind), kind);
        QCOMPARE(q->distance, distance);
    }

    void proximitySides()
    {
        const auto o = options();
        // The blanks just inside the quotes go too.
        QCOMPARE(stripOuterQuotes(QStringLiteral("\" in the \"")), QStringLiteral("in the"));
        // A term with a star is anchored at its start, so "lov*" must begin the value. A term
        // without wildcards, as in the next two checks, may stand anywhere.
        QCOMPARE(proximityLikePattern(QStringLiteral("lov*"), o), QStringLiteral("lov%"));
        QCOMPARE(proximityLikePattern(QStringLiteral("lov*"), options(BibleSearchMatchMode::partial,
                                                                     BibleSearchPatternMode::plain)),
                 QStringLiteral("%lov*%"));
        QCOMPARE(proximityLikePattern(QStringLiteral("a_b"), o), QStringLiteral("%a\\_b%"));

        // The vowel point in the typed word is removed, so the bound values hold the bare letters.
        // The score takes the whole word twice and then the word as a prefix twice, in this order.
        const auto hebrew = proximityTermSql(QStringLiteral("a"), QStringLiteral("אוֹר"), VerseSearchField::all, o);
        QVERIFY(hebrew->where.sql.contains(QStringLiteral("a.normalized_original")));
        QVERIFY(hebrew->where.sql.endsWith(QStringLiteral(" AND (a.corpus_id = ?)")));
        // The corpus condition stands last, so its value has to be bound last.
        QCOMPARE(hebrew->where.params.back().toInt(), 1);
        QCOMPARE(texts(hebrew->scoreArgs), (QStringList{"אור", "אור", "אור%", "אור%"}));
        // The script has to fit the field: a Hebrew word can't be found in the Greek or the
        // English field, nor a key in the English one. Such a side gives nothing, as does an empty
        // phrase.
        QVERIFY(!proximityTermSql(QStringLiteral("a"), QStringLiteral("אור"), VerseSearchField::greek, o));
        QVERIFY(!proximityTermSql(QStringLiteral("a"), QStringLiteral("אור"), VerseSearchField::english, o));
        QVERIFY(!proximityTermSql(QStringLiteral("a"), QStringLiteral("H216"), VerseSearchField::english, o));
        QVERIFY(!proximityTermSql(QStringLiteral("a"), QStringLiteral("\"\""), VerseSearchField::all, o));

        const auto english = proximityTermSql(QStringLiteral("b"), QStringLiteral("\"in the\""), VerseSearchField::all, o);
        // COALESCE turns a missing fragment into empty text, so the comparison gives false and not
        // NULL.
        QVERIFY(english->where.sql.contains(QStringLiteral("LOWER(COALESCE(b.web_fragment,'')) LIKE ? ESCAPE '\\'")));
        QCOMPARE(english->where.params.front().toString(), QStringLiteral("%in the%"));

        // A key is recognised before it could be taken for an English word. The GLOB conditions
        // let it find its senses too.
        const auto key = proximityTermSql(QStringLiteral("a"), QStringLiteral("H216"), VerseSearchField::all, o);
        QVERIFY(key->scoreSql.startsWith(QStringLiteral("CASE WHEN UPPER(a.strongs_key) IN (")));
        QVERIFY(key->where.sql.contains(QStringLiteral("GLOB")));
    }

    void proximityStatements()
    {
        const auto near = ProximitySearchQuery::tryParse(QStringLiteral("light nearw2 darkness"));
        ProximityStatementOptions how;
        // Limits the statement to the verse ids in this table, which is how a search within
        // earlier results would be bound.
        how.scopeTable = QStringLiteral("search_scope_9");
        const auto word = proximityStatement(*near, VerseSearchField::all, options(), how);
        QVERIFY(word->sql.contains(QStringLiteral("ABS(a.word_num - b.word_num) <= ?")));
        QVERIFY(word->sql.contains(QStringLiteral("scoped_bv.verse_id IN (SELECT id FROM search_scope_9)")));
        // Each placeholder needs one value. A difference would shift the later values to the wrong
        // conditions, which comparing fragments of the text wouldn't show.
        QCOMPARE(word->sql.count(QLatin1Char('?')), int(word->params.size()));
        QCOMPARE(word->params.back().toLongLong(), 100);

        const auto verse = ProximitySearchQuery::tryParse(QStringLiteral("light nearv1 darkness"));
        // Verse distance needs verses numbered in sequence. The plain plan numbers them inside the
        // statement with ROW_NUMBER(), and the other pass reads the numbers from a table.
        for (const bool table : {false, true}) {
            how.plan = table ? SearchPlan::narrowed : SearchPlan::asWritten;
            how.verseOrderTable = table;
            const auto v = proximityStatement(*verse, VerseSearchField::all, options(), how);
            QVERIFY(v->sql.contains(table ? QStringLiteral("search_verse_order") : QStringLiteral("ROW_NUMBER()")));
            QCOMPARE(v->sql.count(QLatin1Char('?')), int(v->params.size()));
        }
        const auto hebrew = ProximitySearchQuery::tryParse(QStringLiteral("אור nearw3 חשך"));
        // Still uses the settings of the last pass, so this is the narrowed plan with the order
        // table.
        QVERIFY(proximityStatement(*hebrew, VerseSearchField::all, options(), how));
        // Neither Hebrew side can be searched in the Greek field, and without its sides there is
        // no statement.
        QVERIFY(!proximityStatement(*hebrew, VerseSearchField::greek, options(), how));
    }
};

ZYV_QTEST_GUILESS_MAIN(TestSearchSql)
} // namespace tst_search_sql
#include "tst_search_sql.moc"
