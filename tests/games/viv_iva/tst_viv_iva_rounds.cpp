// VIV-IVA's round set over the shipped tables: which mappings a scope and difficulty make
// eligible, what every round offers, and a leg replayed from a seed.
#include "games/viv_iva/viv_iva_game.h"
#include "support/test_main.h"

#include <QTest>

using namespace zyv;

namespace {

using Levels = std::map<BiblicalLanguage, int>;

// Turns a refused build into its message, and returns an empty text when nothing is thrown. Other
// exceptions pass through and fail the test.
QString failureOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const VivIvaRoundBuildException& e) {
        return e.message();
    }
    return {};
}

// All Greek level-1 mappings but two.
QSet<QString> allGreekLevelOneButTwo()
{
    QSet<QString> out;
    // Counts only Greek level-1 mappings, because kept++ is reached after both other conditions
    // hold. The first two see 0 and 1 and are left out of the set; from the third on each id is
    // added.
    int kept = 0;
    for (const VivIvaMapping& m : vivIvaTables().mappings)
        if (m.language == BiblicalLanguage::greek && m.curriculumLevel == 1 && kept++ >= 2)
            out.insert(m.id);
    return out;
}

} // namespace

// Lets QFETCH and addColumn carry the map. The alias is needed because the comma in the map's own
// type would split the macro's argument.
Q_DECLARE_METATYPE(Levels)

class TestVivIvaRounds : public QObject {
    Q_OBJECT

private slots:
    // A row has either counts or a failure text. Where the failure is set, the counts stay empty
    // and are not looked at.
    void eligibility_data()
    {
        QTest::addColumn<int>("difficulty");
        QTest::addColumn<Levels>("byLanguage");
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QSet<QString>>("excluded");
        QTest::addColumn<QList<int>>("counts");   // Hebrew, Aramaic, Greek
        QTest::addColumn<QString>("failure");
        const QString tooFew = VivIvaRoundSet::kTooFewText;
        // Levels add up: a difficulty takes in the mappings of its own level and of those below,
        // so no count falls from one row to the next.
        QTest::newRow("all at 1") << 1 << Levels{} << QStringList() << QString() << QSet<QString>() << QList<int>{20, 17, 16} << QString();
        QTest::newRow("all at 2") << 2 << Levels{} << QStringList() << QString() << QSet<QString>() << QList<int>{43, 26, 27} << QString();
        QTest::newRow("all at 3") << 3 << Levels{} << QStringList() << QString() << QSet<QString>() << QList<int>{57, 34, 45} << QString();
        QTest::newRow("all at 4") << 4 << Levels{} << QStringList() << QString() << QSet<QString>() << QList<int>{65, 41, 56} << QString();
        QTest::newRow("all at 5") << 5 << Levels{} << QStringList() << QString() << QSet<QString>() << QList<int>{77, 41, 67} << QString();
        // Difficulties outside 1 to 5 are moved to the nearest end, so this row repeats "all at 1"
        // and the next one "all at 5".
        QTest::newRow("0 counts as 1") << 0 << Levels{} << QStringList() << QString() << QSet<QString>() << QList<int>{20, 17, 16} << QString();
        QTest::newRow("7 counts as 5") << 7 << Levels{} << QStringList() << QString() << QSet<QString>() << QList<int>{77, 41, 67} << QString();
        // Greek gets the 45 of level 3, while Hebrew and Aramaic, which have no entry of their
        // own, keep the 20 and 17 of difficulty 1.
        QTest::newRow("a language's own level")
            << 1 << Levels{{BiblicalLanguage::greek, 3}} << QStringList() << QString() << QSet<QString>()
            << QList<int>{20, 17, 45} << QString();
        QTest::newRow("G only") << 1 << Levels{} << QStringList{"G"} << QString() << QSet<QString>() << QList<int>{0, 0, 16} << QString();
        QTest::newRow("single code H") << 1 << Levels{} << QStringList() << "H" << QSet<QString>() << QList<int>{20, 0, 0} << QString();
        // The list replaces the single code completely, so no Hebrew is eligible, and "X" adds
        // nothing without causing a failure.
        QTest::newRow("codes win over the code")
            << 1 << Levels{} << QStringList{"A", "X"} << "H" << QSet<QString>() << QList<int>{0, 17, 0} << QString();
        QTest::newRow("only another code") << 1 << Levels{} << QStringList{"L"} << QString() << QSet<QString>() << QList<int>() << tooFew;
        // Greek has 16 mappings at level 1 and the set excludes 14 of them. The two left cannot
        // make a round of three choices.
        QTest::newRow("exclusions leaving two")
            << 1 << Levels{} << QStringList{"G"} << QString() << allGreekLevelOneButTwo() << QList<int>() << tooFew;
        // Two of the three left share one form: no round finds two other forms.
        QTest::newRow("exclusions leaving two forms")
            << 1 << Levels{} << QStringList{"G"} << QString()
            << QSet<QString>(allGreekLevelOneButTwo()).subtract({QStringLiteral("grc-pros-acc-against")})
            << QList<int>() << VivIvaRoundSet::kNoRoundsText;
    }

