/*
 * Decides whether a single parse step can count as evidence for one morphology feature, using a
 * digest-pinned JSON proposal and an optional census of source identities. Loading checks the
 * proposal's hash and header, then indexes its profiles, units and families. For each step,
 * forStep() finds the profile and source descriptor, runs the segment, choice and task audits, and
 * gathers reasons against measuring it. Only a step with no reasons can get a measurable unit.
 * That result feeds the response allocation, which gives the graded family a share of 1 or 0 and
 * hashes everything the decision rested on.
 */
#include "features/play/parse_steps/dik_duk_morphology_proposal.h"

#include "core/progression/scoring_v2/scoring_errors.h"
#include "core/progression/scoring_v2/scoring_json.h"
#include "platform/assets/asset_bundle.h"
#include "platform/crypto/crypto.h"
#include "utils/morph_label_resolver.h"

#include "scoring_asset_digests.h"

#include <QSet>

#include <stdexcept>

namespace zyv {

namespace {

using Dim = MorphLabelDimension;

// The object under `key`; a missing or non-object value is a type error, as reading a field of
// nothing would be.
const json& proposalObject(const json& doc, const char* key)
{
    const auto it = doc.find(key);
    if (it == doc.end() || !it->is_object())
        throw json::type_error::create(302, std::string("Morphology proposal has no \"") + key + "\" object", nullptr);
    return *it;
}

// A missing key and a value of another type both give false, so the header checks reject them the
// same way as a wrong text.
bool proposalTextIs(const json& object, const char* key, const QString& expected)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() && textOf(*it) == expected;
}

// The JSON number must be stored as an integer: 1 matches an expected 1, while 1.0 and "1" do not.
bool proposalIntegerIs(const json& object, const char* key, int64_t expected)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_number_integer() && it->get<int64_t>() == expected;
}

json allocationReal(const std::optional<double>& value)
{
    return value ? json(*value) : json(nullptr);
}

// Proper types belong to no graded family, yet their choices go through the same provenance checks
// in forStep().
bool isDikDukChoiceFamily(Dim dimension)
{
    return DikDukMorphologyDiagnostic::familyOf(dimension) || dimension == Dim::properType;
}

// A family that is not listed and one listed without a value both come back empty, and callers
// treat the two alike.
std::optional<QString> classifierFeatureOf(const std::vector<std::pair<QString, std::optional<QString>>>& features,
                                           const QString& family)
{
    for (const auto& [name, value] : features) {
        if (name == family)
            return value;
    }
    return std::nullopt;
}

// Requires two or three choices with distinct codes and distinct label keys, exactly one of them
// carrying the correct code together with the correct label. Three choices coded a, b, b leave two
// codes in the set, and 2 != 3 fails the test. Two labels that reduce to the same key fail
// likewise, even if their codes differ.
bool dikDukChoicesPassTest(const DikDukStep& step)
{
    const auto n = step.choices.size();
    if (n < 2 || n > 3)
        return false;
    QSet<QString> codes, keys;
    int carriesCorrect = 0;
    bool carriesCorrectLabel = false;
    for (const auto& choice : step.choices) {
        codes.insert(choice.code);
        keys.insert(DikDukChoiceVocabulary::labelKey(choice.label));
        if (choice.code == step.correctCode) {
            ++carriesCorrect;
            carriesCorrectLabel = carriesCorrectLabel || choice.label == step.correctLabel;
        }
        if (!MorphLabelResolver::isChoiceLabel(choice.code, choice.label))
            return false;
    }
    return qsizetype(codes.size()) == qsizetype(n) && qsizetype(keys.size()) == qsizetype(n) && carriesCorrect == 1
        && carriesCorrectLabel;
}

QString dikDukLanguageLetter(BiblicalLanguage language)
{
    switch (language) {
    case BiblicalLanguage::hebrew: return QStringLiteral("H");
    case BiblicalLanguage::aramaic: return QStringLiteral("A");
    case BiblicalLanguage::greek: return QStringLiteral("G");
    }
    return QStringLiteral("H");
}

