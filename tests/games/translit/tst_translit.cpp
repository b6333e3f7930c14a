// The missing-word rounds over in-context form pools shaped as the pool builder makes them, with
// verse words copied from the corpus.
#include "games/translit/translit_game.h"

#include "core/user_data/vocab_deck_records.h"
#include "support/test_main.h"

#include <QTest>

using namespace zyv;

namespace {

// word id|corpus|book|chapter|verse|word number|form|transliteration|ketiv transliteration|key|gloss|code
const QStringList kGen1v2 = {
    "8|1|1|1|2|1|וְהָאָ֗רֶץ|wəhāʾāreṣ||H776|earth|HC/Td/Ncbsa",
    "9|1|1|1|2|2|הָיְתָ֥ה|hāyṯâ||H1961|be|HVqp3fs",
    "10|1|1|1|2|3|תֹ֨הוּ֙|ṯōhû||H8414|in vain|HNcmsa",
    "11|1|1|1|2|4|וָבֹ֔הוּ|wāḇōhû||H922|emptiness|HC/Ncmsa",
    "12|1|1|1|2|5|וְחֹ֖שֶׁךְ|wəḥōšeḵ||H2822|darkness|HC/Ncmsa",
    "13|1|1|1|2|6|עַל־|ʿal-||H5921A|on, over|HR",
    "14|1|1|1|2|7|פְּנֵ֣י|pənê||H6440|face|HNcbpc",
    "15|1|1|1|2|8|תְה֑וֹם|ṯəhôm||H8415|deep|HNcbsa",
    "16|1|1|1|2|9|וְר֣וּחַ|wərûaḥ||H7307|spirit|HC/Ncbsc",
    "17|1|1|1|2|10|אֱלֹהִ֔ים|ʾĕlōhîm||H430|God|HNcmpa",
    "18|1|1|1|2|11|מְרַחֶ֖פֶת|məraḥep̄eṯ||H7363B|hover|HVprfsa",
    "19|1|1|1|2|12|עַל־|ʿal-||H5921A|on, over|HR",
    "20|1|1|1|2|13|פְּנֵ֥י|pənê||H6440|face|HNcbpc",
    "21|1|1|1|2|14|הַמָּֽיִם׃|hammāyim||H4325|waters|HTd/Ncmpa",
};
// This whole verse has two words, fewer than a round needs as context.
const QStringList kExod20v13 = {
    "28406|1|2|20|13|1|לֹ֖א|lō||H3808|not|HTn",
    "28407|1|2|20|13|2|תִּרְצָֽח׃|tirṣāḥ||H7523|murder|HVqi2ms",
};
// The corpus reads hayṣē but writes hwṣʾ.
const QStringList kGen8v17 = {
    "2670|1|1|8|17|12|עַל־|ʿal-||H5921A|on, over|HR",
    "2671|1|1|8|17|13|הָאָ֖רֶץ|hāʾāreṣ||H776|earth|HTd/Ncbsa",
    "2672|1|1|8|17|14|הַיְצֵ֣א|hayṣē|hwṣʾ|H3318|go out|HVhv2ms",
    "2673|1|1|8|17|15|אִתָּ֑ךְ|ʾittāḵ||H854|with|HR/Sp2fs",
};
// Four different forms: each word, taken as the target, has exactly three others to stand beside
// it. Leaving one out of the pool takes that away.
const QStringList kMatt1v2 = {
    "305516|2|40|1|2|1|Ἀβραὰμ|Abraàm||G11|Abraham|G:N-NSM",
    "305517|2|40|1|2|2|ἐγέννησεν|egénnēsen||G1080|be born|G:V-AAI-3S",
    "305518|2|40|1|2|3|τὸν|tòn||G3588|the|G:T-ASM",
    "305519|2|40|1|2|4|Ἰσαάκ|Isaák||G2464|Isaac|G:N-ASM",
};

// Only an empty column becomes a missing value. A column holding spaces stays a value, and the
// hint rows depend on that to test blank text.
std::optional<QString> field(const QString& text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// Columns are read by position, so a row needs all eleven separators even where a value is
// missing; split keeps the empty parts. In word 8 the ninth column is empty and the ketiv is
// absent, while in word 2672 it holds hwṣʾ.
VerseWord word(const QString& row)
{
    const QStringList p = row.split('|');
    VerseWord w;
    w.wordId = p[0].toLongLong();
    w.corpusId = p[1].toInt();
    w.bookId = p[2].toInt();
    w.chapter = p[3].toInt();
    w.verse = p[4].toInt();
    w.wordNum = p[5].toInt();
    w.originalWord = p[6];
    w.transliteration = field(p[7]);
    w.ketivTransliteration = field(p[8]);
    w.strongsKey = field(p[9]);
    w.gloss = field(p[10]);
    w.morphology = field(p[11]);
    return w;
}

std::vector<VerseWord> words(const QStringList& rows)
{
    std::vector<VerseWord> out;
    for (const auto& row : rows)
        out.push_back(word(row));
    return out;
}

// An in-context form item as the pool builder makes it.
StudyScopePoolItem item(const VerseWord& w)
{
    // The id joins form, code and verse key, not the word id. Words 13 and 19 have the same form
    // and code in the same verse and so share one id, while words 14 and 20 differ in an accent
    // and get two.
    StudyScopePoolItem i;
    i.id = w.originalWord + '|' + w.morphology.value_or(QString()) + '|'
        + VerseWordsByReference::keyFor(w.bookId, w.chapter, w.verse);
    i.type = StudyScopePoolType::contextForm;
    i.language = TranslitRoundSet::languageFromWord(w);
    i.prompt = w.originalWord;
    i.answer = w.gloss;
    i.detail = QStringLiteral("Gen %1:%2").arg(w.chapter).arg(w.verse);
    i.sourceWord = w;
    i.morphology = w.morphology;
    return i;
}

// A test adds its rows first, then narrows the targets or alters the pool and verses, and builds
// last. Each build reads both members as they stand at that moment and changes neither.
struct Fixture {
    StudyScopePoolResult pool;
    VerseWordsByReference verses;

    // Every word becomes a pool item; the verses hold the given words (all of them by default).
    void add(const QStringList& rows, bool inPool = true)
    {
        const auto ws = words(rows);
        for (const auto& w : ws) {
            // The pool holds one item per form, code and verse.
            const bool known = std::any_of(pool.items.begin(), pool.items.end(),
                                           [&w](const StudyScopePoolItem& i) { return i.id == item(w).id; });
            // With inPool false the words reach the verse but not the pool, so they can serve as
            // context and never as a target or a choice.
            if (inPool && !known)
                pool.items.push_back(item(w));
            // The verse takes every word, repeated forms included: kGen1v2 gives 14 verse words
            // but 13 pool items.
            auto& verse = verses.words[VerseWordsByReference::keyFor(w.bookId, w.chapter, w.verse)];
            verse.push_back(w);
        }
    }
    // Call this after add(), because it searches the items already in the pool. An item keeps the
    // first word that made it, so asking for word 19 would find nothing: its item carries word 13.
    // The other items stay in the pool and can still supply choices.
    void onlyTarget(int64_t wordId)
    {
        QSet<QString> ids;
        for (const auto& i : pool.items)
            if (i.sourceWord->wordId == wordId)
                ids.insert(i.id);
        pool.targetIds = ids;
    }
    // The generator is created anew from the seed in each call, so the same seed and fixture give
    // the same rounds, whatever was built before.
    TranslitRoundSet build(unsigned seed = 7, int count = 10, const QSet<QString>& excluded = {}) const
    {
        std::mt19937 random(seed);
        return TranslitRoundSet::fromPool(pool, excluded, count, verses, &random);
    }
    // Success is returned as text too, so a comparison with an expected message fails readably
    // when the build unexpectedly goes through. An exception of an unrelated type is not caught
    // here.
    QString error(int count = 10) const
    {
        try {
            build(1, count);
        } catch (const UserFacingError& e) {
            return e.message();
        }
        return QStringLiteral("built");
    }
};

// One message covers several causes: a verse that is too short, targets without a transliteration,
// and verse words that are not there.
const QString kFailure = QStringLiteral(
    "TRANSLIT needs short verse contexts with transliterated target words. Broaden Study Scope and try again.");

QList<int> wordNums(const std::vector<VerseWord>& phrase)
{
    QList<int> out;
    for (const auto& w : phrase)
        out << w.wordNum;
    return out;
}

} // namespace

class TestTranslit : public QObject {
    Q_OBJECT
private slots:
    // The target with at most three words either side, in word order whatever the verse's order.
    void phraseWindow_data()
    {
        QTest::addColumn<int>("target");
        QTest::addColumn<QList<int>>("expected");
        // Targets are word ids, expected values are word numbers; in this verse the id is the
        // number plus 7. Id 14 is word 7, so the window runs from 7 - 3 = 4 to 7 + 3 = 10. Near an
        // end it is cut off, not shifted: id 8 is word 1 and gets 1 to 4.
        QTest::newRow("first word") << 8 << QList<int>{1, 2, 3, 4};
        QTest::newRow("second word") << 9 << QList<int>{1, 2, 3, 4, 5};
        QTest::newRow("middle word") << 14 << QList<int>{4, 5, 6, 7, 8, 9, 10};
        QTest::newRow("last word") << 21 << QList<int>{11, 12, 13, 14};
        // Word 2672 belongs to another verse, and a target that the verse does not hold gives an
        // empty phrase.
        QTest::newRow("not in the verse") << 2672 << QList<int>{};
    }
    void phraseWindow()
    {
        QFETCH(int, target);
        QFETCH(QList<int>, expected);
        auto verse = words(kGen1v2);
        // Reversed input shows that the ascending order in the result comes from the function and
        // not from the caller.
        std::reverse(verse.begin(), verse.end());
        // Ids in this verse start at 8, so subtracting 8 gives the row index; id 14 is row 6. The
        // foreign word is taken from its own list.
        const VerseWord t = word(target == 2672 ? kGen8v17[2] : kGen1v2[target - 8]);
        QCOMPARE(wordNums(TranslitRoundSet::phraseAround(verse, t)), expected);
        // With no phrase there is no round to build, so the row for the foreign word ends here.
        if (expected.isEmpty())
            return;

        Fixture f;
        f.add(kGen1v2);
        f.onlyTarget(target);
        const auto set = f.build();
        // The build asks for up to ten rounds, but the single allowed target yields just one.
        QCOMPARE(set.rounds.size(), size_t(1));
        const auto& round = set.rounds.front();
        QStringList blanked, whole;
        for (const int n : expected) {
            // Word numbers count from 1 and rows from 0. For target 14 the loop covers words 4 to
            // 10 and puts the blank in place of word 7 only.
            const QString form = word(kGen1v2[n - 1]).originalWord;
            blanked << (n == t.wordNum ? QStringLiteral("____") : form);
            whole << form;
        }
        QCOMPARE(round.blankedPhrase, blanked.join(' '));
        QCOMPARE(round.phrase, whole.join(' '));
        QCOMPARE(int(round.phraseWordIds.size()), expected.size());
        // The phrase starts with the word of the lowest number, and adding 7 gives its id: 4 + 7 =
        // 11 for the middle target.
        QCOMPARE(round.phraseWordIds.front(), int64_t(expected.front() + 7));
    }

