/*
 * Checks how multiple-choice vocabulary rounds are built from a pool of study items, how Strong's
 * keys and morphology codes are read, and which pool items count as answerable. The helpers make
 * pool items, wrap them in a pool result and run the builder with a seeded random generator, so a
 * leg can be repeated. Where the outcome depends on random draws, a test loops over several seeds
 * and checks a rule that must hold for each of them. The tests share no state: each makes its own
 * pool, several of them by adding to the same five Hebrew nouns.
 */
#include "games/zidiz/zidiz_game.h"

#include "core/user_data/vocab_deck_records.h"
#include "features/play/services/study_scope_pool_result.h"
#include "games/zidiz/zidiz_answerable_support.h"
#include "platform/crypto/crypto.h"
#include "support/test_main.h"
#include "support/test_metatypes.h"

#include <QTest>

using namespace zyv;

namespace {

constexpr auto kHebrew = BiblicalLanguage::hebrew;
constexpr auto kGreek = BiblicalLanguage::greek;

// The id doubles as the Strong's key when no sourceKey is given; with one, the round takes its key
// from the source word, so ids such as "w1" can stand for H3581.
StudyScopePoolItem item(const QString& id, BiblicalLanguage language, const QString& gloss,
                        const std::optional<QString>& morphology = std::nullopt,
                        const std::optional<QString>& sourceKey = std::nullopt)
{
    StudyScopePoolItem out;
    out.id = id;
    out.language = language;
    // Derived from the id, so a test can check a round's prompt from the round alone: "H776" asks
    // "form of H776".
    out.prompt = QStringLiteral("form of ") + id;
    out.answer = gloss;
    out.detail = QStringLiteral("Gen 1:1");
    out.morphology = morphology;
    // Without a key sourceWord stays unset, so a test may dereference it only on items made with
    // one.
    if (sourceKey) {
        VerseWord word;
        word.strongsKey = sourceKey;
        out.sourceWord = word;
    }
    return out;
}

// Only the items are filled in. Target ids, required keys and the minimum keep their defaults
// until a test sets them on the returned result.
StudyScopePoolResult pool(std::vector<StudyScopePoolItem> items)
{
    StudyScopePoolResult result;
    result.items = std::move(items);
    return result;
}

// Hebrew nouns whose glosses are not alike.
std::vector<StudyScopePoolItem> hebrewNouns()
{
    // Five glosses leave each noun four others to draw three distractors from, and the shared "HN"
    // start puts them all in one part of speech.
    return {item("H776", kHebrew, "earth", "HNcbsa"), item("H8064", kHebrew, "heavens", "HNcmpa"),
            item("H216", kHebrew, "light", "HNcbsa"), item("H3117", kHebrew, "day", "HNcmsa"),
            item("H3915", kHebrew, "night", "HNcmsa")};
}

// The generator is made anew on each call, so a result depends on the arguments and not on earlier
// builds. The default count of 10 is larger than the small pools used here, so it does not cut
// them.
ZidizRoundSet build(const StudyScopePoolResult& result, unsigned seed, int count = 10, const QSet<QString>& excluded = {})
{
    std::mt19937 random(seed);
    return ZidizRoundSet::fromPool(result, excluded, count, {.random = &random});
}

// Gives "built" when no error is thrown, so a comparison with an expected message fails with
// readable text. Exceptions unrelated to ZidizRoundBuildException pass through to the caller.
QString buildError(const StudyScopePoolResult& result, const QSet<QString>& excluded = {})
{
    try {
        build(result, 1, 10, excluded);
    } catch (const ZidizRoundBuildException& error) {
        return error.message();
    }
    return QStringLiteral("built");
}

// Removes one occurrence of the answer only. If the answer were offered twice, the second copy
// would stay in the list and the callers' checks would see it.
QStringList distractors(const ZidizRound& round)
{
    QStringList out = round.choices;
    out.removeOne(round.answer);
    return out;
}

// The key is compared as written, so pass the padded form "H0776", not "H776". Null means that the
// lexeme got no round. The pointer is into set.rounds and is good only while that set lives.
const ZidizRound* roundFor(const ZidizRoundSet& set, const QString& strongKey)
{
    for (const auto& round : set.rounds)
        if (round.strongKey == strongKey)
            return &round;
    return nullptr;
}

} // namespace