// Builds one role for each graded family, in the order of gradedFamilies(), then one for each
// remaining tile. The index is used unchecked, so the caller must have validated it. The
// allocation's constructor throws if the roles break its rules.
std::shared_ptr<const DikDukResponseAllocation> allocateDikDukResponse(
    const DikDukRound& round, int stepIndex, const QString& language,
    const std::vector<std::pair<QString, std::optional<QString>>>& features,
    const std::optional<QString>& measurableUnitId, const DikDukMorphologyProposal* proposal, json identity)
{
    const DikDukStep& step = round.steps[size_t(stepIndex)];
    static const QStringList noFamilies;
    const QStringList& families = proposal ? proposal->familiesOf(language) : noFamilies;
    std::vector<DikDukAllocationRole> roles;
    for (const auto& [dimension, family] : DikDukMorphologyDiagnostic::gradedFamilies()) {
        DikDukAllocationRole role;
        role.family = family;
        role.feature = classifierFeatureOf(features, family);
        const bool hasFeature = role.feature && !role.feature->isEmpty();
        std::optional<QString> unitKey;
        // Has the same form as the unit id built in forStep(), for example
        // "G:morphology:NT_WORD:number:S". The two must stay in step, because the share below
        // depends on their being equal.
        if (hasFeature)
            unitKey = language + QStringLiteral(":morphology:") + step.sourceSystem.value_or(QString()) + u':' + family
                + u':' + *role.feature;
        const json* unit = unitKey && proposal ? proposal->unit(*unitKey) : nullptr;
        const bool graded = step.dimension == dimension;
        // Looks at the whole round, not just the step's segment: a fixed tile of this dimension
        // anywhere makes the family a cue.
        const bool fixedCue = std::any_of(round.codeSlots.begin(), round.codeSlots.end(), [&](const DikDukMorphSlot& s) {
            return s.dimension == dimension && s.isFixed;
        });
        const bool generated = std::any_of(round.steps.begin(), round.steps.end(),
                                           [&](const DikDukStep& s) { return s.dimension == dimension; });
        // The separate test that measurableUnitId is set matters: two empty optionals compare
        // equal, and a step without a unit would otherwise get the full share.
        role.share = graded && measurableUnitId && measurableUnitId == unitKey ? 1.0 : 0.0;
        // The first matching case wins. The graded family is thus never labelled a cue, and a
        // fixed cue is reported as such even when the classifier also has a feature for it.
        if (graded)
            role.role = role.share == 1.0 ? QStringLiteral("single_graded_feature_proposal")
                                          : QStringLiteral("excluded_response");
        else if (fixedCue)
            role.role = QStringLiteral("fixed_cue");
        else if (hasFeature)
            role.role = !unit   ? QStringLiteral("unsupported_source_role")
                : generated     ? QStringLiteral("different_feature_response")
                                : QStringLiteral("not_generated");
        else
            role.role = QStringLiteral("absent_source_role");
        if (unit) {
            role.unitId = unitKey;
            role.occurrences = dik_duk_review::profileInteger(*unit, "occurrences");
            role.familyOccurrences = dik_duk_review::profileInteger(*unit, "family_occurrences");
            // Each family of the language weighs the same: with five families in the proposal,
            // every one gets 1 / 5 = 0.2.
            if (!families.isEmpty())
                role.familyWeight = 1.0 / double(families.size());
        }
        roles.push_back(std::move(role));
    }
    // Tiles of dimensions that are no graded family: the language, proper types, PGN codes and
    // separators, grouped by dimension in order of first appearance.
    std::vector<std::optional<Dim>> dimensions;
    for (const auto& slot : round.codeSlots) {
        if (std::find(dimensions.begin(), dimensions.end(), slot.dimension) == dimensions.end())
            dimensions.push_back(slot.dimension);
    }
    // Graded families already have their role from the loop above, so a second one here would
    // count them twice. Tiles without a dimension form a group of their own, named
    // "unclassified_slot".
    for (const auto& dimension : dimensions) {
        if (dimension && DikDukMorphologyDiagnostic::familyOf(*dimension))
            continue;
        for (const auto& slot : round.codeSlots) {
            if (slot.dimension != dimension)
                continue;
            DikDukAllocationRole role;
            role.family = dimension ? name(*dimension) : QStringLiteral("unclassified_slot");
            role.feature = slot.text;
            role.role = slot.isFixed ? QStringLiteral("fixed_cue") : QStringLiteral("unsupported_source_role");
            roles.push_back(std::move(role));
        }
    }
    return std::make_shared<const DikDukResponseAllocation>(language, std::move(roles), std::move(identity));
}

} // namespace

