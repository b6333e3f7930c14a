// Letter values, numerals, the generated expressions and the pairing of a comparison leg.
#include "games/razezu/razezu_game.h"

#include "core/user_data/vocab_deck_records.h"
#include "support/test_main.h"

#include <QTest>

#include <stdexcept>

using namespace zyv;

namespace {

// word id|book|chapter|verse|form|key (Genesis 1:1 and a few more, as the corpus writes them)
const QStringList kWords = {
    "1|1|1|1|בְּרֵאשִׁ֖ית|H7225", "2|1|1|1|בָּרָ֣א|H1254A",   "3|1|1|1|אֱלֹהִ֑ים|H430",
    "4|1|1|1|אֵ֥ת|H853",         "5|1|1|1|הַשָּׁמַ֖יִם|H8064", "7|1|1|1|הָאָֽרֶץ׃|H776",
    "9|1|1|2|הָיְתָ֥ה|H1961",    "10|1|1|2|תֹ֨הוּ֙|H8414",    "11|1|1|2|וָבֹ֔הוּ|H922",
    "12|1|1|2|וְחֹ֖שֶׁךְ|H2822", "13|1|1|2|עַל־|H5921A",      "14|1|1|2|פְּנֵ֣י|H6440",
};

// A row must have all six fields, since they are read by index. The detail always says "Gen",
// whatever the book number, so the reference is only meaningful for the Genesis rows.
StudyScopePoolItem item(const QString& row, BiblicalLanguage language = BiblicalLanguage::hebrew)
{
    const QStringList p = row.split('|');
    VerseWord w;
    w.wordId = p[0].toLongLong();
    w.corpusId = 1;
    w.bookId = p[1].toInt();
    w.chapter = p[2].toInt();
    w.verse = p[3].toInt();
    w.originalWord = p[4];
    w.strongsKey = p[5];
    StudyScopePoolItem i;
    // The id joins the word and its verse, as in "...||1:1:1" for the first row; the same form
    // twice in one verse would get the same id.
    i.id = w.originalWord + "||" + p[1] + ':' + p[2] + ':' + p[3];
    i.type = StudyScopePoolType::contextForm;
    i.language = language;
    i.prompt = w.originalWord;
    i.detail = QStringLiteral("Gen %1:%2").arg(w.chapter).arg(w.verse);
    i.sourceWord = w;
    return i;
}

// Sets no target ids or required keys; the deck test adds those itself.
StudyScopePoolResult pool(const QStringList& rows = kWords)
{
    StudyScopePoolResult result;
    result.type = StudyScopePoolType::contextForm;
    for (const auto& row : rows)
        result.items.push_back(item(row));
    return result;
}

RazezuRoundSet build(const StudyScopePoolResult& result, int level, unsigned seed, bool deck = false, int count = 10,
                     const QSet<QString>& excluded = {})
{
    // A new generator for each call, so a result depends on the seed and the arguments and not on
    // the tests that ran before.
    std::mt19937 random(seed);
    return RazezuRoundSet::fromPool(result, deck, level, excluded, count, &random);
}

// Returns "built" on success, so one string comparison covers both outcomes. Only UserFacingError
// is turned into text; another exception goes through and fails the test.
QString buildError(const StudyScopePoolResult& result, int level, bool deck)
{
    try {
        build(result, level, 1, deck);
    } catch (const UserFacingError& e) {
        return e.message();
    }
    return QStringLiteral("built");
}

// The result points into the given vector, so the caller must keep that vector in a variable; a
// temporary would leave the pointer dangling.
const RazezuExpression* find(const std::vector<RazezuExpression>& all, const QString& key)
{
    for (const auto& e : all)
        if (e.key == key)
            return &e;
    return nullptr;
}

// Only expressions made from a pool item carry a source word; numerals, number words and sums do
// not.
bool isScoped(const RazezuExpression& e)
{
    return e.sourceWord.has_value();
}

} // namespace

