/*
 * Checks the term matchers on small hand-made rows, going from single key and text comparisons up
 * to word, verse and lexicon rows. The rows are real query results: an in-memory SQLite database
 * returns the bound values under the column names a case asks for. A case builds a
 * TermMatchContext from its match and pattern modes, then passes it to a matcher with the row or
 * text and the term. Table-driven cases fill their inputs in a slot ending in _data, and the slot
 * of the same name without that ending runs once for each table row. Columns that a case leaves
 * out or sets to null are part of what is tested.
 */
#include "data/search/term_matching.h"
#include "platform/sqlite/database.h"
#include "support/test_home.h"
#include "utils/boolean_query.h"
#include "utils/search_terms.h"

#include <QApplication>
#include <QTest>

using namespace zyv;

namespace tst_term_matching {

namespace {

// One row with the given text columns (values bound, so any text goes in).
sql::Row row(const std::vector<std::pair<const char*, QVariant>>& columns)
{
    // Opened on the first call and kept for the rest of the run, so the rows of all cases come
    // from one connection.
    static auto db = sql::Database::openInMemory();
    QStringList select;
    std::vector<sql::Value> values;
    for (const auto& [name, value] : columns) {
        // The name goes into the SQL text unquoted and must therefore be a plain identifier.
        // Columns gloss and ketiv, for example, give "SELECT ? AS gloss,? AS ketiv".
        select << QStringLiteral("? AS ") + QLatin1String(name);
        // Values are bound by position, so they have to be added in the same order as the
        // placeholders.
        values.push_back(value);
    }
    // A SELECT without FROM yields exactly one row, which is why the result is dereferenced
    // directly. At least one column is needed, since a bare SELECT is not valid SQL.
    return *db->queryOne(QStringLiteral("SELECT ") + select.join(QLatin1Char(',')), values);
}

// Cases that pass no arguments run with partial matching and wildcard patterns; the option fields
// not set here keep their defaults.
BibleSearchOptions options(BibleSearchMatchMode match = BibleSearchMatchMode::partial,
                           BibleSearchPatternMode pattern = BibleSearchPatternMode::wildcard)
{
    BibleSearchOptions o;
    o.matchMode = match;
    o.patternMode = pattern;
    return o;
}

// The definition text is the same in every row made here, and "day" stands in it as a word of its
// own inside markup. With a gloss such as "God", a hit on "day" can therefore come only from
// entry_html.
sql::Row lexiconRow(const char* morphology, const char* lemma, const char* gloss, const char* dstr = "H216")
{
    return row({{"dstr", QString::fromUtf8(dstr)}, {"morphology", QString::fromUtf8(morphology)},
                {"lemma", QString::fromUtf8(lemma)}, {"gloss", QString::fromUtf8(gloss)},
                {"entry_html", QStringLiteral("<p>light of <b>day</b></p>")}});
}

// The row has a null kjv_text and no normalized or key columns, so a matcher has to work from the
// raw web and original texts.
sql::Row verseRow(int corpus, const char* web, const char* original)
{
    return row({{"corpus_id", corpus}, {"web_text", QString::fromUtf8(web)}, {"kjv_text", QVariant()},
                {"original_text", QString::fromUtf8(original)}});
}

} // namespace

class TestTermMatching : public QObject {
    Q_OBJECT

private slots:
    void strongKeys_data()
    {
        // The column names and types must agree with the QFETCH calls in strongKeys. Here term is
        // what is searched for and stored is the text of the key column, which may list several
        // keys.
        QTest::addColumn<QString>("term");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("exact");
        QTest::addColumn<bool>("matches");
        // Partial mode ignores leading zeros, letter case and a trailing sense letter, so all five
        // spellings count as H430.
        for (const char* key : {"H430", "H0430", "h430", "H430A", "H0430B"})
            QTest::newRow(qPrintable(QStringLiteral("H430 ~ %1").arg(QLatin1String(key)))) << "H430" << key << false << true;
        // The number is compared as a whole: H4300 begins with H430 but is a different key.
        QTest::newRow("H430 !~ H4300") << "H430" << "H4300" << false << false;
        QTest::newRow("H430 !~ G430") << "H430" << "G430" << false << false;
        // A number without a language letter fits both languages, so 430 finds H430 as well as
        // G0430.
        QTest::newRow("430 ~ H430") << "430" << "H430" << false << true;
        QTest::newRow("430 ~ G0430") << "430" << "G0430" << false << true;
        QTest::newRow("H430A ~ H430") << "H430A" << "H430" << false << true;
        QTest::newRow("H430A ~ H430B (senses do not narrow)") << "H430A" << "H430B" << false << true;
        QTest::newRow("exact H430A ~ H430A") << "H430A" << "H430A" << true << true;
        // Exact mode adds only the sense letter to the comparison. Leading zeros still do not
        // count, but the sense must be present and equal, and the rows below show that a differs
        // from A.
        QTest::newRow("exact H430A ~ H0430A") << "H430A" << "H0430A" << true << true;
        QTest::newRow("exact H430A !~ H430") << "H430A" << "H430" << true << false;
        QTest::newRow("exact H430A !~ H430B") << "H430A" << "H430B" << true << false;
        QTest::newRow("exact H430A !~ H430a") << "H430A" << "H430a" << true << false;
        // The term names no sense, so exact mode has nothing more to compare and H430A is
        // accepted.
        QTest::newRow("exact without sense acts as partial") << "H430" << "H430A" << true << true;
        // The stored list is split at commas; spaces around a key and empty entries must do no
        // harm.
        QTest::newRow("among several keys") << "G2316" << " H430, G2316 ,," << false << true;
        QTest::newRow("not a key") << "light" << "H216" << false << false;
        QTest::newRow("nothing stored") << "H430" << "" << false << false;
        // The star makes the term a pattern, so H43* reaches H4300, which the plain key H430 does
        // not.
        QTest::newRow("wildcard key") << "H43*" << "H4300" << false << true;
    }
    void strongKeys()
    {
        QFETCH(QString, term);
        QFETCH(QString, stored);
        QFETCH(bool, exact);
        QFETCH(bool, matches);
        TermMatchContext ctx(options(exact ? BibleSearchMatchMode::exact : BibleSearchMatchMode::partial));
        QCOMPARE(matchesStrongTerm(ctx, stored, term), matches);
    }

