/*
 * Checks that a morphology proposal is accepted only with the expected digests and header values,
 * and that a diagnostic names the reasons why a parse step cannot be measured. A small JSON
 * document is encoded, hashed and read into a proposal; a hand-built round with seven tiles and
 * three steps is then diagnosed against it, one step at a time. Variants change one detail of the
 * document or the round and expect the matching error or reason. Further tests read the installed
 * assets and, where it has been built, the real corpus.
 */
#include "core/progression/scoring_v2/scoring_errors.h"
#include "core/progression/scoring_v2/scoring_json.h"
#include "features/play/parse_steps/dik_duk_morphology_proposal.h"
#include "features/play/parse_steps/dik_duk_notation_tables.h"
#include "features/play/services/study_scope_pool_builder.h"
#include "models/pinned_morph_ids.h"
#include "platform/assets/asset_bundle.h"
#include "platform/crypto/crypto.h"
#include "platform/sqlite/database.h"
#include "support/game_page_harness.h"
#include "support/task_runner.h"
#include "support/test_main.h"

#include <QFileInfo>
#include <QTest>

using namespace zyv;
using Dim = MorphLabelDimension;

namespace tst_dik_duk_morphology_proposal {

namespace {

// Both have the 64 characters of a SHA-256 in hex. They differ, so mixing up the two pins makes
// the proposal fail.
const QString kSourcesPin(64, u'a');
const QString kDatabasePin(64, u'b');

// The lookup is dereferenced unchecked, so a fixture code must have a pinned id under OT_WORD.
int pinnedOf(const char* code)
{
    return *pinnedMorphId(u"OT_WORD", QString::fromLatin1(code));
}

json fixtureProfile(const char* code, const char* language, int occurrences, json features)
{
    // The classifier id comes from the same lookup that parseStep uses, so profile and step agree
    // until a test changes one of them.
    return {{"source_system", "OT_WORD"}, {"raw_code", code}, {"language", language}, {"occurrences", occurrences},
            {"classifier_id", pinnedOf(code)}, {"features", std::move(features)}, {"exclusions", json::array()},
            {"is_compound", false}};
}

// Gender and number stay m and s even for codes such as HVqp3fs. The features are not derived from
// the code, and just the stem varies.
json verbFeatures(const char* stem)
{
    return {{"part_of_speech", "V"}, {"stem", stem}, {"tense_form", "p"}, {"person", "3"}, {"gender", "m"},
            {"number", "s"}};
}

json fixtureDocument()
{
    // Beside the plain profile, one is in language A while the rounds are Hebrew, one has no
    // occurrences, and one supplies stem p, the other choice of the stem step.
    json profiles = json::array({fixtureProfile("HVqp3ms", "H", 5, verbFeatures("q")),
                                 fixtureProfile("HVqp3fs", "A", 5, verbFeatures("q")),
                                 fixtureProfile("HVqp3cp", "H", 0, verbFeatures("q")),
                                 fixtureProfile("HVpp3ms", "H", 2, verbFeatures("p"))});
    json units = json::array();
    // The fourth part of the id is the family: "H:morphology:OT_WORD:stem:q" gives stem. Stem p,
    // gender and number have no unit, which the tests below rely on when they expect missing
    // prevalence or a fixed cue.
    for (const char* id : {"H:morphology:OT_WORD:stem:q", "H:morphology:OT_WORD:tense_form:p",
                           "H:morphology:OT_WORD:person:3"})
        units.push_back({{"id", id}, {"language", "H"}, {"family", QString::fromLatin1(id).section(u':', 3, 3).toStdString()},
                         {"occurrences", 5}, {"family_occurrences", 7}});
    // The header values, the census digest and size, and the corpus digest are each compared on
    // reading; fromBytes changes them one at a time.
    return {{"schema", 1}, {"version", "source-qualified-morphology-proposal-v2"}, {"status", "proposal_only"},
            {"admission", "closed"},
            {"source_identities", {{"sha256", kSourcesPin.toStdString()}, {"bytes", 16936765}}},
            {"input_pins", {{"database_sha256", kDatabasePin.toStdString()}}},
            {"profiles", std::move(profiles)}, {"units", std::move(units)}};
}

// The digest is taken from the very bytes passed in, so the proposal pin holds whatever document
// is given. The null census leaves the source identities unconfirmed, and no step can be measured
// with this proposal.
DikDukMorphologyProposal fixtureProposal(const json& doc = fixtureDocument())
{
    const QByteArray bytes = encodeScoringJsonUtf8(doc);
    return DikDukMorphologyProposal::fromBytes(bytes, nullptr, {crypto::sha256Hex(bytes), kSourcesPin, kDatabasePin});
}

DikDukMorphSlot tile(const char* text, Dim dimension, std::optional<int> step = std::nullopt)
{
    DikDukMorphSlot slot;
    slot.text = QString::fromLatin1(text);
    slot.dimension = dimension;
    // Tests whether the optional is empty, not whether the index is zero: step 0 still makes a
    // graded tile.
    slot.isFixed = !step;
    slot.stepIndex = step;
    slot.segmentIndex = 0;
    return slot;
}

DikDukStep parseStep(Dim dimension, int slot, const QString& code, const QStringList& choices)
{
    DikDukStep step;
    step.slotIndices = {slot};
    step.dimension = dimension;
    step.sourceSystem = QStringLiteral("OT_WORD");
    // The optional is stored as it is. A code without a pinned id leaves the step without a
    // classifier instead of failing here.
    step.interpretationId = pinnedMorphId(u"OT_WORD", code);
    step.segmentCode = code;
    for (const QString& choice : choices)
        step.choices.push_back({choice.section(u'=', 0, 0), choice.section(u'=', 1)});
    // The first choice is the graded one, so the list must not be empty.
    step.correctCode = step.choices.front().code;
    step.correctLabel = step.choices.front().label;
    return step;
}

// בָּרָא of Genesis 1:1 with stem, tense and person steps.
DikDukRound fixtureRound(const QString& code = QStringLiteral("HVqp3ms"))
{
    DikDukRound round;
    round.id = QStringLiteral("w1");
    round.promptText = QStringLiteral("בָּרָא");
    round.morphologyCode = code;
    // Tiles and steps point at each other: step 0 grades tile 2, step 1 tile 3 and step 2 tile 4.
    // Moving a tile means changing the slot number in its step as well. The four tiles without a
    // step are the fixed cues.
    round.codeSlots = {tile("H", Dim::language), tile("V", Dim::partOfSpeech), tile("q", Dim::stem, 0),
                       tile("p", Dim::tenseForm, 1), tile("3", Dim::person, 2), tile("m", Dim::gender),
                       tile("s", Dim::number)};
    round.steps = {parseStep(Dim::stem, 2, code, {"q=Qal", "p=Piel"}),
                   parseStep(Dim::tenseForm, 3, code, {"p=Perfect", "i=Imperfect"}),
                   parseStep(Dim::person, 4, code, {"3=Third person", "1=First person"})};
    // The word must repeat the prompt and the code of the round, or the diagnostic reports a
    // stimulus mismatch. Its id 2 returns in the source key "OT_WORD:2".
    VerseWord word;
    word.wordId = 2;
    word.corpusId = 1;
    word.bookId = 1;
    word.chapter = 1;
    word.verse = 1;
    word.wordNum = 2;
    word.originalWord = round.promptText;
    word.morphology = code;
    round.sourceWord = word;
    return round;
}

} // namespace

class TestDikDukMorphologyProposal : public QObject {
    Q_OBJECT
private slots:
    void fromBytes_data();
    void fromBytes();
    void load_data();
    void load();
    void forStep_data();
    void forStep();
    void responseAllocation();
    void realCorpus();

private:
    // Not a slot, so Qt Test does not run it as a test of its own; realCorpus calls it.
    void realCorpusSteps();
};

void TestDikDukMorphologyProposal::fromBytes_data()
{
    QTest::addColumn<QString>("change");
    // Holds the exact message for pin and header errors and a short class name for the rest; empty
    // means the proposal is accepted.
    QTest::addColumn<QString>("error");

    QTest::newRow("the fixture") << "" << "";
    QTest::newRow("another proposal digest") << "unpin" << "Unpinned Morphology proposal";
    QTest::newRow("schema 2") << "schema" << "Unsupported Morphology proposal";
    QTest::newRow("another version") << "version" << "Unsupported Morphology proposal";
    QTest::newRow("status") << "status" << "Unsupported Morphology proposal";
    QTest::newRow("admission open") << "admission" << "Unsupported Morphology proposal";
    QTest::newRow("another census digest") << "sources" << "Unsupported Morphology proposal";
    QTest::newRow("another census size") << "bytes" << "Unsupported Morphology proposal";
    QTest::newRow("another corpus digest") << "database" << "Unsupported Morphology proposal";
    QTest::newRow("a unit without id text") << "unit" << "Unsupported Morphology proposal";
    // A part of the wrong JSON type surfaces as the JSON library's own type error, not as a
    // scoring format error, so callers have two exception types to expect.
    QTest::newRow("no source identities object") << "no identities" << "type error";
    QTest::newRow("no input pins object") << "no pins" << "type error";
    QTest::newRow("a list, not an object") << "list" << "format";
    QTest::newRow("malformed JSON") << "malformed" << "format";
}

void TestDikDukMorphologyProposal::fromBytes()
{
    QFETCH(QString, change);
    QFETCH(QString, error);

    json doc = fixtureDocument();
    if (change == u"schema")
        doc["schema"] = 2;
    else if (change == u"version")
        doc["version"] = "source-qualified-morphology-proposal-v1";
    else if (change == u"status")
        doc["status"] = "admitted";
    else if (change == u"admission")
        doc["admission"] = "open";
    else if (change == u"sources")
        doc["source_identities"]["sha256"] = std::string(64, 'c');
    else if (change == u"bytes")
        doc["source_identities"]["bytes"] = 16936766;
    else if (change == u"database")
        doc["input_pins"]["database_sha256"] = std::string(64, 'c');
    else if (change == u"unit")
        doc["units"][0]["id"] = 7;
    else if (change == u"no identities")
        doc.erase("source_identities");
    else if (change == u"no pins")
        doc["input_pins"] = "none";
    else if (change == u"list")
        doc = json::array({doc});
    // A repeated key replaces the earlier profile in its place.
    json repeated = doc.is_object() ? doc["profiles"][0] : json();
    // A list has no "profiles" member, and a string index on it would throw inside the test
    // itself, before the parser is reached.
    if (doc.is_object()) {
        repeated["occurrences"] = 9;
        doc["profiles"].push_back(repeated);
    }
    QByteArray bytes = encodeScoringJsonUtf8(doc);
    // Cutting the last byte removes the closing brace. It happens before hashing, so the parser
    // rejects the bytes and not the pin.
    if (change == u"malformed")
        bytes.chop(1);
    // Hashing after the change lets an altered document pass the pin and reach the check meant for
    // it. Just the "unpin" row fails at the digest.
    const QString pin = change == u"unpin" ? QString(64, u'0') : crypto::sha256Hex(bytes);
    QString got;
    try {
        const auto proposal = DikDukMorphologyProposal::fromBytes(bytes, nullptr, {pin, kSourcesPin, kDatabasePin});
        // Five profiles went in and four come out: the repeated one took over the first place,
        // with occurrences 9 instead of 5.
        QCOMPARE(proposal.profiles().size(), 4);
        QCOMPARE(proposal.profiles().ordered().front()["occurrences"].get<int>(), 9);
        QCOMPARE(proposal.unitCount(), 3);
        // Families come in the order of their units, not sorted.
        QCOMPARE(proposal.familiesOf(QStringLiteral("H")), (QStringList{"stem", "tense_form", "person"}));
    } catch (const ScoringFormatError& e) {
        // Other messages collapse to "format", so the rows do not depend on a parser's wording.
        got = e.message().startsWith(QStringLiteral("Unpinned")) || e.message().startsWith(QStringLiteral("Unsupported"))
            ? e.message() : QStringLiteral("format");
    } catch (const json::type_error&) {
        got = QStringLiteral("type error");
    }
    QCOMPARE(got, error);
}

void TestDikDukMorphologyProposal::load_data()
{
    QTest::addColumn<QString>("proposal");   // "installed", "throws", "altered"
    QTest::addColumn<QString>("census");     // "installed", "throws", "short"
    // A proposal that cannot be read or does not match its pin gives an empty result, not an
    // exception. A missing or short census costs just the source identities, and the proposal
    // stays usable for reasons.
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<bool>("withCensus");

    QTest::newRow("both installed") << "installed" << "installed" << true << true;
    QTest::newRow("no proposal") << "throws" << "installed" << false << false;
    QTest::newRow("an altered proposal") << "altered" << "installed" << false << false;
    QTest::newRow("no census") << "installed" << "throws" << true << false;
    QTest::newRow("a census one byte short") << "installed" << "short" << true << false;
}

void TestDikDukMorphologyProposal::load()
{
    QFETCH(QString, proposal);
    QFETCH(QString, census);
    QFETCH(bool, loaded);
    QFETCH(bool, withCensus);

    // The inner lambda is a coroutine and reads its captures through the lambda object, so a
    // loader has to outlive the task it returns. Here the loaders live until runTask has finished.
    const auto loaderOf = [](QString how, QString key) -> DikDukMorphologyProposal::Loader {
        return [how, key]() -> QCoro::Task<QByteArray> {
            if (how == u"throws")
                throw AssetNotFound(key);
            QByteArray bytes = AssetBundle::load(key);
            // The short variant changes the length, while the altered one overwrites the second
            // last byte and keeps it, so a size check alone would not notice.
            if (how == u"short")
                bytes.chop(1);
            else if (how == u"altered")
                bytes[bytes.size() - 2] = ' ';
            co_return bytes;
        };
    };
    int censusReads = 0;
    // Not a coroutine itself: it counts at the moment of the call and then hands on the inner
    // task.
    const auto countedCensus = [&, inner = loaderOf(census, QStringLiteral("assets/scoring/v2_morphology_sources.bin"))]()
        -> QCoro::Task<QByteArray> {
        ++censusReads;
        return inner();
    };
    const auto result = test::runTask(DikDukMorphologyProposal::load(
        loaderOf(proposal, QStringLiteral("assets/scoring/v2_morphology_proposal.json")), countedCensus));
    QCOMPARE(bool(result), loaded);
    QCOMPARE(result && result->sourceIdentities(), withCensus);
    // An altered proposal still leads to one census read; what skips it is a proposal that could
    // not be loaded.
    QCOMPARE(censusReads, proposal == u"throws" ? 0 : 1);   // the census is read only after a proposal
    // The number of profiles in the installed proposal, to be updated together with that asset.
    if (result)
        QCOMPARE(result->profiles().size(), 4230);
}

void TestDikDukMorphologyProposal::forStep_data()
{
    // Codes starting with H replace the morphology of the whole round; other names pick one change
    // to the stem step or its surroundings. Reasons in neither list may occur without failing the
    // row.
    QTest::addColumn<QString>("variant");
    QTest::addColumn<QStringList>("present");   // in this order
    QTest::addColumn<QStringList>("absent");

    const QStringList noProposal{"pinned_morphology_proposal_unavailable", "missing_source_qualified_classifier",
                                 "pinned_source_identities_unavailable"};
    // The starting point for the variants: the step has a classifier, usable choices, a unit and
    // full coverage, and the missing census is what still holds it back.
    QTest::newRow("the fixture step") << "" << QStringList{"pinned_source_identities_unavailable"}
                                      << (QStringList{"missing_source_qualified_classifier",
                                                      "invalid_or_overlapping_final_choices",
                                                      "feature_has_no_pinned_corpus_prevalence",
                                                      "segment_does_not_cover_full_morphology"});
    QTest::newRow("no proposal") << "no proposal" << noProposal << QStringList{};
    // This profile has 5 occurrences but language A against the Hebrew round, so it is attested
    // and yet mismatched. The next row is the reverse: right language, no occurrences.
    QTest::newRow("profile in another language") << "HVqp3fs" << QStringList{"source_language_mismatch"}
                                                 << QStringList{"unattested_source_morphology"};
    QTest::newRow("unattested profile") << "HVqp3cp" << QStringList{"unattested_source_morphology"}
                                        << QStringList{"source_language_mismatch"};
    // The step's segment is the whole code, slash included, so coverage is not the objection; the
    // compound is.
    QTest::newRow("compound") << "HC/Vqp3ms"
                              << QStringList{"missing_source_qualified_classifier", "compound_requires_segment_role_review"}
                              << QStringList{"segment_does_not_cover_full_morphology"};
    QTest::newRow("a segment short of the code") << "segment" << QStringList{"segment_does_not_cover_full_morphology"}
                                                 << QStringList{};
    QTest::newRow("another classifier") << "classifier"
                                        << QStringList{"builder_classifier_does_not_match_pinned_profile"}
                                        << QStringList{};
    QTest::newRow("a language step") << "language" << QStringList{"language_cue_is_not_a_morphology_family"}
                                     << QStringList{"unreviewed_nested_or_combined_feature"};
    QTest::newRow("a subject PGN step") << "subjectPgn" << QStringList{"unreviewed_nested_or_combined_feature"}
                                        << QStringList{"language_cue_is_not_a_morphology_family"};
    // One choice and four are refused, while the fixture passes with two and the corpus test below
    // with three.
    QTest::newRow("one choice") << "1 choice" << QStringList{"invalid_or_overlapping_final_choices"} << QStringList{};
    QTest::newRow("four choices") << "4 choices" << QStringList{"invalid_or_overlapping_final_choices"}
                                  << QStringList{};
    // "Qal" and " qAL " differ in code, but their labels are the same once trimmed and
    // case-folded.
    QTest::newRow("labels equal but for case") << "case labels" << QStringList{"invalid_or_overlapping_final_choices"}
                                               << QStringList{};
    QTest::newRow("a fixed tile") << "fixed" << QStringList{"graded_feature_is_fixed_or_not_bound_to_slot"}
                                  << QStringList{};
    // The profile says stem q, so a graded p contradicts it. There is also no unit for stem p,
    // hence the second reason.
    QTest::newRow("graded code against the classifier") << "graded p"
                                                        << QStringList{"classifier_feature_does_not_match_graded_code",
                                                                       "feature_has_no_pinned_corpus_prevalence"}
                                                        << QStringList{};
    QTest::newRow("a word of another text") << "other word" << QStringList{"source_word_or_full_stimulus_mismatch"}
                                            << QStringList{};
    // A lexical source is judged by its own reasons, so the verse word is not held against it, and
    // no source key is given.
    QTest::newRow("a lexical step") << "lexical"
                                    << QStringList{"source_system_mismatch", "lexical_source_or_full_stimulus_mismatch"}
                                    << QStringList{"feature_has_no_pinned_corpus_prevalence",
                                                   "source_word_or_full_stimulus_mismatch"};
}

void TestDikDukMorphologyProposal::forStep()
{
    QFETCH(QString, variant);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);

