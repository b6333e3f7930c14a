/*
 * Checks how two audits judge a game step against its source morphology code.
 * DikDukSegmentRoleReview splits a code into segments and decides whether the step's segment has
 * an exact classifier, while DikDukGreekRoleReview compares a round's steps and tiles with the
 * roles a Greek code encodes. Small builders turn compact table cells into profiles, steps and
 * slots, so that most cases fit in a single data row, and the test bodies run the audit and
 * compare its result with the row. Reason lists are compared in order, so reordering the reasons
 * an audit reports breaks these tests. Segment profiles come from an in-memory fixture, whereas
 * the Greek steps take their ids from the pinned morphology table.
 */
#include "core/progression/scoring_v2/scoring_json.h"
#include "features/play/parse_steps/dik_duk_greek_role_review.h"
#include "features/play/parse_steps/dik_duk_segment_roles.h"
#include "features/play/parse_steps/dik_duk_game.h"
#include "models/pinned_morph_ids.h"
#include "support/test_main.h"

#include <QTest>

using namespace zyv;
using Dim = MorphLabelDimension;

namespace tst_dik_duk_segment_roles {

namespace {

// Features default to an empty object rather than null, and are taken by value so that they can be
// moved into the result.
json profileOf(const char* language, bool compound, int classifier, json features = json::object())
{
    return json{{"language", language}, {"is_compound", compound}, {"classifier_id", classifier},
                {"features", std::move(features)}};
}

// Keys join the source system and the code with '|'. The compounds carry classifier 0, while HC
// and HR also have entries of their own (101 and 102), so a compound's first segment can be
// resolved separately. Vqw3ms and G:N+V have no entry on purpose: rows below need a segment and a
// whole code without a profile.
DikDukSourceProfiles fixtureProfiles()
{
    DikDukSourceProfiles profiles;
    profiles.insert("OT_WORD|HVqp3ms", profileOf("H", false, 100, {{"part_of_speech", "V"}, {"stem", "q"}}));
    profiles.insert("OT_WORD|HC/Vqw3ms", profileOf("H", true, 0));
    profiles.insert("OT_WORD|HC", profileOf("H", false, 101, {{"part_of_speech", "C"}}));
    profiles.insert("OT_WORD|HR/", profileOf("H", true, 0));
    profiles.insert("OT_WORD|HR", profileOf("H", false, 102));
    profiles.insert("OT_WORD|HC/C", profileOf("H", true, 0));
    profiles.insert("NT_LEXICON|G:N/V", profileOf("G", true, 0));
    profiles.insert("NT_LEXICON|G:N", profileOf("G", false, 0));
    // The code starts with A but the profile's language is G; the borrowed noun row depends on
    // that difference.
    profiles.insert("NT_LEXICON|A:N", profileOf("G", false, 0));
    return profiles;
}

// The classifier lands in interpretationId, which must equal the classifier of the segment's
// profile for the step to count as exact. The segment code is stored as given, so the caller has
// to canonicalise it first.
DikDukStep segmentStep(const QString& system, int segmentIndex, const QString& segmentCode, int classifier)
{
    DikDukStep step;
    step.sourceSystem = system;
    step.segmentIndex = segmentIndex;
    step.segmentCode = segmentCode;
    step.interpretationId = classifier;
    return step;
}

// "person=2" or "person=2@S" for a step whose segment code is S; the audited step is the first.
DikDukStep greekStep(const QString& code, const QString& spec)
{
    // Only the dimensions named here can appear in a spec; the at() lookup below throws
    // std::out_of_range for another name, so a new row may need a new entry.
    static const std::map<QString, Dim> dims = {{"partOfSpeech", Dim::partOfSpeech}, {"person", Dim::person},
                                                {"grammaticalCase", Dim::grammaticalCase}, {"number", Dim::number},
                                                {"gender", Dim::gender}, {"tenseForm", Dim::tenseForm},
                                                {"language", Dim::language}};
    DikDukStep step;
    step.dimension = dims.at(spec.section(u'=', 0, 0));
    // For "grammaticalCase=N@G:K-NSF" this takes "N@G:K-NSF" after the '=' and keeps "N" before
    // the '@'; the segment code below becomes "G:K-NSF".
    step.correctCode = spec.section(u'=', 1).section(u'@', 0, 0);
    step.sourceSystem = QStringLiteral("NT_WORD");
    step.segmentCode = spec.contains(u'@') ? spec.section(u'@', 1) : code;
    // The id comes from the row's code even when the spec names another segment code after '@', so
    // such a step differs in segmentCode alone. A code without a pinned id gets 0.
    step.interpretationId = pinnedMorphId(u"NT_WORD", code).value_or(0);
    return step;
}

// Flattens role triples into one comparable cell: {person, 2, 1} becomes "person/2/1", several
// triples are separated by spaces, and no triples give an empty string.
QString tripleList(const std::vector<std::array<QString, 3>>& rows)
{
    QStringList out;
    for (const auto& row : rows)
        out << row[0] + u'/' + row[1] + u'/' + row[2];
    return out.join(u' ');
}

} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data fills the table for
// the slot of the same name, which then runs once per row.
class TestDikDukSegmentRoles : public QObject {
    Q_OBJECT
private slots:
    void segmentReview_data();
    void segmentReview();
    void compoundSegmentsAndFingerprint();
    void greekReview_data();
    void greekReview();
};

// The column names and types here must agree with the QFETCH calls in segmentReview, and every row
// must stream its values in this order.
void TestDikDukSegmentRoles::segmentReview_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("system");
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("verified");
    QTest::addColumn<int>("segmentIndex");
    QTest::addColumn<int>("classifier");
    QTest::addColumn<QString>("kinds");
    QTest::addColumn<bool>("standalone");
    QTest::addColumn<QString>("composition");
    QTest::addColumn<QStringList>("reasons");

