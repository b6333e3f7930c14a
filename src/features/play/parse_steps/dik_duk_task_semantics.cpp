/*
 * Checks one parse step's offered choices against fixed tables of what the source's codes mean,
 * and collects the outcome in a single result. With a verified segment, a chain of blocks picks
 * tables by language, source system and step dimension, filling in a definition, a source role per
 * choice, overlapping pairs and reasons. Order matters: later blocks overwrite roles and
 * definitions set earlier, and the gender overlap test reads the roles as they stand by then. The
 * notation and Greek role audits then run in either case and are merged in. The fingerprint turns
 * the finished result into a positional JSON array.
 */
#include "features/play/parse_steps/dik_duk_task_semantics.h"

#include "core/progression/scoring_v2/scoring_json.h"
#include "features/play/parse_steps/dik_duk_choice_provenance.h"
#include "features/play/parse_steps/dik_duk_segment_roles.h"
#include "features/play/parse_steps/dik_duk_game.h"

#include <QRegularExpression>

namespace zyv {

namespace {

using Dim = MorphLabelDimension;
using SemanticsTable = std::initializer_list<std::pair<const char*, const char*>>;

// Scans in table order and returns the value of the first exact, case-sensitive match, so a
// repeated key would hide its later rows. Keys are read as Latin-1 and should stay ASCII; values
// are read as UTF-8, which "Paragogic Hé" needs.
std::optional<QString> semanticsLookup(SemanticsTable table, const QString& key)
{
    for (const auto& [k, v] : table) {
        if (key == QLatin1String(k))
            return QString::fromUtf8(v);
    }
    return std::nullopt;
}

constexpr SemanticsTable kGreekParticleDefinitions = {
    {"G:PRT", "Function=Particle or Disjunctive"},
    {"G:ADV-N", "Function=Adverb or adverb and particle combined; Extra=Negative"},
    {"G:PRT-ARAM", "Function=Particle or Disjunctive; Original language=Transcribed from Aramaic"},
    {"G:PRT-I", "Function=Interrogative Particle; Extra=Interrogative"},
    {"G:PRT-N", "Function=Negative Particle; Extra=Negative; Extra=Negative"},
    {"G:INJ-HEB", "Function=Interjection; Original language=Transcribed from Hebrew"},
};
constexpr SemanticsTable kGreekVoiceRoles = {
    {"A", "Active"}, {"D", "Middle Deponent"}, {"M", "Middle"}, {"N", "Middle or Passive Deponent"},
    {"O", "Passive Deponent"}, {"P", "Passive"}, {"X", "indefinite voice"}, {"E", "Middle or Passive"},
    {"Q", "impersonal active"},
};
// Rows are (inclusive code, narrower code). The keys repeat, so this table has to be walked in
// full; semanticsLookup would stop at the first row for E or N.
constexpr SemanticsTable kInclusiveVoicePairs = {{"E", "M"}, {"E", "P"}, {"N", "D"}, {"N", "O"}};
constexpr SemanticsTable kAdjectiveExtras = {
    {"C", "Extra=Comparative"}, {"S", "Extra=Superlative"}, {"N", "Extra=Negative"}};
// The PRI value ends in "=", so cutting out the text after the last "=" gives nothing. The audit
// therefore names the expected PRI label itself.
constexpr SemanticsTable kNounExtras = {
    {"C", "Extra=Contracted form"}, {"LI", "Extra=Indeclinable Letter"},
    {"PRI", "Function=Indeclinable Proper Noun; Indeclinable="}};
constexpr SemanticsTable kGreekCaseNames = {
    {"A", "Accusative"}, {"D", "Dative"}, {"G", "Genitive"}, {"N", "Nominative"}, {"V", "Vocative"}};
constexpr SemanticsTable kGreekGenderNames = {{"M", "Masculine"}, {"F", "Feminine"}, {"N", "Neuter"}};
constexpr SemanticsTable kNtWordOverrides = {
    {"G:N-NSN-LI", "Function=Noun; Extra=Indeclinable Letter; Case=Nominative; Number=Singular; Gender=Neuter"}};
constexpr SemanticsTable kNtLexiconOverrides = {
    {"G:N-LI", "Function=Noun; Extra=Indeclinable Letter"},
    {"G:N-PRI", "Function=Indeclinable Proper Noun; Indeclinable="}};
// The definitions are kept as worded even where they differ from the code: for G:V-PEP-ASM the
// text says Dative, while kGreekCaseNames reads A as Accusative. Each hit also raises a conflict
// reason, so aligning the text with the code would defeat the entry.
constexpr SemanticsTable kConflictingGreekDefinitions = {
    {"G:V-PEP-ASM", "Function=Verb; Tense=Present; Voice=Active; Form=Participle; Case=Dative; Number=Singular; "
                    "Gender=Masculine"},
    {"G:V-RMM-2P", "Function=Verb; Tense=Perfect; Voice=Middle; Mood=Indicative; Person=2nd; Number=Plural"},
    {"G:V-RMM-2S", "Function=Verb; Tense=Perfect; Voice=Middle; Mood=Indicative; Person=2nd; Number=Singular"},
};
// Codes that can turn up among the choices of a case step although they stand for a person. Each
// one found there gets this role and a reason.
constexpr SemanticsTable kNotCases = {{"1", "Person=1st"}, {"2", "Person=2nd"}};
constexpr SemanticsTable kNotNumbers = {
    {"A", "Case=Accusative"}, {"D", "Case=Dative"}, {"G", "Case=Genitive"}, {"N", "Case=Nominative"},
    {"U", "Adj.Numb.=Indeclinable Numeral"}};
constexpr SemanticsTable kAdjectiveForms = {{"a", "Common"}, {"c", "Numerical"}, {"o", "Numerical position"}};
constexpr SemanticsTable kNounForms = {{"c", "Common"}, {"g", "Gentilic"}, {"p", "Proper"}, {"t", "Title"}};
constexpr SemanticsTable kPronounForms = {{"i", "Interrogative"}, {"p", "Personal"}};
constexpr SemanticsTable kSuffixForms = {
    {"d", "Directional"}, {"h", "Paragogic Hé"}, {"n", "Paragogic Nun"}, {"p", "Personal"}};
// The rows a and d each belong to one language only. The table can't express that, so the audit
// drops the row that doesn't fit the segment's language.
constexpr SemanticsTable kParticleForms = {
    {"a", "Definite article (Aramaic)"}, {"c", "Conditional"}, {"d", "Definite article (Hebrew)"},
    {"i", "Interrogative"}, {"j", "Interjection"}, {"m", "Demonstrative"}, {"n", "Negative"},
    {"o", "Object indicator"}, {"r", "Relative"}};
constexpr SemanticsTable kPartOfSpeechNames = {
    {"A", "Adjective"}, {"N", "Noun"}, {"P", "Pronoun"}, {"S", "Suffix"}, {"T", "Particle"}};
// b and c share one role, which is why kInclusiveGenderPairs also lists b with c.
constexpr SemanticsTable kHebrewGenderRoles = {
    {"m", "Gender=Masculine"}, {"f", "Gender=Feminine"}, {"b", "Gender=Either gender"}, {"c", "Gender=Either gender"}};
constexpr SemanticsTable kGreekGenderRoles = {
    {"M", "Gender=Masculine"}, {"F", "Gender=Feminine"}, {"N", "Gender=Neuter"}};
constexpr SemanticsTable kGreekNotGenders = {
    {"I", "Adj.Numb.=Indeclinable Numeral"}, {"P", "Number=Plural"}, {"S", "Number=Singular"}};
constexpr SemanticsTable kHebrewNotGenders = {
    {"a", "State=Absolute"}, {"l", "Gender=Location"}, {"t", "Gender=Title"}};
// a and c have other meanings in the gender tables: c is "Either gender" there. On an infinitive,
// the role from this table replaces the one set before.
constexpr SemanticsTable kInfinitiveStates = {{"a", "State=Absolute"}, {"c", "State=Construct"}};
constexpr SemanticsTable kInclusiveGenderPairs = {{"b", "m"}, {"b", "f"}, {"c", "m"}, {"c", "f"}, {"b", "c"}};

// Returns a copy of the initializer_list, which copies no rows. The rows live as long as the
// namespace-scope tables, so the result stays valid; a table local to this function would leave it
// dangling.
std::optional<SemanticsTable> partOfSpeechForms(QChar letter)
{
    switch (letter.unicode()) {
    case 'A': return kAdjectiveForms;
    case 'N': return kNounForms;
    case 'P': return kPronounForms;
    case 'S': return kSuffixForms;
    case 'T': return kParticleForms;
    default: return std::nullopt;
    }
}

// Replaces the role in place when the code is already listed, so each code appears once and keeps
// the position of its first setting. The audit relies on this to correct a role, as when c goes
// from "Gender=Either gender" to "State=Construct".
void setChoiceSourceRole(std::vector<std::pair<QString, QString>>& roles, const QString& code, const QString& role)
{
    for (auto& [c, r] : roles) {
        if (c == code) {
            r = role;
            return;
        }
    }
    roles.emplace_back(code, role);
}

// The pointer leads into the vector, so a later setChoiceSourceRole that appends can invalidate
// it. Use it before changing the roles again. Null means the code has no role.
const QString* choiceSourceRoleOf(const std::vector<std::pair<QString, QString>>& roles, const QString& code)
{
    for (const auto& [c, r] : roles) {
        if (c == code)
            return &r;
    }
    return nullptr;
}

// Compares the normalised keys rather than the raw text, so two spellings that labelKey maps to
// one key don't count as a conflict.
bool labelsAgree(const QString& a, const QString& b)
{
    return DikDukChoiceVocabulary::labelKey(a) == DikDukChoiceVocabulary::labelKey(b);
}

bool offers(const DikDukStep& step, const QString& code)
{
    return std::any_of(step.choices.begin(), step.choices.end(), [&](const DikDukChoice& c) { return c.code == code; });
}

} // namespace

// The array is positional and opens with a version tag, so moving, adding or dropping a value
// changes the fingerprint of every step. Roles become an object keyed by choice code; no entry is
// lost, because setChoiceSourceRole keeps the codes unique.
json DikDukTaskSemantics::fingerprintValues() const
{
    json pairs = json::array();
    for (const auto& pair : overlappingChoicePairs)
        pairs.push_back(json::array({jsonText(pair[0]), jsonText(pair[1])}));
    json roles = json::object();
    for (const auto& [code, role] : choiceSourceRoles)
        roles[code.toStdString()] = jsonText(role);
    return json::array({"dik-duk-source-task-semantics-v11", dik_duk_review::optionalText(sourceCode),
                        dik_duk_review::optionalText(fullDefinition),
                        dik_duk_review::optionalText(originalLanguageCue), jsonTextList(reasons), std::move(pairs),
                        std::move(roles), featureNotation.fingerprintValues(), greekRoleReview.fingerprintValues()});
}

// Without an exact segment the table checks are skipped and sourceCode stays unset, so the result
// holds only what the two delegated audits contribute.
DikDukTaskSemantics DikDukTaskSemantics::audit(const DikDukStep& step, const QString& language, const QString& code,
                                               bool exactSegment, const std::vector<DikDukMorphSlot>& codeSlots,
                                               const std::vector<DikDukStep>& steps)
{
    // Captures part of speech, case, number, gender and a one-letter extra, from which a
    // definition can be built. For G:A-NSM-C these are A, N, S, M and C.
    static const QRegularExpression extraDefinitionPattern(
        QStringLiteral("^G:([AN])-([ADGNV])([PS])([MFN])-([CNS])$"));
    // Wider than the pattern above: any run of capitals may follow, so G:N-NSN-LI matches here but
    // not there. It only decides which extras table applies.
    static const QRegularExpression extrasPattern(QStringLiteral("^G:([AN])-[ADGNV][PS][MFN]-([A-Z]+)$"));
    // Asks for at least one character after the part-of-speech letter, which also guarantees that
    // code[1] exists where it is read below.
    static const QRegularExpression hebrewFormPattern(QStringLiteral("^[HA][ANPST][A-Za-z0-9]+$"));
    static const QRegularExpression infinitivePattern(QStringLiteral("^[HA]V[A-Za-z][ac][ac]$"));
    static const QRegularExpression numeralPattern(QStringLiteral("^G:A-NUI(?:-[A-Z]+)?$"));
    // First and second person only, with case and number but no gender letter, as in G:P-1GS.
    static const QRegularExpression pronounPattern(QStringLiteral("^G:P-[12][ADGNV][PS](?:-[A-Z]+)?$"));

    DikDukTaskSemantics out;
    // A step without a source system matches none of the four names, so the checks tied to a
    // system are passed over.
    const QString system = step.sourceSystem.value_or(QString());
    const bool greek = language == u"G";
    const bool hebrewOrAramaic = language == u"H" || language == u"A";
    const bool ntSystem = system == u"NT_WORD" || system == u"NT_LEXICON";
    const bool otSystem = system == u"OT_WORD" || system == u"OT_LEXICON";
    auto add = [&](const char* reason) { dik_duk_review::addReason(out.reasons, QString::fromLatin1(reason)); };

    if (exactSegment) {
        // Greek particles and voices.
        if (greek && ntSystem) {
            // The definition depends on the code alone, whatever the step's dimension. G:PRT-N
            // gets its definition here without a reason, while the other five codes raise at least
            // one.
            if (const auto definition = semanticsLookup(kGreekParticleDefinitions, code)) {
                out.fullDefinition = definition;
                if (code == u"G:PRT" || code == u"G:PRT-I" || code == u"G:PRT-ARAM")
                    add("source_qualifier_role_conflicts_with_installed_pos");
                if (code == u"G:ADV-N")
                    add("combined_adverb_particle_role_requires_review");
                if (code == u"G:PRT-ARAM")
                    out.originalLanguageCue = QStringLiteral("A");
                else if (code == u"G:INJ-HEB")
                    out.originalLanguageCue = QStringLiteral("H");
                if (out.originalLanguageCue)
                    add("transcribed_task_language_allocation_requires_review");
            }
            if (step.dimension == Dim::voice) {
                // A choice whose code has no voice role is passed over silently; only a known code
                // under a different label is a conflict.
                for (const auto& choice : step.choices) {
                    const auto role = semanticsLookup(kGreekVoiceRoles, choice.code);
                    if (role && !labelsAgree(*role, choice.label))
                        add("final_choice_conflicts_with_source_voice_role");
                }
                bool overlapping = false;
                // Both codes of a row must be on offer. With E, M and P offered, the pairs E/M and
                // E/P are recorded, but the reason is added once, after the loop.
                for (const auto& [wide, narrow] : kInclusiveVoicePairs) {
                    if (offers(step, QLatin1String(wide)) && offers(step, QLatin1String(narrow))) {
                        out.overlappingChoicePairs.push_back({QLatin1String(wide), QLatin1String(narrow)});
                        overlapping = true;
                    }
                }
                if (overlapping)
                    add("final_choices_overlap_inclusive_source_voice");
            }
        }

        // Greek nominal extras.
        if (greek) {
            const auto built = extraDefinitionPattern.match(code);
            if (system == u"NT_WORD" && built.hasMatch()) {
                const bool adjective = built.captured(1) == u"A";
                // The pattern lets C, N and S through for both parts of speech, but kNounExtras
                // knows only C of these. A noun ending in -N or -S therefore gets no definition
                // here.
                if (const auto extra = semanticsLookup(adjective ? kAdjectiveExtras : kNounExtras, built.captured(5))) {
                    // G:A-NSM-C gives "Function=Adjective; Case=Nominative; Number=Singular;
                    // Gender=Masculine; Extra=Comparative". G:N-DPM-C alone carries a name type,
                    // placed just before the extra.
                    out.fullDefinition = QStringLiteral("Function=") + (adjective ? QStringLiteral("Adjective") : QStringLiteral("Noun"))
                        + QStringLiteral("; Case=") + semanticsLookup(kGreekCaseNames, built.captured(2)).value_or(QString())
                        + QStringLiteral("; Number=") + (built.captured(3) == u"P" ? QStringLiteral("Plural") : QStringLiteral("Singular"))
                        + QStringLiteral("; Gender=") + semanticsLookup(kGreekGenderNames, built.captured(4)).value_or(QString())
                        + QStringLiteral("; ") + (code == u"G:N-DPM-C" ? QStringLiteral("Name type=Gentilic; ") : QString())
                        + *extra;
                }
            }
            std::optional<QString> override;
            if (system == u"NT_WORD")
                override = semanticsLookup(kNtWordOverrides, code);
            else if (system == u"NT_LEXICON")
                override = semanticsLookup(kNtLexiconOverrides, code);
            if (override)
                out.fullDefinition = override;
            // Chooses the table that explains the step's choices. An overridden word code already
            // matches the suffix pattern, so the second branch serves the two lexicon codes,
            // G:N-LI and G:N-PRI.
            std::optional<SemanticsTable> extras;
            const auto suffixed = extrasPattern.match(code);
            if (system == u"NT_WORD" && suffixed.hasMatch())
                extras = suffixed.captured(1) == u"A" ? kAdjectiveExtras : kNounExtras;
            else if (override)
                extras = kNounExtras;
            if (extras && step.dimension == Dim::properType) {
                for (const auto& choice : step.choices) {
                    // These two codes have a row in the table but not in this source system, so
                    // they get neither a role nor a reason.
                    if ((choice.code == u"C" && system == u"NT_LEXICON") || (choice.code == u"PRI" && system == u"NT_WORD"))
                        continue;
                    const auto entry = semanticsLookup(*extras, choice.code);
                    if (!entry)
                        continue;
                    setChoiceSourceRole(out.choiceSourceRoles, choice.code, *entry);
                    // "Extra=Comparative" is cut down to "Comparative" before the label is
                    // compared.
                    const QString expected = choice.code == u"PRI" ? QStringLiteral("Indeclinable Proper Noun")
                                                                   : entry->mid(entry->lastIndexOf(u'=') + 1);
                    if (!labelsAgree(expected, choice.label))
                        add("final_choice_conflicts_with_source_nominal_extra");
                }
            }
        }

        // Greek word definitions.
        if (greek && system == u"NT_WORD") {
            if (const auto conflicting = semanticsLookup(kConflictingGreekDefinitions, code)) {
                add("source_full_definition_conflicts_with_encoded_roles");
                out.fullDefinition = conflicting;
            }
            const bool caseStep = step.dimension == Dim::grammaticalCase;
            if (caseStep || step.dimension == Dim::number) {
                for (const auto& choice : step.choices) {
                    // A hit means the choice isn't a value of the asked feature at all: code 1 in
                    // a case step gets "Person=1st". Choices that miss the table, such as real
                    // cases, get no role from this loop.
                    if (const auto role = semanticsLookup(caseStep ? kNotCases : kNotNumbers, choice.code)) {
                        setChoiceSourceRole(out.choiceSourceRoles, choice.code, *role);
                        add(caseStep ? "final_choice_code_is_not_source_case" : "final_choice_code_is_not_source_number");
                    }
                }
            }
        }

        if (language == u"H" && system == u"OT_WORD" && code == u"HVPt3ms")
            add("source_full_definition_unavailable");

        // Hebrew and Aramaic part-of-speech forms.
        if (hebrewOrAramaic && system == u"OT_WORD" && hebrewFormPattern.match(code).hasMatch()
            && code.left(1) == language && step.dimension == Dim::properType) {
            const QChar p = code[1];
            for (const auto& choice : step.choices) {
                std::optional<QString> role;
                if (const auto forms = partOfSpeechForms(p))
                    role = semanticsLookup(*forms, choice.code);
                // Each language has its own article code: d for Hebrew, a for Aramaic. The other
                // language's code is treated as having no role, so it is reported below instead of
                // being stored.
                if (p == u'T' && ((language == u"H" && choice.code == u"a") || (language == u"A" && choice.code == u"d")))
                    role.reset();
                if (!role) {
                    add("final_choice_has_no_source_pos_form_role");
                    continue;
                }
                // For a code starting HN, choice g becomes "Function=Noun; Form=Gentilic". The
                // label is compared with the bare form, "Gentilic", not with this whole text.
                setChoiceSourceRole(out.choiceSourceRoles, choice.code,
                                    QStringLiteral("Function=") + semanticsLookup(kPartOfSpeechNames, QString(p)).value_or(QString())
                                        + QStringLiteral("; Form=") + *role);
                if (!labelsAgree(*role, choice.label))
                    add("final_choice_conflicts_with_source_pos_form_role");
            }
        }

        // Gender.
        if (step.dimension == Dim::gender && ((greek && ntSystem) || (hebrewOrAramaic && otSystem))) {
            // Ordinary gender codes get their role first, then codes that mean something else are
            // marked and reported. For Hebrew and Aramaic that second check is limited to OT_WORD;
            // in OT_LEXICON the letters a, l and t stay without a role.
            for (const auto& choice : step.choices) {
                if (const auto role = semanticsLookup(greek ? kGreekGenderRoles : kHebrewGenderRoles, choice.code))
                    setChoiceSourceRole(out.choiceSourceRoles, choice.code, *role);
                if (greek) {
                    if (const auto role = semanticsLookup(kGreekNotGenders, choice.code)) {
                        setChoiceSourceRole(out.choiceSourceRoles, choice.code, *role);
                        add("final_choice_code_is_not_source_gender");
                    }
                } else if (system == u"OT_WORD") {
                    if (const auto role = semanticsLookup(kHebrewNotGenders, choice.code)) {
                        setChoiceSourceRole(out.choiceSourceRoles, choice.code, *role);
                        add(choice.code == u"a" ? "final_choice_has_source_state_role"
                                                : "final_choice_has_source_nominal_type_role");
                    }
                }
            }
            if (hebrewOrAramaic) {
                // Must follow the loop above, which has already given an offered c the role
                // "Gender=Either gender". For HVqcc with correct code c, this turns it into
                // "State=Construct". Only the correct code is changed, not the other choices.
                if (infinitivePattern.match(code).hasMatch()) {
                    if (const auto state = semanticsLookup(kInfinitiveStates, step.correctCode)) {
                        setChoiceSourceRole(out.choiceSourceRoles, step.correctCode, *state);
                        add("source_infinitive_state_is_not_gender");
                    }
                }
                // Looks at the role as it stands now, not at the letter. A c just turned into a
                // state no longer counts as a gender, so c and m on such an infinitive aren't
                // reported as overlapping, while b and m still are.
                const auto genderRole = [&](const char* code) {
                    const QString* role = choiceSourceRoleOf(out.choiceSourceRoles, QLatin1String(code));
                    return role && role->startsWith(QStringLiteral("Gender=")) && offers(step, QLatin1String(code));
                };
                bool overlapping = false;
                for (const auto& [wide, narrow] : kInclusiveGenderPairs) {
                    if (genderRole(wide) && genderRole(narrow)) {
                        out.overlappingChoicePairs.push_back({QLatin1String(wide), QLatin1String(narrow)});
                        overlapping = true;
                    }
                }
                if (overlapping)
                    add("final_choices_overlap_inclusive_source_gender");
            }
        }

        // These two reasons depend on the code alone and not on the choices, so they are raised
        // even when every choice above was in order.
        if (greek && ntSystem
            && (step.dimension == Dim::grammaticalCase || step.dimension == Dim::number || step.dimension == Dim::gender)) {
            if (numeralPattern.match(code).hasMatch())
                add("indeclinable_numeral_nominal_features_require_review");
            if (pronounPattern.match(code).hasMatch())
                add("source_pronoun_feature_roles_require_review");
        }
    }

    // Runs without an exact segment too; the flag is passed on so that the callee can tell. Its
    // reasons are merged after those found above and before the Greek role audit's.
    out.featureNotation = DikDukFeatureNotation::audit(step, language, code, exactSegment);
    for (const QString& reason : out.featureNotation.reasons)
        dik_duk_review::addReason(out.reasons, reason);
    out.greekRoleReview = DikDukGreekRoleReview::audit(step, language, code, steps, exactSegment, codeSlots);
    for (const QString& reason : out.greekRoleReview.reasons)
        dik_duk_review::addReason(out.reasons, reason);
    // Both fields are taken over together, even when the review left one unset. This has to come
    // last, since it overrides whatever the tables supplied.
    if (out.greekRoleReview.sourceQualifier) {
        out.fullDefinition = out.greekRoleReview.fullDefinition;
        out.originalLanguageCue = out.greekRoleReview.originalLanguageCue;
    }
    if (exactSegment)
        out.sourceCode = code;
    return out;
}

} // namespace zyv
