/*
 * Checks search-text folding, query splitting, pattern building and field syntax against fixed
 * examples, random text and the built corpus. The reference functions repeat the folding as
 * separate slow passes, and normalizeSearchText and stripGreekDiacritics must agree with them on
 * random strings; the first is also compared on the corpus columns. Slots ending in _data feed
 * rows to the slot named without that ending, which runs once per row. The slots share no state,
 * so they can run alone or in any order. Only the corpus test needs a database, and it skips when
 * the file is absent.
 */
#include "models/search_types.h"
#include "platform/sqlite/database.h"
#include "support/test_home.h"
#include "utils/search_regex.h"
#include "utils/search_terms.h"
#include "utils/search_text.h"

#include <QApplication>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

#include <functional>

using namespace zyv;

namespace {

// The folding written step by step, one pass over the whole text per step: the one-pass
// normalizeSearchText must give the same text for any input.
char32_t referenceBase(char32_t cp)
{
    using R = std::pair<char32_t, char32_t>;
    // Each row lists inclusive ranges of precomposed Greek letters that lose their marks and
    // become the base letter. Capitals in the ranges come out small: U+1F08, capital alpha with
    // smooth breathing, lies in 1F00 to 1F0F and gives α. No two ranges overlap, so the order of
    // the rows doesn't matter.
    static const std::vector<std::pair<char32_t, std::vector<R>>> rows = {
        {U'α', {{0x03AC, 0x03AC}, {0x1F00, 0x1F0F}, {0x1F70, 0x1F71}, {0x1FB0, 0x1FBC}}},
        {U'ε', {{0x03AD, 0x03AD}, {0x1F10, 0x1F1D}, {0x1F72, 0x1F73}}},
        {U'η', {{0x03AE, 0x03AE}, {0x1F20, 0x1F2F}, {0x1F74, 0x1F75}, {0x1FC2, 0x1FCC}}},
        {U'ι', {{0x0390, 0x0390}, {0x03AF, 0x03AF}, {0x03CA, 0x03CA}, {0x1F30, 0x1F3F}, {0x1F76, 0x1F77}, {0x1FD0, 0x1FDB}}},
        {U'ο', {{0x03CC, 0x03CC}, {0x1F40, 0x1F4D}, {0x1F78, 0x1F79}}},
        {U'υ', {{0x03B0, 0x03B0}, {0x03CB, 0x03CB}, {0x03CD, 0x03CD}, {0x1F50, 0x1F5F}, {0x1F7A, 0x1F7B}, {0x1FE0, 0x1FE3},
                {0x1FE6, 0x1FEB}}},
        {U'ω', {{0x03CE, 0x03CE}, {0x1F60, 0x1F6F}, {0x1F7C, 0x1F7D}, {0x1FF2, 0x1FFC}}},
        {U'ρ', {{0x1FE4, 0x1FE5}, {0x1FEC, 0x1FEC}}},
    };
    for (const auto& [base, ranges] : rows)
        for (const auto& [first, last] : ranges)
            if (cp >= first && cp <= last)
                return base;
    // Final sigma becomes plain sigma, so the letter reads the same at the end of a word as inside
    // it; anything else passes through unchanged.
    return cp == 0x03C2 ? 0x03C3 : cp;
}

// Keeps the characters that the predicate accepts and turns each run of others into one blank,
// with none at either end: " a,, b." gives "a b".
QString referenceCollapse(const QString& text, const std::function<bool(char32_t)>& kept)
{
    QString out;
    bool pendingBlank = false;
    for (char32_t cp : text.toUcs4()) {
        if (kept(cp)) {
            // The blank is written only once a kept character follows, so a trailing run leaves
            // nothing; the check on out drops a leading one.
            if (pendingBlank && !out.isEmpty())
                out += QLatin1Char(' ');
            pendingBlank = false;
            out += QString::fromUcs4(&cp, 1);
        } else {
            pendingBlank = true;
        }
    }
    return out;
}

// Works in a fixed order: tags to blanks, lower case, marks and variants folded, then whatever
// isn't a word character collapsed. Tags must go first, since the collapse would remove the angle
// brackets and leave the tag's name behind as a word.
QString referenceFold(const QString& input)
{
    auto asciiWord = [](char32_t c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    };
    // Tags by a plain scan: a pattern engine would refuse a text with an unpaired surrogate.
    QString text;
    for (qsizetype i = 0; i < input.size(); ++i) {
        // Searches for the nearest closing bracket only from an opening one. If there is none,
        // close is -1 and can't exceed i, so the bracket stays in the text and later collapses to
        // a blank: "a <b c" gives "a b c".
        const qsizetype close = input.at(i) == QLatin1Char('<') ? input.indexOf(QLatin1Char('>'), i + 1) : -1;
        if (close > i) {
            text += QLatin1Char(' ');
            // Stops on the closing bracket; the loop's own increment steps past it.
            i = close;
        } else {
            text += input.at(i);
        }
    }
    text = text.toLower();
    bool ascii = true;
    // Tested after lowering, as that can bring a letter into ASCII: the Kelvin sign becomes k.
    // ASCII text has no marks or Greek letters to fold, so this short way gives what the long one
    // would.
    for (QChar c : text)
        ascii = ascii && c.unicode() < 0x80;
    if (ascii)
        return referenceCollapse(text, asciiWord);
    std::u32string folded;
    for (char32_t cp : text.toUcs4()) {
        // Marks are skipped, not replaced by a blank, so they don't split a word: e, U+0301, t, e
        // folds to ete. The dot that lowering leaves after the i of İ goes the same way.
        if ((cp >= 0x0591 && cp <= 0x05C7) || (cp >= 0x0300 && cp <= 0x036F))
            continue;
        folded.push_back(referenceBase(cp));
    }
    text = QString::fromUcs4(folded.data(), qsizetype(folded.size())).toLower();
    // Beyond ASCII only the Greek and Hebrew blocks count as word characters. An é held as the
    // single code point U+00E9 is therefore a break, while e followed by a separate accent stays
    // as e.
    return referenceCollapse(text, [&](char32_t c) {
        return asciiWord(c) || (c >= 0x0370 && c <= 0x03FF) || (c >= 0x0590 && c <= 0x05FF);
    });
}

// Only swaps letters for their base. Combining marks stay and case isn't lowered as such, so a
// bare capital Α is unchanged while Ἀ becomes α.
QString referenceStrip(const QString& text)
{
    std::u32string out;
    for (char32_t cp : text.toUcs4())
        out.push_back(referenceBase(cp));
    return QString::fromUcs4(out.data(), qsizetype(out.size()));
}

// Random text over the characters that the folding treats apart.
QString randomText(QRandomGenerator& rng)
{
    // A pool is drawn first and then a character inside it, so the single < and > come up as often
    // as the whole Greek block, and tags do form in such short strings. Both ends of a pool are
    // inclusive.
    static const std::vector<std::pair<char32_t, char32_t>> pools = {
        {'a', 'z'}, {'A', 'Z'}, {'0', '9'}, {' ', '/'}, {':', '@'}, {'[', '`'}, {'{', '~'}, {'<', '<'}, {'>', '>'},
        {0x00C0, 0x00FF}, {0x0130, 0x0131}, {0x0300, 0x036F}, {0x0370, 0x03FF}, {0x0590, 0x05FF}, {0x1F00, 0x1FFF},
        {0x212A, 0x212B}, {0x2126, 0x2126}, {0x1E9E, 0x1E9E}, {0x2000, 0x200B}, {0x10400, 0x1044F}, {0xD800, 0xDFFF},
    };
    // Gives 0 to 23 draws, so empty text occurs too. The string can be longer than the number of
    // draws, as a code point from the 0x10400 pool takes two units.
    const int length = int(rng.bounded(24));
    QString s;
    for (int i = 0; i < length; ++i) {
        const auto& [first, last] = pools[rng.bounded(quint32(pools.size()))];
        // bounded leaves out its upper limit, so the + 1 lets last be drawn; a one-character pool
        // asks for bounded(1), which gives 0.
        const char32_t cp = first + rng.bounded(quint32(last - first + 1));
        // A half is appended as a raw unit. If a high half happens to be followed by a low one
        // they form a valid pair, so both broken and whole pairs can turn up.
        if (cp >= 0xD800 && cp <= 0xDFFF)
            s += QChar(char16_t(cp));   // a lone surrogate half
        else
            s += QString::fromUcs4(&cp, 1);
    }
    return s;
}

// Doesn't check the variable: when it is unset the path starts at /assets, and the caller's isFile
// test decides whether to go on.
QString realCorpusPath()
{
    return qEnvironmentVariable("ZYV_DATA_DIR") + QStringLiteral("/assets/db/zyv.sqlite");
}

// Sets the pattern mode alone; the other options keep their defaults.
BibleSearchOptions withPattern(BibleSearchPatternMode mode)
{
    BibleSearchOptions o;
    o.patternMode = mode;
    return o;
}

} // namespace

