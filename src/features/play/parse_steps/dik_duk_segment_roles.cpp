/*
 * Splits a morphology code into segments, gives each the source profile stored under its own code,
 * and decides whether a step matches the classifier of the segment it points at. Profiles sit in a
 * vector in insertion order, with a hash from key to position; the audit reads them and changes
 * nothing. It works forward from the whole code's profile to the segments, then to the step's
 * segment and the reasons, each stage relying on flags set earlier. The finished review flattens
 * itself into a positional JSON array for fingerprinting.
 */
#include "features/play/parse_steps/dik_duk_segment_roles.h"

#include "core/progression/scoring_v2/scoring_json.h"
#include "features/play/parse_steps/dik_duk_game.h"
#include "utils/morph_label_resolver.h"

#include <QRegularExpression>

namespace zyv {

namespace dik_duk_review {

void addReason(QStringList& reasons, const QString& reason)
{
    if (!reasons.contains(reason))
        reasons << reason;
}

json optionalText(const std::optional<QString>& text)
{
    return text ? jsonText(*text) : json(nullptr);
}

json optionalInteger(const std::optional<int64_t>& value)
{
    return value ? json(*value) : json(nullptr);
}

// A missing key and a value of another type both give nullopt, so callers treat a malformed
// profile like an incomplete one.
std::optional<QString> profileText(const json& profile, const char* key)
{
    const auto it = profile.find(key);
    if (it == profile.end() || !it->is_string())
        return std::nullopt;
    return textOf(*it);
}

// Takes whole-number JSON values only: 7 is returned, while 7.0 or the text "7" gives nullopt.
std::optional<int64_t> profileInteger(const json& profile, const char* key)
{
    const auto it = profile.find(key);
    if (it == profile.end() || !it->is_number_integer())
        return std::nullopt;
    return it->get<int64_t>();
}

} // namespace dik_duk_review


// Storing a, b and then a again leaves two profiles in the order a, b, with a's content from the
// last call. The hash holds positions, not pointers, because the vector may move its elements as
// it grows.
void DikDukSourceProfiles::insert(const QString& key, json profile)
{
    const auto it = m_index.constFind(key);
    if (it != m_index.constEnd()) {
        m_ordered[size_t(*it)] = std::move(profile);
        return;
    }
    // The size before the push is the slot the new profile will take, so this has to run before
    // push_back.
    m_index.insert(key, qsizetype(m_ordered.size()));
    m_ordered.push_back(std::move(profile));
}

// The pointer refers into the vector, so a later insert can invalidate it or change what it shows.
// Null means the key is unknown.
const json* DikDukSourceProfiles::find(const QString& key) const
{
    const auto it = m_index.constFind(key);
    return it == m_index.constEnd() ? nullptr : &m_ordered[size_t(*it)];
}

namespace {

// A flag that is absent or not a boolean counts as not compound.
bool segmentProfileIsCompound(const json& profile)
{
    const auto it = profile.find("is_compound");
    return it != profile.end() && it->is_boolean() && it->get<bool>();
}

// Compares the whole code, so a longer code that merely begins with A:N gets no role.
std::optional<QString> borrowedLexicalRole(const QString& code)
{
    if (code == u"A:N")
        return QStringLiteral("Aramaic Noun");
    if (code == u"A:V")
        return QStringLiteral("Aramaic Verb");
    if (code == u"H:N")
        return QStringLiteral("Hebrew Noun");
    return std::nullopt;
}

} // namespace

// Absent optionals become null instead of being left out, so each value keeps its position. A
// segment without a profile of its own yields an empty object for its features.
json DikDukSourceSegment::fingerprintValues() const
{
    json featureMap = json::object();
    for (const auto& [family, value] : features)
        featureMap[family.toStdString()] = dik_duk_review::optionalText(value);
    return json::array({index, start, end, jsonText(text), dik_duk_review::optionalText(separator), jsonText(code),
                        dik_duk_review::optionalText(strongPrefix), jsonText(kind), dik_duk_review::optionalInteger(classifierId),
                        dik_duk_review::optionalText(language), std::move(featureMap)});
}

json DikDukSegmentRoleReview::fingerprintValues() const
{
    json segmentValues = json::array();
    for (const auto& segment : segments)
        segmentValues.push_back(segment.fingerprintValues());
    json repeated = json::array();
    for (int index : repeatedSegmentIndices)
        repeated.push_back(index);
    return json::array({"dik-duk-segment-role-review-v2", jsonText(sourceSystem), profileMatched,
                        dik_duk_review::optionalInteger(classifierId), dik_duk_review::optionalText(language), dik_duk_review::optionalText(compositionKind),
                        dik_duk_review::optionalText(borrowedLanguageCode), dik_duk_review::optionalText(borrowedRole), nullptr, segmentIndex,
                        exactSegmentClassifier, standaloneSegment, std::move(repeated), std::move(segmentValues),
                        jsonTextList(reasons)});
}

DikDukSegmentRoleReview DikDukSegmentRoleReview::audit(const QString& language, const DikDukSourceProfiles& profiles,
                                                       const QString& code, const QString& sourceSystem,
                                                       bool identityVerified, const DikDukStep& step)
{
    static const QRegularExpression strongPrefixPattern(QStringLiteral("^([AGH][0-9]+)="));
    static const QRegularExpression qualifiedPattern(QStringLiteral("^[HAG]:"));

    DikDukSegmentRoleReview out;
    out.sourceSystem = sourceSystem;
    out.segmentIndex = step.segmentIndex;

    // Without a verified identity no profile is looked up, which leaves profileMatched false and
    // the segments below without classifiers. A profile that lacks a language also compares
    // unequal to the expected one.
    const json* profile = identityVerified ? profiles.find(sourceSystem + u'|' + code) : nullptr;
    out.profileMatched = profile && dik_duk_review::profileText(*profile, "language") == language;

    std::vector<int> separatorAt;
    for (int i = 0; i < code.size(); ++i) {
        if (code[i] == u'/' || code[i] == u'\\' || code[i] == u'+')
            separatorAt.push_back(i);
    }
    // A code without separators is still compound if its profile says so, and a separator makes it
    // compound even when no profile was found.
    const bool isCompound = !separatorAt.empty() || (profile && segmentProfileIsCompound(*profile));
    const bool lexicon = sourceSystem.endsWith(QStringLiteral("LEXICON"));

    int start = 0;
    // Runs once more than there are separators, for the piece after the last one. HC/Vqw3ms has
    // its separator at 2, giving the ranges [0, 2) and [3, 9). A trailing separator yields a final
    // empty segment, and an empty code yields a single empty one.
    for (size_t i = 0; i <= separatorAt.size(); ++i) {
        DikDukSourceSegment segment;
        segment.index = int(i);
        segment.start = start;
        segment.end = i < separatorAt.size() ? separatorAt[i] : int(code.size());
        segment.text = code.mid(segment.start, segment.end - segment.start);
        segment.code = MorphLabelResolver::canonicalSegmentForLookup(segment.text);
        // The prefix is read from the trimmed source text, not from the canonical code; start and
        // end still count the untrimmed text.
        const auto strong = strongPrefixPattern.match(segment.text.trimmed());
        if (strong.hasMatch())
            segment.strongPrefix = strong.captured(1);
        if (i < separatorAt.size())
            segment.separator = code.mid(separatorAt[i], 1);
        // Blankness is tested first so that an empty piece of a compound lexicon code is not taken
        // for a fragment. In such a code, of two pieces with the canonical codes H:N and V, only V
        // is a fragment. In other codes a non-blank piece counts as qualified.
        if (segment.text.trimmed().isEmpty())
            segment.kind = QStringLiteral("empty_boundary");
        else if (isCompound && lexicon && !qualifiedPattern.match(segment.code).hasMatch())
            segment.kind = QStringLiteral("lexical_qualifier_fragment");
        else
            segment.kind = QStringLiteral("qualified_source_code");
        if (out.profileMatched) {
            const json* own = profiles.find(sourceSystem + u'|' + segment.code);
            // A compound profile describes a combination, so its classifier and features are not
            // given to a single segment.
            if (own && !segmentProfileIsCompound(*own)) {
                segment.classifierId = dik_duk_review::profileInteger(*own, "classifier_id");
                segment.language = dik_duk_review::profileText(*own, "language");
                const auto features = own->find("features");
                if (features != own->end() && features->is_object()) {
                    // A feature whose value is not text keeps its family name with an empty value,
                    // so the family still shows up in the fingerprint.
                    for (auto it = features->begin(); it != features->end(); ++it) {
                        segment.features.emplace_back(QString::fromStdString(it.key()),
                                                      it->is_string() ? std::optional(textOf(*it)) : std::nullopt);
                    }
                }
            }
        }
        out.segments.push_back(std::move(segment));
        start = out.segments.back().end + 1;
    }

    // Taken after the loop, when the vector no longer grows and the pointer stays valid. An index
    // outside the segments gives null, and the checks below then report no match and no repeats.
    const DikDukSourceSegment* own = step.segmentIndex >= 0 && size_t(step.segmentIndex) < out.segments.size()
        ? &out.segments[size_t(step.segmentIndex)]
        : nullptr;
    // The segment must have a classifier before the ids are compared, so a missing one cannot
    // count as a match. System, id and canonical code must all agree.
    out.exactSegmentClassifier = out.profileMatched && own && own->classifierId && step.sourceSystem == sourceSystem
        && step.interpretationId == own->classifierId && step.segmentCode == own->code;
    out.standaloneSegment = out.exactSegmentClassifier && own->kind != u"lexical_qualifier_fragment";
    // Lists only earlier segments with the same canonical code: for X, Y, X a step at index 2
    // gives [0], while a step at index 0 gives nothing. Blank segments are left out, so empty
    // boundaries do not count as repeats of each other.
    if (own && !own->text.trimmed().isEmpty()) {
        for (int i = 0; i < own->index; ++i) {
            if (out.segments[size_t(i)].code == own->code)
                out.repeatedSegmentIndices.push_back(i);
        }
    }
    if (out.profileMatched && sourceSystem == u"NT_LEXICON") {
        out.borrowedRole = borrowedLexicalRole(code);
        if (out.borrowedRole)
            out.borrowedLanguageCode = code.left(1);
    }
    // Filled even when the profile's language differs from the expected one, so a classifier here
    // does not imply profileMatched.
    if (profile) {
        out.classifierId = dik_duk_review::profileInteger(*profile, "classifier_id");
        out.language = dik_duk_review::profileText(*profile, "language");
    }
    if (isCompound) {
        out.compositionKind = lexicon ? QStringLiteral("lexical_alternative_or_composition")
            : sourceSystem == u"OT_WORD" ? QStringLiteral("word_segment_boundaries")
                                          : QStringLiteral("word_composition");
        dik_duk_review::addReason(out.reasons, QStringLiteral("compound_requires_segment_role_review"));
        if (!out.exactSegmentClassifier)
            dik_duk_review::addReason(out.reasons, QStringLiteral("compound_step_has_no_exact_segment_classifier"));
        const auto hasKind = [&](const char* kind) {
            return std::any_of(out.segments.begin(), out.segments.end(),
                               [&](const DikDukSourceSegment& s) { return s.kind == QLatin1String(kind); });
        };
        if (hasKind("empty_boundary"))
            dik_duk_review::addReason(out.reasons, QStringLiteral("compound_has_empty_source_boundary"));
        if (hasKind("lexical_qualifier_fragment"))
            dik_duk_review::addReason(out.reasons, QStringLiteral("lexical_fragment_cannot_inherit_standalone_classifier_role"));
        // Only a slash marks alternatives; a backslash or plus makes the code compound without
        // adding this reason.
        const bool alternatives = std::any_of(separatorAt.begin(), separatorAt.end(),
                                              [&](int at) { return code[at] == u'/'; });
        if (lexicon && alternatives)
            dik_duk_review::addReason(out.reasons, QStringLiteral("lexical_alternatives_are_not_independent_composition"));
    }
    // Stands outside the compound branch because the borrowed codes contain no separator and would
    // usually not reach it.
    if (out.borrowedRole)
        dik_duk_review::addReason(out.reasons, QStringLiteral("borrowed_lexical_language_roles_require_review"));
    return out;
}

} // namespace zyv