    void termTests_data()
    {
        QTest::addColumn<int>("match");
        QTest::addColumn<int>("pattern");
        QTest::addColumn<QString>("term");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("matches");
        // The enums travel through the table as int and are cast back in termTests, so they need
        // no metatype registration.
        const int partial = int(BibleSearchMatchMode::partial), whole = int(BibleSearchMatchMode::wholeWord);
        const int wildcard = int(BibleSearchPatternMode::wildcard), regex = int(BibleSearchPatternMode::regex);
        const int plain = int(BibleSearchPatternMode::plain);
        QTest::newRow("substring") << partial << wildcard << "love" << "the beloved son" << true;
        // The anchors refer to words, not to the whole text: "beloved" does not begin with love,
        // while in the next row "loved" does, although it is the second word.
        QTest::newRow("start anchor") << partial << wildcard << "^love" << "the beloved son" << false;
        QTest::newRow("start anchor hit") << partial << wildcard << "^love" << "they loved" << true;
        QTest::newRow("end anchor") << partial << wildcard << "love$" << "they loved" << false;
        // "lovely" meets only the start anchor, so the search has to go on to the second word,
        // which meets both.
        QTest::newRow("both anchors") << partial << wildcard << "^love$" << "lovely love" << true;
        QTest::newRow("whole word") << whole << wildcard << "love" << "beloved" << false;
        // The star stands for the "e" between "lov" and "d", and in partial mode the match may
        // begin inside a word.
        QTest::newRow("wildcard") << partial << wildcard << "lov*d" << "beloved" << true;
        QTest::newRow("plain * is literal") << partial << plain << "lov*d" << "beloved" << false;
        QTest::newRow("regex") << partial << regex << "lov(e|ed)" << "beloved" << true;
        // The pattern does match inside "beloved", but that match starts after "be" and not at a
        // word boundary, so whole-word mode rejects it.
        QTest::newRow("regex whole word") << whole << regex << "lov(e|ed)" << "beloved" << false;
        QTest::newRow("regex caseless") << partial << regex << "LOVE" << "love" << true;
        // Folded text is lower case: a key-shaped term is for the Strong's test, never a substring.
        QTest::newRow("key term on folded text") << partial << wildcard << "H430" << "h430 god" << false;
    }
    void termTests()
    {
        QFETCH(int, match);
        QFETCH(int, pattern);
        QFETCH(QString, term);
        QFETCH(QString, text);
        QFETCH(bool, matches);
        TermMatchContext ctx(options(BibleSearchMatchMode(match), BibleSearchPatternMode(pattern)));
        QCOMPARE(matchesTerms(ctx, text, {term}), matches);
    }

