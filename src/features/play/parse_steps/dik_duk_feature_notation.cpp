/*
 * Checks a step's graded answer and offered choices against the notation tables for the word's
 * source code. audit() first ties the step to a source key, then finds the rule for its feature
 * and compares the choices with it, gathering objections in reasons. The disjointness methods work
 * on that finished result: they give none without a rule or for a feature they don't cover, and
 * false once there is a reason. fingerprintValues() writes the audit and both verdicts as one
 * array.
 */
#include "features/play/parse_steps/dik_duk_feature_notation.h"

#include "features/play/parse_steps/dik_duk_choice_provenance.h"
#include "features/play/parse_steps/dik_duk_notation_tables.h"
#include "features/play/parse_steps/dik_duk_segment_roles.h"
#include "core/progression/scoring_v2/scoring_json.h"
#include "features/play/parse_steps/dik_duk_game.h"

#include <QSet>

namespace zyv {

using Dim = MorphLabelDimension;

namespace {

// These names form part of the table keys. A dimension that falls to the default, such as
// properType, gets no rule and so no comparison of its choices.
std::optional<QString> notationFeatureOf(Dim dimension)
{
    switch (dimension) {
    case Dim::partOfSpeech: return QStringLiteral("part_of_speech");
    case Dim::person: return QStringLiteral("person");
    case Dim::tenseForm: return QStringLiteral("tense_form");
    case Dim::grammaticalCase: return QStringLiteral("case");
    case Dim::number: return QStringLiteral("number");
    case Dim::gender: return QStringLiteral("gender");
    case Dim::state: return QStringLiteral("state");
    case Dim::stem: return QStringLiteral("stem");
    case Dim::mood: return QStringLiteral("mood");
    case Dim::voice: return QStringLiteral("voice");
    default: return std::nullopt;
    }
}

bool featureIn(const std::optional<QString>& feature, std::initializer_list<const char*> names)
{
    if (!feature)
        return false;
    for (const char* n : names) {
        if (*feature == QLatin1String(n))
            return true;
    }
    return false;
}

// True when every choice stands for exactly one notation (after `reduce`) and no two share it.
template <typename Reduce>
bool choicesDisjoint(const std::vector<std::pair<QString, QStringList>>& choices, Reduce reduce)
{
    QSet<QString> seen;
    for (const auto& [code, notations] : choices) {
        QSet<QString> own;
        for (const QString& notation : notations)
            own.insert(reduce(notation));
        // Fails a choice with no notation, one with several that stay different after reduction,
        // and one whose notation an earlier choice already took. An empty list of choices passes.
        if (own.size() != 1 || seen.contains(*own.begin()))
            return false;
        seen.insert(*own.begin());
    }
    return true;
}

json optionalJsonBool(const std::optional<bool>& value)
{
    return value ? json(*value) : json(nullptr);
}

} // namespace

DikDukFeatureNotation DikDukFeatureNotation::audit(const DikDukStep& step, const QString& language,
                                                   const QString& code, bool exactSegment)
{
    DikDukFeatureNotation out;
    out.feature = notationFeatureOf(step.dimension);
    const QString system = step.sourceSystem.value_or(QString());

    const bool greek = language == u"G";
    // The test for an empty language is needed because startsWith() is true for an empty text,
    // which would let any code through.
    const bool codeInLanguage = greek ? code.startsWith(QStringLiteral("G:"))
                                      : (!language.isEmpty() && code.startsWith(language));
    const bool systemOfLanguage = (greek && system == u"NT_WORD")
        || ((language == u"H" || language == u"A") && system == u"OT_WORD");
    // The source key is set only if everything agrees: an exact segment, a code and system that
    // fit the language, the step's own segment code, and the table's classifier id with the step's
    // interpretation id. Without it no rule is looked up and ruleKind stays unset.
    if (exactSegment && codeInLanguage && systemOfLanguage) {
        const QString key = system + u'|' + code;
        const auto pinned = dik_duk_tables::classifierId(key);
        if (step.segmentCode == code && pinned && step.interpretationId && *pinned == *step.interpretationId)
            out.sourceKey = key;
    }

    // Stays null when the key, the feature or the table row is missing; the choice lists then stay
    // empty and the overlap tests further down find nothing.
    const dik_duk_tables::NotationRule* rule = nullptr;
    if (out.sourceKey && out.feature) {
        if (const auto row = dik_duk_tables::featureRuleRow(*out.sourceKey + u'|' + *out.feature))
            rule = dik_duk_tables::notationRule(*row);
    }
    if (out.sourceKey && dik_duk_tables::isConflictingDefinitionCode(*out.sourceKey))
        dik_duk_review::addReason(out.reasons, QStringLiteral("source_full_definition_conflicts_with_encoded_roles"));

    if (rule) {
        out.ruleKind = rule->kind;
        out.ruleNotations = rule->notations;
        // A mismatch is noted, but the comparison goes on with the step's own correct code, so
        // further reasons can still be gathered.
        if (step.correctCode != rule->gradedCode)
            dik_duk_review::addReason(out.reasons, QStringLiteral("graded_feature_conflicts_with_source_notation_rule"));
        if (rule->acceptedLabels.isEmpty())
            dik_duk_review::addReason(out.reasons, QStringLiteral("source_feature_notation_requires_review"));
        // The part of speech is cut from the code itself: "G:N-NSM" gives "N", the text before the
        // first hyphen, and "HVqp3ms" gives "V", its second character. Keys for the part_of_speech
        // feature keep "*".
        QString partOfSpeech = QStringLiteral("*");
        if (*out.feature != u"part_of_speech")
            partOfSpeech = greek ? code.mid(2).section(u'-', 0, 0) : code.mid(1, 1);
        for (const auto& choice : step.choices) {
            QStringList expected, notations;
            // The graded choice is held to the rule itself, the others to the tables by their
            // code. If the rule accepts no labels, the graded choice gets no notations either and
            // can't count as literal.
            if (choice.code == step.correctCode) {
                expected = rule->acceptedLabels;
                if (!rule->acceptedLabels.isEmpty())
                    notations = rule->notations;
            } else {
                const QString key = system + u'|' + language + u'|' + partOfSpeech + u'|' + *out.feature + u'|' + choice.code;
                if (const auto* labels = dik_duk_tables::choiceLabels(key))
                    expected = *labels;
                if (const auto* found = dik_duk_tables::choiceNotations(key))
                    notations = *found;
            }
            out.choiceNotations.emplace_back(choice.code, notations);
            const QString offered = DikDukChoiceVocabulary::labelKey(choice.label);
            // Case and white space don't matter, so " First  Person" matches "first person". An
            // empty expected list, as for a key the tables don't hold, matches nothing and adds
            // the reason below.
            const bool literal = std::any_of(expected.begin(), expected.end(), [&](const QString& e) {
                return DikDukChoiceVocabulary::labelKey(e) == offered;
            });
            out.literalChoices.emplace_back(choice.code, literal);
            if (!literal)
                dik_duk_review::addReason(out.reasons, QStringLiteral("final_choice_conflicts_with_source_feature_notation"));
        }
    }

    QStringList gathered;
    for (const auto& [choiceCode, notations] : out.choiceNotations)
        gathered << notations;
    // The list keeps repeats and the set drops them, so a smaller set means some notation occurs
    // twice: A, B, B gives 3 against 2.
    const QSet<QString> distinct(gathered.begin(), gathered.end());
    if (out.feature == u"part_of_speech" && distinct.size() < gathered.size())
        dik_duk_review::addReason(out.reasons, QStringLiteral("final_choices_repeat_source_function"));
    // "Either gender" covers both others though the texts differ, so choicesDisjoint() would miss
    // the overlap. The reason added here makes the disjointness methods answer false.
    if (out.feature == u"gender" && distinct.contains(QStringLiteral("Gender=Either gender"))
        && (distinct.contains(QStringLiteral("Gender=Masculine")) || distinct.contains(QStringLiteral("Gender=Feminine"))))
        dik_duk_review::addReason(out.reasons, QStringLiteral("final_choices_overlap_source_feature_notation"));
    if (out.feature == u"voice") {
        // Wide and narrow voices that overlap in meaning but not in text. Deponent forms are
        // paired only with deponent ones.
        static const std::pair<const char*, const char*> overlapping[] = {
            {"Voice=Middle or Passive", "Voice=Middle"},
            {"Voice=Middle or Passive", "Voice=Passive"},
            {"Voice=Middle or Passive Deponent", "Voice=Middle Deponent"},
            {"Voice=Middle or Passive Deponent", "Voice=Passive Deponent"},
        };
        for (const auto& [wide, narrow] : overlapping) {
            if (distinct.contains(QLatin1String(wide)) && distinct.contains(QLatin1String(narrow)))
                dik_duk_review::addReason(out.reasons, QStringLiteral("final_choices_overlap_source_feature_notation"));
        }
    }
    return out;
}

std::optional<bool> DikDukFeatureNotation::literalFeatureChoicesDisjoint() const
{
    // Tested before the reasons, so that none means "not judged" and false means "judged and
    // failed". Person and tense_form aren't covered.
    if (!ruleKind
        || !featureIn(feature, {"case", "number", "gender", "state", "stem", "mood", "voice", "part_of_speech"}))
        return std::nullopt;
    if (!reasons.isEmpty())
        return false;
    // A note in brackets is cut off first: "X (a)" and "X (b)" both become "X", which clashes
    // between two choices but counts as one notation within a single choice.
    return choicesDisjoint(choiceNotations, [](const QString& notation) {
        const qsizetype cut = notation.indexOf(QStringLiteral(" ("));
        return (cut < 0 ? notation : notation.left(cut)).trimmed();
    });
}

std::optional<bool> DikDukFeatureNotation::literalNominalChoicesDisjoint() const
{
    if (!ruleKind || !featureIn(feature, {"case", "number", "gender", "state"}))
        return std::nullopt;
    if (!reasons.isEmpty())
        return false;
    // Compares the full texts, so "X (a)" and "X (b)" in two choices are disjoint here, while
    // literalFeatureChoicesDisjoint() says they aren't. The two verdicts can differ for the same
    // step.
    return choicesDisjoint(choiceNotations, [](const QString& notation) { return notation; });
}

json DikDukFeatureNotation::fingerprintValues() const
{
    // Both objects are keyed by choice code, so if two choices had the same code the later one
    // would replace the earlier.
    json literal = json::object();
    for (const auto& [code, isLiteral] : literalChoices)
        literal[code.toStdString()] = isLiteral;
    json notations = json::object();
    for (const auto& [code, list] : choiceNotations)
        notations[code.toStdString()] = jsonTextList(list);
    // The format tag and the table digest come first, so a change in either changes the
    // fingerprint even when the findings stay the same. Absent values are written as null to keep
    // the positions fixed.
    return json::array({"dik-duk-qualified-feature-notation-v5", dik_duk_tables::kFeatureNotationTableDigest,
                        dik_duk_review::optionalText(sourceKey), dik_duk_review::optionalText(feature), dik_duk_review::optionalText(ruleKind),
                        jsonTextList(ruleNotations), std::move(literal), std::move(notations),
                        optionalJsonBool(literalNominalChoicesDisjoint()),
                        optionalJsonBool(literalFeatureChoicesDisjoint()), jsonTextList(reasons)});
}

} // namespace zyv