    // The step's classifier 100 equals the one in the HVqp3ms profile, which makes the segment
    // standalone; the next row changes only the classifier, to 7, and loses that.
    QTest::newRow("plain code, exact classifier")
        << "HVqp3ms" << "OT_WORD" << "H" << true << 0 << 100 << "qualified_source_code" << true << "" << QStringList{};
    QTest::newRow("plain code, another classifier")
        << "HVqp3ms" << "OT_WORD" << "H" << true << 0 << 7 << "qualified_source_code" << false << "" << QStringList{};
    // The classifier still agrees, but the audit is asked for language A while the profile says H,
    // so the profile must not be used.
    QTest::newRow("plain code, profile in another language")
        << "HVqp3ms" << "OT_WORD" << "A" << true << 0 << 100 << "qualified_source_code" << false << "" << QStringList{};
    // Segment 1 is Vqw3ms, which has no profile of its own. The step's 0 equals the classifier of
    // the whole compound, and that must not count as an exact match for the segment.
    QTest::newRow("compound, continuation segment")
        << "HC/Vqw3ms" << "OT_WORD" << "H" << true << 1 << 0 << "qualified_source_code qualified_source_code" << false
        << "word_segment_boundaries"
        << QStringList{"compound_requires_segment_role_review", "compound_step_has_no_exact_segment_classifier"};
    // The match is against the HC profile (101), not the compound's own classifier 0. The review
    // reason remains even though the segment is exact.
    QTest::newRow("compound, exact first segment")
        << "HC/Vqw3ms" << "OT_WORD" << "H" << true << 0 << 101 << "qualified_source_code qualified_source_code" << true
        << "word_segment_boundaries" << QStringList{"compound_requires_segment_role_review"};
    // Same input as the row before except for the verified flag, which alone is enough to withhold
    // the exact classifier.
    QTest::newRow("compound, identity not verified")
        << "HC/Vqw3ms" << "OT_WORD" << "H" << false << 0 << 101 << "qualified_source_code qualified_source_code"
        << false << "word_segment_boundaries"
        << QStringList{"compound_requires_segment_role_review", "compound_step_has_no_exact_segment_classifier"};
    // The trailing slash yields a second, empty segment. It is reported as a kind of its own, and
    // the first segment still resolves through HR to 102.
    QTest::newRow("empty boundary")
        << "HR/" << "OT_WORD" << "H" << true << 0 << 102 << "qualified_source_code empty_boundary" << true
        << "word_segment_boundaries"
        << QStringList{"compound_requires_segment_role_review", "compound_has_empty_source_boundary"};
    // In a lexicon code the slash is reported as alternatives, not as word segment boundaries, and
    // the bare V after it is a fragment that gets no classifier from a standalone code.
    QTest::newRow("lexical alternatives with a fragment")
        << "G:N/V" << "NT_LEXICON" << "G" << true << 1 << 0 << "qualified_source_code lexical_qualifier_fragment"
        << false << "lexical_alternative_or_composition"
        << QStringList{"compound_requires_segment_role_review", "compound_step_has_no_exact_segment_classifier",
                       "lexical_fragment_cannot_inherit_standalone_classifier_role",
                       "lexical_alternatives_are_not_independent_composition"};
    // Classifier 0 counts as exact here because the A:N profile exists and also holds 0; the next
    // row passes 0 without a profile and is not exact.
    QTest::newRow("borrowed Aramaic noun")
        << "A:N" << "NT_LEXICON" << "G" << true << 0 << 0 << "qualified_source_code" << true << ""
        << QStringList{"borrowed_lexical_language_roles_require_review"};
    QTest::newRow("Greek word composition without profile")
        << "G:N+V" << "NT_WORD" << "G" << true << 0 << 0 << "qualified_source_code qualified_source_code" << false
        << "word_composition"
        << QStringList{"compound_requires_segment_role_review", "compound_step_has_no_exact_segment_classifier"};
    // Index 3 lies beyond the single segment. The segments are still listed, but the step matches
    // none of them, even with the right classifier.
    QTest::newRow("segment index outside the code")
        << "HVqp3ms" << "OT_WORD" << "H" << true << 3 << 100 << "qualified_source_code" << false << "" << QStringList{};
}