DikDukMorphologyProposal::Pins DikDukMorphologyProposal::compiledPins()
{
    return {QString::fromLatin1(kMorphologyProposalSha256), QString::fromLatin1(kMorphologySourcesSha256),
            QString::fromLatin1(kCorpusDatabaseSha256)};
}

// The two inputs fail differently. Without a usable proposal the result is a null pointer; without
// a usable census the proposal still loads, and forStep() then reports the identities as
// unavailable. Exceptions derived from std::exception do not reach the awaiting caller.
QCoro::Task<std::shared_ptr<const DikDukMorphologyProposal>> DikDukMorphologyProposal::load(Loader proposalLoader,
                                                                                           Loader sourceLoader)
{
    std::optional<QByteArray> proposalBytes;
    try {
        proposalBytes = co_await proposalLoader();
    } catch (const std::exception&) {
    }
    if (!proposalBytes)
        co_return std::shared_ptr<const DikDukMorphologyProposal>();
    std::optional<QByteArray> sourceBytes;
    try {
        sourceBytes = co_await sourceLoader();
    } catch (const std::exception&) {
    }
    std::shared_ptr<const DikDukSourceIdentities> identities;
    // A census that cannot be decoded is treated like one that could not be read: the pointer
    // stays null and loading goes on.
    if (sourceBytes) {
        try {
            identities = std::make_shared<const DikDukSourceIdentities>(DikDukSourceIdentities::fromBytes(*sourceBytes));
        } catch (const std::exception&) {
        }
        sourceBytes.reset();   // the census keeps its own copy
    }
    try {
        co_return std::make_shared<const DikDukMorphologyProposal>(fromBytes(*proposalBytes, std::move(identities)));
    } catch (const std::exception&) {
    }
    co_return std::shared_ptr<const DikDukMorphologyProposal>();
}

QCoro::Task<std::shared_ptr<const DikDukMorphologyProposal>> DikDukMorphologyProposal::loadInstalled()
{
    const auto asset = [](const char* key) -> Loader {
        // The inner lambda is a coroutine that reads `key` from its closure, so the closure must
        // outlive the task. It does because load() takes its loaders by value and keeps them in
        // its own coroutine frame.
        return [key]() -> QCoro::Task<QByteArray> { co_return AssetBundle::load(QString::fromLatin1(key)); };
    };
    return load(asset("assets/scoring/v2_morphology_proposal.json"), asset("assets/scoring/v2_morphology_sources.bin"));
}

DikDukMorphologyProposal DikDukMorphologyProposal::fromBytes(
    const QByteArray& bytes, std::shared_ptr<const DikDukSourceIdentities> sourceIdentities)
{
    return fromBytes(bytes, std::move(sourceIdentities), compiledPins());
}

// Accepts only the exact bytes whose SHA-256 is pinned, then checks that the header names the
// expected schema, version, status and input digests. The census pointer is stored as given and
// may be null.
DikDukMorphologyProposal DikDukMorphologyProposal::fromBytes(
    const QByteArray& bytes, std::shared_ptr<const DikDukSourceIdentities> sourceIdentities, const Pins& pins)
{
    // The hash comes before the parse, so no other bytes reach the JSON decoder.
    if (crypto::sha256Hex(bytes) != pins.proposalSha256)
        failScoringFormat("Unpinned Morphology proposal");
    const json doc = decodeScoringJsonUtf8(bytes);
    if (!doc.is_object())
        failScoringFormat("Morphology proposal is not a JSON object");
    // Must not return: the unit loop below dereferences an iterator straight after this check has
    // rejected a bad one.
    const auto unsupported = [] { failScoringFormat("Unsupported Morphology proposal"); };
    if (!proposalIntegerIs(doc, "schema", 1))
        unsupported();
    if (!proposalTextIs(doc, "version", QStringLiteral("source-qualified-morphology-proposal-v2")))
        unsupported();
    if (!proposalTextIs(doc, "status", QStringLiteral("proposal_only")))
        unsupported();
    if (!proposalTextIs(doc, "admission", QStringLiteral("closed")))
        unsupported();
    // The proposal must have been built against the same census and database that are pinned here;
    // otherwise its units and the identities matched later could describe different sources.
    const json& identities = proposalObject(doc, "source_identities");
    if (!proposalTextIs(identities, "sha256", pins.sourcesSha256))
        unsupported();
    if (!proposalIntegerIs(identities, "bytes", DikDukSourceIdentities::kByteCount))
        unsupported();
    if (!proposalTextIs(proposalObject(doc, "input_pins"), "database_sha256", pins.databaseSha256))
        unsupported();

    DikDukMorphologyProposal out;
    const auto profiles = doc.find("profiles");
    if (profiles != doc.end() && profiles->is_array()) {
        for (const json& profile : *profiles) {
            // The key joins system and raw code, as in "NT_WORD|G:V-PAI-3S". forStep() builds its
            // lookup key the same way, so both places must change together.
            const QString key = textOf(profile.value("source_system", json())) + u'|'
                + textOf(profile.value("raw_code", json()));
            out.m_profiles.insert(key, profile);
        }
    }
    const auto units = doc.find("units");
    if (units != doc.end() && units->is_array()) {
        for (const json& unit : *units) {
            const auto id = unit.find("id");
            if (id == unit.end() || !id->is_string())
                unsupported();
            out.m_units.insert(textOf(*id), unit);
            const QString language = textOf(unit.value("language", json()));
            const QString family = textOf(unit.value("family", json()));
            // A family is listed once however many units it has, since the length of this list is
            // the divisor of familyWeight. Units for number S, number P and case N give two
            // families, hence a weight of 0.5.
            QStringList& families = out.m_familiesByLanguage[language];
            if (!families.contains(family))
                families << family;
        }
    }
    out.m_sourceIdentities = std::move(sourceIdentities);
    // Has to follow the profile loop, because the vocabulary is built from the profiles collected
    // there.
    out.m_choiceVocabulary = DikDukChoiceVocabulary(out.m_profiles.ordered());
    return out;
}