    // The eligible list by language and level, and what every round offers.
    void eligibility()
    {
        QFETCH(int, difficulty);
        QFETCH(Levels, byLanguage);
        QFETCH(QStringList, codes);
        QFETCH(QString, code);
        QFETCH(QSet<QString>, excluded);
        QFETCH(QList<int>, counts);
        QFETCH(QString, failure);
        // An empty column stands for no code at all, which is passed as nullopt and not as an
        // empty code.
        const std::optional<QString> single = code.isEmpty() ? std::nullopt : std::optional<QString>(code);
        // Failing rows end here, since there is no round set to look into.
        if (!failure.isEmpty()) {
            QCOMPARE(failureOf([&] { VivIvaRoundSet::build(difficulty, byLanguage, excluded, single, codes); }), failure);
            return;
        }
        const VivIvaRoundSet set = VivIvaRoundSet::build(difficulty, byLanguage, excluded, single, codes);
        // Indexed by the language's enum value, so the order of the counts in the rows is the
        // order of the enum.
        QList<int> got{0, 0, 0};
        for (const VivIvaMapping& m : set.mappings) {
            ++got[int(m.language)];
            QVERIFY(!excluded.contains(m.id));
        }
        QCOMPARE(got, counts);
        for (size_t i = 1; i < set.mappings.size(); ++i) {
            const VivIvaMapping& a = set.mappings[i - 1];
            const VivIvaMapping& b = set.mappings[i];
            // Sorted by language first, then by sequence within it. Equal sequence numbers are
            // accepted.
            QVERIFY(int(a.language) < int(b.language) || (a.language == b.language && a.sequence <= b.sequence));
        }
        // A successful build has at least one round and never more than 10, however many mappings
        // are eligible.
        QVERIFY(!set.rounds.empty() && set.rounds.size() <= 10);
        QSet<QString> seen;
        for (const VivIvaRound& r : set.rounds) {
            // The id comes from the mapping alone, so the check on repeated ids below also means
            // no mapping is asked twice in a leg.
            QCOMPARE(r.id, QStringLiteral("reverse-") + r.mapping.id);
            QVERIFY(!seen.contains(r.id));
            seen.insert(r.id);
            QCOMPARE(r.semantic.id, r.mapping.semanticId);
            QCOMPARE(r.scene.id, r.semantic.sceneId);
            QCOMPARE(r.mappingChoices.size(), size_t(3));
            QSet<QString> keys;
            bool hasAnswer = false;
            for (const VivIvaMapping& choice : r.mappingChoices) {
                QCOMPARE(choice.language, r.mapping.language);   // never another language's form
                // Counted by answer key, not by id: two rows with the same form would look like
                // the same choice to the player.
                keys.insert(VivIvaRoundSet::mappingAnswerKey(choice));
                hasAnswer = hasAnswer || r.isCorrectMapping(choice.id);
                // Distractors come from the eligible list too, so no choice is from a higher level
                // or among the excluded ones.
                QVERIFY(std::any_of(set.mappings.begin(), set.mappings.end(),
                                    [&](const VivIvaMapping& m) { return m.id == choice.id; }));
                // The answer itself is left out, as this rule is about the wrong choices against
                // the round's meaning.
                if (choice.id != r.mapping.id)
                    QVERIFY(!VivIvaRoundSet::semanticsAreConfusing(r.semantic, *vivIvaTables().semantic(choice.semanticId)));
            }
            QCOMPARE(keys.size(), 3);
            QVERIFY(hasAnswer);
            // One extra character makes it another id, so a match on the beginning alone would
            // fail here.
            QVERIFY(!r.isCorrectMapping(r.mapping.id + QLatin1Char('x')));
            QVERIFY(r.semanticChoices.size() >= 3 && r.semanticChoices.size() <= 4);
            QVERIFY(std::any_of(r.semanticChoices.begin(), r.semanticChoices.end(),
                                [&](const VivIvaSemanticValue& v) { return v.id == r.semantic.id; }));
        }
    }