void TestDikDukSegmentRoles::segmentReview()
{
    QFETCH(QString, code);
    QFETCH(QString, system);
    QFETCH(QString, language);
    QFETCH(bool, verified);
    QFETCH(int, segmentIndex);
    QFETCH(int, classifier);
    QFETCH(QString, kinds);
    QFETCH(bool, standalone);
    QFETCH(QString, composition);
    QFETCH(QStringList, reasons);

    const auto profiles = fixtureProfiles();
    // The character class splits at a slash, a backslash or a plus. Empty parts are kept, so "HR/"
    // gives "HR" and "", and the indices agree with the segments the audit reports.
    const QStringList parts = code.split(QRegularExpression(QStringLiteral("[/\\\\+]")));
    // An index past the last part gets a null code instead of reading out of range, which the row
    // with index 3 relies on.
    const QString segmentCode = segmentIndex < parts.size()
        ? MorphLabelResolver::canonicalSegmentForLookup(parts[segmentIndex]) : QString();
    const auto review = DikDukSegmentRoleReview::audit(language, profiles, code, system, verified,
                                                       segmentStep(system, segmentIndex, segmentCode, classifier));
    QStringList gotKinds;
    for (const auto& segment : review.segments)
        gotKinds << segment.kind;
    QCOMPARE(gotKinds.join(u' '), kinds);
    QCOMPARE(review.standaloneSegment, standalone);
    // In this table the two flags agree in every row, so one column serves for both.
    QCOMPARE(review.exactSegmentClassifier, standalone);
    // An empty cell in the composition column stands for an absent value.
    QCOMPARE(review.compositionKind.value_or(QString()), composition);
    QCOMPARE(review.reasons, reasons);
    // Derived rather than tabulated: a match needs a verified identity, a fixture entry for the
    // whole code and the right language. Only one row passes language A, and its profile is in H,
    // hence the last condition.
    QCOMPARE(review.profileMatched, verified && profiles.find(system + u'|' + code) && language != u"A");
    const json values = review.fingerprintValues();
    // The fingerprint has a fixed length whatever the outcome, so a field added to it must be
    // counted here.
    QCOMPARE(values.size(), size_t(15));
    QVERIFY(values[8].is_null());
    if (code == u"A:N") {
        QCOMPARE(review.borrowedRole, QStringLiteral("Aramaic Noun"));
        QCOMPARE(review.borrowedLanguageCode, QStringLiteral("A"));
    }
}