class TestZidizRounds : public QObject {
    Q_OBJECT
private slots:
    void roundsAreWellFormed()
    {
        auto items = hebrewNouns();
        items.push_back(item("H430", kHebrew, "God", "HNcmpa"));
        const auto set = build(pool(items), 7);
        // Six lexemes are fewer than the count of 10, so each one gets a round.
        QCOMPARE(set.rounds.size(), items.size());
        for (const auto& round : set.rounds) {
            QCOMPARE(round.choices.size(), 4);
            QCOMPARE(round.choices.count(round.answer), 1);
            // The line before proves that the answer is there once; four distinct values out of
            // four prove that no distractor is doubled either.
            QCOMPARE(QSet<QString>(round.choices.begin(), round.choices.end()).size(), 4);
            QCOMPARE(round.prompt, QStringLiteral("form of ") + round.id);
            QCOMPARE(round.reference, std::optional<QString>("Gen 1:1"));
            QVERIFY(round.assessable);
            QVERIFY(!round.verseText);
        }
        // The round's strongKey is padded to "H0430" while the unit id keeps the pool's own
        // "H430". Both forms are in use, so they must not be mixed up in lookups.
        QCOMPARE(roundFor(set, "H0430")->unitId(), QStringLiteral("H:vocabulary:H430"));
        // One seed replays the same leg.
        const auto again = build(pool(items), 7);
        // Both the order of the rounds and the order of the choices are compared, so every draw
        // that shapes them has to come from the generator passed in.
        for (size_t i = 0; i < set.rounds.size(); ++i) {
            QCOMPARE(again.rounds[i].id, set.rounds[i].id);
            QCOMPARE(again.rounds[i].choices, set.rounds[i].choices);
        }
    }

    // Both spellings normalize to "H0430", so the seven items hold six lexemes and the pair may
    // yield one round only.
    void paddedAndPlainKeysAreOneLexeme()
    {
        auto items = hebrewNouns();
        items.push_back(item("H430", kHebrew, "God"));
        items.push_back(item("H0430", kHebrew, "deity"));
        // Collects the ids chosen over 24 seeds. If both items were equally likely, one of them
        // would be left out with a chance of 2 in 2^24.
        QSet<QString> chosen;
        for (unsigned seed = 0; seed < 24; ++seed) {
            const auto set = build(pool(items), seed);
            int lexeme = 0;
            for (const auto& round : set.rounds) {
                if (round.strongKey == QLatin1String("H0430")) {
                    ++lexeme;
                    chosen.insert(round.id);
                }
            }
            QCOMPARE(lexeme, 1);
        }
        QCOMPARE(chosen, (QSet<QString>{"H430", "H0430"}));   // either item may be asked
    }

    void aGlossOfTwoKeysIsNeverOfferedToEither()
    {
        // "might" is carried by H3581 and H5797; each key also has a gloss of its own.
        auto items = hebrewNouns();
        // A round for H3581 that asks for "strength" must not offer "might", because that is also
        // a right answer for the same key. The link runs through the key and not the item, so w1
        // limits the round made from w2.
        items.push_back(item("w1", kHebrew, "might", "HNcmsa", "H3581"));
        items.push_back(item("w2", kHebrew, "strength", "HNcmsa", "H3581"));
        items.push_back(item("w3", kHebrew, "might", "HNcmsa", "H5797"));
        items.push_back(item("w4", kHebrew, "vigour", "HNcmsa", "H5797"));
        for (unsigned seed = 0; seed < 24; ++seed) {
            const auto set = build(pool(items), seed);
            for (const auto& round : set.rounds) {
                // Other words, such as "earth", may offer "might", but two items carry it, so it
                // could slip in twice if glosses were not made distinct.
                QVERIFY(round.choices.count("might") <= 1);
                const auto offered = distractors(round);
                if (round.strongKey == QLatin1String("H3581"))
                    QVERIFY2(!offered.contains("might") && !offered.contains("strength"), qPrintable(offered.join(',')));
                if (round.strongKey == QLatin1String("H5797"))
                    QVERIFY2(!offered.contains("might") && !offered.contains("vigour"), qPrintable(offered.join(',')));
            }
        }
    }