    // Two words are no context; the verse's other words never rescue it.
    void shortVerseGivesNoRound()
    {
        Fixture f;
        f.add(kGen1v2);
        f.add(kExod20v13);
        QSet<QString> ids;
        // Only the two words of the short verse may be asked. The longer verse stays in the pool
        // to keep it large enough; with a handful of items the build would stop earlier, with the
        // message about too few matching items.
        for (const auto& w : words(kExod20v13))
            ids.insert(item(w).id);
        f.pool.targetIds = ids;
        QCOMPARE(f.error(), kFailure);
    }

    // Blanking goes by word number, not by word id or form. The twin shares number 2 with the
    // target but has its own id and text; if its text stayed visible, the phrase would show a
    // second reading of the asked position.
    void doubledWordNumberBlanksBoth()
    {
        Fixture f;
        f.add(kGen1v2);
        auto& verse = f.verses.words[QStringLiteral("1:1:2")];
        // The twin is copied out before it is appended, and it goes into the verse alone, so the
        // pool has no item for it.
        VerseWord twin = verse[1];
        twin.wordId = 99;
        twin.originalWord = QStringLiteral("וַיְהִי");
        verse.push_back(twin);
        f.onlyTarget(9);
        const auto& round = f.build().rounds.front();
        QCOMPARE(round.blankedPhrase.count(QStringLiteral("____")), 2);
        QVERIFY(!round.blankedPhrase.contains(twin.originalWord));
        QVERIFY(round.phrase.contains(twin.originalWord));
    }