class TestSearchTerms : public QObject {
    Q_OBJECT

private slots:
    void foldEdgeCases_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("unclosed tag is punctuation") << "a <b c" << "a b c";
        QTest::newRow("tag across words") << "love<br/>ly <i>x</i>" << "love ly x";
        QTest::newRow("dotted capital I") << "İsaac" << "isaac";
        QTest::newRow("kelvin sign") << "\u212Aing" << "king";
        QTest::newRow("ohm sign is omega") << "\u2126" << "ω";
        QTest::newRow("combining mark joins") << "e\u0301te" << "ete";
        QTest::newRow("outside the plane breaks") << "a\U0001F600b" << "a b";
        QTest::newRow("only punctuation") << " ,.;" << "";
    }
    void foldEdgeCases()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        // The fast folding and the reference are each held to the written result, so a mistake
        // that both share shows up here, which comparing them with each other can't do.
        QCOMPARE(normalizeSearchText(in), out);
        QCOMPARE(referenceFold(in), out);
    }

    void foldMatchesStepwiseOnRandomText()
    {
        // The seed is fixed, so a failing string comes back on the next run.
        QRandomGenerator rng(20260101);
        for (int i = 0; i < 200000; ++i) {
            const QString s = randomText(rng);
            const QString fast = normalizeSearchText(s);
            // The input is reported as hex of its UTF-16 units, since it may hold lone halves or
            // controls that don't print. The bytes are in memory order: the letter a reads 6100 on
            // a little-endian machine.
            if (fast != referenceFold(s))
                QFAIL(qPrintable(QStringLiteral("fold differs for U+%1: %2 vs %3")
                                     .arg(QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(s.utf16()),
                                                                         s.size() * 2).toHex()),
                                          fast, referenceFold(s))));
            if (stripGreekDiacritics(s) != referenceStrip(s))
                QFAIL(qPrintable(QStringLiteral("strip differs for %1: %2 vs %3")
                                     .arg(QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(s.utf16()),
                                                                         s.size() * 2).toHex()),
                                          QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(stripGreekDiacritics(s).utf16()),
                                                                         stripGreekDiacritics(s).size() * 2).toHex()),
                                          QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(referenceStrip(s).utf16()),
                                                                         referenceStrip(s).size() * 2).toHex()))));
        }
    }

    void foldMatchesStepwiseOnRealCorpus()
    {
        if (!QFileInfo(realCorpusPath()).isFile())
            QSKIP("real corpus not built: run scripts/build-corpus");
        auto db = sql::Database::open(realCorpusPath(), {sql::OpenMode::ReadOnly});
        // Every pre-folded column is the fold of its raw column, and every text column folds as
        // the stepwise reference does.
        const std::pair<const char*, std::vector<std::pair<const char*, const char*>>> tables[] = {
            {"verse_words", {{"original_word", "normalized_original"}, {"ketiv", "normalized_ketiv"},
                             {"gloss", "normalized_gloss"}, {"morphology", "normalized_morphology"}}},
            {"bible_verses", {{"web_text", "normalized_web"}, {"kjv_text", "normalized_kjv"},
                              {"original_text", "normalized_original"}}},
            {"lexicon_entries", {{"lemma", "normalized_lemma"}, {"gloss", "normalized_gloss"}, {"entry_html", nullptr},
                                 {"transliteration", nullptr}, {"root", nullptr}}},
        };
        // Each entry pairs a raw column with its stored fold. Where the second name is nullptr no
        // stored fold is checked, and only the two folding functions are compared.
        for (const auto& [table, columns] : tables) {
            QStringList select;
            // Selects two result columns per entry, with NULL filling the place of a missing fold,
            // so entry c has its raw text at 2c and its fold at 2c + 1. In bible_verses, kjv_text
            // is entry 1: it is read at 2 and normalized_kjv at 3.
            for (const auto& [raw, folded] : columns)
                select << QString::fromLatin1(raw) << (folded ? QString::fromLatin1(folded) : QStringLiteral("NULL"));
            auto stmt = db->prepare(QStringLiteral("SELECT %1 FROM %2").arg(select.join(QLatin1Char(',')), QLatin1String(table)));
            int rows = 0;
            while (auto row = stmt.next()) {
                ++rows;
                for (size_t c = 0; c < columns.size(); ++c) {
                    const QString raw = row->at(int(2 * c)).toString();
                    const QString fast = normalizeSearchText(raw);
                    if (fast != referenceFold(raw))
                        QFAIL(qPrintable(QStringLiteral("%1.%2 folds apart: %3").arg(QLatin1String(table),
                                                                                     QLatin1String(columns[c].first), raw)));
                    // A stored fold that is null is passed over, while an empty string is compared
                    // like any other value.
                    if (columns[c].second && !row->at(int(2 * c + 1)).isNull() && row->at(int(2 * c + 1)).toString() != fast)
                        QFAIL(qPrintable(QStringLiteral("%1.%2 is not the fold of %3: %4")
                                             .arg(QLatin1String(table), QLatin1String(columns[c].second),
                                                  QLatin1String(columns[c].first), raw)));
                }
            }
            // Without a floor on the count an empty table would pass, because the loop would have
            // compared nothing.
            QVERIFY2(rows > 1000, table);
        }
    }

    // The rows show where a term differs from plain folded text. A leading ^ and a trailing $
    // stay, and * and ? stay only when wildcards is true. An inner ^ breaks the word as
    // punctuation does, but an inner $ is kept, and a blank before * closes up.
    void termNormalisation_data()
    {
        QTest::addColumn<QString>("term");
        QTest::addColumn<bool>("wildcards");
        QTest::addColumn<QString>("out");
        QTest::newRow("greek with wildcard") << "Ἀγάπ*" << true << "αγαπ*";
        QTest::newRow("anchors") << "^Love$" << true << "^love$";
        QTest::newRow("caret inside is punctuation") << "a^b" << true << "a b";
        QTest::newRow("wildcards dropped") << "lov?" << false << "lov";
        QTest::newRow("dollar anywhere") << "a$b" << false << "a$b";
        QTest::newRow("blank before wildcard") << "love *" << true << "love*";
        QTest::newRow("hebrew points") << "בָּרָא*" << true << "ברא*";
    }
    void termNormalisation()
    {
        QFETCH(QString, term);
        QFETCH(bool, wildcards);
        QFETCH(QString, out);
        QCOMPARE(normalizeSearchTerm(term, wildcards), out);
    }

    // The mode travels as an int, and searchTerms casts it back to the enum. Wildcard and plain
    // queries split at blanks; a regex query stays one term, because a blank inside it belongs to
    // the pattern.
    void searchTerms_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("terms");
        const int wildcard = int(BibleSearchPatternMode::wildcard);
        const int plain = int(BibleSearchPatternMode::plain);
        const int regex = int(BibleSearchPatternMode::regex);
        QTest::newRow("wildcard keeps *") << wildcard << "lov* god" << QStringList{"lov*", "god"};
        QTest::newRow("plain drops *") << plain << "lov* god" << QStringList{"lov", "god"};
        QTest::newRow("key in wildcard") << wildcard << "H0430 light" << QStringList{"H430", "light"};
        QTest::newRow("key in plain") << plain << "h0430 light" << QStringList{"H430", "light"};
        // A key loses its leading zero and its first letter becomes a capital, but the letter at
        // its end keeps its case: h01254a gives H1254a.
        QTest::newRow("key sense kept as typed") << plain << "h01254a" << QStringList{"H1254a"};
        QTest::newRow("punctuation only dropped") << plain << "  , ; " << QStringList{};
        QTest::newRow("greek folded") << plain << "ΛΌΓΟΣ" << QStringList{"λογοσ"};
        QTest::newRow("regex trimmed whole") << regex << "  lov(e|ed) god " << QStringList{"lov(e|ed) god"};
        QTest::newRow("regex empty") << regex << "   " << QStringList{};
    }
    void searchTerms()
    {
        QFETCH(int, mode);
        QFETCH(QString, query);
        QFETCH(QStringList, terms);
        QCOMPARE(bibleSearchTerms(query, withPattern(BibleSearchPatternMode(mode))), terms);
    }

    void regexLengthCountsUtf16Units()
    {
        const auto regex = withPattern(BibleSearchPatternMode::regex);
        const QString pair = QString::fromUcs4(U"\U0001D11E", 1);   // two UTF-16 units
        // 118 letters and the pair make 120 units, the most that is accepted, though only 119
        // characters. The query below adds blanks around it, which are trimmed before the count.
        const QString at120 = QString(118, QLatin1Char('a')) + pair;
        QCOMPARE(at120.size(), 120);
        QCOMPARE(bibleSearchTerms(QStringLiteral("  ") + at120 + QStringLiteral(" "), regex), QStringList{at120});
        try {
            // 119 letters and the pair are 120 characters but 121 units, so a limit counted in
            // characters would let this through.
            bibleSearchTerms(QString(119, QLatin1Char('a')) + pair, regex);
            QFAIL("121 units accepted");
        } catch (const SearchFormatError& e) {
            QCOMPARE(e.message(), QStringLiteral("Regex search is limited to 120 characters."));
        }
    }

    void invalidRegexIsFormatError()
    {
        try {
            bibleSearchTerms(QStringLiteral("lov(e"), withPattern(BibleSearchPatternMode::regex));
            QFAIL("invalid pattern accepted");
        } catch (const SearchFormatError& e) {
            // Looks for a single word, so the rest of the message may change without breaking the
            // test.
            QVERIFY2(e.message().contains(QStringLiteral("parenthesis")), qPrintable(e.message()));
        }
    }

    // Pins down points where ECMAScript differs from Perl-compatible engines. By default those let
    // $ match before a final newline and take a ] right after [ as a literal, so the rows for "a$"
    // and "a[]" guard the translation between the two.
    void ecmaScriptReading_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<bool>("matches");
        QTest::newRow("\\w is ASCII") << "^\\w$" << "α" << false;
        QTest::newRow("\\w ASCII letter") << "^\\w$" << "a" << true;
        QTest::newRow("\\d ASCII digit") << "\\d" << "7" << true;
        QTest::newRow("\\d not Arabic-Indic") << "\\d" << "\u0663" << false;
        QTest::newRow("lookahead") << "lov(?=ed)" << "loved" << true;
        QTest::newRow("lookahead fails") << "lov(?=ed)" << "love" << false;
        QTest::newRow("\\u escape") << "\\u0041" << "A" << true;
        QTest::newRow("\\u{} escape") << "\\u{3bb}" << "λ" << true;
        QTest::newRow("empty class matches nothing") << "a[]" << "a" << false;
        QTest::newRow("negated empty class any char") << "a[^]" << "ab" << true;
        QTest::newRow("$ not before final newline") << "a$" << "a\n" << false;
        QTest::newRow("$ at end") << "a$" << "ba" << true;
        QTest::newRow("caseless greek") << "Λόγος" << "λόγος" << true;
        QTest::newRow("caseless final sigma") << "λογοσ" << "ΛΟΓΟΣ" << true;
    }
    void ecmaScriptReading()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, subject);
        QFETCH(bool, matches);
        SearchRegex re(pattern, SearchRegex::Caseless | SearchRegex::Unicode);
        QCOMPARE(re.search(subject), matches);
    }

    void backslashCAndUcpAreRefused()
    {
        // In Perl-compatible patterns \C takes a single code unit, which can split a surrogate
        // pair, and (*UCP) widens \w beyond ASCII, against the rows of ecmaScriptReading. Both
        // must be refused on construction, before any search.
        QVERIFY_THROWS_EXCEPTION(SearchFormatError, SearchRegex(QStringLiteral("a\\Cb"), SearchRegex::NoFlags));
        QVERIFY_THROWS_EXCEPTION(SearchFormatError, SearchRegex(QStringLiteral("(*UCP)\\w"), SearchRegex::NoFlags));
    }

    void runawayPatternStops()
    {
        // The blank after each word is optional, so the outer repeat can cut a run of letters
        // anywhere: a nine-letter word splits in 256 ways. The text has no digit, so each split
        // fails at \d, and without a limit the search would go on for an impractically long time.
        SearchRegex re(QStringLiteral("(\\w+\\s?)+\\d"), SearchRegex::Caseless | SearchRegex::Unicode);
        const QString text = QStringLiteral("in the beginning god created the heavens and the earth and the earth was");
        try {
            re.search(text);
            QFAIL("no limit hit");
        } catch (const SearchFormatError& e) {
            QCOMPARE(e.message(), QStringLiteral("This search pattern took too long. Simplify it or narrow the search scope."));
        }
    }

    void patterns_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<bool>("matches");
        // The first two flags are the end anchor and then the start anchor, as the anchor rows
        // below show. The fourth argument goes with text that wildcardPattern has already turned
        // into a pattern; the rows that omit it pass literal text, whose dot and brackets get
        // escaped.
        const QString wild = advancedPattern(wildcardPattern(QStringLiteral("lo?e*")), true, true, true);
        QTest::newRow("wildcard word") << wild << "they love" << true;
        // The * takes up the ly of lovely, so the end anchor is met at the blank.
        QTest::newRow("wildcard run") << wild << "lovely day" << true;
        QTest::newRow("wildcard inside word") << wild << "beloved" << false;
        // The ? stands for exactly one character, and loe has nothing between its o and e.
        QTest::newRow("? needs a char") << wild << "loe" << false;
        QTest::newRow("escaped dot") << advancedPattern(QStringLiteral("a.b"), false, false) << "axb" << false;
        QTest::newRow("escaped literal") << advancedPattern(QStringLiteral("a.b(c)"), false, false) << "a.b(c)" << true;
        QTest::newRow("start anchor") << advancedPattern(QStringLiteral("love"), false, true) << "beloved" << false;
        QTest::newRow("start anchor word") << advancedPattern(QStringLiteral("love"), false, true) << "to loved" << true;
        QTest::newRow("end anchor") << advancedPattern(QStringLiteral("love"), true, false) << "loved" << false;
        // Only the end is anchored, so love may start inside belove as long as a word ends after
        // it.
        QTest::newRow("end anchor word") << advancedPattern(QStringLiteral("love"), true, false) << "belove x" << true;
    }
    void patterns()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, subject);
        QFETCH(bool, matches);
        SearchRegex re(pattern, SearchRegex::Caseless | SearchRegex::Unicode);
        QCOMPARE(re.search(subject), matches);
    }

    void boundaryAndPhrase()
    {
        // Flattens the result into one string, so a single comparison covers the term and both
        // flags; an anchor that isn't set leaves its place empty.
        auto boundary = [](const char* t) {
            const TermBoundary b = termBoundary(QString::fromUtf8(t));
            return b.term + QLatin1Char('|') + QLatin1String(b.anchoredStart ? "start" : "") + QLatin1Char('|')
                 + QLatin1String(b.anchoredEnd ? "end" : "");
        };
        QCOMPARE(boundary(" ^abc$ "), QStringLiteral("abc|start|end"));
        // A lone ^ or $ is read as an anchor with an empty term, so a set flag doesn't promise any
        // text to search for.
        QCOMPARE(boundary("^"), QStringLiteral("|start|"));
        QCOMPARE(boundary("$"), QStringLiteral("||end"));
        QCOMPARE(boundary("a^b"), QStringLiteral("a^b||"));

        QCOMPARE(quotedPhrase(QStringLiteral("  \"in the beginning\" ")), QStringLiteral("in the beginning"));
        QCOMPARE(quotedPhrase(QStringLiteral("\" x \"")), QStringLiteral("x"));
        // Empty quotes, a quote inside and a missing closing quote each give no result at all,
        // which a caller can tell apart from a phrase.
        QVERIFY(!quotedPhrase(QStringLiteral("\"\"")));
        QVERIFY(!quotedPhrase(QStringLiteral("\"a\" \"b\"")));   // a quote inside
        QVERIFY(!quotedPhrase(QStringLiteral("\"a b")));
        QCOMPARE(searchTokens(QStringLiteral("<p>Ἐν ἀρχῇ</p>, ἦν")), (QStringList{"εν", "αρχη", "ην"}));
    }

    // A one-letter name or one with a digit is refused, and an accepted name comes back in lower
    // case. The value starts after the first colon and stays as typed, so H:Ncmsa keeps its own
    // colon and "λόγος" its quotes; it may also be empty.
    void qualifiedTerms_data()
    {
        QTest::addColumn<QString>("term");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("qualified");
        QTest::newRow("empty value") << "Gloss:" << "gloss" << "" << true;
        QTest::newRow("one letter") << "g:word" << "" << "" << false;
        QTest::newRow("quotes kept") << "lemma:\"λόγος\"" << "lemma" << "\"λόγος\"" << true;
        QTest::newRow("morphology value with colon") << "morphology:H:Ncmsa" << "morphology" << "H:Ncmsa" << true;
        QTest::newRow("digit in name") << "ab1:x" << "" << "" << false;
        QTest::newRow("no colon") << "strongs" << "" << "" << false;
    }
    void qualifiedTerms()
    {
        QFETCH(QString, term);
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(bool, qualified);
        const auto q = qualifiedTerm(term);
        QCOMPARE(bool(q), qualified);
        // Field and value exist only when there is a result; for a refused term the row's empty
        // strings are not compared.
        if (q) {
            QCOMPARE(q->field, field);
            QCOMPARE(q->value, value);
        }
    }

    // The bracket form is rewritten when its value is quoted and left alone when it isn't, and a
    // comma goes only where a field follows it. The rewrite keeps the case of the name, which
    // qualifiedTerm lowers.
    void fieldSyntax_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("rewritten");
        QTest::addColumn<bool>("hasQualified");
        QTest::newRow("bracket form") << "[lemma = \"λόγος\"]" << "lemma:\"λόγος\"" << true;
        QTest::newRow("bracket tight") << "[gloss=\"word\"] x" << "gloss:\"word\" x" << true;
        QTest::newRow("comma before field") << "lemma:λόγος, gloss:word" << "lemma:λόγος gloss:word" << true;
        QTest::newRow("comma elsewhere kept") << "light, darkness" << "light, darkness" << false;
        QTest::newRow("bracket unquoted kept") << "[lemma = λόγος]" << "[lemma = λόγος]" << false;
        QTest::newRow("one letter field") << "g:word" << "g:word" << false;
        QTest::newRow("field after digit") << "1ab:x" << "1ab:x" << false;
        QTest::newRow("case kept") << "[LEMMA = \"x\"]" << "LEMMA:\"x\"" << true;
    }
    void fieldSyntax()
    {
        QFETCH(QString, query);
        QFETCH(QString, rewritten);
        QFETCH(bool, hasQualified);
        QCOMPARE(fieldSearchText(query), rewritten);
        // Given the query as typed, not the rewritten text, so the function has to recognise the
        // bracket form by itself.
        QCOMPARE(hasQualifiedTerms(query), hasQualified);
    }

    // The letter counts only with a colon after it. Leading blanks or a ^ are passed over, and the
    // letter is returned as a capital. H, A and G are accepted, X is not, and empty text gives no
    // result.
    void morphologyPrefixes()
    {
        QCOMPARE(morphologyPrefix(QStringLiteral(" h:Ncmsa")), QChar(u'H'));
        QCOMPARE(morphologyPrefix(QStringLiteral("^a:V")), QChar(u'A'));
        QCOMPARE(morphologyPrefix(QStringLiteral("G:")), QChar(u'G'));
        QVERIFY(!morphologyPrefix(QStringLiteral("X:V")));
        QVERIFY(!morphologyPrefix(QStringLiteral("HV")));
        QVERIFY(!morphologyPrefix(QString()));
    }
};

// The Q_OBJECT class is declared in a .cpp, so moc's output has to be included below the full
// class; without it the meta-object has no definition and linking fails.
ZYV_TEST_MAIN(TestSearchTerms)
#include "tst_search_terms.moc"