    void aLanguageNeedsFourGlosses()
    {
        // Three Hebrew and five Greek glosses. Distractors come from the target's own language, so
        // a Hebrew word would find only two and is not asked, which leaves the five Greek rounds.
        std::vector<StudyScopePoolItem> items = {
            item("H776", kHebrew, "earth"), item("H216", kHebrew, "light"), item("H3117", kHebrew, "day"),
            item("G3056", kGreek, "word"), item("G2316", kGreek, "God"), item("G746", kGreek, "beginning"),
            item("G1510", kGreek, "be"), item("G3778", kGreek, "this"),
        };
        const auto set = build(pool(items), 3);
        QCOMPARE(set.rounds.size(), size_t(5));
        for (const auto& round : set.rounds)
            QCOMPARE(round.language, kGreek);

        // Drops "be" and "this". Six glosses remain in all, but only three in each language, so
        // the minimum is counted per language and the build fails.
        items.erase(items.end() - 2, items.end());
        QCOMPARE(buildError(pool(items)),
                 QStringLiteral("ZIDIZ needs at least four distinct glosses. Broaden Study Scope and try again."));
    }

    void partOfSpeechListNeedsFourGlosses()
    {
        auto items = hebrewNouns();
        items.push_back(item("H559", kHebrew, "say", "HC/Vqw3ms"));
        items.push_back(item("H1254", kHebrew, "create", "HVqp3ms"));
        items.push_back(item("H914", kHebrew, "divide", "HC/Vhw3ms"));
        // Lists "finish" before the pool has it, so that one list serves both halves of the test.
        const QStringList verbs = {"say", "create", "divide", "finish"};
        // Three verb glosses: a verb draws from the whole Hebrew list.
        bool nounOffered = false;
        // With three verbs in the pool a verb has only two others to draw on, so at least one of
        // its three distractors has to be a noun.
        for (unsigned seed = 0; seed < 12; ++seed)
            for (const auto& round : build(pool(items), seed).rounds)
                if (verbs.contains(round.answer))
                    for (const auto& offered : distractors(round))
                        nounOffered = nounOffered || !verbs.contains(offered);
        QVERIFY(nounOffered);

        // Four verb glosses: a verb's distractors are verbs only.
        items.push_back(item("H3615", kHebrew, "finish", "HC/Vpw3mp"));
        // Now the other three verbs fill the three places exactly, so a single noun here would
        // mean that the part of speech was ignored.
        for (unsigned seed = 0; seed < 12; ++seed)
            for (const auto& round : build(pool(items), seed).rounds)
                if (verbs.contains(round.answer))
                    for (const auto& offered : distractors(round))
                        QVERIFY2(verbs.contains(offered), qPrintable(offered));
    }

    void confusingDistractorsSkipATarget()
    {
        const std::vector<StudyScopePoolItem> items = {
            item("H4428", kHebrew, "king"), item("H4430", kHebrew, "kings"), item("H4427", kHebrew, "the king"),
            item("H776", kHebrew, "earth"), item("H216", kHebrew, "light"),
        };
        const auto set = build(pool(items), 5);
        // "earth" needs three distractors and has "light" plus the three king glosses, so at least
        // two of those stand together. Likeness is therefore judged against the answer, not
        // between the distractors.
        QVERIFY(roundFor(set, "H0776"));
        QVERIFY(!roundFor(set, "H4428"));   // only "earth" and "light" are unlike "king"
        for (const auto& round : set.rounds)
            QVERIFY(!round.answer.contains("king"));

        // Four distinct glosses pass the minimum, but each is too like the others, so the build
        // ends with the second message rather than the one about four glosses.
        const std::vector<StudyScopePoolItem> alike = {
            item("H4428", kHebrew, "king"), item("H4430", kHebrew, "kings"), item("H4427", kHebrew, "the king"),
            item("H4467", kHebrew, "king of israel"),
        };
        QCOMPARE(buildError(pool(alike)), QStringLiteral("ZIDIZ could not build rounds from this Study Scope."));
        // Excluding all five nouns leaves enough glosses but no target to ask, which ends in the
        // same message.
        QSet<QString> all;
        for (const auto& each : hebrewNouns())
            all.insert(each.id);
        QCOMPARE(buildError(pool(hebrewNouns()), all),
                 QStringLiteral("ZIDIZ could not build rounds from this Study Scope."));
    }