    // Four Greek items give three other forms only when all four differ; Hebrew keeps playing.
    void distractorsComeFromTheTargetsLanguage()
    {
        // With three Greek items in the pool a Greek target has just two other forms, one short of
        // a full set. Such a target is dropped; the gap is not filled with Hebrew forms.
        Fixture f;
        f.add(kGen1v2);
        f.add(kMatt1v2.mid(0, 3));
        f.add(kMatt1v2.mid(3), false);
        // Twenty is more than the 16 items in the pool, so the limit cannot be what keeps a Greek
        // round out.
        auto set = f.build(3, 20);
        for (const auto& round : set.rounds) {
            QCOMPARE(round.language, BiblicalLanguage::hebrew);
            QCOMPARE(round.choices.size(), 4);
            QCOMPARE(QSet<QString>(round.choices.begin(), round.choices.end()).size(), 4);
            QVERIFY(round.choices.contains(round.answer));
            // The first character must lie in the Unicode Hebrew block, which proves that no Greek
            // form slipped in among the choices.
            for (const auto& choice : round.choices)
                QVERIFY2(choice.front().unicode() >= 0x0590 && choice.front().unicode() <= 0x05FF, qPrintable(choice));
        }
        // The fourth Greek form makes three others for every Greek target.
        Fixture g;
        g.add(kGen1v2);
        g.add(kMatt1v2);
        QSet<QString> greek;
        for (const auto& w : words(kMatt1v2))
            greek.insert(item(w).id);
        // All 17 items stay in the pool, but only the four Greek ones may be asked, hence four
        // rounds below although twenty are requested.
        g.pool.targetIds = greek;
        set = g.build(3, 20);
        QCOMPARE(set.rounds.size(), size_t(4));
        for (const auto& round : set.rounds) {
            QCOMPARE(round.language, BiblicalLanguage::greek);
            for (const auto& choice : round.choices)
                QVERIFY(QStringList({"Ἀβραὰμ", "ἐγέννησεν", "τὸν", "Ἰσαάκ"}).contains(choice));
        }
    }

