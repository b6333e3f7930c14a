/*
 * Checks the audit that compares a step's choice labels with the notation its source code has in
 * the tables. Each row describes a step in short "code=label" strings, from which stepOf builds
 * the real one. The audit result is flattened to strings and small integers by the helpers, so
 * that a row can state rule kind, literal flags, notations, reasons and two disjointness verdicts
 * in plain text. A second test pins the array of fingerprint values, with and without a matching
 * table entry.
 */
#include "features/play/parse_steps/dik_duk_feature_notation.h"
#include "features/play/parse_steps/dik_duk_notation_tables.h"
#include "features/play/parse_steps/dik_duk_game.h"
#include "models/pinned_morph_ids.h"
#include "support/test_main.h"

#include <QTest>

using namespace zyv;
using Dim = MorphLabelDimension;

namespace tst_dik_duk_feature_notation {

namespace {

constexpr int kPinned = -1;   // the pinned id of the step's code

// "A=Accusative" per choice; the graded code first.
DikDukStep stepOf(Dim dimension, const QString& system, const QString& segment, int id, const QStringList& choices)
{
    // The list must not be empty, because its first entry becomes the graded code and label.
    DikDukStep step;
    step.dimension = dimension;
    step.sourceSystem = system;
    step.segmentCode = segment;
    // With kPinned the lookup result is dereferenced unchecked, so the segment code must have a
    // pinned id. An explicit id skips the lookup, which lets a test use an id that does not belong
    // to the code.
    step.interpretationId = id == kPinned ? *pinnedMorphId(system, segment) : id;
    // Splits at the first "=": "A=Accusative" gives code A and label Accusative. Further equals
    // signs would stay in the label.
    for (const QString& choice : choices)
        step.choices.push_back({choice.section(u'=', 0, 0), choice.section(u'=', 1)});
    step.correctCode = step.choices.front().code;
    step.correctLabel = step.choices.front().label;
    return step;
}

// Writes the flags as "A:1 D:0 G:1". The audit's order is kept, so a changed order of choices
// fails the comparison too.
QString flags(const std::vector<std::pair<QString, bool>>& literal)
{
    QStringList out;
    for (const auto& [code, isLiteral] : literal)
        out << code + (isLiteral ? QStringLiteral(":1") : QStringLiteral(":0"));
    return out.join(u' ');
}

// A code without notation keeps its bare "c=", so it shows up as present but empty. Several
// notations of one code are joined with "+".
QString notationsOf(const std::vector<std::pair<QString, QStringList>>& notations)
{
    QStringList out;
    for (const auto& [code, list] : notations)
        out << code + u'=' + list.join(u'+');
    return out.join(u' ');
}

// Keeps an absent verdict (-1) apart from a negative one (0).
int tristate(const std::optional<bool>& value)
{
    return value ? int(*value) : -1;
}

} // namespace

class TestDikDukFeatureNotation : public QObject {
    Q_OBJECT
private slots:
    void audit_data();
    void audit();
    void fingerprintValues();
};

void TestDikDukFeatureNotation::audit_data()
{
    QTest::addColumn<int>("dimension");
    QTest::addColumn<QString>("system");
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("id");
    QTest::addColumn<QStringList>("choices");
    QTest::addColumn<bool>("exact");
    QTest::addColumn<QString>("kind");        // empty: no rule
    QTest::addColumn<QString>("literal");
    QTest::addColumn<QString>("notations");
    QTest::addColumn<QStringList>("reasons");
    // In these rows the nominal verdict has a value for case and gender, while tense, stem, voice
    // and part of speech leave it absent.
    QTest::addColumn<int>("nominal");        // -1 absent
    QTest::addColumn<int>("feature");

    const QStringList greekCase{"A=Accusative", "D=Dative", "G=Genitive"};
    QTest::newRow("Greek case") << int(Dim::grammaticalCase) << "NT_WORD" << "G:A-APF" << kPinned << greekCase << true
                                << "literal_source_nominal_role" << "A:1 D:1 G:1"
                                << "A=Case=Accusative D=Case=Dative G=Case=Genitive" << QStringList{} << 1 << 1;
    // "Dative case" is not the wording Dative of the notation. That one label clears the flag of D
    // and turns both verdicts from 1 to 0, while the notations stay as in the row above.
    QTest::newRow("mislabelled choice")
        << int(Dim::grammaticalCase) << "NT_WORD" << "G:A-APF" << kPinned
        << QStringList{"A=Accusative", "D=Dative case", "G=Genitive"} << true << "literal_source_nominal_role"
        << "A:1 D:0 G:1" << "A=Case=Accusative D=Case=Dative G=Case=Genitive"
        << QStringList{"final_choice_conflicts_with_source_feature_notation"} << 0 << 0;
    // Same code and choices as the first row, but an id other than the pinned one: no rule
    // applies, and both verdicts are absent instead of 0.
    QTest::newRow("classifier mismatch") << int(Dim::grammaticalCase) << "NT_WORD" << "G:A-APF" << 3378 << greekCase
                                         << true << "" << "" << "" << QStringList{} << -1 << -1;
    // The id is pinned here, so this row shows that the exact flag alone is enough to withhold the
    // rule.
    QTest::newRow("no exact segment") << int(Dim::grammaticalCase) << "NT_WORD" << "G:A-APF" << kPinned << greekCase
                                      << false << "" << "" << "" << QStringList{} << -1 << -1;
    // Literal labels do not suffice: "Either gender" takes in Masculine and Feminine, so the
    // choices overlap and both verdicts are 0 although the three flags are 1.
    QTest::newRow("either gender beside masculine")
        << int(Dim::gender) << "OT_WORD" << "HVqp3cp" << kPinned
        << QStringList{"c=Either gender", "m=Masculine", "f=Feminine"} << true
        << "source_inclusive_gender_wording_requires_review" << "c:1 m:1 f:1"
        << "c=Gender=Either gender m=Gender=Masculine f=Gender=Feminine"
        << QStringList{"final_choices_overlap_source_feature_notation"} << 0 << 0;
    // The c of this infinitive has no gender notation, so "Common" cannot be literal. The missing
    // notation is reported before the label conflict it leads to.
    QTest::newRow("infinitive gender") << int(Dim::gender) << "OT_WORD" << "HVqcc" << kPinned
                                       << QStringList{"c=Common", "m=Masculine"} << true << "unresolved_source_role"
                                       << "c:0 m:1" << "c= m=Gender=Masculine"
                                       << QStringList{"source_feature_notation_requires_review",
                                                      "final_choice_conflicts_with_source_feature_notation"}
                                       << 0 << 0;
    // Where the full definition contradicts the encoded roles, the verdicts are withheld (-1), not
    // answered with 0. The definition conflict leads the reasons.
    QTest::newRow("conflicting definition")
        << int(Dim::tenseForm) << "NT_WORD" << "G:V-2LAI-3P" << kPinned
        << QStringList{"2L=Second pluperfect", "L=Pluperfect"} << true
        << "source_definition_conflicts_with_encoded_role" << "2L:0 L:1" << "2L= L=Tense=Pluperfect"
        << QStringList{"source_full_definition_conflicts_with_encoded_roles", "source_feature_notation_requires_review",
                       "final_choice_conflicts_with_source_feature_notation"}
        << -1 << -1;
    // Both labels agree with their notation; the objection concerns the graded code alone, so no
    // label conflict is listed.
    QTest::newRow("graded code against the rule")
        << int(Dim::tenseForm) << "OT_WORD" << "HVNc1cp" << kPinned << QStringList{"c=Cohortative", "p=Perfect"} << true
        << "qualified_imperfect_mood_wording" << "c:1 p:1"
        << "c=Form=Imperfect (hence Tense=Future/present; Mood=Cohortative) p=Form=Perfect (hence "
           "Tense=Past/present; Mood=Indicative)"
        << QStringList{"graded_feature_conflicts_with_source_notation_rule"} << -1 << -1;
    // Two codes with the same function and the same label would leave the player two equal
    // answers, hence feature verdict 0.
    QTest::newRow("two conjunctions") << int(Dim::partOfSpeech) << "NT_WORD" << "G:COND" << kPinned
                                      << QStringList{"COND=Conjunction", "CONJ=Conjunction"} << true
                                      << "literal_source_word_function" << "COND:1 CONJ:1"
                                      << "COND=Function=Conjunction CONJ=Function=Conjunction"
                                      << QStringList{"final_choices_repeat_source_function"} << -1 << 0;
    // The wider label contains the narrower one, as with "Either gender", but for voice just the
    // feature verdict is given.
    QTest::newRow("wider voice beside a narrower")
        << int(Dim::voice) << "NT_WORD" << "G:V-PEI-3S" << kPinned << QStringList{"E=Middle or Passive", "M=Middle"}
        << true << "source_inclusive_voice_wording_requires_review" << "E:1 M:1"
        << "E=Voice=Middle or Passive M=Voice=Middle"
        << QStringList{"final_choices_overlap_source_feature_notation"} << -1 << 0;
    // Both notations derive Voice=Active, and the choices still count as disjoint: what follows
    // after "hence" does not make them overlap.
    QTest::newRow("Qal and Piel") << int(Dim::stem) << "OT_WORD" << "HVqp3ms" << kPinned
                                  << QStringList{"q=Qal", "p=Piel"} << true << "literal_source_semitic_stem"
                                  << "q:1 p:1"
                                  << "q=Stem=Qal (hence Action=Simple; Voice=Active) p=Stem=Piel (hence "
                                     "Action=Intensive/resultive/transtive; Voice=Active)"
                                  << QStringList{} << -1 << 1;
    QTest::newRow("language has no notation") << int(Dim::language) << "OT_WORD" << "HVqp3ms" << kPinned
                                              << QStringList{"H=Hebrew", "G=Greek"} << true << "" << "" << ""
                                              << QStringList{} << -1 << -1;
}

void TestDikDukFeatureNotation::audit()
{
    QFETCH(int, dimension);
    QFETCH(QString, system);
    QFETCH(QString, code);
    QFETCH(int, id);
    QFETCH(QStringList, choices);
    QFETCH(bool, exact);
    QFETCH(QString, kind);
    QFETCH(QString, literal);
    QFETCH(QString, notations);
    QFETCH(QStringList, reasons);
    QFETCH(int, nominal);
    QFETCH(int, feature);

    const DikDukStep step = stepOf(Dim(dimension), system, code, id, choices);
    // "G:A-APF" gives G and "HVqcc" gives H.
    const QString language = code.startsWith(QStringLiteral("G:")) ? QStringLiteral("G") : code.left(1);
    const auto audit = DikDukFeatureNotation::audit(step, language, code, exact);
    QCOMPARE(audit.ruleKind.value_or(QString()), kind);
    // A source key comes with a rule and is missing without one. The language step is the
    // exception: it keeps its key although it has no rule.
    QCOMPARE(audit.sourceKey.has_value(), dimension != int(Dim::language) ? !kind.isEmpty() : true);
    QCOMPARE(flags(audit.literalChoices), literal);
    QCOMPARE(notationsOf(audit.choiceNotations), notations);
    // Compared as a list, so the order of the reasons counts.
    QCOMPARE(audit.reasons, reasons);
    QCOMPARE(tristate(audit.literalNominalChoicesDisjoint()), nominal);
    QCOMPARE(tristate(audit.literalFeatureChoicesDisjoint()), feature);
}

void TestDikDukFeatureNotation::fingerprintValues()
{
    const DikDukStep step =
        stepOf(Dim::grammaticalCase, QStringLiteral("NT_WORD"), QStringLiteral("G:A-APF"), kPinned, {"A=Accusative", "D=Dative"});
    const json values = DikDukFeatureNotation::audit(step, QStringLiteral("G"), QStringLiteral("G:A-APF"), true)
                            .fingerprintValues();
    // Position carries the meaning here, so an added or moved value changes the fingerprint. The
    // table digest is read from the tables and follows them, while the version text is literal and
    // has to be edited along with a new version. Brace lists of pairs that start with a string
    // become JSON objects, which is how the flags and notations are keyed by code.
    QCOMPARE(values.dump(), json::array({"dik-duk-qualified-feature-notation-v5",
                                         dik_duk_tables::kFeatureNotationTableDigest, "NT_WORD|G:A-APF", "case",
                                         "literal_source_nominal_role", json::array({"Case=Accusative"}),
                                         json({{"A", true}, {"D", true}}),
                                         json({{"A", json::array({"Case=Accusative"})}, {"D", json::array({"Case=Dative"})}}),
                                         true, true, json::array()})
                                .dump());
    // A step outside the tables: absent values as null.
    const DikDukStep unpinned =
        stepOf(Dim::stem, QStringLiteral("OT_WORD"), QStringLiteral("HVPt3ms"), 9000, {"P=Pual", "q=Qal"});
    // The explicit id 9000 matches no table entry for this code, and the audit still returns a
    // complete result.
    const json empty = DikDukFeatureNotation::audit(unpinned, QStringLiteral("H"), QStringLiteral("HVPt3ms"), true)
                           .fingerprintValues();
    QCOMPARE(int(empty.size()), 11);
    // Source key, rule kind and both verdicts are null but keep their places, so later values do
    // not shift. The dimension name is known without the tables.
    QVERIFY(empty[2].is_null() && empty[4].is_null() && empty[8].is_null() && empty[9].is_null());
    QVERIFY(empty[3] == "stem");
}

ZYV_QTEST_GUILESS_MAIN(TestDikDukFeatureNotation)
} // namespace tst_dik_duk_feature_notation
#include "tst_dik_duk_feature_notation.moc"