// The pointer leads into this proposal's own table, so it must not be kept longer than the
// proposal. An unknown id gives null.
const json* DikDukMorphologyProposal::unit(const QString& id) const
{
    const auto it = m_units.constFind(id);
    return it == m_units.constEnd() ? nullptr : &*it;
}

// An unknown language gives a shared empty list, which is why the reference stays valid and
// callers test for emptiness before dividing.
const QStringList& DikDukMorphologyProposal::familiesOf(const QString& language) const
{
    static const QStringList none;
    const auto it = m_familiesByLanguage.constFind(language);
    return it == m_familiesByLanguage.constEnd() ? none : *it;
}

// Enforces the single-feature rule: the language is H, A or G, every share is exactly 0 or 1, and
// at most one is 1. That one needs a unit id and the matching role name. No whole share at all is
// valid and describes an excluded response; a share of 0.5, or two shares of 1, throws
// std::invalid_argument.
DikDukResponseAllocation::DikDukResponseAllocation(QString languageCode, std::vector<DikDukAllocationRole> roles,
                                                   json identity)
    : m_languageCode(std::move(languageCode))
    , m_roles(std::move(roles))
{
    const bool languageKnown = m_languageCode == u"H" || m_languageCode == u"A" || m_languageCode == u"G";
    int whole = 0;
    bool valid = languageKnown;
    for (const auto& role : m_roles) {
        if (role.share != 0.0 && role.share != 1.0)
            valid = false;
        if (role.share == 1.0) {
            ++whole;
            if (!role.unitId || role.role != u"single_graded_feature_proposal")
                valid = false;
        }
    }
    if (!valid || whole > 1)
        throw std::invalid_argument("Invalid single-feature response allocation");
    // Computed last, since fingerprintValues() reads the members set above. The identity is hashed
    // but not stored, so two allocations with equal roles still differ when their steps do.
    m_fingerprint = scoringFingerprint(
        json::array({"dik-duk-single-feature-response-allocation-v1", std::move(identity), fingerprintValues()}));
}

// The three closing nulls are part of the hashed form, so removing them would change every
// allocation fingerprint.
json DikDukResponseAllocation::fingerprintValues() const
{
    json roles = json::array();
    for (const auto& role : m_roles) {
        roles.push_back(json::array({jsonText(role.family), dik_duk_review::optionalText(role.feature),
                                     jsonText(role.role), role.share, dik_duk_review::optionalText(role.unitId),
                                     dik_duk_review::optionalInteger(role.occurrences),
                                     dik_duk_review::optionalInteger(role.familyOccurrences),
                                     allocationReal(role.familyWeight)}));
    }
    return json::array({jsonText(m_languageCode), std::move(roles), nullptr, nullptr, nullptr});
}