    // Words, field "all": a key-shaped term takes the key and its senses, the rest the columns.
    void keyTermsInWordsAll_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("gloss");
        QTest::addColumn<bool>("matches");
        QTest::newRow("the key") << "H430" << "H430" << "God" << true;
        QTest::newRow("a sense") << "H430" << "H430G" << "God" << true;
        QTest::newRow("a longer number") << "H430" << "H4301" << "idol" << false;
        QTest::newRow("typed with zeros, lower case") << "h0430" << "H430" << "God" << true;
        // Each part must be met, but by different columns: "god" by the gloss and H430 by the key.
        // The next two rows break one part at a time.
        QTest::newRow("with a word: both") << "god H430" << "H430" << "God" << true;
        QTest::newRow("with a word: longer number") << "god H430" << "H4301" << "god" << false;
        QTest::newRow("with a word: word missing") << "god H430" << "H430" << "judges" << false;
        // With the star the term is no longer a plain key, so it may run on into H4301, which H430
        // alone must not match.
        QTest::newRow("wildcard key stays a pattern") << "H430*" << "H4301" << "idol" << true;
        QTest::newRow("or: longer number") << "H430 OR light" << "H4300" << "x" << false;
        QTest::newRow("or: the other side") << "H430 OR light" << "H216" << "light" << true;
    }
    void keyTermsInWordsAll()
    {
        QFETCH(QString, query);
        QFETCH(QString, key);
        QFETCH(QString, gloss);
        QFETCH(bool, matches);
        TermMatchContext ctx(options());
        const auto word = row({{"original_word", QStringLiteral("אֱלֹהִים")}, {"ketiv", QVariant()},
                               {"gloss", gloss}, {"morphology", QStringLiteral("HNcmpa")}, {"strongs_key", key}});
        // A query that tryParse accepts is evaluated term by term through the callback; any other
        // is split into terms and tested against the row in one call. Both routes have to treat
        // key-shaped terms alike, so the table does not say which one a query takes.
        const auto boolean = BooleanSearchQuery::tryParse(query, false);
        const bool matched =
            boolean ? boolean->evaluate([&](const QString& t) {
                return wordBooleanTermTest(ctx, word, BibleSearchField::all, t);
            })
                    : matchesBibleRow(ctx, word, BibleSearchField::all, std::nullopt,
                                      bibleSearchTerms(query, ctx.options()));
        QCOMPARE(matched, matches);
    }