    void senseLettersAreDifferentLexemes()
    {
        // With four lexemes each round must use all three others, so "pleasant" has to appear
        // beside "good". If the sense letter were dropped, the two would count as one key and
        // could not be offered to each other.
        const std::vector<StudyScopePoolItem> items = {
            item("H2896A", kHebrew, "good"), item("H2896B", kHebrew, "pleasant"),
            item("H776", kHebrew, "earth"), item("H216", kHebrew, "light"),
        };
        const auto set = build(pool(items), 2);
        QCOMPARE(set.rounds.size(), size_t(4));
        QVERIFY(roundFor(set, "H2896A")->choices.contains("pleasant"));
        QVERIFY(roundFor(set, "H2896B")->choices.contains("good"));
    }

    void countLimitsTheRounds_data()
    {
        QTest::addColumn<int>("targets");
        QTest::addColumn<int>("rounds");
        QTest::newRow("10 of 40") << 40 << 10;
        QTest::newRow("6 of 6") << 6 << 6;
    }
    void countLimitsTheRounds()
    {
        QFETCH(int, targets);
        QFETCH(int, rounds);
        std::vector<StudyScopePoolItem> items;
        // The glosses differ only in their number, yet they must be unlike enough to give each
        // target three distractors; otherwise the row with six targets would fall short of six
        // rounds.
        for (int i = 0; i < targets; ++i)
            items.push_back(item(QStringLiteral("G%1").arg(1000 + i), kGreek, QStringLiteral("gloss %1").arg(i)));
        QCOMPARE(int(build(pool(items), 11).rounds.size()), rounds);
    }

    void scheduledDeckTargetsMustBeAsked()
    {
        auto result = pool(hebrewNouns());
        // Required keys are compared in normalized form, so lower case, padding and the trailing
        // space do not matter.
        result.requiredTargetKeys = {"h0776 ", "H216"};
        QCOMPARE(build(result, 4).rounds.size(), size_t(5));   // H0776 and H0216 are the same lexemes

        result.requiredTargetKeys << "H7225";
        try {
            build(result, 4);
            QFAIL("a scheduled card without a question was accepted");
        } catch (const VocabDeckPlanBlocked& error) {
            // H7225 is not in the pool. Only the key without a question is reported, not the two
            // that can be asked.
            QCOMPARE(error.blockedKeys(), QStringList{"H7225"});
        }
    }

    void partOfSpeechFromMorphology_data()
    {
        QTest::addColumn<std::optional<QString>>("code");
        QTest::addColumn<QString>("part");
        // After the language letter the code splits into "C" and "Vqw3ms"; the conjunction prefix
        // gives way to the verb, so the result is "V".
        QTest::newRow("prefix then verb") << std::optional<QString>("HC/Vqw3ms") << "V";
        QTest::newRow("greek conjunction") << std::optional<QString>("G:CONJ") << "CONJ";
        QTest::newRow("greek verb") << std::optional<QString>("G:V-PAI-3S") << "V";
        // A piece that is not a listed part of speech still counts when it is the only one, so a
        // lone "R" is returned and not dropped.
        QTest::newRow("unlisted, only value") << std::optional<QString>("HR") << "R";
        QTest::newRow("noun after article") << std::optional<QString>("HTd/Ncmpa") << "N";
        QTest::newRow("noun last of four") << std::optional<QString>("HC/R/Td/Ncmsa") << "N";
        // The last piece does not simply win: "Sp3ms" is unlisted, so the noun before it is taken.
        QTest::newRow("listed piece before an unlisted last") << std::optional<QString>("HNcmsa/Sp3ms") << "N";
        QTest::newRow("aramaic noun") << std::optional<QString>("ANcmsd") << "N";
        QTest::newRow("adjective") << std::optional<QString>("HAampc") << "A";
        // Text up to the equals sign is a key and is skipped; the code is what follows.
        QTest::newRow("keyed piece") << std::optional<QString>("H1254=Vqp3ms") << "V";
        QTest::newRow("plus separator") << std::optional<QString>(" G:PREP + ") << "PREP";
        QTest::newRow("language letter alone") << std::optional<QString>("H") << "none";
        QTest::newRow("empty") << std::optional<QString>("  ") << "none";
        QTest::newRow("absent") << std::optional<QString>() << "none";
    }
    void partOfSpeechFromMorphology()
    {
        QFETCH(std::optional<QString>, code);
        QFETCH(QString, part);
        // "none" in the data rows stands for an empty result, which keeps it apart from a real
        // part of speech.
        QCOMPARE(zidizPartOfSpeechFromMorphology(code).value_or("none"), part);
    }