// Yields 0 or 1, because the constructor admits no other sum.
double DikDukResponseAllocation::candidateAllocated() const
{
    double sum = 0.0;
    for (const auto& role : m_roles)
        sum += role.share;
    return sum;
}

// The order is significant: allocation roles follow it and are hashed in that order. The names
// also form part of unit ids, so they must match those in the proposal, such as "case" for
// grammaticalCase.
const std::vector<std::pair<MorphLabelDimension, QString>>& DikDukMorphologyDiagnostic::gradedFamilies()
{
    static const std::vector<std::pair<MorphLabelDimension, QString>> families = {
        {Dim::partOfSpeech, QStringLiteral("part_of_speech")},
        {Dim::stem, QStringLiteral("stem")},
        {Dim::tenseForm, QStringLiteral("tense_form")},
        {Dim::voice, QStringLiteral("voice")},
        {Dim::mood, QStringLiteral("mood")},
        {Dim::person, QStringLiteral("person")},
        {Dim::gender, QStringLiteral("gender")},
        {Dim::number, QStringLiteral("number")},
        {Dim::grammaticalCase, QStringLiteral("case")},
        {Dim::state, QStringLiteral("state")},
    };
    return families;
}

// Empty for dimensions outside the table, such as the language and proper types; forStep() turns
// that into a reason of its own.
std::optional<QString> DikDukMorphologyDiagnostic::familyOf(MorphLabelDimension dimension)
{
    for (const auto& [d, family] : gradedFamilies()) {
        if (d == dimension)
            return family;
    }
    return std::nullopt;
}