    const auto proposal = fixtureProposal();
    DikDukRound round = fixtureRound(variant.startsWith(u'H') ? variant : QStringLiteral("HVqp3ms"));
    // A reference into the round, so the changes below reach the diagnostic through the round.
    DikDukStep& step = round.steps[0];
    if (variant == u"segment")
        step.segmentCode = QStringLiteral("HVq");
    else if (variant == u"classifier")
        step.interpretationId = 3;
    else if (variant == u"language")
        step.dimension = Dim::language;
    else if (variant == u"subjectPgn")
        step.dimension = Dim::subjectPgn;
    else if (variant == u"1 choice")
        step.choices.resize(1);
    else if (variant == u"4 choices")
        step.choices = {{"q", "Qal"}, {"p", "Piel"}, {"h", "Hiphil"}, {"N", "Niphal"}};
    else if (variant == u"case labels")
        step.choices = {{"q", "Qal"}, {"p", " qAL "}};
    else if (variant == u"fixed")
        round.codeSlots[2].isFixed = true;
    else if (variant == u"graded p")
        step.correctCode = QStringLiteral("p"), step.correctLabel = QStringLiteral("Piel");
    else if (variant == u"other word")
        round.sourceWord->originalWord = QStringLiteral("בְּרֵאשִׁית");
    // Of the variants, "lexical" alone changes the source and leaves the round as it is.
    const StudyFormSource source = variant == u"lexical" ? StudyFormSource::lexical : StudyFormSource::context;
    const auto diagnostic = DikDukMorphologyDiagnostic::forStep(round, 0, source,
                                                                variant == u"no proposal" ? nullptr : &proposal);
    // indexOf gives -1 for a missing reason, which is not above the initial -1 either. One
    // comparison therefore catches both a missing reason and a wrong order: indices 0, 2, 5 pass
    // and 0, 5, 2 fail.
    int last = -1;
    for (const QString& reason : present) {
        const int at = int(diagnostic.reasons.indexOf(reason));
        QVERIFY2(at > last, qPrintable(reason + QStringLiteral(" in ") + diagnostic.reasons.join(u' ')));
        last = at;
    }
    for (const QString& reason : absent)
        QVERIFY2(!diagnostic.reasons.contains(reason), qPrintable(reason));
    QVERIFY(!diagnostic.measurableUnitId);   // without a census no step is measurable
    // An allocation exists even without a proposal; it then simply gives nothing to the candidate.
    QCOMPARE(diagnostic.responseAllocation->candidateAllocated(), 0.0);
    // Language and subject PGN belong to no single feature family, so they have none to report.
    QCOMPARE(diagnostic.featureFamily.has_value(), variant != u"language" && variant != u"subjectPgn");
    QCOMPARE(diagnostic.sourceKey, source == StudyFormSource::context ? std::optional(QStringLiteral("OT_WORD:2"))
                                                                      : std::nullopt);
    // Equal inputs give an equal diagnostic.
    const auto again = DikDukMorphologyDiagnostic::forStep(round, 0, source,
                                                           variant == u"no proposal" ? nullptr : &proposal);
    QCOMPARE(again.reasons, diagnostic.reasons);
    QCOMPARE(again.responseAllocation->fingerprint(), diagnostic.responseAllocation->fingerprint());
}