    void exactWildcard_data()
    {
        QTest::addColumn<QString>("gloss");
        QTest::addColumn<bool>("matches");
        QTest::newRow("love") << "love" << true;
        QTest::newRow("loved") << "Loved" << true;
        // Exact mode ties the pattern to the start of the gloss, so "lov" inside the word is not
        // enough.
        QTest::newRow("beloved") << "beloved" << false;
        // This gloss begins with "lov", so a star that ran across spaces would match it. The
        // expected false keeps the star within one word.
        QTest::newRow("love one another") << "love one another" << false;
    }
    void exactWildcard()
    {
        QFETCH(QString, gloss);
        QFETCH(bool, matches);
        TermMatchContext ctx(options(BibleSearchMatchMode::exact));
        const auto word = row({{"original_word", QStringLiteral("ἀγαπάω")}, {"gloss", gloss}});
        QCOMPARE(wordBooleanTermTest(ctx, word, BibleSearchField::translation, QStringLiteral("lov*")), matches);
    }

    void qualifiedFields()
    {
        TermMatchContext ctx(options());
        QVERIFY(matchesQualifiedSearchTerm(ctx, lexiconRow("H:N-M", "אוֹר", "Light, daylight"), QStringLiteral("gloss:light"),
                                           SearchMode::lexicon));
        // Whether a field name is accepted depends on the search mode: gloss is valid for words
        // but not for verses, and lemma is refused for words.
        QVERIFY(!isQualifiedFieldAccepted(QStringLiteral("gloss"), SearchMode::verses));
        QVERIFY(isQualifiedFieldAccepted(QStringLiteral("gloss"), SearchMode::words));
        QVERIFY(!isQualifiedFieldAccepted(QStringLiteral("lemma"), SearchMode::words));

        // The language letter comes from the morphology: an Aramaic entry with the same lemma is out.
        const QString hebrew = QStringLiteral("hebrew:אור");
        // The query is written without vowel points and the lemma with them, so a match needs the
        // points to be ignored.
        QVERIFY(matchesQualifiedSearchTerm(ctx, lexiconRow("H:N-M", "אוֹר", "light"), hebrew, SearchMode::lexicon));
        QVERIFY(!matchesQualifiedSearchTerm(ctx, lexiconRow("A:N-M", "אוֹר", "light"), hebrew, SearchMode::lexicon));

        const QString greek = QStringLiteral("greek:λογος");
        // The language comes from the corpus and not from the script: the same Greek text matches
        // in corpus 2 and fails in corpus 1. The query also lacks the accent of the stored word.
        QVERIFY(matchesQualifiedSearchTerm(ctx, verseRow(2, "the Word", "ἦν ὁ λόγος"), greek, SearchMode::verses));
        QVERIFY(!matchesQualifiedSearchTerm(ctx, verseRow(1, "the Word", "ἦν ὁ λόγος"), greek, SearchMode::verses));

        // A morphology value with a language prefix needs that language.
        const auto word = row({{"original_word", QStringLiteral("בָּרָא")}, {"morphology", QStringLiteral("HVqp3ms")}});
        // A leading part of the code is enough, so HVqp finds HVqp3ms.
        QVERIFY(matchesQualifiedSearchTerm(ctx, word, QStringLiteral("morphology:HVqp"), SearchMode::words));
        QVERIFY(!matchesQualifiedSearchTerm(ctx, word, QStringLiteral("morphology:G:V"), SearchMode::words));
        QVERIFY(matchesQualifiedSearchTerm(ctx, word, QStringLiteral("strongs:h01254"),
                                           SearchMode::words) == false);   // no key on the row
        // Unknown names read every column of the mode; an empty value matches nothing.
        QVERIFY(matchesQualifiedSearchTerm(ctx, lexiconRow("H:N-M", "אוֹר", "light"), QStringLiteral("xyz:day"),
                                           SearchMode::lexicon));
        QVERIFY(!matchesQualifiedSearchTerm(ctx, lexiconRow("H:N-M", "אוֹר", "light"), QStringLiteral("gloss:"),
                                            SearchMode::lexicon));
    }