// Collects the evidence first, then the reasons, then the measurable unit, and last the allocation
// that hashes them all. Each stage reads what earlier ones stored in `out`, so the order must
// hold. A null proposal is allowed: the diagnostic is still filled in, with reasons saying what
// was unavailable.
DikDukMorphologyDiagnostic DikDukMorphologyDiagnostic::forStep(const DikDukRound& round, int stepIndex,
                                                               StudyFormSource formSource,
                                                               const DikDukMorphologyProposal* proposal)
{
    // at() throws std::out_of_range for a bad index, including a negative one, which becomes a
    // huge size_t. Later unchecked uses of stepIndex rely on this.
    const DikDukStep& step = round.steps.at(size_t(stepIndex));
    const bool context = formSource == StudyFormSource::context;
    const QString language = dikDukLanguageLetter(round.language);
    const QString stepSystem = step.sourceSystem.value_or(QString());

    DikDukMorphologyDiagnostic out;
    out.morphologyCode = round.morphologyCode;
    out.segmentCode = step.segmentCode;
    out.featureFamily = familyOf(step.dimension);
    out.correctCode = step.correctCode;
    out.interpretationId = step.interpretationId;
    out.choices = step.choices;

    // Looked up by the step's system but the round's whole code, so for a compound word this
    // profile describes all of it and not the step's segment.
    const json* profile = proposal ? proposal->profiles().find(stepSystem + u'|' + round.morphologyCode) : nullptr;
    if (profile) {
        out.classifierId = dik_duk_review::profileInteger(*profile, "classifier_id");
        const auto features = profile->find("features");
        if (features != profile->end() && features->is_object()) {
            for (auto it = features->begin(); it != features->end(); ++it)
                out.classifierFeatures.emplace_back(QString::fromStdString(it.key()),
                                                    it->is_string() ? std::optional(textOf(*it)) : std::nullopt);
        }
    }
    out.stimulus = RequiredStimulus::measure(round.promptText,
                                             context && round.sourceWord ? &*round.sourceWord : nullptr);

    // Derived from the round and the form source, independently of what the step claims: Greek in
    // context gives NT_WORD, a Hebrew lexicon form OT_LEXICON. A step with another system gets a
    // reason below.
    const QString expectedSystem = (language == u"G" ? QStringLiteral("NT_") : QStringLiteral("OT_"))
        + (context ? QStringLiteral("WORD") : QStringLiteral("LEXICON"));
    // Both stay empty when the round lacks the word or entry that its form source calls for. They
    // are set together, so testing the descriptor also covers reading the key.
    std::optional<json> descriptor;
    std::optional<int64_t> key;
    if (context && round.sourceWord) {
        descriptor = DikDukSourceIdentities::wordDescriptor(expectedSystem, *round.sourceWord);
        key = round.sourceWord->wordId;
    } else if (!context && round.lexiconEntry) {
        descriptor = DikDukSourceIdentities::lexicalDescriptor(expectedSystem, *round.lexiconEntry);
        key = round.lexiconEntry->lexiconId;
    }
    const DikDukSourceIdentities* identities = proposal ? proposal->sourceIdentities() : nullptr;
    // The range test must precede the cast: an id of 4294967296 would wrap to 0 and be compared
    // with another entry.
    out.sourceIdentityMatched = descriptor && identities && *key >= 0 && *key <= int64_t(UINT32_MAX)
        && identities->matches(expectedSystem, uint32_t(*key), *descriptor);
    if (descriptor)
        out.descriptorFingerprint = scoringFingerprint(*descriptor);
    if (key)
        out.sourceKey = expectedSystem + u':' + QString::number(*key);

    // Hebrew and Aramaic share corpus id 1.
    const int corpusOfLanguage = language == u"G" ? 2 : 1;
    // The prompt and code must equal those of the source word exactly, so that the descriptor
    // really belongs to what the learner sees.
    const bool wordMismatch = context
        && !(round.sourceWord && round.sourceWord->corpusId == corpusOfLanguage
             && round.sourceWord->morphology == round.morphologyCode
             && round.sourceWord->originalWord == round.promptText);
    bool lexicalMismatch = false;
    if (!context) {
        const auto& entry = round.lexiconEntry;
        const auto trimmed = [](const std::optional<QString>& text) { return text.value_or(QString()).trimmed(); };
        const QString dstr = entry ? entry->dstr.trimmed() : QString();
        // The round id must also lead back to the entry: its trimmed dstr or, if that is empty,
        // its number, so entry 42 needs the id "lexicon:42".
        lexicalMismatch = !(entry && entry->corpusId == corpusOfLanguage && entry->morphology
                            && trimmed(entry->morphology) == round.morphologyCode && entry->lemma
                            && trimmed(entry->lemma) == round.promptText
                            && round.id == (dstr.isEmpty() ? QStringLiteral("lexicon:") + QString::number(entry->lexiconId)
                                                           : dstr));
    }
    const bool identityVerified = out.sourceIdentityMatched && !wordMismatch && !lexicalMismatch;

    static const DikDukSourceProfiles noProfiles;
    out.segmentRoleReview = DikDukSegmentRoleReview::audit(language, proposal ? proposal->profiles() : noProfiles,
                                                           round.morphologyCode, expectedSystem, identityVerified, step);
    // Points into out.segmentRoleReview, so that review must not be replaced while `verified` is
    // in use. It stays null unless the audit marked the segment standalone and the index is in
    // range.
    const DikDukSourceSegment* verified = nullptr;
    if (out.segmentRoleReview.standaloneSegment && step.segmentIndex >= 0
        && size_t(step.segmentIndex) < out.segmentRoleReview.segments.size())
        verified = &out.segmentRoleReview.segments[size_t(step.segmentIndex)];

    // A code that is not composed takes its part of speech from the whole classifier, a verified
    // segment from its own features. A composed code without a verified segment gets none, as the
    // whole code's classifier does not speak for one part.
    std::optional<QString> partOfSpeech;
    if (!out.segmentRoleReview.compositionKind) {
        partOfSpeech = classifierFeatureOf(out.classifierFeatures, QStringLiteral("part_of_speech"));
    } else if (verified) {
        partOfSpeech = classifierFeatureOf(verified->features, QStringLiteral("part_of_speech"));
    }
    const QString auditLanguage = verified && verified->language ? *verified->language : language;
    if (proposal)
        out.choiceProvenances = proposal->choiceVocabulary().audit(step, auditLanguage, partOfSpeech);
    out.taskSemantics = DikDukTaskSemantics::audit(step, verified && verified->language ? *verified->language : language,
                                                   verified ? verified->code : round.morphologyCode, verified != nullptr,
                                                   round.codeSlots, round.steps);

    // Detects an answer the learner has already given: an earlier step on a segment listed as
    // repeated, with the same dimension, code, system and interpretation.
    bool repeatsPriorAnswer = false;
    if (verified) {
        const auto& repeated = out.segmentRoleReview.repeatedSegmentIndices;
        for (int j = 0; j < stepIndex; ++j) {
            const DikDukStep& earlier = round.steps[size_t(j)];
            if (std::find(repeated.begin(), repeated.end(), earlier.segmentIndex) != repeated.end()
                && earlier.dimension == step.dimension && earlier.correctCode == step.correctCode
                && earlier.sourceSystem == step.sourceSystem && earlier.interpretationId == step.interpretationId)
                repeatsPriorAnswer = true;
        }
    }
    // Only context forms of a graded family get an id. A lexicon step therefore has no measurable
    // unit even when no reason is raised.
    std::optional<QString> unitId;
    if (context && out.featureFamily)
        unitId = language + QStringLiteral(":morphology:") + stepSystem + u':' + *out.featureFamily + u':'
            + step.correctCode;

    // The reasons, in their fixed order.
    QStringList& reasons = out.reasons;
    const auto add = [&](const QString& reason) { dik_duk_review::addReason(reasons, reason); };
    for (const QString& flag : out.stimulus.reviewFlags)
        add(flag);
    if (round.promptText.trimmed().isEmpty())
        add(QStringLiteral("empty_required_stimulus"));
    if (!proposal)
        add(QStringLiteral("pinned_morphology_proposal_unavailable"));
    if (!profile)
        add(QStringLiteral("missing_source_qualified_classifier"));
    if (profile) {
        const auto exclusions = profile->find("exclusions");
        if (exclusions != profile->end() && exclusions->is_array()) {
            // The proposal's own exclusions for this code are passed on word for word as reasons.
            for (const json& exclusion : *exclusions)
                add(textOf(exclusion));
        }
        if (dik_duk_review::profileText(*profile, "language") != language)
            add(QStringLiteral("source_language_mismatch"));
        // A profile without a count is treated as having zero occurrences.
        if (dik_duk_review::profileInteger(*profile, "occurrences").value_or(0) < 1)
            add(QStringLiteral("unattested_source_morphology"));
    }
    // At most one of these three applies: without a census, nothing can be said about the
    // descriptor.
    if (!identities)
        add(QStringLiteral("pinned_source_identities_unavailable"));
    else if (!descriptor)
        add(QStringLiteral("missing_exact_source_descriptor"));
    else if (!out.sourceIdentityMatched)
        add(QStringLiteral("source_descriptor_not_in_pinned_census"));
    if (stepSystem != expectedSystem)
        add(QStringLiteral("source_system_mismatch"));
    if (profile && step.interpretationId != out.classifierId)
        add(QStringLiteral("builder_classifier_does_not_match_pinned_profile"));
    // A compound code always gets a reason here, so its steps are not measurable whatever the
    // segment audit finds. For a simple code, the step's segment must be the canonical form of the
    // entire code.
    const bool compound = round.morphologyCode.contains(u'/') || round.morphologyCode.contains(u'\\')
        || round.morphologyCode.contains(u'+');
    if (compound)
        add(QStringLiteral("compound_requires_segment_role_review"));
    else if (step.segmentCode != MorphLabelResolver::canonicalSegmentForLookup(round.morphologyCode))
        add(QStringLiteral("segment_does_not_cover_full_morphology"));
    if (wordMismatch)
        add(QStringLiteral("source_word_or_full_stimulus_mismatch"));
    if (lexicalMismatch)
        add(QStringLiteral("lexical_source_or_full_stimulus_mismatch"));
    if (!out.featureFamily) {
        add(step.dimension == Dim::language ? QStringLiteral("language_cue_is_not_a_morphology_family")
                                            : QStringLiteral("unreviewed_nested_or_combined_feature"));
    } else {
        // Besides checking the answer, this equality makes the classifier's unit key in the
        // allocation match the id built from correctCode.
        const auto feature = classifierFeatureOf(out.classifierFeatures, *out.featureFamily);
        if (feature && !feature->isEmpty() && *feature != step.correctCode)
            add(QStringLiteral("classifier_feature_does_not_match_graded_code"));
        if (!feature || feature->isEmpty())
            add(QStringLiteral("missing_classifier_feature"));
    }
    // The emptiness test is needed because all_of is true for an empty list. Each tile must be
    // open, point back to this step and have its dimension.
    const bool boundToSlot = !step.slotIndices.empty()
        && std::all_of(step.slotIndices.begin(), step.slotIndices.end(), [&](int index) {
               if (index < 0 || size_t(index) >= round.codeSlots.size())
                   return false;
               const DikDukMorphSlot& slot = round.codeSlots[size_t(index)];
               return !slot.isFixed && slot.stepIndex == stepIndex && slot.dimension == step.dimension;
           });
    if (!boundToSlot)
        add(QStringLiteral("graded_feature_is_fixed_or_not_bound_to_slot"));
    if (!dikDukChoicesPassTest(step))
        add(QStringLiteral("invalid_or_overlapping_final_choices"));
    for (const QString& reason : out.segmentRoleReview.reasons)
        add(reason);
    // Without a proposal there are no provenances and none of these checks fires; the missing
    // proposal already has its own reason.
    if (isDikDukChoiceFamily(step.dimension)) {
        const auto& provenances = out.choiceProvenances;
        if (std::any_of(provenances.begin(), provenances.end(), [](const auto& p) { return !p.admitted; }))
            add(QStringLiteral("final_choice_has_no_source_qualified_feature"));
        if (std::any_of(provenances.begin(), provenances.end(),
                        [](const auto& p) { return p.labelMatches && !*p.labelMatches; }))
            add(QStringLiteral("final_choice_conflicts_with_qualified_notation"));
        QSet<QString> installedKeys;
        int installed = 0;
        for (const auto& provenance : provenances) {
            if (provenance.installedLabel) {
                ++installed;
                installedKeys.insert(DikDukChoiceVocabulary::labelKey(*provenance.installedLabel));
            }
        }
        // Fewer keys than labels means two choices share a notation: three installed labels with
        // two keys give 2 < 3. Choices without an installed label are left out of both counts.
        if (installedKeys.size() < installed)
            add(QStringLiteral("final_choices_share_qualified_notation"));
    }
    for (const QString& reason : out.taskSemantics.reasons)
        add(reason);
    if (repeatsPriorAnswer)
        add(QStringLiteral("compound_step_repeats_prior_feature_answer"));
    if (unitId && (!proposal || !proposal->unit(*unitId)))
        add(QStringLiteral("feature_has_no_pinned_corpus_prevalence"));
    // Must stay after the last add(), since a single reason withholds the unit.
    if (reasons.isEmpty())
        out.measurableUnitId = unitId;

    // Records what was settled before this step, the earlier answers and the fixed tiles, because
    // these can narrow down the choice.
    for (int j = 0; j < stepIndex; ++j)
        out.priorCorrectCodes << round.steps[size_t(j)].correctCode;
    for (const auto& slot : round.codeSlots) {
        if (slot.isFixed)
            out.fixedCueCodes << slot.text;
    }

    json choicePairs = json::array();
    for (const auto& choice : step.choices)
        choicePairs.push_back(json::array({jsonText(choice.code), jsonText(choice.label)}));
    json provenanceValues = json::array();
    for (const auto& provenance : out.choiceProvenances)
        provenanceValues.push_back(provenance.toJson());
    json slotValues = json::array();
    for (const auto& slot : round.codeSlots) {
        slotValues.push_back(json::array({jsonText(slot.text), slot.isFixed,
                                          slot.stepIndex ? json(*slot.stepIndex) : json(nullptr),
                                          slot.dimension ? jsonText(name(*slot.dimension)) : json(nullptr),
                                          slot.segmentIndex ? json(*slot.segmentIndex) : json(nullptr)}));
    }
    // Everything that identifies the task is hashed by position, including the reasons and their
    // order. Any change to this list, even a reordering, gives different allocation fingerprints.
    json identity = json::array({jsonText(expectedSystem), key ? json(*key) : json(nullptr),
                                 descriptor ? *descriptor : json(nullptr),
                                 dik_duk_review::optionalInteger(out.classifierId),
                                 dik_duk_review::optionalInteger(step.interpretationId), jsonText(round.morphologyCode),
                                 jsonText(step.segmentCode), jsonText(out.stimulus.textSha256), stepIndex,
                                 jsonText(name(step.dimension)), jsonText(step.correctCode), std::move(choicePairs),
                                 std::move(provenanceValues), jsonTextList(reasons),
                                 out.taskSemantics.fingerprintValues(), out.segmentRoleReview.fingerprintValues(),
                                 jsonTextList(out.priorCorrectCodes), std::move(slotValues)});
    out.responseAllocation = allocateDikDukResponse(round, stepIndex, language, out.classifierFeatures, out.measurableUnitId,
                                              proposal, std::move(identity));
    return out;
}

} // namespace zyv