void TestDikDukMorphologyProposal::responseAllocation()
{
    const auto proposal = fixtureProposal();
    const DikDukRound round = fixtureRound();
    const auto first = DikDukMorphologyDiagnostic::forStep(round, 0, StudyFormSource::context, &proposal);
    QVERIFY(first.priorCorrectCodes.isEmpty());
    const auto third = DikDukMorphologyDiagnostic::forStep(round, 2, StudyFormSource::context, &proposal);
    // Codes answered before the third step, in step order. Its own answer "3" is not among them,
    // since that would give away what is asked.
    QCOMPARE(third.priorCorrectCodes, (QStringList{"q", "p"}));
    // The codes of tiles without a step, in tile order.
    QCOMPARE(third.fixedCueCodes, (QStringList{"H", "V", "m", "s"}));

    // Ten graded families, then the language tile: the graded stem is excluded without a census;
    // tense and person are other steps' features, gender a fixed cue without a unit.
    const auto& roles = first.responseAllocation->roles();
    // Checked before the indexed reads below. The ten families appear even if the word lacks them,
    // as voice and mood do here, so the list keeps its length and order.
    QCOMPARE(roles.size(), size_t(11));
    QStringList summary;
    for (const auto& role : roles)
        summary << role.family + u'=' + role.role;
    QCOMPARE(summary.join(u' '),
             QStringLiteral("part_of_speech=fixed_cue stem=excluded_response tense_form=different_feature_response "
                            "voice=absent_source_role mood=absent_source_role person=different_feature_response "
                            "gender=fixed_cue number=fixed_cue case=absent_source_role state=absent_source_role "
                            "language=fixed_cue"));
    QCOMPARE(roles[2].unitId, QStringLiteral("H:morphology:OT_WORD:tense_form:p"));
    // Hebrew has three families with units in the fixture: stem, tense_form and person. Each
    // weighs one third.
    QCOMPARE(roles[2].familyWeight, 1.0 / 3.0);
    QCOMPARE(roles[2].occurrences, 5);

    // A golden allocation: the fingerprint is part of the stored evidence format.
    DikDukAllocationRole graded;
    // A complete graded role: share 1, a unit and its counts. The refusals below each spoil one
    // property of it.
    graded.family = QStringLiteral("stem");
    graded.feature = QStringLiteral("q");
    graded.role = QStringLiteral("single_graded_feature_proposal");
    graded.share = 1.0;
    graded.unitId = QStringLiteral("H:morphology:OT_WORD:stem:q");
    graded.occurrences = 5;
    graded.familyOccurrences = 7;
    graded.familyWeight = 0.25;
    const json identity = json::array({"OT_WORD", 2, nullptr});
    const DikDukResponseAllocation golden(QStringLiteral("H"), {graded}, identity);
    // The share is written as 1.0, not 1. The text form of numbers is part of what is hashed, so a
    // change of the encoder would change fingerprints as well.
    QCOMPARE(encodeScoringJson(golden.fingerprintValues()),
             QStringLiteral(R"(["H",[["stem","q","single_graded_feature_proposal",1.0,"H:morphology:OT_WORD:stem:q",5,7,0.25]],null,null,null])"));
    QCOMPARE(golden.fingerprint(), DikDukResponseAllocation(QStringLiteral("H"), {graded}, identity).fingerprint());
    // A literal digest catches a change that alters both sides of the comparison above in the same
    // way.
    QCOMPARE(golden.fingerprint(), QStringLiteral("43202362e211e10278141c42ed1f949ff95c8e4a2e491ad6f33b061568df8ae8"));
    QCOMPARE(golden.candidateAllocated(), 1.0);

    // True just when the constructor throws invalid_argument with this exact message. An accepted
    // allocation gives false, and another exception type is not caught here.
    const auto refused = [&](std::vector<DikDukAllocationRole> roles, const char* language = "H") {
        try {
            DikDukResponseAllocation(QString::fromLatin1(language), std::move(roles), identity);
        } catch (const std::invalid_argument& e) {
            return QString::fromLatin1(e.what()) == u"Invalid single-feature response allocation";
        }
        return false;
    };
    DikDukAllocationRole half = graded;
    half.share = 0.5;
    DikDukAllocationRole noUnit = graded;
    noUnit.unitId.reset();
    DikDukAllocationRole excluded = graded;
    excluded.role = QStringLiteral("excluded_response");
    // Refused in turn: two graded roles, whose shares add up to 2; half a share; a share without a
    // unit; a share on an excluded role; and an unknown language.
    QVERIFY(refused({graded, graded}));
    QVERIFY(refused({half}));
    QVERIFY(refused({noUnit}));
    QVERIFY(refused({excluded}));
    QVERIFY(refused({graded}, "X"));
}

