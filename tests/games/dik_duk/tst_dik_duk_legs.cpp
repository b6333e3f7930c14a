// DIK-DUK's legs over the fixture corpus on the game hooks' services: the scope's build options,
// word focus, deck legs, the proposal loaded only with an evidence service, and the seen words
// left out of the next study leg until a retry without them.
#include "features/play/game_flow/round_game_policy.h"
#include "features/play/game_flow/study_legs.h"
#include "games/dik_duk/dik_duk_legs.h"
#include "support/game_hooks_fixture.h"

#include <QTest>

#include <cmath>

using namespace zyv;
using namespace zyv::test;
using Dim = MorphLabelDimension;

namespace tst_dik_duk_legs {

namespace {

VerseWord word(int64_t id, const QString& text, const QString& code)
{
    VerseWord w;
    w.wordId = id;
    w.corpusId = 1;
    w.originalWord = text;
    w.morphology = code;
    return w;
}

StudyScope contextScope(const QStringList& languages = {QStringLiteral("H")})
{
    StudyScope s;
    s.formSource = StudyFormSource::context;
    s.languageCodes = languages;
    if (languages.size() == 1)
        s.languageCode = languages.first();
    s.excludeProperNouns = false;
    s.sessionGame = QStringLiteral("dik-duk");
    return s;
}

// No pinned proposal is read from disk here: the fixture's words are not in its census anyway.
DikDukLegs::Options quietLegs(int* loads = nullptr)
{
    DikDukLegs::Options o;
    o.seed = 5;
    o.loadProposal = [loads]() -> QCoro::Task<std::shared_ptr<const DikDukMorphologyProposal>> {
        if (loads)
            ++*loads;
        co_return std::shared_ptr<const DikDukMorphologyProposal>();
    };
    return o;
}

QStringList idsOf(const std::vector<DikDukRound>& rounds)
{
    QStringList out;
    for (const DikDukRound& r : rounds)
        out << r.id;
    return out;
}

} // namespace

class TestDikDukLegs : public QObject {
    Q_OBJECT

private slots:
    void normalizedPrompt_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("bare");
        QTest::newRow("points and accents") << "אֱלֹהִ֑ים" << "אלהים";
        QTest::newRow("maqaf") << "וְאֵֽת־" << "ואת";
        QTest::newRow("sof pasuq") << "הָאָֽרֶץ׃" << "הארץ";
        QTest::newRow("Greek punctuation") << " θεόν, " << "θεόν";
        QTest::newRow("only marks") << "׃ ." << "";
    }

    void normalizedPrompt()
    {
        QFETCH(QString, text);
        QFETCH(QString, bare);
        QCOMPARE(DikDukLegs::normalizedWordFocusPrompt(text), bare);
    }

    // The largest group first, never the same code twice running while another is left, one word
    // per code and consonantal text.
    void wordFocusOrderAlternatesCodes()
    {
        const std::vector<VerseWord> words = {
            word(1, "בָּרָא", "HVqp3ms"),  word(2, "בָּרָ֣א", "HVqp3ms"),   // the same bare text: one
            word(3, "יִבְרָא", "HVqi3ms"), word(4, "בָּרָאתָ", "HVqp2ms"),
            word(5, "בְּרֹא", "HVqc"),     word(6, "בָּרְאוּ", "HVqp3cp"),
            word(7, "בֹּרֵא", "HVqrmsa"),  word(8, "יִבְרְאוּ", "HVqi3mp"),
            word(9, "תִּבְרָא", "HVqi3ms"), word(10, "", "HVqp3ms"),       // no text: left out
        };
        QStringList codes;
        for (const VerseWord& w : DikDukLegs::wordFocusOrder(words))
            codes << *w.morphology;
        QCOMPARE(codes, (QStringList{"HVqi3ms", "HVqp3ms", "HVqi3ms", "HVqp2ms", "HVqc", "HVqp3cp", "HVqrmsa",
                                     "HVqi3mp"}));
    }

    void buildOptions_data()
    {
        QTest::addColumn<QStringList>("languages");
        QTest::addColumn<QStringList>("partsOfSpeech");
        QTest::addColumn<QString>("stem");
        QTest::addColumn<bool>("deck");
        QTest::addColumn<QString>("language");   // the single language code, or empty
        QTest::addColumn<QString>("prefilled");  // dimensions given, by name
        QTest::newRow("Hebrew verbs of one stem") << QStringList{"H"} << QStringList{"V"} << "q" << false << "H"
                                                  << "language,partOfSpeech,stem";
        QTest::newRow("Hebrew and Greek") << QStringList{"H", "G"} << QStringList{} << "" << false << "" << "";
        QTest::newRow("two parts of speech") << QStringList{"G"} << QStringList{"N", "V"} << " " << false << "G"
                                             << "language";
        QTest::newRow("deck") << QStringList{"H"} << QStringList{"V"} << "q" << true << "" << "";
    }