    // Over the whole shipped table at every level: no distractor a round may offer is a form that
    // the tables also map to the round's meaning, whichever row it entered through. (Greek "by
    // means of" is both ἐν + DAT and διά + GEN; Hebrew "with" is בְּ, אֵת and עִם.)
    void noRoundOffersTwoRightAnswers()
    {
        // Both halves of this test ask the tables themselves, through the lambda below, and do not
        // rely on the round set's own idea of a right answer.
        const VivIvaTables& t = vivIvaTables();
        // True if any row of the same language joins this form to the meaning. The form's own row
        // may carry another meaning, which is why all rows are searched by answer key.
        const auto means = [&](const VivIvaMapping& form, const QString& semanticId) {
            return std::any_of(t.mappings.begin(), t.mappings.end(), [&](const VivIvaMapping& m) {
                return m.language == form.language && m.semanticId == semanticId
                    && VivIvaRoundSet::mappingAnswerKey(m) == VivIvaRoundSet::mappingAnswerKey(form);
            });
        };
        QStringList offending;
        // The candidates are rebuilt for each level and language, as a pool depends on which other
        // mappings are eligible.
        for (int level = 1; level <= 5; ++level) {
            for (const BiblicalLanguage language :
                 {BiblicalLanguage::hebrew, BiblicalLanguage::aramaic, BiblicalLanguage::greek}) {
                std::vector<VivIvaMapping> candidates;
                for (const VivIvaMapping& m : t.mappings)
                    if (m.language == language && m.curriculumLevel <= level)
                        candidates.push_back(m);
                // Looks at the whole pool a round may draw from, so the result does not hang on a
                // lucky draw.
                for (const VivIvaMapping& m : candidates)
                    for (const VivIvaMapping& d : VivIvaRoundSet::distractorPool(m, candidates))
                        if (means(d, m.semanticId))
                            offending << QStringLiteral("level %1 %2 offers %3").arg(level).arg(m.id, d.id);
            }
        }
        // Shows only the first eight offenders to keep the message readable.
        QVERIFY2(offending.isEmpty(), qPrintable(offending.mid(0, 8).join(QStringLiteral("; "))));

        // And as drawn: every round of many legs holds exactly one form of its meaning.
        for (unsigned seed = 0; seed < 60; ++seed) {
            std::mt19937 random(seed);
            // The sixty seeds go round the five levels, twelve legs for each: seed 7, for example,
            // plays level 3.
            const int level = int(seed % 5) + 1;
            for (const VivIvaRound& r : VivIvaRoundSet::build(level, {}, {}, std::nullopt, {}, &random).rounds) {
                const auto right = std::count_if(r.mappingChoices.begin(), r.mappingChoices.end(),
                                                 [&](const VivIvaMapping& c) { return means(c, r.semantic.id); });
                // Exactly one: none would mean the answer is absent, two that a distractor is also
                // right.
                QVERIFY2(right == 1, qPrintable(r.id));
            }
        }
    }

    // No meaning is asked twice running, nor first right after the one shown before, where the
    // rounds allow it; a draw that cannot be spread keeps its order.
    void noQuestionTwiceRunning_data()
    {
        QTest::addColumn<QStringList>("meanings");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("pairs apart") << QStringList{"with", "with", "on", "on"} << QString()
                                     << QStringList{"with", "on", "with", "on"};
        // Three of five can only stand apart in places one, three and five. The other two keep
        // their order between them.
        QTest::newRow("one meaning half of them")
            << QStringList{"on", "from", "with", "with", "with"} << QString()
            << QStringList{"with", "on", "with", "from", "with"};
        // The draw has no repeats in itself, yet its first round has to give way because "with"
        // was the last meaning shown.
        QTest::newRow("not first after the last shown")
            << QStringList{"with", "on", "from"} << "with" << QStringList{"on", "with", "from"};
        // A draw that already meets the rule comes back unchanged.
        QTest::newRow("already apart") << QStringList{"on", "from", "on"} << "with" << QStringList{"on", "from", "on"};
        QTest::newRow("cannot be spread") << QStringList{"on", "on"} << QString() << QStringList{"on", "on"};
    }

    void noQuestionTwiceRunning()
    {
        QFETCH(QStringList, meanings);
        QFETCH(QString, before);
        QFETCH(QStringList, expected);
        std::vector<VivIvaRound> rounds;
        // Only the meaning is filled in, as it alone decides whether two rounds count as a repeat.
        for (const QString& id : meanings) {
            VivIvaRound r;
            r.semantic = *vivIvaTables().semantic(id);
            rounds.push_back(r);
        }
        // Reorders the vector in place. An empty before means that no round was shown earlier.
        VivIvaRoundSet::spreadRepeats(rounds, before);
        QStringList got;
        for (const VivIvaRound& r : rounds)
            got << r.semantic.id;
        QCOMPARE(got, expected);
    }