// Turns an exception from the corpus, the queries or the tasks into a test failure that carries
// its message.
void TestDikDukMorphologyProposal::realCorpus()
{
    try {
        realCorpusSteps();
    } catch (const std::exception& e) {
        QFAIL(e.what());
    }
}

void TestDikDukMorphologyProposal::realCorpusSteps()
{
    // Comes before the harness and the database are opened, so a machine without the corpus skips
    // the test instead of failing. The return inside QSKIP leaves this helper, after which
    // realCorpus has nothing more to do.
    if (!QFileInfo::exists(test::realCorpusPath()))
        QSKIP("the real corpus is not built: run scripts/build-corpus");
    test::GamePageHarness harness;
    const auto proposal = test::runTask(DikDukMorphologyProposal::loadInstalled());
    QVERIFY(proposal);
    QVERIFY(proposal->sourceIdentities());

    auto& pools = harness.services.get<StudyScopePoolBuilder>();
    const auto interpretations = test::runTask(pools.morphologyInterpretations(StudyFormSource::context));
    auto db = sql::Database::open(test::realCorpusPath(), {sql::OpenMode::ReadOnly});
    // Qt Test checks return without a value and cannot be used in a lambda that returns a word. A
    // missing row is thrown with its SQL text instead, and realCorpus reports it.
    const auto wordOf = [&](const char* sql) {
        const auto row = db->queryOne(QString::fromUtf8(sql));
        if (!row)
            throw std::runtime_error(sql);
        return VerseWord::fromMap(*row);
    };
    // Builds a round from a pool of one word, with the lower limit set to 1 so that this is
    // enough. The fixed seed makes the drawn choices repeatable. The word must have a morphology,
    // which is dereferenced, and at(0) throws if no round results.
    const auto roundOf = [&](const VerseWord& word) {
        StudyScopePoolItem item;
        item.id = QString::number(word.wordId);
        item.type = StudyScopePoolType::morphology;
        item.language = word.corpusId == 2 ? BiblicalLanguage::greek : BiblicalLanguage::hebrew;
        item.prompt = word.originalWord;
        item.answer = *word.morphology;
        item.sourceWord = word;
        StudyScopePoolResult pool;
        pool.type = StudyScopePoolType::morphology;
        pool.items = {item};
        pool.minimumItems = 1;
        std::mt19937 random(5);
        DikDukRoundOptions options;
        options.random = &random;
        return DikDukRoundSet::fromPool(pool, interpretations, std::nullopt, true, 1, options).rounds.at(0);
    };
    const auto stepIndexOf = [](const DikDukRound& round, Dim dimension) {
        for (size_t i = 0; i < round.steps.size(); ++i) {
            if (round.steps[i].dimension == dimension)
                return int(i);
        }
        return -1;
    };

    // בָּרָא, Genesis 1:1: a stem step offering only pinned stems is measurable; Polel is not admitted.
    DikDukRound bara = roundOf(wordOf("SELECT * FROM verse_words WHERE book_id = 1 AND chapter = 1 AND verse = 1 "
                                      "AND morphology = 'HVqp3ms'"));
    const int stem = stepIndexOf(bara, Dim::stem);
    QVERIFY(stem >= 0);
    // Takes the label from the installed tables, so the choices below agree with them even if the
    // wording changes. A code without an entry falls back to the code itself.
    const auto labelOf = [](const char* code) {
        return dik_duk_tables::installedChoiceLabel(QStringLiteral("OT_WORD|H|V|stem|") + QLatin1String(code))
            .value_or(QString::fromLatin1(code));
    };
    // Replaces the drawn choices, so the result does not depend on the seed. The graded label is
    // set to match, since the choice and correctLabel have to agree.
    bara.steps[size_t(stem)].choices = {{"q", labelOf("q")}, {"p", labelOf("p")}, {"h", labelOf("h")}};
    bara.steps[size_t(stem)].correctLabel = labelOf("q");
    const auto measured = DikDukMorphologyDiagnostic::forStep(bara, stem, StudyFormSource::context, proposal.get());
    // An empty list of reasons is what makes the step measurable; on failure the reasons are
    // printed.
    QVERIFY2(measured.reasons.isEmpty(), qPrintable(measured.reasons.join(u' ')));
    QCOMPARE(measured.measurableUnitId, QStringLiteral("H:morphology:OT_WORD:stem:q"));
    QVERIFY(measured.sourceIdentityMatched);
    // With a census the stem receives the full share, where the fixture without one got 0.
    QCOMPARE(measured.responseAllocation->candidateAllocated(), 1.0);
    // One choice without a profile is enough to raise a reason, even though the graded q is
    // unchanged.
    bara.steps[size_t(stem)].choices = {{"q", labelOf("q")}, {"o", labelOf("o")}};
    const auto polel = DikDukMorphologyDiagnostic::forStep(bara, stem, StudyFormSource::context, proposal.get());
    QVERIFY(polel.reasons.contains(QStringLiteral("final_choice_has_no_source_qualified_feature")));

    // λόγος, John 1:1: its case step is measurable.
    const DikDukRound logos = roundOf(wordOf("SELECT * FROM verse_words WHERE book_id = 43 AND chapter = 1 AND verse = 1 "
                                             "AND original_word = 'λόγος' ORDER BY word_id LIMIT 1"));
    const int caseStep = stepIndexOf(logos, Dim::grammaticalCase);
    QVERIFY(caseStep >= 0);
    // The choices are left as drawn, so this also shows that the round builder itself can produce
    // a measurable step.
    const auto logosCase = DikDukMorphologyDiagnostic::forStep(logos, caseStep, StudyFormSource::context, proposal.get());
    QVERIFY2(logosCase.reasons.isEmpty(), qPrintable(logosCase.reasons.join(u' ')));

    // The leg's own draw: the share of measurable steps; no compound step is ever measurable.
    for (const char* language : {"H", "G"}) {
        StudyScope scope;
        scope.languageCode = QString::fromLatin1(language);
        scope.formSource = StudyFormSource::context;
        const auto pool = test::runTask(pools.morphologyPool(scope, 240));
        DikDukRoundOptions options;
        // The candidate rounds read from set.support below are what this option asks for.
        options.enumerateSupport = true;
        const auto set = DikDukRoundSet::fromPool(pool, interpretations, scope.languageCode, false,
                                                  int(pool.targets().size()), options);
        int steps = 0, measurable = 0;
        std::map<QString, int> firstReasons;
        for (const auto& round : set.support->candidateRounds) {
            for (int i = 0; i < int(round.steps.size()); ++i) {
                const auto d = DikDukMorphologyDiagnostic::forStep(round, i, StudyFormSource::context, proposal.get());
                ++steps;
                measurable += d.isMeasurable();
                // A step that is not measurable must have at least one reason, because front() is
                // read here. Counting the first alone puts each step in one group, so the counts
                // add up to the steps not measured.
                if (!d.isMeasurable())
                    ++firstReasons[d.reasons.front()];
                // A slash joins the segments of a compound code.
                if (round.morphologyCode.contains(u'/'))
                    QVERIFY2(!d.isMeasurable(), qPrintable(round.morphologyCode));
            }
        }
        qInfo("%s: %d of %d steps measurable (%.1f%%) over %zu rounds", language, measurable, steps,
              steps ? 100.0 * measurable / steps : 0.0, set.support->candidateRounds.size());
        // The count comes first in the pair, so sorting goes by count. Sorting through reverse
        // iterators puts the largest first; equal counts are ordered by reason, also descending.
        std::vector<std::pair<int, QString>> ranked;
        for (const auto& [reason, n] : firstReasons)
            ranked.emplace_back(n, reason);
        std::sort(ranked.rbegin(), ranked.rend());
        for (size_t r = 0; r < ranked.size() && r < 4; ++r)
            qInfo("  first reason %s: %d steps", qPrintable(ranked[r].second), ranked[r].first);
        // The share itself is logged and not fixed, so a changed corpus or draw fails the test
        // just when nothing is measurable in a language.
        QVERIFY(measurable > 0);
    }
}

ZYV_QTEST_MAIN(TestDikDukMorphologyProposal)
} // namespace tst_dik_duk_morphology_proposal
#include "tst_dik_duk_morphology_proposal.moc"