// Looks inside the segments, which the table above checks only by kind: offsets, separators,
// classifiers, the serialised fingerprint, repeated codes and key prefixes.
void TestDikDukSegmentRoles::compoundSegmentsAndFingerprint()
{
    const auto profiles = fixtureProfiles();
    const auto review = DikDukSegmentRoleReview::audit(QStringLiteral("H"), profiles, QStringLiteral("HC/Vqw3ms"),
                                                       QStringLiteral("OT_WORD"), true,
                                                       segmentStep(QStringLiteral("OT_WORD"), 0, QStringLiteral("HC"), 101));
    QCOMPARE(review.segments.size(), size_t(2));
    const auto& first = review.segments[0];
    const auto& second = review.segments[1];
    QCOMPARE(first.text, QStringLiteral("HC"));
    QCOMPARE(first.separator, QStringLiteral("/"));
    QCOMPARE(first.classifierId, 101);
    QCOMPARE(first.language, QStringLiteral("H"));
    QCOMPARE(second.start, 3);
    // Offsets count characters in the whole code and the end is exclusive: "HC/" takes 0 to 2, so
    // Vqw3ms runs from 3 up to 9.
    QCOMPARE(second.end, 9);
    QCOMPARE(second.text, QStringLiteral("Vqw3ms"));
    QVERIFY(!second.separator);
    QCOMPARE(review.classifierId, 0);   // the whole compound's profile
    // Compares the exact encoded text, so the order of the eleven values matters as well as their
    // content.
    QCOMPARE(encodeScoringJson(first.fingerprintValues()),
             QStringLiteral(R"([0,0,2,"HC","/","HC",null,"qualified_source_code",101,"H",{"part_of_speech":"C"}])"));

    // A second conjunction repeats the first segment's code; a Strong-keyed segment keeps its prefix.
    const auto repeated = DikDukSegmentRoleReview::audit(QStringLiteral("H"), profiles, QStringLiteral("HC/C"),
                                                         QStringLiteral("OT_WORD"), true,
                                                         segmentStep(QStringLiteral("OT_WORD"), 1, QStringLiteral("C"), 0));
    // "C" and "HC" are different segment texts, so this is not a repetition; only HC/HC below is.
    // There the step sits on segment 1 and the result names the other one, 0.
    QCOMPARE(repeated.repeatedSegmentIndices, std::vector<int>{});
    const auto twice = DikDukSegmentRoleReview::audit(QStringLiteral("H"), profiles, QStringLiteral("HC/HC"),
                                                      QStringLiteral("OT_WORD"), false,
                                                      segmentStep(QStringLiteral("OT_WORD"), 1, QStringLiteral("HC"), 0));
    QCOMPARE(twice.repeatedSegmentIndices, std::vector<int>{0});
    const auto keyed = DikDukSegmentRoleReview::audit(QStringLiteral("H"), profiles, QStringLiteral("H1234=HNcmsa"),
                                                      QStringLiteral("OT_WORD"), false,
                                                      segmentStep(QStringLiteral("OT_WORD"), 0, QString(), 0));
    // The part before '=' is split off as the prefix; the code proper follows it.
    QCOMPARE(keyed.segments[0].strongPrefix, QStringLiteral("H1234"));
}