    void normalizedStrongKey_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("normalized");
        QTest::newRow("padded") << "h430" << "H0430";
        QTest::newRow("four digits") << "G3588" << "G3588";
        // The number is padded anew and not merely filled up: "H00430" becomes 430 and then
        // "H0430".
        QTest::newRow("extra zeros") << "H00430" << "H0430";
        QTest::newRow("sense letter") << " H1234a " << "H1234A";
        // One letter after the digits is kept as the sense and the rest is cut, so "H12b-c" gives
        // "H0012B".
        QTest::newRow("tail dropped") << "H12b-c" << "H0012B";
        QTest::newRow("zero") << "H0" << "H0000";
        // Text that is not a key is only trimmed and put in upper case, with no padding of its
        // digits.
        QTest::newRow("not a key") << " x12 " << "X12";
    }
    void normalizedStrongKey()
    {
        QFETCH(QString, key);
        QFETCH(QString, normalized);
        QCOMPARE(zidizNormalizedStrongKey(key), normalized);
    }

    void enumerateDropsDoubledAndForeignKeys()
    {
        auto items = hebrewNouns();
        items.push_back(item("H430", kHebrew, "God"));
        // A second item with the same key takes out both, so neither "God" nor "gods" becomes a
        // candidate.
        items.push_back(item("H430", kHebrew, "gods"));
        items.push_back(item("H7225", kHebrew, "beginning", std::nullopt, "H7225"));
        // The item's id and its source word's key name different lexemes, H1254 and H1254A, so it
        // is dropped; H7225 above agrees with its source and stays.
        items.push_back(item("H1254", kHebrew, "create", std::nullopt, "H1254A"));
        const auto support = ZidizAnswerableSupport::enumerate(pool(items), {});
        QStringList units;
        for (const auto& candidate : support.candidates)
            units << zidizCandidateUnitId(candidate);
        // Nine items less the doubled pair and the mismatch leave six. The order is that of text
        // and not of numbers, so H7225 comes before H776 and H8064 last.
        QCOMPARE(units, (QStringList{"H:vocabulary:H216", "H:vocabulary:H3117", "H:vocabulary:H3915",
                                     "H:vocabulary:H7225", "H:vocabulary:H776", "H:vocabulary:H8064"}));
        QCOMPARE(support.answerable.size(), support.candidates.size());
    }

    void enumerateFingerprint()
    {
        auto items = std::vector<StudyScopePoolItem>{
            item("H776", kHebrew, "earth", "HNcbsa"), item("H216", kHebrew, "light"),
            item("H3117", kHebrew, "day", "HNcmsa"), item("H3915", kHebrew, "night"),
            item("G3056", kGreek, "word", std::nullopt, "G3056"),
        };
        // Set on the source word only. The descriptor below still holds "G:N-NSM" for this item,
        // so the source word supplies the morphology when the item has none.
        items[4].sourceWord->morphology = QStringLiteral("G:N-NSM");
        items[1].prompt = QString::fromUtf8("אוֹר");
        // "Z9" is in no pool item and is listed out of order; the descriptor still includes it and
        // sorts it after "H3915".
        const QSet<QString> excluded = {"Z9", "H3915"};
        const auto support = ZidizAnswerableSupport::enumerate(pool(items), excluded);
        QStringList answerable;
        for (const auto& candidate : support.answerable)
            answerable << candidate.id;
        // Excluded targets still serve as distractors; "light" is too like "night" to have three;
        // Greek has one gloss only.
        QCOMPARE(answerable, (QStringList{"H3117", "H776"}));
        // The exact text behind the fingerprint: policy name, sorted exclusions, then for each
        // candidate in unit id order the unit id, prompt, gloss, morphology or null, and whether
        // it is answerable. A change of order, spacing or escaping gives a different hash, so a
        // stored fingerprint would no longer match.
        const QByteArray descriptor = QString::fromUtf8(
            R"(["zidiz-scoped-answerable-targets-v1",["H3915","Z9"],)"
            R"(["G:vocabulary:G3056","form of G3056","word","G:N-NSM",false],)"
            R"(["H:vocabulary:H216","אוֹר","light",null,false],)"
            R"(["H:vocabulary:H3117","form of H3117","day","HNcmsa",true],)"
            R"(["H:vocabulary:H3915","form of H3915","night",null,false],)"
            R"(["H:vocabulary:H776","form of H776","earth","HNcbsa",true]])").toUtf8();
        QCOMPARE(support.fingerprint, crypto::sha256Hex(descriptor));
        const auto again = ZidizAnswerableSupport::enumerate(pool(items), excluded);
        QCOMPARE(again.fingerprint, support.fingerprint);
        QCOMPARE(again.answerable.size(), support.answerable.size());
        QCOMPARE(ZidizAnswerableSupport::kPolicy, QStringLiteral("zidiz-scoped-answerable-targets-v1"));
    }

    void enumerateOfAnUnbuildablePoolAnswersNothing()
    {
        // Building rounds from three glosses throws, but enumerating them must not: the candidates
        // are still listed, none is answerable, and a full fingerprint of 64 hex digits is given.
        const auto support = ZidizAnswerableSupport::enumerate(
            pool({item("H776", kHebrew, "earth"), item("H216", kHebrew, "light"), item("H3117", kHebrew, "day")}), {});
        QCOMPARE(support.candidates.size(), size_t(3));
        QVERIFY(support.answerable.empty());
        QCOMPARE(support.fingerprint.size(), 64);
    }

    void poolResultRecords()
    {
        auto result = pool(hebrewNouns());
        result.targetIds = QSet<QString>();
        QVERIFY(result.targets().empty());   // an empty target set is no target, not every item
        result.targetIds = QSet<QString>{"H216", "H776"};
        QCOMPARE(result.targets().size(), size_t(2));
        // Targets keep the pool's order, where H776 comes before H216.
        QCOMPARE(result.targets().front().id, QStringLiteral("H776"));
        QVERIFY(result.isTooSmall());
        QCOMPARE(result.recoveryMessage(),
                 std::optional<QString>("Only 5 matching items. Broaden Study Scope and try again."));
        // Five items are too few under the default minimum; lowering it to 1 clears the message
        // without touching the items.
        result.minimumItems = 1;
        QVERIFY(!result.recoveryMessage());
        // This form strips the zeros, "g0025" to "G25", while zidizNormalizedStrongKey pads to
        // four digits. The two must not be compared with each other.
        QCOMPARE(StudyScopePoolResult::lexicalIdentity(" g0025"), QStringLiteral("G25"));
        QCOMPARE(StudyScopePoolResult::lexicalIdentity("H7225"), QStringLiteral("H7225"));
        QCOMPARE(toText(StudyScopePoolType::contextForm), QStringLiteral("StudyScopePoolType.contextForm"));

        auto word = item("H430", kHebrew, "God", std::nullopt, "H430");
        word.sourceWord->wordId = 42;
        word.sourceWord->originalWord = QString::fromUtf8("אֱלֹהִים");
        // The word id is given only when the text shown is the source word's original form. The
        // gloss "God" is a different text, so it yields no id.
        QCOMPARE(word.requiredStimulus(QString::fromUtf8("אֱלֹהִים")).wordIds, QStringList{"42"});
        QVERIFY(word.requiredStimulus(QStringLiteral("God")).wordIds.isEmpty());
    }
};

ZYV_QTEST_GUILESS_MAIN(TestZidizRounds)
#include "tst_zidiz_rounds.moc"