class TestRazezu : public QObject {
    Q_OBJECT
private slots:
    void gematria_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("letters");
        QTest::addColumn<int>("value");
        // 2 + 200 + 1 + 300 + 10 + 400 = 913; the points and accents add nothing.
        QTest::newRow("pointed and accented") << "בְּרֵאשִׁ֖ית" << "בראשית" << 913;
        QTest::newRow("bare letters") << "בראשית" << "בראשית" << 913;
        // Final letters count like their ordinary forms, so final kaf is 20 and not 500. They also
        // stay final in the normalized text.
        QTest::newRow("final kaf") << "ך" << "ך" << 20;
        QTest::newRow("final mem") << "ם" << "ם" << 40;
        QTest::newRow("final nun") << "ן" << "ן" << 50;
        QTest::newRow("final pe") << "ף" << "ף" << 80;
        QTest::newRow("final tsade") << "ץ" << "ץ" << 90;
        // 70 + 30 for the first word and 5 + 1 + 200 + 90 for the second give 396; the signs and
        // the space vanish and the words run together.
        QTest::newRow("maqaf, sof pasuq, space") << "עַל־ הָאָֽרֶץ׃" << "עלהארץ" << 396;
        // U+FB31 is a bet with its dot in one code point. It is dropped and not broken down into a
        // bet, so the value is 1 and not 3.
        QTest::newRow("presentation form dropped") << QString::fromUtf16(u"\uFB31א") << "א" << 1;
        // U+10900 lies outside the basic plane and takes two QChars, neither of which may be
        // mistaken for a letter.
        QTest::newRow("other scripts, a surrogate pair") << QString::fromUcs4(U"ab\U00010900λ") << "" << 0;
        QTest::newRow("empty") << "" << "" << 0;
    }
    void gematria()
    {
        QFETCH(QString, text);
        QFETCH(QString, letters);
        QFETCH(int, value);
        QCOMPARE(HebrewGematria::normalize(text), letters);
        QCOMPARE(HebrewGematria::valueOf(text), value);
    }

    void letterNumeral_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("numeral");
        // A single letter is followed by a geresh; from two letters on, gershayim stand before the
        // last one.
        QTest::newRow("1") << 1 << "א׳";
        QTest::newRow("10") << 10 << "י׳";
        QTest::newRow("11") << 11 << "י״א";
        QTest::newRow("12") << 12 << "י״ב";
        // 15 and 16 are written 9 + 6 and 9 + 7 instead of 10 + 5 and 10 + 6. The exception holds
        // after hundreds too, as in 115 and 116, while 17 is regular again.
        QTest::newRow("15") << 15 << "ט״ו";
        QTest::newRow("16") << 16 << "ט״ז";
        QTest::newRow("17") << 17 << "י״ז";
        QTest::newRow("100") << 100 << "ק׳";
        QTest::newRow("115") << 115 << "קט״ו";
        QTest::newRow("116") << 116 << "קט״ז";
        QTest::newRow("500") << 500 << "ת״ק";
        QTest::newRow("900") << 900 << "תת״ק";
        // 400 is the largest letter, so the hundreds are stacked: 400 + 400 + 100 + 90 + 9 = 999.
        QTest::newRow("999") << 999 << "תתקצ״ט";
    }
    void letterNumeral()
    {
        QFETCH(int, value);
        QFETCH(QString, numeral);
        const QString text = RazezuExpressionGenerator::letterNumeral(value);
        QCOMPARE(text, numeral);
        // Reading the numeral back must give the number, which also shows that valueOf ignores the
        // geresh and gershayim.
        QCOMPARE(HebrewGematria::valueOf(text), value);
    }

    void letterNumeralRange_data()
    {
        QTest::addColumn<int>("value");
        QTest::newRow("0") << 0;
        QTest::newRow("-1") << -1;
        QTest::newRow("1000") << 1000;
    }
    void letterNumeralRange()
    {
        QFETCH(int, value);
        try {
            RazezuExpressionGenerator::letterNumeral(value);
        } catch (const std::out_of_range& e) {
            // The message has to name the argument and the accepted range, not merely be of the
            // right type.
            QVERIFY(QString::fromUtf8(e.what()).contains("value"));
            QVERIFY(QString::fromUtf8(e.what()).contains("1 to 999"));
            return;
        }
        QFAIL("no range error");
    }

    void levelOneOffersThirtyExpressions()
    {
        const auto all = RazezuExpressionGenerator::forDifficulty(1);
        QCOMPARE(all.size(), size_t(30));
        // The order is part of the contract here: ten numerals first, then twenty number words.
        for (int i = 0; i < 10; ++i) {
            QCOMPARE(all[size_t(i)].key, "letter:" + QString::number(i + 1));
            QCOMPARE(all[size_t(i)].value, i + 1);
        }
        for (size_t i = 10; i < all.size(); ++i) {
            QVERIFY(all[i].key.startsWith("word:"));
            QCOMPARE(all[i].key, "word:" + all[i].text);
            // Twenty words share the ten values, so different keys can have equal values, which is
            // what makes an "equal" round possible even at this level.
            QVERIFY(all[i].value >= 1 && all[i].value <= 10);
        }
        QCOMPARE(all[10].text, QStringLiteral("אחד"));
        QCOMPARE(all.back().text, QStringLiteral("עשרה"));
        QCOMPARE(RazezuExpressionGenerator::forDifficulty(-3).size(), size_t(30));   // clamped
    }

    void levelsGrow_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("letters");
        QTest::addColumn<int>("largestWord");   // the largest number word within the level's bound
        QTest::addColumn<int>("largestSum");    // the largest sum of its operands; 0: no sums
        QTest::newRow("2") << 2 << 60 << 30 << 0;
        // The largest sum is twice the largest operand: 30 + 30 = 60 here, 80 + 80 = 160 at level
        // 4 and 116 + 116 = 232 at level 5. The largest word can lie below the numeral bound, as
        // 100 does under 150.
        QTest::newRow("3") << 3 << 150 << 100 << 60;
        QTest::newRow("4") << 4 << 300 << 300 << 160;
        QTest::newRow("5") << 5 << 500 << 500 << 232;
        // Levels above the top one are clamped, as those below 1 are.
        QTest::newRow("9 is 5") << 9 << 500 << 500 << 232;
    }
    void levelsGrow()
    {
        QFETCH(int, level);
        QFETCH(int, letters);
        QFETCH(int, largestWord);
        QFETCH(int, largestSum);
        const auto all = RazezuExpressionGenerator::forDifficulty(level);
        QSet<QString> keys;
        int letterCount = 0, wordMax = 0, sumMax = 0;
        for (const auto& e : all) {
            // A round's id is made from the keys of its two sides, so two expressions with one key
            // would make different rounds look the same.
            QVERIFY2(!keys.contains(e.key), qPrintable(e.key));
            keys.insert(e.key);
            if (e.key.startsWith("letter:")) {
                QCOMPARE(HebrewGematria::valueOf(e.text), e.value);   // a numeral is worth its value
                ++letterCount;
            }
            else if (e.key.startsWith("word:"))
                wordMax = std::max(wordMax, e.value);
            else
                sumMax = std::max(sumMax, e.value);
            QVERIFY(!isScoped(e) && !e.reference);
        }
        QCOMPARE(letterCount, letters);
        QCOMPARE(wordMax, largestWord);
        QCOMPARE(sumMax, largestSum);
    }

    // Both orders and doubles; words for small operands on both sides, numerals otherwise.
    void sums_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");   // empty: absent
        QTest::newRow("3 + 4") << 3 << "sum:3+4" << "שלוש + ארבע";
        QTest::newRow("4 + 3") << 3 << "sum:4+3" << "ארבע + שלוש";
        QTest::newRow("double") << 3 << "sum:5+5" << "חמש + חמש";
        QTest::newRow("2 + 3") << 3 << "sum:2+3" << "שנים + שלוש";
        // 12 is too large for words, so the 3 becomes a numeral as well; the two styles are never
        // mixed in these sums.
        QTest::newRow("12 + 3") << 3 << "sum:12+3" << "י״ב + ג׳";
        // 40 is a valid numeral at level 3 but too large as an operand.
        QTest::newRow("operand above 30 at level 3") << 3 << "sum:40+1" << "";
        QTest::newRow("80 + 80 at level 4") << 4 << "sum:80+80" << "פ׳ + פ׳";
        QTest::newRow("no 116 at level 4") << 4 << "sum:116+1" << "";
        QTest::newRow("116 at level 5") << 5 << "sum:116+100" << "קט״ז + ק׳";
        QTest::newRow("no sums at level 2") << 2 << "sum:1+1" << "";
    }
    void sums()
    {
        QFETCH(int, level);
        QFETCH(QString, key);
        QFETCH(QString, text);
        const auto all = RazezuExpressionGenerator::forDifficulty(level);
        const auto* e = find(all, key);
        if (text.isEmpty()) {
            // For an empty text the key itself must be missing, not just have a blank text.
            QVERIFY2(!e, qPrintable(key));
            return;
        }
        QVERIFY2(e, qPrintable(key));
        QCOMPARE(e->text, text);
    }

    void scopedWordsEnterFromLevelFour_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("most");
        QTest::newRow("1") << 1 << 0;
        QTest::newRow("3") << 3 << 0;
        QTest::newRow("4") << 4 << 40;
        // The pool has only fifty words, so 1000 is no real limit; this row checks that scoped
        // words appear at all.
        QTest::newRow("5") << 5 << 1000;
    }
    void scopedWordsEnterFromLevelFour()
    {
        QFETCH(int, level);
        QFETCH(int, most);
        // Fifty distinct words: the pool's first twelve and numbered copies.
        StudyScopePoolResult result = pool();
        for (int i = 0; result.items.size() < 50; ++i) {
            auto copy = result.items[size_t(i % 12)];
            // The extra letter changes the bare letters and with them the key, so the copies count
            // as new words. Word and letter repeat together only after 132 steps (12 and 22), and
            // just 38 copies are made.
            copy.prompt = *copy.prompt + QString(QChar(0x05D0 + i % 22));
            copy.id += QString::number(i);
            copy.sourceWord->wordId = 1000 + i;
            result.items.push_back(copy);
        }
        int seen = 0;
        for (unsigned seed = 1; seed <= 20; ++seed) {
            QSet<QString> scoped;
            // Asking for 400 rounds gives far more places than the cap of 40, so going over it
            // would show. Looping over the member directly keeps the temporary set alive; a call
            // that returned a reference to it might not.
            for (const auto& round : build(result, level, seed, false, 400).rounds)
                for (const auto* side : {&round.left, &round.right})
                    if (isScoped(*side))
                        scoped.insert(side->key);
            QVERIFY2(scoped.size() <= most, qPrintable(QString::number(scoped.size())));
            seen += int(scoped.size());
        }
        // Checks both directions over all twenty seeds: levels with a limit of 0 show no scoped
        // word, and the others show at least one.
        QCOMPARE(seen > 0, most > 0);
    }

    // What a scoped card carries; Aramaic items and items without letters give none.
    void scopedExpressions()
    {
        StudyScopePoolResult result;
        // The spaces around the word are deliberate: the card's text is expected without them.
        result.items.push_back(item("1|1|1|1| בְּרֵאשִׁ֖ית |H7225"));
        result.items.push_back(item("266924|27|2|10|שְׁאֵ֔ל|H7593", BiblicalLanguage::aramaic));
        result.items.push_back(item("9|1|1|2|׃|H0"));
        // Deck mode brings in scoped words even at level 1. Only one of the three items is usable,
        // so the number of rounds is left open and just checked not to be zero.
        const auto set = build(result, 1, 3, true, 5);
        QVERIFY(!set.rounds.empty());
        for (const auto& round : set.rounds) {
            const auto& e = round.left;
            QCOMPARE(e.text, QStringLiteral("בְּרֵאשִׁ֖ית"));
            // A scoped key is the bare letters without a prefix, unlike "letter:", "word:" and
            // "sum:".
            QCOMPARE(e.key, QStringLiteral("בראשית"));
            QCOMPARE(e.value, 913);
            QCOMPARE(e.reference, QStringLiteral("Gen 1:1"));
            QCOMPARE(e.sourceWord->wordId, int64_t(1));
            QCOMPARE(round.lexicalKey(), QStringLiteral("H7225"));
            // In a deck leg the pool's word stands on the left and a generated expression opposite
            // it.
            QVERIFY(!isScoped(round.right));
        }
    }

    // Far apart first, a third of the value in the middle, the closest last; equal values only
    // from the eighth round.
    void pairingFollowsProgress()
    {
        int equalSeen = 0;
        for (unsigned seed = 1; seed <= 60; ++seed) {
            // 1 + seed % 5 runs through levels 1 to 5, twelve seeds for each.
            const auto set = build(pool(), 1 + seed % 5, seed);
            QCOMPARE(set.rounds.size(), size_t(10));
            QSet<QString> ids;
            for (size_t i = 0; i < set.rounds.size(); ++i) {
                const auto& r = set.rounds[i];
                const int d = std::abs(r.left.value - r.right.value);
                QVERIFY(r.left.key != r.right.key);
                // The index counts from 0: rounds 1 to 4 differ by at least 2, rounds 5 to 7 by at
                // least 1, and rounds 8 to 10 may be equal.
                if (i < 4)
                    QVERIFY2(d >= 2, qPrintable(QStringLiteral("round %1 differs by %2").arg(i + 1).arg(d)));
                if (i < 7)
                    QVERIFY2(d != 0, qPrintable(QStringLiteral("round %1 is equal").arg(i + 1)));
                else if (d == 0)
                    ++equalSeen;
                QVERIFY2(!ids.contains(r.id), qPrintable(r.id));
                ids.insert(r.id);
                QStringList keys{r.left.key, r.right.key};
                // Sorting makes the id independent of the sides: "letter:3" against "letter:7" is
                // the same pair either way round, so swapping the sides cannot pass as a new
                // question.
                std::sort(keys.begin(), keys.end());
                QCOMPARE(r.id, keys.join(':'));
                QCOMPARE(r.comparison, razezuComparisonOf(r.left.value, r.right.value));
            }
        }
        QVERIFY(equalSeen > 0);   // the closest values of the last rounds are often equal
    }

    void excludedPairsAreNotAsked()
    {
        const auto first = build(pool(), 1, 5, false, 10);
        QSet<QString> excluded;
        for (const auto& r : first.rounds)
            excluded.insert(r.id);
        // Seed 5 is among these, so the very draw that produced the excluded pairs is repeated and
        // has to come out differently.
        for (unsigned seed = 1; seed <= 10; ++seed)
            for (const auto& r : build(pool(), 1, seed, false, 10, excluded).rounds)
                QVERIFY(!excluded.contains(r.id));
    }

    // A deck leg asks each round about a target's word.
    void deckRoundsAskTheTargets()
    {
        auto result = pool();
        // Items 0 and 2 are the words with ids 1 and 3, the only two allowed on the left below.
        // Level 2 would offer no scoped words without the deck.
        result.targetIds = QSet<QString>{result.items[0].id, result.items[2].id};
        const auto set = build(result, 2, 9, true, 2);
        QCOMPARE(set.rounds.size(), size_t(2));
        for (const auto& r : set.rounds)
            QVERIFY(r.left.sourceWord->wordId == 1 || r.left.sourceWord->wordId == 3);

        // A scheduled card that no round asks blocks the leg.
        result.requiredTargetKeys = {QStringLiteral("H9999")};
        // No row of kWords has the key H9999, so no choice of rounds could cover it. The leg must
        // throw rather than leave the card out silently.
        QVERIFY_THROWS_EXCEPTION(VocabDeckPlanBlocked, build(result, 2, 9, true, 2));
    }

    void failures_data()
    {
        QTest::addColumn<bool>("deck");
        QTest::addColumn<QString>("message");
        // A deck leg has to ask about words of the pool, so it cannot fall back on numerals when
        // none is usable.
        QTest::newRow("deck of words without letters") << true
                                                       << "RAZEZU could not build comparison rounds from this Study Scope.";
        QTest::newRow("an empty pool outside decks plays numerals") << false << "built";
    }
    void failures()
    {
        QFETCH(bool, deck);
        QFETCH(QString, message);
        StudyScopePoolResult result;
        result.items.push_back(item("9|1|1|2|׃|H0"));
        // Greek words have no Hebrew letters to count, so this item is as useless to the deck as
        // the lone punctuation mark.
        result.items.push_back(item("305516|40|1|2|Ἀβραὰμ|G11", BiblicalLanguage::greek));
        if (!deck)
            result.items.clear();
        QCOMPARE(buildError(result, 1, deck), message);
    }

    void comparisonTexts()
    {
        RazezuRound r;
        r.left.value = 12;
        r.right.value = 8;
        // The comparison is a stored field, so a round filled by hand has to set it to match its
        // values.
        r.comparison = razezuComparisonOf(12, 8);
        QCOMPARE(r.valueLine(), QStringLiteral("12 > 8"));
        QCOMPARE(razezuComparisonOf(3, 3), RazezuComparison::equal);
        QCOMPARE(symbol(RazezuComparison::less), QStringLiteral("<"));
        QCOMPARE(label(RazezuComparison::greater), QStringLiteral("Greater than"));
    }
};

// These tests use no widgets, so they run without a GUI application.
ZYV_QTEST_GUILESS_MAIN(TestRazezu)
#include "tst_razezu.moc"