    void hint_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("hint");   // empty: none
        // Where Hebrew has both, the written form wins over the read one: hwṣʾ and not hayṣē.
        QTest::newRow("hebrew, written form") << kGen8v17[2] << "hwṣʾ";
        QTest::newRow("hebrew, read form") << kGen1v2[0] << "wəhāʾāreṣ";
        // The spaces around the transliteration are deliberate: the hint must come back trimmed,
        // and the Abr in the ketiv column must be passed over for Greek.
        QTest::newRow("greek ignores a ketiv") << "305516|2|40|1|2|1|Ἀβραὰμ| Abraàm |Abr|G11|Abraham|G:N-NSM"
                                               << "Abraàm";
        // Two spaces survive parsing as a value, so the function itself has to treat blank text as
        // missing and fall back to the read form.
        QTest::newRow("blank ketiv falls back") << "8|1|1|1|2|1|וְהָאָ֗רֶץ|wəhāʾāreṣ|  |H776|earth|HC/Td/Ncbsa"
                                                << "wəhāʾāreṣ";
        QTest::newRow("none at all") << "8|1|1|1|2|1|וְהָאָ֗רֶץ| ||H776|earth|HC/Td/Ncbsa" << "";
    }
    void hint()
    {
        QFETCH(QString, row);
        QFETCH(QString, hint);
        // No hint is folded into an empty string, which lets the last row be compared like the
        // others.
        QCOMPARE(TranslitRoundSet::transliteration(word(row)).value_or(QString()), hint);
    }