    // Hebrew at level 1 holds "with" three times and "toward" twice: no leg asks one twice running.
    void noQuestionTwiceRunningInALeg()
    {
        // Many seeds, because a single draw could keep the repeats apart by chance.
        for (unsigned seed = 0; seed < 40; ++seed) {
            std::mt19937 random(seed);
            const VivIvaRoundSet set = VivIvaRoundSet::build(1, {}, {}, QStringLiteral("H"), {}, &random);
            // Starts at 1 so that each round has one before it to compare with.
            for (size_t i = 1; i < set.rounds.size(); ++i)
                QVERIFY2(set.rounds[i].semantic.id != set.rounds[i - 1].semantic.id, qPrintable(set.rounds[i].id));
        }
    }

    void confusingMeanings()
    {
        const VivIvaTables& t = vivIvaTables();
        // Close contrasts count both ways: "up" lists "down" and "each", "each" lists only "up".
        QVERIFY(VivIvaRoundSet::semanticsAreConfusing(*t.semantic("down"), *t.semantic("up")));
        // Both are confusing with "up" but not with each other: the relation works both ways, yet
        // it does not pass on through a third meaning.
        QVERIFY(VivIvaRoundSet::semanticsAreConfusing(*t.semantic("each"), *t.semantic("down")) == false);
        QVERIFY(VivIvaRoundSet::semanticsAreConfusing(*t.semantic("up"), *t.semantic("each")));
        QVERIFY(VivIvaRoundSet::semanticsAreConfusing(*t.semantic("from_under"), *t.semantic("under")));
        // Outer spaces are dropped and the run of space, tab and space inside becomes one space,
        // so rows that differ only in spacing give the same key.
        VivIvaMapping spaced;
        spaced.form = QStringLiteral("  חוּץ \t לְ ");
        QCOMPARE(VivIvaRoundSet::mappingAnswerKey(spaced), QStringLiteral("חוּץ לְ"));
        // The text includes the type's name before the value, so renaming either one changes it.
        QCOMPARE(toString(VivIvaRelationshipKind::motion), QStringLiteral("VivIvaRelationshipKind.motion"));
        QCOMPARE(toString(VivIvaMode::reverse), QStringLiteral("VivIvaMode.reverse"));
    }

    // One seed replays one leg: rounds and their choices in order.
    void goldenLeg()
    {
        // The generator is passed in by the caller, and its sequence for a given seed is fixed by
        // the C++ standard.
        std::mt19937 random(20260517);
        const VivIvaRoundSet set = VivIvaRoundSet::build(2, {}, {}, std::nullopt, {}, &random);
        QStringList got;
        for (const VivIvaRound& r : set.rounds) {
            QStringList choices;
            for (const VivIvaMapping& m : r.mappingChoices)
                choices << m.id;
            // Each line holds the asked mapping and then its choices as they were shuffled, so the
            // answer may stand in any of the three places.
            got << r.mapping.id + QStringLiteral(": ") + choices.join(QLatin1Char(' '));
        }
        // Depends on the tables as well as on the number and order of random draws. An added draw
        // or a new mapping at these levels can change the list, even when each rule tested above
        // still holds.
        const QStringList expected{
            QStringLiteral("heb-mipp-ne-because-of: heb-mipp-ne-because-of heb-al-against heb-b-with"),
            QStringLiteral("ara-ben-between: ara-min-beyond ara-ben-between ara-q-dam-before"),
            QStringLiteral("ara-min-from: ara-min-from ara-k-according-to ara-q-dam-before"),
            QStringLiteral("grc-pros-acc-against: grc-en-dat-inside grc-ek-ex-gen-from grc-pros-acc-against"),
            QStringLiteral("grc-ek-ex-gen-out-of: grc-en-dat-with grc-pros-acc-toward grc-ek-ex-gen-out-of"),
            QStringLiteral("ara-q-bel-before: ara-im-with ara-q-bel-before ara-min-beyond"),
            QStringLiteral("heb-el-p-ne-toward: heb-tahat-instead-of heb-im-with heb-el-p-ne-toward"),
            QStringLiteral("heb-b-with: heb-nokah-opposite heb-al-p-ne-on heb-b-with"),
            QStringLiteral("ara-al-concerning: ara-min-beyond ara-b-with ara-al-concerning"),
            QStringLiteral("grc-eis-acc-toward: grc-eis-acc-toward grc-meta-gen-with grc-en-dat-among")};
        QCOMPARE(got, expected);
    }
};

ZYV_QTEST_APPLESS_MAIN(TestVivIvaRounds)
#include "tst_viv_iva_rounds.moc"