    void columnsTogetherOrApart()
    {
        // "light" is in the gloss, "ncmsa" in the morphology.
        const auto word = row({{"original_word", QStringLiteral("אוֹר")}, {"gloss", QStringLiteral("light")},
                               {"morphology", QStringLiteral("HNcmsa")}, {"ketiv", QVariant()}});
        // The terms are given in lower case although the row stores HNcmsa, so the column text has
        // to be folded before it is compared.
        const QStringList terms{QStringLiteral("light"), QStringLiteral("hncmsa")};
        TermMatchContext partial(options());
        // In partial mode the terms may be met by different columns, one by the gloss and the
        // other by the morphology.
        QVERIFY(matchesBibleRow(partial, word, BibleSearchField::all, std::nullopt, terms));
        TermMatchContext every(options(BibleSearchMatchMode::everyWord));
        // In everyWord mode one column has to hold all the terms, and neither the gloss nor the
        // morphology does.
        QVERIFY(!matchesBibleRow(every, word, BibleSearchField::all, std::nullopt, terms));
        // A row with no such columns at all simply does not match.
        QVERIFY(!matchesBibleRow(partial, row({{"word_id", 1}}), BibleSearchField::all, std::nullopt, terms));
    }

    void quotedPhrase()
    {
        TermMatchContext ctx(options());
        // The quotation marks are part of the term; they are what tells the matchers to keep the
        // words together.
        const QString phrase = QStringLiteral("\"in the beginning\"");
        const auto lexicon = row({{"gloss", QStringLiteral("In the beginning, God")}, {"lemma", QStringLiteral("x")}});
        QVERIFY(lexiconBooleanTermTest(ctx, lexicon, LexiconSearchField::all, phrase));
        // The words are there only when the columns are joined: no phrase match.
        const auto split = row({{"gloss", QStringLiteral("in the")}, {"entry_html", QStringLiteral("beginning")}});
        QVERIFY(!lexiconBooleanTermTest(ctx, split, LexiconSearchField::all, phrase));
        // Verses: the phrase is a plain substring of one folded text.
        QVERIFY(verseBooleanTermTest(ctx, verseRow(1, "<p>In the Beginning,</p> God", "בְּרֵאשִׁית"),
                                     VerseSearchField::english, phrase));
        QVERIFY(!verseBooleanTermTest(ctx, verseRow(1, "in the end", "x"), VerseSearchField::english, phrase));
    }

    void verseFields()
    {
        TermMatchContext ctx(options());
        // The row has no normalized_original, so the unpointed Hebrew term below must be matched
        // against the pointed original_text.
        const auto hebrew = row({{"corpus_id", 1}, {"web_text", QStringLiteral("God created")},
                                 {"normalized_web", QStringLiteral("god created")},
                                 {"original_text", QStringLiteral("בָּרָא אֱלֹהִים")},
                                 {"strongs_keys", QStringLiteral("H1254A,H430")}});
        QVERIFY(verseBooleanTermTest(ctx, hebrew, VerseSearchField::hebrew, QStringLiteral("ברא")));
        // The same term is tried on three fields. Greek fails because the row belongs to corpus 1,
        // and English fails because that field does not read the original text.
        QVERIFY(!verseBooleanTermTest(ctx, hebrew, VerseSearchField::greek, QStringLiteral("ברא")));
        QVERIFY(!verseBooleanTermTest(ctx, hebrew, VerseSearchField::english, QStringLiteral("ברא")));
        QVERIFY(verseBooleanTermTest(ctx, hebrew, VerseSearchField::all, QStringLiteral("created")));
        QVERIFY(verseBooleanTermTest(ctx, hebrew, VerseSearchField::strongs, QStringLiteral("H1254")));
        // H125 is only the beginning of H1254A and must not match, whereas H1254 does, since the
        // sense letter does not count in partial mode.
        QVERIFY(!verseBooleanTermTest(ctx, hebrew, VerseSearchField::strongs, QStringLiteral("H125")));
        // A qualified term keeps its meaning under the field "all": h0430 is compared as a key and
        // finds H430, the second in the stored list.
        QVERIFY(verseBooleanTermTest(ctx, hebrew, VerseSearchField::all, QStringLiteral("strongs:h0430")));
    }