    void language_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("corpus");
        QTest::addColumn<int>("language");
        // The first letter of the code decides when it names a language, whatever the corpus
        // number says; the next two rows set code and corpus against each other.
        QTest::newRow("aramaic code") << "AVqp3ms" << 1 << int(BiblicalLanguage::aramaic);
        QTest::newRow("greek code") << "G:N-NSM" << 1 << int(BiblicalLanguage::greek);
        QTest::newRow("hebrew code in corpus 2") << "HNcmsa" << 2 << int(BiblicalLanguage::hebrew);
        QTest::newRow("no code, corpus 2") << "" << 2 << int(BiblicalLanguage::greek);
        QTest::newRow("no code, corpus 1") << "" << 1 << int(BiblicalLanguage::hebrew);
        // N stands for no language here, so the corpus number decides as if there were no code: 2
        // means Greek, 1 means Hebrew.
        QTest::newRow("code without a letter, corpus 2") << "N-NSM" << 2 << int(BiblicalLanguage::greek);
    }
    void language()
    {
        QFETCH(QString, code);
        QFETCH(int, corpus);
        QFETCH(int, language);
        VerseWord w;
        w.corpusId = corpus;
        // An empty code goes in as a missing one, so the two rows without a code test the true
        // absence of a value.
        w.morphology = field(code);
        QCOMPARE(int(TranslitRoundSet::languageFromWord(w)), language);
    }

    // Every round of a verse: its item, its sounds, its scoring facts; at most the count, none
    // of the excluded.
    void roundsOfAVerse()
    {
        Fixture f;
        f.add(kGen1v2);
        f.add(kGen8v17);
        // The two verses give 13 and 4 items. A limit of 50 lies far above these 17, so each item
        // must come back as a round.
        const auto all = f.build(11, 50);
        QCOMPARE(all.rounds.size(), f.pool.items.size());
        QSet<QString> ids;
        for (const auto& round : all.rounds) {
            ids.insert(round.id);
            const auto& w = round.sourceWord;
            QCOMPARE(round.id, item(w).id);
            QCOMPARE(round.answer, w.originalWord);
            // Dereferencing is fine for these rows because each of their words has a
            // transliteration; for word 2672 it is the written form hwṣʾ.
            QCOMPARE(round.transliteration, *TranslitRoundSet::transliteration(w));
            QCOMPARE(round.gloss, w.gloss);
            QCOMPARE(round.reference, item(w).detail);
            QVERIFY(round.isCorrect(round.answer));
            QCOMPARE(round.cues.size(), 4);   // every form of the pool has a sound
            QCOMPARE(round.cueFor(round.answer), round.transliteration);
            QCOMPARE(round.contentId(), "word:" + QString::number(w.wordId));
            QCOMPARE(round.unitId(), "cued-decoding:word:" + QString::number(w.wordId));
            QCOMPARE(round.lexicalKey(), w.strongsKey);
            // The ids are compared in phrase order and include the target itself: for word 8 the
            // list is context-word:8 to context-word:11.
            QStringList context;
            for (const auto id : round.phraseWordIds)
                context << "context-word:" + QString::number(id);
            QCOMPARE(round.additionalContentIds(), context);
        }
        // As many different ids as rounds means that no item was asked twice.
        QCOMPARE(ids.size(), int(all.rounds.size()));

        // Two of the 17 items are excluded and 15 remain, so the three requested rounds can still
        // be filled without them.
        const auto some = f.build(11, 3, {all.rounds[0].id, all.rounds[1].id});
        QCOMPARE(some.rounds.size(), size_t(3));
        for (const auto& round : some.rounds)
            QVERIFY(round.id != all.rounds[0].id && round.id != all.rounds[1].id);
    }

    // A form without a known sound is offered but never asked, and keeps its own text on the button.
    void cueFallsBackToTheForm()
    {
        Fixture f;
        f.add(kGen1v2);
        // Item 3 is word 11. It has no ketiv either, so removing its transliteration leaves no
        // sound to fall back on. It stays in the pool and remains available as a wrong choice.
        f.pool.items[3].sourceWord->transliteration.reset();
        const QString silent = f.pool.items[3].prompt.value();
        int offered = 0;
        // Which forms are offered depends on the seed, so a single build might never show the
        // silent one; 39 seeds give it many chances.
        for (unsigned seed = 1; seed < 40; ++seed) {
            for (const auto& round : f.build(seed, 50).rounds) {
                QVERIFY(round.id != f.pool.items[3].id);
                if (!round.choices.contains(silent))
                    continue;
                ++offered;
                QVERIFY(!round.cues.contains(silent));
                QCOMPARE(round.cueFor(silent), silent);
            }
        }
        // Without this check the test would pass with nothing proved if the silent form were never
        // offered.
        QVERIFY(offered > 0);
    }

    void failures_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("message");
        // The first column picks the branch in failures(). The text for the deck row is never
        // compared, since that case ends in its own exception type.
        QTest::newRow("pool too small") << "small" << "Only 4 matching items. Broaden Study Scope and try again.";
        QTest::newRow("no transliterated target") << "silent" << kFailure;
        QTest::newRow("no verse words") << "noverses" << kFailure;
        QTest::newRow("scheduled card without a round") << "deck" << "blocked";
    }
    void failures()
    {
        QFETCH(QString, change);
        QFETCH(QString, message);
        Fixture f;
        if (change == "small") {
            // This verse alone gives four items, the number quoted in the expected message.
            f.add(kGen8v17);
        } else {
            f.add(kGen1v2);
        }
        // The sounds are set to a space, not removed, so blank text has to count as no
        // transliteration. The 13 items still pass the size check, and the failure comes from the
        // targets.
        if (change == "silent")
            for (auto& i : f.pool.items)
                i.sourceWord->transliteration = QStringLiteral(" ");
        if (change == "noverses")
            f.verses = {};
        if (change == "deck") {
            // No word of the verse has this key, so the required card cannot get a round. The
            // build must then stop and not quietly leave the card out.
            f.pool.requiredTargetKeys = {QStringLiteral("H7225")};
            try {
                // build() is called directly because the blocked plan is told apart by its
                // exception type, not by a message that error() would return.
                f.build();
            } catch (const VocabDeckPlanBlocked&) {
                return;
            }
            QFAIL("a scheduled card without a round went through");
        }
        QCOMPARE(f.error(), message);
    }
};

ZYV_QTEST_GUILESS_MAIN(TestTranslit)
#include "tst_translit.moc"