// In the crossed columns a cell reads dimension/task value/source value. The uncovered column
// lists the dimensions encoded in the source that no step of the round asks for.
void TestDikDukSegmentRoles::greekReview_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QStringList>("steps");   // the audited step first
    QTest::addColumn<QStringList>("tiles");   // "gender=M"
    QTest::addColumn<bool>("exact");
    QTest::addColumn<QStringList>("reasons");
    QTest::addColumn<QString>("crossedSteps");
    QTest::addColumn<QString>("crossedSlots");
    QTest::addColumn<QString>("uncovered");
    QTest::addColumn<QString>("qualifier");

    QTest::newRow("Aramaic transcription")
        << "G:V-AAI-2S-ARAM"
        << QStringList{"tenseForm=A", "partOfSpeech=V", "person=2", "number=S"} << QStringList{} << true
        << QStringList{"source_qualifier_task_role_requires_review", "transcribed_task_language_allocation_requires_review"}
        << "" << "" << "voice mood" << "ARAM";
    // The case step agrees with the code's A, so nothing is crossed; the reason comes from the
    // definition alone.
    QTest::newRow("conflicting definition, literal case")
        << "G:V-PEP-ASM" << QStringList{"grammaticalCase=A"} << QStringList{} << true
        << QStringList{"source_full_definition_conflicts_with_encoded_roles"} << ""
        << "" << "partOfSpeech tenseForm voice mood number gender" << "";
    // The step asks for person 2 where the code has 1. Person is therefore crossed, yet it is not
    // listed as uncovered, because a step does ask for it.
    QTest::newRow("crossed reflexive person")
        << "G:F-1ASM" << QStringList{"person=2", "grammaticalCase=A"} << QStringList{} << true
        << QStringList{"generated_task_crosses_source_feature_roles"} << "person/2/1" << ""
        << "partOfSpeech number gender" << "";
    // The code has no gender, so the M tile is crossed with no_source_role. The number=S tile
    // agrees with the code, but number stays uncovered: tiles do not cover a role, steps do.
    QTest::newRow("pronoun with a prefilled gender")
        << "G:P-1GS" << QStringList{"grammaticalCase=G"} << QStringList{"gender=M", "number=S"} << true
        << QStringList{"generated_task_crosses_source_feature_roles"} << "" << "gender/M/no_source_role"
        << "partOfSpeech person number" << "";
    // Both values are N, yet the step is crossed because its segment code G:K-NSF is not the
    // audited G:K-NSM.
    QTest::newRow("another segment code crosses")
        << "G:K-NSM" << QStringList{"number=S", "grammaticalCase=N@G:K-NSF"} << QStringList{} << true
        << QStringList{"generated_task_crosses_source_feature_roles"} << "grammaticalCase/N/N" << ""
        << "partOfSpeech gender" << "";
    // Without an exact segment the same Aramaic code yields no reasons, roles or qualifier at all.
    QTest::newRow("no verified segment")
        << "G:V-AAI-2S-ARAM" << QStringList{"tenseForm=A"} << QStringList{} << false << QStringList{} << "" << ""
        << "" << "";
}

void TestDikDukSegmentRoles::greekReview()
{
    QFETCH(QString, code);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, tiles);
    QFETCH(bool, exact);
    QFETCH(QStringList, reasons);
    QFETCH(QString, crossedSteps);
    QFETCH(QString, crossedSlots);
    QFETCH(QString, uncovered);
    QFETCH(QString, qualifier);

    std::vector<DikDukStep> roundSteps;
    for (const QString& spec : steps)
        roundSteps.push_back(greekStep(code, spec));
    std::vector<DikDukMorphSlot> roundSlots;
    for (const QString& spec : tiles) {
        DikDukMorphSlot slot;
        slot.text = spec.section(u'=', 1);
        // Builds a whole step merely to reuse its name-to-dimension lookup; the rest of it is
        // discarded.
        slot.dimension = greekStep(code, spec).dimension;
        slot.segmentIndex = 0;
        roundSlots.push_back(slot);
    }
    // Calling front() requires at least one step in every row.
    const auto review = DikDukGreekRoleReview::audit(roundSteps.front(), QStringLiteral("G"), code, roundSteps, exact,
                                                     roundSlots);
    QCOMPARE(review.reasons, reasons);
    QCOMPARE(tripleList(review.crossedStepRoles), crossedSteps);
    QCOMPARE(tripleList(review.crossedSlotRoles), crossedSlots);
    QCOMPARE(review.uncoveredSourceRoles.join(u' '), uncovered);
    QCOMPARE(review.sourceQualifier.value_or(QString()), qualifier);
    // A source key exists exactly when the segment was verified as exact.
    QCOMPARE(review.sourceKey.has_value(), exact);
    if (code == u"G:V-AAI-2S-ARAM" && exact) {
        QCOMPARE(review.originalLanguageCue, QStringLiteral("A"));
        QCOMPARE(review.fullDefinition,
                 QStringLiteral("Function=Verb; Tense=Aorist; Voice=Active; Mood=Indicative; Person=2nd; Number=Singular"));
    }
    // The length stays 11 even in the row where the audit finds nothing.
    QCOMPARE(review.fingerprintValues().size(), size_t(11));
}

// Stands inside the namespace so that the class name resolves. The moc output has to be included
// after it because the Q_OBJECT class is defined in a .cpp.
ZYV_QTEST_GUILESS_MAIN(TestDikDukSegmentRoles)
} // namespace tst_dik_duk_segment_roles
#include "tst_dik_duk_segment_roles.moc"