    void buildOptions()
    {
        QFETCH(QStringList, languages);
        QFETCH(QStringList, partsOfSpeech);
        QFETCH(QString, stem);
        QFETCH(bool, deck);
        QFETCH(QString, language);
        QFETCH(QString, prefilled);
        StudyScope scope = contextScope(languages);
        scope.partOfSpeechCodes = partsOfSpeech;
        scope.stemCode = stem;
        if (deck)
            scope.source = StudyScopeSource::deck;
        QCOMPARE(DikDukLegs::singleLanguageCode(scope).value_or(QString()), language);
        QStringList given;
        for (const auto& [dimension, codes] : DikDukLegs::prefilledCodesByDimension(scope)) {
            QCOMPARE(codes.size(), 1);
            given << name(dimension);
        }
        QCOMPARE(given.join(u','), prefilled);
    }

    // The forms of "earth" in Genesis 1:1-2, each once, and of θεός in John 1:1-2: θεόν twice
    // (one item) and θεὸς.
    void wordFocusPool_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QString>("reference");
        QTest::addColumn<int>("language");
        QTest::newRow("H776") << "H776" << QStringList{"HTd/Ncbsa", "HC/Td/Ncbsa"} << "Gen 1:1"
                              << int(BiblicalLanguage::hebrew);
        QTest::newRow("G2316") << "G2316" << QStringList{"G:N-ASM", "G:N-NSM"} << "John 1:1"
                               << int(BiblicalLanguage::greek);
        QTest::newRow("H430, one form") << "H430" << QStringList{"HNcmpa"} << "Gen 1:1" << int(BiblicalLanguage::hebrew);
    }

    void wordFocusPool()
    {
        QFETCH(QString, key);
        QFETCH(QStringList, codes);
        QFETCH(QString, reference);
        QFETCH(int, language);
        GameHooksFixture f;
        const StudyScopePoolResult pool = runTask(DikDukLegs::focusedMorphologyPool(*f.pools, contextScope({}), key));
        QCOMPARE(pool.type, StudyScopePoolType::morphology);
        QCOMPARE(pool.minimumItems, 1);
        QStringList got;
        for (const StudyScopePoolItem& item : pool.items)
            got << *item.morphology;
        QCOMPARE(got, codes);
        const StudyScopePoolItem& first = pool.items[0];
        QCOMPARE(first.id, QStringLiteral("focus:%1:").arg(first.sourceWord->wordId) + codes[0]);
        QCOMPARE(int(first.language), language);
        QCOMPARE(*first.detail, reference);
        QCOMPARE(*first.prompt, first.sourceWord->originalWord);
    }

    // With word focus a leg is the entry's context forms, whatever the scope's source and
    // exclusions; its snapshot names the key.
    void wordFocusLeg()
    {
        GameHooksFixture f;
        DikDukLegs legs(f.frame->services, quietLegs());
        StudyScope lexical = contextScope({});
        lexical.formSource = StudyFormSource::lexical;
        std::optional<DikDukLeg> built;
        try {
            built = runTask(legs.build(f.context(), QStringLiteral("H1961"), lexical, {QStringLiteral("x")}));
        } catch (const UserFacingError& e) {
            QFAIL(qPrintable(e.message()));
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
        const DikDukLeg& leg = *built;
        QCOMPARE(leg.formSource, StudyFormSource::context);
        QCOMPARE(leg.roundSet.rounds.size(), size_t(2));
        for (const DikDukRound& r : leg.roundSet.rounds)
            QVERIFY(r.id.startsWith(QLatin1String("focus:")));
        QVERIFY(leg.selectionSnapshot->selectionJson().contains(QLatin1String("H1961")));
        QVERIFY(leg.roundSet.support->excludedIds.isEmpty());
    }

    // Hebrew and Aramaic context forms: the languages take turns while both last, at most eight.
    // (The fixture's interpreter rows spell no Greek features: its Greek words make no rounds.)
    void languagesAlternate()
    {
        GameHooksFixture f;
        DikDukLegs legs(f.frame->services, quietLegs());
        const DikDukLeg leg = runTask(legs.build(f.context(), std::nullopt, contextScope({"H", "A"}), {}));
        QVERIFY(leg.roundSet.rounds.size() <= 8);
        QVERIFY(leg.roundSet.rounds.size() >= 4);
        QVERIFY(leg.roundSet.rounds[0].language != leg.roundSet.rounds[1].language);
        // The language tile is asked: no single language is given.
        bool asksLanguage = false;
        for (const DikDukRound& r : leg.roundSet.rounds)
            for (const DikDukStep& s : r.steps)
                asksLanguage = asksLanguage || s.dimension == Dim::language;
        QVERIFY(asksLanguage);
    }

    // The proposal loads once, with the first leg, and only with an evidence service; without one
    // every round is equally far from any level.
    void proposalOnlyWithEvidence()
    {
        int loads = 0;
        {
            GameHooksFixture f;
            DikDukLegs legs(f.frame->services, quietLegs(&loads));
            const DikDukLeg first = runTask(legs.build(f.context(), std::nullopt, contextScope(), {}));
            runTask(legs.build(f.context(), std::nullopt, contextScope(), {}));
            QCOMPARE(loads, 1);
            QVERIFY(first.support);
            QVERIFY(first.support->allocationFor(first.roundSet.rounds[0].id));
        }
        GameHooksFixture without(GameHooksOptions{true, false});
        DikDukLegs legs(without.frame->services, quietLegs(&loads));
        const DikDukLeg leg = runTask(legs.build(without.context(), std::nullopt, contextScope(), {}));
        QCOMPARE(loads, 1);
        QVERIFY(!legs.proposalRequested());
        QVERIFY(!leg.support);
        QVERIFY(!leg.roundSet.support);
        for (const DikDukRound& r : leg.roundSet.rounds)
            QVERIFY(std::isinf(DikDukLegs::practiceDistance(r, 1.0, StudyFormSource::context, nullptr)));
    }

    // A deck leg keeps the pool's order, gives no tile, and plays what the deck's planner picks.
    void deckLeg()
    {
        GameHooksFixture f;
        const VocabDeck deck = f.deckOf({"H430", "H1254A", "H776"});
        StudyScope scope = GameHooksFixture::deckScope(deck, QStringLiteral("dik-duk"));
        scope.formSource = StudyFormSource::context;
        f.setScope(scope);
        DikDukLegs legs(f.frame->services, quietLegs());
        const DikDukLeg leg = runTask(legs.build(f.context(), std::nullopt, f.scopes->scope().copyWith({.sessionGame = QStringLiteral("dik-duk")}), {}));
        QVERIFY(!leg.roundSet.rounds.empty());
        QVERIFY(leg.roundSet.rounds.size() <= 3);
        for (const DikDukRound& r : leg.roundSet.rounds) {
            QVERIFY(r.codeSlots.front().stepIndex.has_value());   // the language is asked too
            const QString key = r.sourceWord->strongsKey.value_or(QString());
            QVERIFY2(key == u"H430" || key == u"H1254A" || key == u"H776", qPrintable(key));
        }
    }

    // Words already played stay out of the next study leg; when nothing is left, the batch is
    // built once more without them.
    void seenWordsThenTheRetry()
    {
        GameHooksFixture f;
        DikDukLegs legs(f.frame->services, quietLegs());
        StudyScope aramaic = contextScope({"A"});
        const DikDukLeg first = runTask(legs.build(f.context(), std::nullopt, aramaic, {}));
        QCOMPARE(idsOf(first.roundSet.rounds).size(), 1);   // Daniel 2:4 has one Aramaic word
        auto seen = std::make_shared<QSet<QString>>(QSet<QString>{first.roundSet.rounds[0].id});
        QVERIFY_THROWS_EXCEPTION(DikDukRoundBuildException,
                                 runTask(legs.build(f.context(), std::nullopt, aramaic, *seen)));
        int builds = 0;
        const DikDukLeg retried = runTask(buildContinuousStudyBatch<DikDukLeg>(
            [&] {
                ++builds;
                return legs.build(f.context(), std::nullopt, aramaic, *seen);
            },
            seen, &isRoundBuildErrorOf<DikDukRoundBuildException>));
        QCOMPARE(builds, 2);
        QCOMPARE(idsOf(retried.roundSet.rounds), idsOf(first.roundSet.rounds));
        QVERIFY(seen->isEmpty());   // the retry started the seen words afresh
        // Excluded ids are recorded in the leg's support and snapshot.
        const DikDukLeg hebrew = runTask(legs.build(f.context(), std::nullopt, contextScope(), *seen));
        QVERIFY(!hebrew.roundSet.rounds.empty());
    }
};

ZYV_TEST_MAIN(TestDikDukLegs)
} // namespace tst_dik_duk_legs
#include "tst_dik_duk_legs.moc"