    void lexiconFields()
    {
        TermMatchContext ctx(options());
        const auto entry = lexiconRow("H:N-M", "אֱלֹהִים", "God", "H0430G");
        // The stored H0430G has both a leading zero and a sense letter, and the term H430 has to
        // match in spite of them.
        QVERIFY(matchesLexiconTerm(ctx, entry, QStringLiteral("H430"), LexiconSearchField::all));   // key-shaped term
        QVERIFY(matchesLexiconTerm(ctx, entry, QStringLiteral("day"), LexiconSearchField::definition));
        QVERIFY(!matchesLexiconTerm(ctx, entry, QStringLiteral("day"), LexiconSearchField::gloss));
        // The word occurs only in the definition, so this shows that "contains" reads that column
        // too, unlike the gloss field above.
        QVERIFY(matchesLexiconTerm(ctx, entry, QStringLiteral("day"), LexiconSearchField::contains));
        // The part after the colon fits the stored H:N-M, so only the language letter can make
        // this fail.
        QVERIFY(!matchesLexiconTerm(ctx, entry, QStringLiteral("G:N"), LexiconSearchField::morphology));
        QVERIFY(matchesLexiconTerm(ctx, entry, QStringLiteral("H:N"), LexiconSearchField::morphology));
    }

    void requiredStrongKey_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("key");
        // With an OR a row may match through "light" alone, so the key is not something that every
        // hit must have.
        QTest::newRow("with an alternative") << "strongs:H430 OR light" << "";
        QTest::newRow("lower-case or") << "strongs:H430 or light" << "";
        // The key comes back just as it was typed, without a change of case or any other
        // normalizing.
        QTest::newRow("as typed") << "strongs:h430a light" << "h430a";
        // The field name is recognized in any letter case, and of two keys only the first is
        // returned.
        QTest::newRow("first of two") << "STRONGS:G26 strongs:G25" << "G26";
        QTest::newRow("bracket form") << "[strongs = \"H1\"]" << "";   // quoted value: not a bare key
        // The field name has to start a word; "strongs:" at the end of a longer word does not
        // count.
        QTest::newRow("inside a word") << "xstrongs:H1" << "";
        // The "or" at the start of "orange" is no operator, so the key stays required.
        QTest::newRow("ordinary word with or in it") << "strongs:H1 orange" << "H1";
    }
    void requiredStrongKey()
    {
        QFETCH(QString, query);
        QFETCH(QString, key);
        // A query without a required key gives an empty optional; value_or turns it into an empty
        // string so that it can be compared with the table's key column.
        QCOMPARE(positiveQualifiedStrongTerm(query).value_or(QString()), key);
    }

    void regexTermThatCannotCompileFails()
    {
        // Valid when validated case-sensitively; the matchers compile in Unicode mode.
        TermMatchContext ctx(options(BibleSearchMatchMode::partial, BibleSearchPatternMode::regex));
        // 0xD800 is half of a surrogate pair and not valid UTF-16 by itself, so compiling it in
        // Unicode mode fails. The matcher has to report that as SearchFormatError and not as a row
        // that simply does not match.
        QVERIFY_THROWS_EXCEPTION(SearchFormatError,
                                 verseBooleanTermTest(ctx, verseRow(1, "x", "y"), VerseSearchField::all,
                                                      QString(QChar(char16_t(0xD800)))));
    }
};

// The moc output is included after the namespace is closed, because the generated code refers to
// the class by its full scope.
ZYV_TEST_MAIN(TestTermMatching)
} // namespace tst_term_matching
#include "tst_term_matching.moc"
