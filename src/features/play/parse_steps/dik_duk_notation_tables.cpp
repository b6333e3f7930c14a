/*
 * Maps compact morphology codes to the notations and labels that define them, by way of numbered
 * rows in one static rule table. For each pinned code the letters are turned into row numbers, a
 * fixed list of exceptions then replaces some of them, and codes that land on a contradictory row
 * are collected last, so these steps must keep their order. Beside that index stand a table of
 * accepted wording per answer choice and one of spelled-out roles for some Greek codes. The tables
 * are built together on first use and only read afterwards, which lets the lookups hand out
 * pointers and references into them. Two JSON functions write the contents out under sorted keys.
 */
#include "features/play/parse_steps/dik_duk_notation_tables.h"

#include "core/progression/scoring_v2/scoring_json.h"
#include "models/pinned_morph_ids.h"
#include "utils/morph_label_tables.h"

#include <QSet>

#include <algorithm>
#include <map>

namespace zyv::dik_duk_tables {

namespace {

// Row by row as the source defines its notations; the row number is the position.
const std::vector<NotationRule>& ruleRows()
{
    // Built on the first call and kept until the program ends, so references and pointers to
    // single rows stay valid for callers such as notationRule().
    static const std::vector<NotationRule> rows = [] {
        // An initializer_list does not own its elements. The arrays behind these members live as
        // long as the table that holds them, which is why the table is static and its text is
        // copied into QStrings below.
        struct Literal {
            const char* graded;
            const char* kind;
            std::initializer_list<const char*> notations;
            std::initializer_list<const char*> labels;
        };
        // The tables further down refer to these rows by bare number, 0 to 127, so inserting,
        // removing or reordering a row silently shifts what those numbers mean; a new row belongs
        // at the end. The graded letter is not a key: "A" stands on row 0 as Adjective, row 1 as
        // Accusative, row 35 as Active and row 53 as Aorist. Which one applies is decided by the
        // feature and the language, through the letter maps.
        static const Literal literal[] = {
        {"A", "literal_source_word_function", {"Function=Adjective"}, {"Adjective"}},  // 0
        {"A", "literal_source_nominal_role", {"Case=Accusative"}, {"Accusative"}},  // 1
        {"P", "literal_source_nominal_role", {"Number=Plural"}, {"Plural"}},  // 2
        {"F", "literal_source_nominal_role", {"Gender=Feminine"}, {"Feminine"}},  // 3
        {"M", "literal_source_nominal_role", {"Gender=Masculine"}, {"Masculine"}},  // 4
        {"N", "literal_source_nominal_role", {"Gender=Neuter"}, {"Neuter"}},  // 5
        {"S", "literal_source_nominal_role", {"Number=Singular"}, {"Singular"}},  // 6
        {"D", "literal_source_nominal_role", {"Case=Dative"}, {"Dative"}},  // 7
        {"G", "literal_source_nominal_role", {"Case=Genitive"}, {"Genitive"}},  // 8
        {"N", "literal_source_nominal_role", {"Case=Nominative"}, {"Nominative"}},  // 9
        {"V", "literal_source_nominal_role", {"Case=Vocative"}, {"Vocative"}},  // 10
        {"ADV", "literal_source_word_function", {"Function=Adverb"}, {"Adverb"}},  // 11
        {"ADV", "source_combined_or_conflicting_function_requires_review", {"Function=Adverb or adverb and particle combined"}, {}},  // 12
        {"C", "literal_source_word_function", {"Function=Reciprocal pronoun"}, {"Reciprocal pronoun"}},  // 13
        {"COND", "literal_source_word_function", {"Function=Conjunction"}, {"Conjunction"}},  // 14
        {"CONJ", "literal_source_word_function", {"Function=Conjunction"}, {"Conjunction"}},  // 15
        {"D", "literal_source_word_function", {"Function=Demonstrative pronoun"}, {"Demonstrative pronoun"}},  // 16
        {"F", "literal_source_word_function", {"Function=Reflexive pronoun"}, {"Reflexive pronoun"}},  // 17
        {"I", "literal_source_word_function", {"Function=Interrogative pronoun"}, {"Interrogative pronoun"}},  // 18
        {"INJ", "literal_source_word_function", {"Function=Interjection"}, {"Interjection"}},  // 19
        {"K", "literal_source_word_function", {"Function=Correlative pronoun"}, {"Correlative pronoun"}},  // 20
        {"N", "literal_source_word_function", {"Function=Noun"}, {"Noun"}},  // 21
        {"P", "literal_source_word_function", {"Function=Personal pronoun"}, {"Personal pronoun"}},  // 22
        {"PREP", "literal_source_word_function", {"Function=Preposition"}, {"Preposition"}},  // 23
        {"PRT", "source_combined_or_conflicting_function_requires_review", {"Function=Particle or Disjunctive"}, {}},  // 24
        {"PRT", "source_combined_or_conflicting_function_requires_review", {"Function=Interrogative Particle"}, {}},  // 25
        {"PRT", "source_qualified_particle_function_requires_review", {"Function=Negative Particle"}, {"Negative Particle"}},  // 26
        {"Q", "source_inclusive_function_requires_review", {"Function=Correlative or Interrogative pronoun"}, {}},  // 27
        {"R", "literal_source_word_function", {"Function=Relative pronoun"}, {"Relative pronoun"}},  // 28
        {"S", "literal_source_word_function", {"Function=Possessive pronoun"}, {"Possessive pronoun"}},  // 29
        {"T", "literal_source_word_function", {"Function=Definite article"}, {"Definite article"}},  // 30
        {"V", "literal_source_word_function", {"Function=Verb"}, {"Verb"}},  // 31
        {"1", "qualified_person_ordinal_wording", {"Person=1st"}, {"1st", "First", "First person"}},  // 32
        {"2A", "qualified_second_tense_wording", {"Tense=2nd Aorist"}, {"2nd Aorist", "Second Aorist"}},  // 33
        {"I", "literal_source_greek_verb_role", {"Mood=Indicative"}, {"Indicative"}},  // 34
        {"A", "literal_source_greek_verb_role", {"Voice=Active"}, {"Active"}},  // 35
        {"2", "qualified_person_ordinal_wording", {"Person=2nd"}, {"2nd", "Second", "Second person"}},  // 36
        {"3", "qualified_person_ordinal_wording", {"Person=3rd"}, {"3rd", "Third", "Third person"}},  // 37
        {"M", "literal_source_greek_verb_role", {"Mood=Imperative"}, {"Imperative"}},  // 38
        {"N", "source_form_in_legacy_mood_slot_requires_review", {"Form=Infinitive"}, {"Infinitive"}},  // 39
        {"O", "literal_source_greek_verb_role", {"Mood=Optative"}, {"Optative"}},  // 40
        {"P", "source_form_in_legacy_mood_slot_requires_review", {"Form=Participle"}, {"Participle"}},  // 41
        {"S", "literal_source_greek_verb_role", {"Mood=Subjunctive"}, {"Subjunctive"}},  // 42
        {"D", "literal_source_greek_verb_role", {"Voice=Middle Deponent"}, {"Middle Deponent"}},  // 43
        {"M", "literal_source_greek_verb_role", {"Voice=Middle"}, {"Middle"}},  // 44
        {"O", "literal_source_greek_verb_role", {"Voice=Passive Deponent"}, {"Passive Deponent"}},  // 45
        {"P", "literal_source_greek_verb_role", {"Voice=Passive"}, {"Passive"}},  // 46
        {"2F", "qualified_second_tense_wording", {"Tense=2nd Future"}, {"2nd Future", "Second Future"}},  // 47
        {"2L", "source_definition_conflicts_with_encoded_role", {"Tense=Pluperfect"}, {}},  // 48
        {"2L", "qualified_second_tense_wording", {"Tense=2nd Pluperfect"}, {"2nd Pluperfect", "Second Pluperfect"}},  // 49
        {"2P", "source_definition_conflicts_with_encoded_role", {"Tense=Present"}, {}},  // 50
        {"2R", "qualified_second_tense_wording", {"Tense=2nd Perfect"}, {"2nd Perfect", "Second Perfect"}},  // 51
        {"2R", "source_definition_conflicts_with_encoded_role", {"Tense=Perfect"}, {}},  // 52
        {"A", "literal_source_role", {"Tense=Aorist"}, {"Aorist"}},  // 53
        {"N", "source_inclusive_voice_wording_requires_review", {"Voice=Middle or Passive Deponent"}, {"Middle or Passive Deponent"}},  // 54
        {"F", "literal_source_role", {"Tense=Future"}, {"Future"}},  // 55
        {"I", "literal_source_role", {"Tense=Imperfect"}, {"Imperfect"}},  // 56
        {"E", "source_inclusive_voice_wording_requires_review", {"Voice=Middle or Passive"}, {"Middle or Passive"}},  // 57
        {"L", "literal_source_role", {"Tense=Pluperfect"}, {"Pluperfect"}},  // 58
        {"P", "literal_source_role", {"Tense=Present"}, {"Present"}},  // 59
        {"E", "source_definition_conflicts_with_encoded_role", {"Voice=Active"}, {}},  // 60
        {"R", "literal_source_role", {"Tense=Perfect"}, {"Perfect"}},  // 61
        {"M", "source_definition_conflicts_with_encoded_role", {"Mood=Indicative"}, {}},  // 62
        {"X", "literal_source_word_function", {"Function=Indefinite pronoun"}, {"Indefinite pronoun"}},  // 63
        {"s", "literal_source_semitic_role", {"Number=Singular"}, {"Singular"}},  // 64
        {"b", "source_inclusive_gender_wording_requires_review", {"Gender=Either gender"}, {"Either gender"}},  // 65
        {"a", "literal_source_semitic_role", {"State=Absolute"}, {"Absolute"}},  // 66
        {"c", "literal_source_semitic_role", {"State=Construct"}, {"Construct"}},  // 67
        {"d", "source_definite_state_wording_requires_review", {"State=Definite"}, {"Definite"}},  // 68
        {"p", "literal_source_semitic_role", {"Number=Plural"}, {"Plural"}},  // 69
        {"f", "literal_source_semitic_role", {"Gender=Feminine"}, {"Feminine"}},  // 70
        {"m", "literal_source_semitic_role", {"Gender=Masculine"}, {"Masculine"}},  // 71
        {"d", "literal_source_semitic_role", {"Number=Dual"}, {"Dual"}},  // 72
        {"C", "literal_source_word_function", {"Function=Conjunction"}, {"Conjunction"}},  // 73
        {"D", "literal_source_word_function", {"Function=Adverb"}, {"Adverb"}},  // 74
        {"l", "unresolved_source_role", {"Gender=Location"}, {}},  // 75
        {"t", "unresolved_source_role", {"Gender=Title"}, {}},  // 76
        {"P", "literal_source_word_function", {"Function=Pronoun"}, {"Pronoun"}},  // 77
        {"1", "qualified_person_ordinal_wording", {"Person=First"}, {"First", "First person"}},  // 78
        {"2", "qualified_person_ordinal_wording", {"Person=Second"}, {"Second", "Second person"}},  // 79
        {"3", "qualified_person_ordinal_wording", {"Person=Third"}, {"Third", "Third person"}},  // 80
        {"R", "literal_source_word_function", {"Function=Preposition"}, {"Preposition"}},  // 81
        {"S", "literal_source_word_function", {"Function=Suffix"}, {"Suffix"}},  // 82
        {"T", "literal_source_word_function", {"Function=Particle"}, {"Particle"}},  // 83
        {"p", "literal_source_role", {"Form=Perfect (hence Tense=Past/present; Mood=Indicative)"}, {"Perfect"}},  // 84
        {"H", "literal_source_semitic_stem", {"Stem=Hophal (hence Action=Causative/declarative; Voice=Passive)"}, {"Hophal"}},  // 85
        {"r", "literal_source_role", {"Form=Participle"}, {"Participle"}},  // 86
        {"c", "qualified_infinitive_form_and_state", {"Form=Infinitive", "State=Construct"}, {"Infinitive Construct"}},  // 87
        {"c", "unresolved_source_role", {}, {}},  // 88
        {"M", "literal_source_semitic_stem", {"Stem=Hithpaal (hence Action=Intensive/resultive/transtive; Voice=Reflexive/iterative)"}, {"Hithpaal"}},  // 89
        {"i", "literal_source_role", {"Form=Imperfect (hence Tense=Future/present; Mood=Indicative/jussive)"}, {"Imperfect"}},  // 90
        {"u", "qualified_conjunctive_imperfect_wording", {"Form=Conjunction+Imperfect (hence Tense=Future/present; Mood=Indicative)"}, {"Conjunction+Imperfect", "Conjunctive Imperfect"}},  // 91
        {"P", "literal_source_semitic_stem", {"Stem=Ithpaal (hence Action=Intensive/resultive/transtive; Voice=Passive)"}, {"Ithpaal"}},  // 92
        {"j", "qualified_imperfect_mood_wording", {"Form=Imperfect (hence Tense=Future/present; Mood=jussive)"}, {"Jussive"}},  // 93
        {"Q", "literal_source_semitic_stem", {"Stem=Peil (hence Action=Simple; Voice=Passive)"}, {"Peil"}},  // 94
        {"a", "literal_source_semitic_stem", {"Stem=Aphel (hence Action=Causative/declarative; Voice=Active)"}, {"Aphel"}},  // 95
        {"v", "literal_source_role", {"Form=Imperative (hence Tense=Present/future; Mood=Imperative)"}, {"Imperative"}},  // 96
        {"e", "literal_source_semitic_stem", {"Stem=Shaphel (hence Action=Causative/declarative; Voice=Active)"}, {"Shaphel"}},  // 97
        {"h", "literal_source_semitic_stem", {"Stem=Haphel (hence Action=Causative/declarative; Voice=Active)"}, {"Haphel"}},  // 98
        {"i", "literal_source_role", {"Form=Imperfect (hence Tense=Future/present; Mood=Indicative/cohortative)"}, {"Imperfect"}},  // 99
        {"c", "source_inclusive_gender_wording_requires_review", {"Gender=Either gender"}, {"Either gender"}},  // 100
        {"i", "literal_source_semitic_stem", {"Stem=Itpeel (hence Action=Simple; Voice=Reflexive/iterative)"}, {"Itpeel"}},  // 101
        {"p", "literal_source_semitic_stem", {"Stem=Pael (hence Action=Intensive/resultive/transtive; Voice=Active)"}, {"Pael"}},  // 102
        {"j", "qualified_imperfect_mood_wording", {"Form=Imperfect (hence Tense=Future/present; Mood=Jussive)"}, {"Jussive"}},  // 103
        {"q", "literal_source_semitic_stem", {"Stem=Peal (hence Action=Simple; Voice=Active)"}, {"Peal"}},  // 104
        {"u", "literal_source_semitic_stem", {"Stem=Hithpeel (hence Action=Intensive/resultive/transtive; Voice=Passive)"}, {"Hithpeel"}},  // 105
        {"i", "source_definition_conflicts_with_encoded_role", {"Form=Perfect (hence Tense=Past/present; Mood=Indicative/jussive)"}, {}},  // 106
        {"v", "literal_source_semitic_stem", {"Stem=Ishtaphel (hence Action=Causative/declarative; Voice=Reflexive/iterative)"}, {"Ishtaphel"}},  // 107
        {"D", "literal_source_semitic_stem", {"Stem=Nithpael (hence Action=Intensive/resultive/transtive; Voice=Passive)"}, {"Nithpael"}},  // 108
        {"q", "qualified_consecutive_sequential_wording", {"Form=Consecutive Perfect (hence Tense=Future/present; Mood=Indicative)"}, {"Consecutive Perfect", "Sequential Perfect"}},  // 109
        {"a", "qualified_infinitive_form_and_state", {"Form=Infinitive", "State=Absolute"}, {"Infinitive Absolute"}},  // 110
        {"a", "unresolved_source_role", {}, {}},  // 111
        {"s", "qualified_passive_participle_word_order", {"Form=Participle passive"}, {"Participle passive", "Passive participle"}},  // 112
        {"w", "qualified_consecutive_sequential_wording", {"Form=Consecutive Imperfect (hence Tense=Past/present; Mood=Indicative)"}, {"Consecutive Imperfect", "Sequential Imperfect"}},  // 113
        {"N", "literal_source_semitic_stem", {"Stem=Niphal (hence Action=Simple; Voice=Passive)"}, {"Niphal"}},  // 114
        {"C", "qualified_imperfect_mood_wording", {"Form=Imperfect (hence Tense=Future/present; Mood=Cohortative)"}, {"Cohortative"}},  // 115
        {"P", "literal_source_semitic_stem", {"Stem=Pual (hence Action=Intensive/resultive/transtive; Voice=Passive)"}, {"Pual"}},  // 116
        {"P", "literal_source_semitic_stem", {"Stem=Pual (hence Action=Intensive/resultive/transtive; Voice=Active)"}, {"Pual"}},  // 117
        {"c", "literal_source_semitic_stem", {"Stem=Tiphil (hence Action=Causative/declarative; Voice=Active)"}, {"Tiphil"}},  // 118
        {"h", "literal_source_semitic_stem", {"Stem=Hiphil (hence Action=Causative/declarative; Voice=Active)"}, {"Hiphil"}},  // 119
        {"j", "source_definition_conflicts_with_encoded_role", {"Form=Imperfect (hence Tense=Future/present; Mood=Cohortative)"}, {}},  // 120
        {"p", "literal_source_semitic_stem", {"Stem=Piel (hence Action=Intensive/resultive/transtive; Voice=Active)"}, {"Piel"}},  // 121
        {"q", "literal_source_semitic_stem", {"Stem=Qal (hence Action=Simple; Voice=Active)"}, {"Qal"}},  // 122
        {"q", "literal_source_semitic_stem", {"Stem=Qal (hence Action=Simple; Voice=Passive)"}, {"Qal"}},  // 123
        {"t", "literal_source_semitic_stem", {"Stem=Hithpael (hence Action=Intensive/resultive/transtive; Voice=Reflexive/iterative)"}, {"Hithpael"}},  // 124
        {"u", "literal_source_semitic_stem", {"Stem=Hothpaal (hence Action=Intensive/resultive/transtive; Voice=Passive)"}, {"Hothpaal"}},  // 125
        {"v", "literal_source_semitic_stem", {"Stem=Hishtaphel (hence Action=Causative/declarative; Voice=Reflexive/iterative)"}, {"Hishtaphel"}},  // 126
        {"c", "literal_source_word_function", {"Function=Conjunction"}, {"Conjunction"}},  // 127
        };
        std::vector<NotationRule> out;
        for (const auto& row : literal) {
            NotationRule rule{QString::fromUtf8(row.graded), QString::fromUtf8(row.kind), {}, {}};
            // Either list may be empty: row 12 has a notation but no accepted label, and rows 88
            // and 111 have neither. The rule is still added, because its position has to match its
            // number.
            for (const char* n : row.notations)
                rule.notations << QString::fromUtf8(n);
            for (const char* l : row.labels)
                rule.acceptedLabels << QString::fromUtf8(l);
            out.push_back(std::move(rule));
        }
        return out;
    }();
    return rows;
}

// "a 1; b 2 3": letter (or code) to row.
std::map<QString, int> rowsByCode(const char* text)
{
    // An item that does not have exactly two space-separated parts is skipped, and a letter listed
    // twice keeps its last row. Text that is not a number would come out of toInt() as 0, which is
    // a real row, so the second part must be numeric.
    std::map<QString, int> out;
    for (const QString& item : QString::fromLatin1(text).split(u';', Qt::SkipEmptyParts)) {
        const QStringList parts = item.split(u' ', Qt::SkipEmptyParts);
        if (parts.size() == 2)
            out[parts[0]] = parts[1].toInt();
    }
    return out;
}

// Matching is case-sensitive, which the Semitic maps rely on: in the Hebrew stem map "P" is row
// 116 and "p" is row 121. An unknown letter gives nullopt, which putFeatureRow() takes as a reason
// to write nothing.
std::optional<int> rowOf(const std::map<QString, int>& rows, const QString& code)
{
    const auto it = rows.find(code);
    return it == rows.end() ? std::nullopt : std::optional<int>(it->second);
}

// The feature of a code: an entry when its letter has a row.
void putFeatureRow(QHash<QString, int>& index, const QString& key, const char* feature, std::optional<int> row)
{
    // The key becomes "SYSTEM|CODE|feature". A letter without a row leaves no key behind, so
    // featureRuleRow() reports it as absent and not as some default row.
    if (row)
        index.insert(key + u'|' + QLatin1String(feature), *row);
}

// The letters are tested in fixed order: case, number, gender. "NSM" passes, while "1NS" fails
// because a digit is no case letter; that is how pronoun codes with a person are told apart from
// plain case endings. The length is checked first so that the indexing stays in range.
bool isCaseNumberGender(const QString& part)
{
    return part.size() == 3 && QStringView(u"ADGNV").contains(part[0]) && QStringView(u"SP").contains(part[1])
        && QStringView(u"MFN").contains(part[2]);
}

// Passes for a part such as "3S". It needs two characters where isCaseNumberGender() needs three,
// so no part can satisfy both tests.
bool isPersonNumber(const QString& part)
{
    return part.size() == 2 && QStringView(u"123").contains(part[0]) && QStringView(u"SP").contains(part[1]);
}

// Tense ("A" or "2A"), voice and mood of a Greek verb's second part.
struct GreekVerbParts {
    QString tense, voice, mood;
};

std::optional<GreekVerbParts> greekVerbParts(const QString& part)
{
    // A leading "2" belongs to the tense, which makes the tense two characters long. "2AAI" splits
    // into "2A", "A", "I", and "PAI" into "P", "A", "I".
    const qsizetype tenseLength = part.startsWith(u'2') ? 2 : 1;
    // The length must fit exactly, so a part with a letter too few or too many is rejected as a
    // whole. The letters themselves are not checked here; an unknown one simply finds no row
    // later.
    if (part.size() != tenseLength + 2)
        return std::nullopt;
    return GreekVerbParts{part.left(tenseLength), part.mid(tenseLength, 1), part.mid(tenseLength + 1, 1)};
}

// Enters the rows that a Greek code's letters stand for by default. For "G:N-NSM" these are
// part_of_speech 21, case 9, number 6 and gender 4. applyExceptions() later replaces the few that
// do not hold.
void addGreekFeatures(QHash<QString, int>& index, const QString& key, const QString& code)
{
    static const auto pos = rowsByCode("A 0; ADV 11; C 13; COND 14; CONJ 15; D 16; F 17; I 18; INJ 19; K 20; N 21; "
                                       "P 22; PREP 23; PRT 24; Q 27; R 28; S 29; T 30; V 31; X 63");
    static const auto grammaticalCase = rowsByCode("A 1; D 7; G 8; N 9; V 10");
    static const auto number = rowsByCode("P 2; S 6");
    static const auto gender = rowsByCode("F 3; M 4; N 5");
    // Row 50, the default for "2P", is itself of the contradictory kind, so a pinned code with
    // that tense ends up in the conflicting list without needing an entry among the exceptions.
    static const auto tense = rowsByCode("2A 33; 2F 47; 2L 49; 2P 50; 2R 51; A 53; F 55; I 56; L 58; P 59; R 61");
    static const auto voice = rowsByCode("A 35; D 43; E 57; M 44; N 54; O 45; P 46");
    static const auto mood = rowsByCode("I 34; M 38; N 39; O 40; P 41; S 42");
    static const auto person = rowsByCode("1 32; 2 36; 3 37");
    auto put = [&](const char* feature, const std::map<QString, int>& rows, const QString& letter) {
        putFeatureRow(index, key, feature, rowOf(rows, letter));
    };

    // Drops the two-character "G:" prefix and splits the rest at hyphens. split() returns at least
    // one element here, so parts[0] exists even for an empty remainder.
    const QStringList parts = code.mid(2).split(u'-');
    const QString& partOfSpeech = parts[0];
    put("part_of_speech", pos, partOfSpeech);
    // A code whose second part has another shape, such as a personal pronoun that starts with a
    // person digit, keeps its part_of_speech entry and gets no case, number or gender.
    if ((partOfSpeech == u"A" || partOfSpeech == u"N" || partOfSpeech == u"P") && parts.size() == 2
        && isCaseNumberGender(parts[1])) {
        put("case", grammaticalCase, parts[1].mid(0, 1));
        put("number", number, parts[1].mid(1, 1));
        put("gender", gender, parts[1].mid(2, 1));
    }
    if (partOfSpeech == u"V" && parts.size() >= 2) {
        const auto verb = greekVerbParts(parts[1]);
        // Leaving here keeps the part_of_speech entry already written, but the person is not
        // indexed either, since the verb part could not be split.
        if (!verb)
            return;
        put("tense_form", tense, verb->tense);
        // A verb with a fourth part gets no voice or mood entry. "G:V-AAI-2S-ARAM" is indexed with
        // tense_form 53 and person 36 alone, besides its part of speech; its voice and mood are
        // recorded by buildGreekRoles() instead.
        if (parts.size() <= 3) {
            put("voice", voice, verb->voice);
            put("mood", mood, verb->mood);
        }
        // Just the person is taken from a part such as "3S"; the number of a finite verb is not
        // indexed. A participle's "NSM" fails this test, so its case, number and gender are not
        // indexed either.
        if (parts.size() >= 3 && isPersonNumber(parts[2]))
            put("person", person, parts[2].left(1));
    }
}

// Reads letters by position, since these codes have no separators. "HVqp3ms" is Hebrew (H), verb
// (V), stem q 122, form p 84, person 3 80, gender m 71 and number s 64. With a leading A the same
// q would be stem row 104.
void addSemiticFeatures(QHash<QString, int>& index, const QString& key, const QString& code)
{
    // "C" and "c" are separate entries with separate rows, 73 and 127, although both rows read
    // Conjunction.
    static const auto pos = rowsByCode("A 0; C 73; D 74; N 21; P 77; R 81; S 82; T 83; V 31; c 127");
    static const auto gender = rowsByCode("b 65; c 100; f 70; l 75; m 71; t 76");
    // The single letter that closes an infinitive goes into the gender slot. Rows 88 and 111 carry
    // no notation and no label, so the feature is present in the index but defines nothing.
    static const auto infinitiveGender = rowsByCode("c 88; a 111");
    static const auto number = rowsByCode("d 72; p 69; s 64");
    static const auto state = rowsByCode("a 66; c 67; d 68");
    static const auto person = rowsByCode("1 78; 2 79; 3 80");
    // Hebrew and Aramaic need their own stem maps because they share letters with different
    // meanings: "p" is Piel on row 121 here and Pael on row 102 in the Aramaic map.
    static const auto hebrewStem = rowsByCode("D 108; H 85; N 114; P 116; c 118; h 119; p 121; q 122; t 124; u 125; v 126");
    static const auto aramaicStem =
        rowsByCode("H 85; M 89; P 92; Q 94; a 95; e 97; h 98; i 101; p 102; q 104; u 105; v 107");
    // "c" and "a" are left out on purpose of lookup: they depend on what follows them. With a
    // one-letter tail they come from infinitiveForm, and "c" before a person is handled
    // separately. A verb that ends right after "c" or "a" therefore gets no tense_form entry.
    static const auto form = rowsByCode("p 84; r 86; i 90; u 91; j 103; v 96; q 109; s 112; w 113");
    static const auto infinitiveForm = rowsByCode("c 87; a 110");
    auto put = [&](const char* feature, const std::map<QString, int>& rows, const QString& letter) {
        putFeatureRow(index, key, feature, rowOf(rows, letter));
    };
    auto putRow = [&](const char* feature, int row) { putFeatureRow(index, key, feature, row); };

    const QString partOfSpeech = code.mid(1, 1);
    const QString rest = code.mid(2);
    put("part_of_speech", pos, partOfSpeech);
    // The first letter of rest is passed over and not indexed. In "HNcmsa" gender, number and
    // state come from "msa", giving rows 71, 64 and 66.
    if ((partOfSpeech == u"A" || partOfSpeech == u"N") && rest.size() == 4) {
        put("gender", gender, rest.mid(1, 1));
        put("number", number, rest.mid(2, 1));
        put("state", state, rest.mid(3, 1));
    } else if (partOfSpeech == u"N" && rest.size() == 2) {
        // A noun with two letters after the part of speech has a gender slot but no number or
        // state. This is where the letters l and t can be met, which lead to the unresolved rows
        // 75 and 76.
        put("gender", gender, rest.mid(1, 1));
    } else if ((partOfSpeech == u"P" || partOfSpeech == u"S") && rest.size() == 4) {
        // Pronouns and suffixes put the person first and have no state, so the same three
        // positions are read differently than for nouns.
        put("person", person, rest.mid(1, 1));
        put("gender", gender, rest.mid(2, 1));
        put("number", number, rest.mid(3, 1));
    } else if (partOfSpeech == u"V" && rest.size() >= 2) {
        put("stem", code.startsWith(u'A') ? aramaicStem : hebrewStem, rest.mid(0, 1));
        const QString formLetter = rest.mid(1, 1);
        const QString tail = rest.mid(2);
        // A tail that opens with a person digit is read as person, gender, number; another
        // three-letter tail is read as gender, number and a last letter that is not indexed. The
        // flag also settles the form below, so it is worked out first.
        const bool personTail = tail.size() == 3 && QStringView(u"123").contains(tail[0]);
        // One letter after the form marks an infinitive. "HVqcc" gives tense_form 87 and gender
        // 88, and "HVqaa" gives 110 and 111.
        if (tail.size() == 1) {
            put("tense_form", infinitiveForm, formLetter);
            put("gender", infinitiveGender, tail);
        } else if (formLetter == u"c" && personTail) {
            // Before a person ending "c" means Cohortative, not Infinitive Construct, so the row
            // is set directly. "HVqc1cs" gets 115 where "HVqcc" gets 87.
            putRow("tense_form", 115);
        } else if (formLetter == u"i" && personTail && tail[0] == u'1') {
            // In the first person the Imperfect has its own notation, with cohortative in place of
            // jussive. "HVqi1cs" gets row 99 and "HVqi3ms" gets row 90 from the map; the accepted
            // label is the same.
            putRow("tense_form", 99);
        } else {
            put("tense_form", form, formLetter);
        }
        if (personTail) {
            put("person", person, tail.mid(0, 1));
            put("gender", gender, tail.mid(1, 1));
            put("number", number, tail.mid(2, 1));
        } else if (tail.size() == 3) {
            // For a participle such as "HVqrmsa" this gives gender 71 and number 64. The closing
            // state letter gets no entry under verbs.
            put("gender", gender, tail.mid(0, 1));
            put("number", number, tail.mid(1, 1));
        }
    }
}

// Where the source's own definition of a feature says otherwise than the default of its letter.
void applyExceptions(QHash<QString, int>& index)
{
    // Each key is a complete index key that has no spaces, so rowsByCode() can split it from its
    // row. For example "OT_WORD|HVqsmsa" has stem q, 122 by default, and is moved to 123, whose
    // notation is passive. A key misspelt here would add an entry of its own instead of correcting
    // one.
    const char* const exceptions =
        "NT_WORD|G:ADV-N|part_of_speech 12; NT_WORD|G:PRT-I|part_of_speech 25; NT_WORD|G:PRT-N|part_of_speech 26; "
        "NT_WORD|G:V-2LAI-1S|tense_form 48; NT_WORD|G:V-2LAI-2P|tense_form 48; NT_WORD|G:V-2LAI-2S|tense_form 48; "
        "NT_WORD|G:V-2LAI-3P|tense_form 48; NT_WORD|G:V-2RAP-GPN|tense_form 52; NT_WORD|G:V-2RPP-APF|tense_form 52; "
        "NT_WORD|G:V-2RPP-GSF|tense_form 52; NT_WORD|G:V-2RPP-NSM|tense_form 52; NT_WORD|G:V-PEP-ASM|voice 60; "
        "NT_WORD|G:V-RMM-2P|mood 62; NT_WORD|G:V-RMM-2S|mood 62; OT_WORD|AVPj3mp|tense_form 93; "
        "OT_WORD|AVvi3mp|tense_form 106; OT_WORD|HVPrmpa|stem 117; OT_WORD|HVhj1cs|tense_form 120; "
        "OT_WORD|HVqj1cs|tense_form 120; OT_WORD|HVqsfpa|stem 123; OT_WORD|HVqsfpc|stem 123; "
        "OT_WORD|HVqsfsa|stem 123; OT_WORD|HVqsfsc|stem 123; OT_WORD|HVqsmpa|stem 123; OT_WORD|HVqsmpc|stem 123; "
        "OT_WORD|HVqsmsa|stem 123; OT_WORD|HVqsmsc|stem 123";
    // insert() overwrites the row found from the letter. Run before the letters were read, these
    // entries would be overwritten in turn.
    for (const auto& [key, row] : rowsByCode(exceptions))
        index.insert(key, row);
}

// The tables that depend on one another, kept in one object so that they are filled together and a
// caller cannot see a half-built set.
struct DikDukTables {
    // From "SYSTEM|CODE|feature" to a row number of ruleRows().
    QHash<QString, int> featureIndex;
    // Sorted "SYSTEM|CODE" keys, without the feature.
    QStringList conflicting;
    // Keyed by "SYSTEM|LANGUAGE|POS|FEATURE|code", where POS is "*" for the part of speech itself.
    // choiceLabels has the same keys, as both are filled in the same step.
    QHash<QString, QStringList> choiceNotations;
    QHash<QString, QStringList> choiceLabels;
    // Keyed by "SYSTEM|CODE"; holds only the Greek codes whose shape buildGreekRoles() accepts.
    QHash<QString, GreekLiteralRole> greekRoles;
};

void buildFeatureIndex(DikDukTables& t)
{
    // Keys are made from the source system and the code together, so that equal code texts in the
    // two systems could not overwrite each other. A system other than NT_WORD is read by the
    // Semitic rules.
    for (const auto& pinned : pinnedMorphCodes()) {
        const QString key = pinned.sourceSystem + u'|' + pinned.code;
        if (pinned.sourceSystem == u"NT_WORD")
            addGreekFeatures(t.featureIndex, key, pinned.code);
        else
            addSemiticFeatures(t.featureIndex, key, pinned.code);
    }
    // Has to follow the loop and precede the scan below. Some contradictions, such as row 62 for
    // the mood of "G:V-RMM-2P", exist only once the exceptions are in.
    applyExceptions(t.featureIndex);
    // The codes whose own definition contradicts their letters are those with a feature on a row
    // of that kind.
    QSet<QString> conflicting;
    for (auto it = t.featureIndex.cbegin(); it != t.featureIndex.cend(); ++it) {
        // The row number indexes the rule table without a range check, so a number written in the
        // letter maps or the exceptions must be an existing row.
        if (ruleRows()[static_cast<size_t>(it.value())].kind == u"source_definition_conflicts_with_encoded_role")
            conflicting.insert(it.key().section(u'|', 0, 1));
    }
    // The set removes repeats when a code has several contradictory features, but its order is not
    // defined; sorting makes the list the same on each run.
    t.conflicting = QStringList(conflicting.begin(), conflicting.end());
    t.conflicting.sort();
}

// "SYSTEM LANGUAGE POS FEATURE: code rows; code rows", rows joined by "+", or "none".
void buildChoiceTables(DikDukTables& t)
{
    // These lists are kept by hand apart from the letter maps and differ from them in places. PRT
    // and Q have a row as parts of speech but are no entries here, and the tense "2P" has row 50
    // there but "none" here. A change to a letter may therefore be needed in both.
    static const char* const groups[] = {
        ("NT_WORD G * part_of_speech: A 0; ADV 11; C 13; COND 14; CONJ 15; D 16; F 17; I 18; INJ 19; K 20; N 21; "
         "P 22; PREP 23; R 28; S 29; T 30; V 31; X 63"),
        "NT_WORD G A case: A 1; D 7; G 8; N 9; V 10",
        "NT_WORD G A gender: F 3; M 4; N 5",
        "NT_WORD G A number: P 2; S 6",
        "NT_WORD G N case: A 1; D 7; G 8; N 9; V 10",
        "NT_WORD G N gender: F 3; M 4; N 5",
        "NT_WORD G N number: P 2; S 6",
        "NT_WORD G P case: A 1; D 7; G 8; N 9",
        "NT_WORD G P gender: F 3; M 4; N 5",
        "NT_WORD G P number: P 2; S 6",
        "NT_WORD G V mood: I 34; M 38; N 39; O 40; P 41; S 42",
        "NT_WORD G V person: 1 32; 2 36; 3 37",
        "NT_WORD G V tense_form: 2A 33; 2F 47; 2L 49; 2P none; 2R 51; A 53; F 55; I 56; L 58; P 59; R 61",
        "NT_WORD G V voice: A 35; D 43; E 57; M 44; N 54; O 45; P 46",
        "OT_WORD A * part_of_speech: A 0; C 73; D 74; N 21; P 77; R 81; S 82; T 83; V 31",
        "OT_WORD A A gender: b 65; f 70; m 71",
        "OT_WORD A A number: d 72; p 69; s 64",
        "OT_WORD A A state: a 66; c 67; d 68",
        "OT_WORD A N gender: b 65; f 70; l none; m 71; t none",
        "OT_WORD A N number: d 72; p 69; s 64",
        "OT_WORD A N state: a 66; c 67; d 68",
        "OT_WORD A P gender: b 65; f 70; m 71",
        "OT_WORD A P number: p 69; s 64",
        "OT_WORD A P person: 1 78; 2 79; 3 80",
        "OT_WORD A S gender: b 65; f 70; m 71",
        "OT_WORD A S number: p 69; s 64",
        "OT_WORD A S person: 1 78; 2 79; 3 80",
        "OT_WORD A V gender: c 100; f 70; m 71",
        "OT_WORD A V number: p 69; s 64",
        "OT_WORD A V person: 1 78; 2 79; 3 80",
        "OT_WORD A V stem: H 85; M 89; P 92; Q 94; a 95; e 97; h 98; i 101; p 102; q 104; u 105; v 107",
        "OT_WORD A V tense_form: c 87; i 99+90; j 103+93; p 84; r 86; u 91; v 96",
        "OT_WORD H * part_of_speech: A 0; C 73; D 74; N 21; P 77; R 81; S 82; T 83; V 31; c 127",
        "OT_WORD H A gender: b 65; f 70; m 71",
        "OT_WORD H A number: d 72; p 69; s 64",
        "OT_WORD H A state: a 66; c 67",
        "OT_WORD H N gender: b 65; f 70; l none; m 71; t none",
        "OT_WORD H N number: d 72; p 69; s 64",
        "OT_WORD H N state: a 66; c 67",
        "OT_WORD H P gender: b 65; f 70; m 71",
        "OT_WORD H P number: p 69; s 64",
        "OT_WORD H P person: 1 78; 2 79; 3 80",
        "OT_WORD H S gender: b 65; f 70; m 71",
        "OT_WORD H S number: p 69; s 64",
        "OT_WORD H S person: 1 78; 2 79; 3 80",
        "OT_WORD H V gender: a none; c 100; f 70; m 71",
        "OT_WORD H V number: p 69; s 64",
        "OT_WORD H V person: 1 78; 2 79; 3 80",
        "OT_WORD H V stem: D 108; H 85; N 114; P 117+116; c 118; h 119; p 121; q 122+123; t 124; u 125; v 126",
        "OT_WORD H V tense_form: C 115; a 110; c 87; i 99+90; j 103; p 84; q 109; r 86; s 112; u 91; v 96; w 113",
    };
    for (const char* group : groups) {
        const QString text = QString::fromLatin1(group);
        const qsizetype colon = text.indexOf(u':');
        // Turns the heading into a key prefix: "NT_WORD G A case" becomes "NT_WORD|G|A|case|", and
        // its entry "D 7" is stored under "NT_WORD|G|A|case|D".
        const QString prefix = text.left(colon).split(u' ', Qt::SkipEmptyParts).join(u'|') + u'|';
        for (const QString& entry : text.mid(colon + 1).split(u';', Qt::SkipEmptyParts)) {
            // Skipping empty parts removes the blank after each semicolon. Both parts are read
            // without a length check, so each entry needs a code and a row list, with no spaces
            // around "+".
            const QStringList parts = entry.split(u' ', Qt::SkipEmptyParts);
            QStringList notations, labels;
            // "none" still stores two empty lists. A lookup can thus tell a known choice without
            // wording, which gives an empty list, from an unknown choice, which gives a null
            // pointer.
            if (parts[1] != u"none") {
                for (const QString& row : parts[1].split(u'+')) {
                    const NotationRule& rule = ruleRows()[static_cast<size_t>(row.toInt())];
                    notations << rule.notations;
                    labels << rule.acceptedLabels;
                }
                // Joined rows often share a label. Hebrew "q 122+123" keeps two notations, active
                // and passive, but a single label Qal. The comparison is by case, so the Aramaic
                // "j 103+93" keeps both "Mood=Jussive" and "Mood=jussive". First appearance
                // decides the order, which makes the order of the rows count.
                notations.removeDuplicates();
                labels.removeDuplicates();
            }
            t.choiceNotations.insert(prefix + parts[0], notations);
            t.choiceLabels.insert(prefix + parts[0], labels);
        }
    }
}

// Looks a code up in a "code label; code label" string. The label is what follows the first space,
// so it may contain spaces itself: "2A 2nd Aorist" gives "2nd Aorist" for "2A".
QString greekPartLabel(const char* table, const QString& code)
{
    for (const QString& item : QString::fromLatin1(table).split(u';', Qt::SkipEmptyParts)) {
        const qsizetype space = item.trimmed().indexOf(u' ');
        if (item.trimmed().left(space) == code)
            return item.trimmed().mid(space + 1);
    }
    // A code that is not listed is returned unchanged, so the definition then shows the bare
    // letter instead of losing the field.
    return code;
}

// The literal roles of Greek participles, suffixed finite verbs and person or correlative
// pronouns, read off their letters.
void buildGreekRoles(DikDukTables& t)
{
    const char* const functions = "V Verb; F Reflexive pronoun; P Personal pronoun; K Correlative pronoun; "
                                  "Q Correlative or Interrogative pronoun";
    const char* const tenses = "P Present; F Future; A Aorist; R Perfect; 2A 2nd Aorist; 2R 2nd Perfect";
    const char* const voices = "A Active; M Middle; P Passive; D Middle Deponent; O Passive Deponent; "
                               "N Middle or Passive Deponent; E Middle or Passive";
    const char* const moods = "I Indicative; M Imperative";
    const char* const persons = "1 1st; 2 2nd; 3 3rd";
    const char* const cases = "A Accusative; D Dative; G Genitive; N Nominative; V Vocative";
    const char* const numbers = "S Singular; P Plural";
    const char* const genders = "M Masculine; F Feminine; N Neuter";

    for (const auto& pinned : pinnedMorphCodes()) {
        if (pinned.sourceSystem != u"NT_WORD")
            continue;
        // Same split as in addGreekFeatures(): the "G:" prefix goes and the hyphens separate the
        // parts.
        const QStringList parts = pinned.code.mid(2).split(u'-');
        const QString& pos = parts[0];
        GreekLiteralRole role;
        // The role carries the pinned id, so a reader of the role does not have to look the code
        // up again.
        role.classifierId = pinned.id;
        // Stores the raw letter, not its label. The calls run in a fixed order, and each dimension
        // is added at most once per role, so pairsObject() loses nothing when it turns them into
        // object keys.
        auto addRole = [&](const char* dimension, const QString& letter) {
            role.encodedRoles.emplace_back(QString::fromLatin1(dimension), letter);
        };
        addRole("partOfSpeech", pos);
        QString personLetter, caseLetter, numberLetter, genderLetter;
        bool participle = false;
        std::optional<GreekVerbParts> verb;
        if (pos == u"V" && parts.size() >= 3) {
            verb = greekVerbParts(parts[1]);
            // The participle is recognised by its case ending, not by its mood letter.
            participle = isCaseNumberGender(parts[2]);
            const bool suffixedFinite = parts.size() == 4 && isPersonNumber(parts[2]);
            // Two verb shapes go on: a participle with exactly three parts, such as "G:V-PAP-NSM",
            // and a finite verb with a person and a fourth part, such as "G:V-AOI-2P-ATT". An
            // ordinary finite verb like "G:V-PAI-3S" is skipped and has no literal role.
            if (!verb || (!participle && !suffixedFinite) || (participle && parts.size() != 3))
                continue;
            addRole("tenseForm", verb->tense);
            addRole("voice", verb->voice);
            addRole("mood", verb->mood);
            if (participle) {
                caseLetter = parts[2].mid(0, 1), numberLetter = parts[2].mid(1, 1), genderLetter = parts[2].mid(2, 1);
            } else {
                personLetter = parts[2].left(1), numberLetter = parts[2].mid(1, 1);
            }
        } else if (pos == u"F" && parts.size() == 2 && parts[1].size() == 4) {
            // Four letters with the person first: "3ASM" reads as person 3, case A, number S,
            // gender M.
            personLetter = parts[1].mid(0, 1), caseLetter = parts[1].mid(1, 1);
            numberLetter = parts[1].mid(2, 1), genderLetter = parts[1].mid(3, 1);
        } else if (pos == u"P" && parts.size() == 2 && parts[1].size() == 3 && QStringView(u"123").contains(parts[1][0])) {
            // Here the three letters are person, case and number, as in "1NS", and the gender
            // stays empty. The digit test keeps a pronoun part such as "ASM" out, which would
            // otherwise have its case read as a person.
            personLetter = parts[1].mid(0, 1), caseLetter = parts[1].mid(1, 1), numberLetter = parts[1].mid(2, 1);
        } else if ((pos == u"K" || pos == u"Q") && parts.size() == 2 && isCaseNumberGender(parts[1])) {
            caseLetter = parts[1].mid(0, 1), numberLetter = parts[1].mid(1, 1), genderLetter = parts[1].mid(2, 1);
        } else {
            // Leaves the code without an entry, so greekLiteralRole() returns null for it.
            continue;
        }
        // An empty letter means that the shape has no such dimension. The dimension is then left
        // out of the roles and, by the same tests below, out of the definition.
        if (!personLetter.isEmpty())
            addRole("person", personLetter);
        if (!caseLetter.isEmpty())
            addRole("grammaticalCase", caseLetter);
        if (!numberLetter.isEmpty())
            addRole("number", numberLetter);
        if (!genderLetter.isEmpty())
            addRole("gender", genderLetter);

        // The definition is spelled out from the letters in the order of the encoded roles.
        // "G:V-2AAP-NSM" gives "Function=Verb; Tense=2nd Aorist; Voice=Active; Form=Participle;
        // Case=Nominative; Number=Singular; Gender=Masculine".
        QStringList definition{QStringLiteral("Function=") + greekPartLabel(functions, pos)};
        if (verb) {
            // A participle is named as a form in the place where a finite verb has its mood,
            // though the encoded roles keep the letter under "mood" in both cases.
            definition << QStringLiteral("Tense=") + greekPartLabel(tenses, verb->tense)
                       << QStringLiteral("Voice=") + greekPartLabel(voices, verb->voice)
                       << (participle ? QStringLiteral("Form=Participle")
                                      : QStringLiteral("Mood=") + greekPartLabel(moods, verb->mood));
        }
        if (!personLetter.isEmpty())
            definition << QStringLiteral("Person=") + greekPartLabel(persons, personLetter);
        if (!caseLetter.isEmpty())
            definition << QStringLiteral("Case=") + greekPartLabel(cases, caseLetter);
        if (!numberLetter.isEmpty())
            definition << QStringLiteral("Number=") + greekPartLabel(numbers, numberLetter);
        if (!genderLetter.isEmpty())
            definition << QStringLiteral("Gender=") + greekPartLabel(genders, genderLetter);
        role.definition = definition.join(QStringLiteral("; "));

        // The adjustments below change the definition, the cues or the list of conflicting
        // dimensions. The encoded roles stay as the letters gave them, so a reader can compare the
        // two sides.
        const QString& code = pinned.code;
        if (code == u"G:V-AOI-2P-ATT") {
            role.definition += QStringLiteral("; Extra=Attic Greek form");
            role.cues = {{QStringLiteral("source_qualifier"), QStringLiteral("ATT")}};
        } else if (code == u"G:V-AAI-2S-ARAM" || code == u"G:V-AAM-2S-ARAM") {
            role.cues = {{QStringLiteral("source_qualifier"), QStringLiteral("ARAM")},
                         {QStringLiteral("original_language_cue"), QStringLiteral("A")}};
        } else if (code == u"G:V-2RAP-GPN" || code.startsWith(QStringLiteral("G:V-2RPP-"))) {
            // The text must match what was assembled above, label included; if the label for "2R"
            // changed in the tenses string, this replacement would find nothing and the conflict
            // would be listed without showing in the definition.
            role.definition.replace(QStringLiteral("Tense=2nd Perfect"), QStringLiteral("Tense=Perfect"));
            role.conflictingDimensions = {QStringLiteral("tenseForm")};
        } else if (code == u"G:V-PEP-ASM") {
            // Replaces the whole definition. The letters say E and A, Middle or Passive and
            // Accusative, while the definition says Active and Dative; these are the two
            // dimensions listed as conflicting.
            role.definition = QStringLiteral("Function=Verb; Tense=Present; Voice=Active; Form=Participle; "
                                             "Case=Dative; Number=Singular; Gender=Masculine");
            role.conflictingDimensions = {QStringLiteral("voice"), QStringLiteral("grammaticalCase")};
        }
        // The role is moved from, so it must not be used after this; the loop makes a fresh one
        // for the next code.
        t.greekRoles.insert(pinned.sourceSystem + u'|' + code, std::move(role));
    }
}

const DikDukTables& tables()
{
    // Filled on first use by one initialiser, which C++ runs once even when several threads arrive
    // together. The build functions may call ruleRows(), which has its own static, but must not
    // call tables() or a lookup that uses it, since that would re-enter this initialisation.
    static const DikDukTables t = [] {
        DikDukTables out;
        buildFeatureIndex(out);
        buildChoiceTables(out);
        buildGreekRoles(out);
        return out;
    }();
    return t;
}

json textList(const QStringList& texts)
{
    return jsonTextList(texts);
}

// Starts from json::object() so that an empty list, such as a role without cues, is written as an
// empty object; a default json value would be null.
json pairsObject(const std::vector<std::pair<QString, QString>>& pairs)
{
    json out = json::object();
    for (const auto& [key, value] : pairs)
        out[key.toStdString()] = value.toStdString();
    return out;
}

// The order of a QHash is unspecified and can differ between runs. Sorting the keys gives the JSON
// and the key lists a repeatable order.
template <typename Hash>
QStringList sortedKeys(const Hash& hash)
{
    QStringList keys = hash.keys();
    keys.sort();
    return keys;
}

} // namespace

std::optional<int> classifierId(const QString& sourceKey)
{
    return pinnedMorphIdForKey(sourceKey);
}

// Takes the complete key, such as "NT_WORD|G:N-NSM|case", which gives 9 when that code is pinned.
// The result can be passed to notationRule().
std::optional<int> featureRuleRow(const QString& featureKey)
{
    const auto& index = tables().featureIndex;
    const auto it = index.constFind(featureKey);
    return it == index.constEnd() ? std::nullopt : std::optional<int>(it.value());
}

// Rows outside 0 to 127 give null, negative ones included. The pointer leads into the static
// table; it is not owned by the caller and does not expire.
const NotationRule* notationRule(int row)
{
    const auto& rows = ruleRows();
    return row >= 0 && row < static_cast<int>(rows.size()) ? &rows[static_cast<size_t>(row)] : nullptr;
}

// Expects "SYSTEM|CODE" without a feature. The sorted list is copied once into a set, so repeated
// checks do not scan it.
bool isConflictingDefinitionCode(const QString& sourceKey)
{
    static const QSet<QString> codes(tables().conflicting.begin(), tables().conflicting.end());
    return codes.contains(sourceKey);
}

// Null means that the choice is not in the table. A choice listed as "none", such as
// "NT_WORD|G|V|tense_form|2P", gives a pointer to an empty list, so callers should test for both.
const QStringList* choiceNotations(const QString& choiceKey)
{
    const auto& table = tables().choiceNotations;
    const auto it = table.constFind(choiceKey);
    return it == table.constEnd() ? nullptr : &it.value();
}

const QStringList* choiceLabels(const QString& choiceKey)
{
    const auto& table = tables().choiceLabels;
    const auto it = table.constFind(choiceKey);
    return it == table.constEnd() ? nullptr : &it.value();
}

// Null for codes whose shape was skipped while building, which includes Greek nouns and ordinary
// finite verbs as well as codes of the other source system.
const GreekLiteralRole* greekLiteralRole(const QString& sourceKey)
{
    const auto& roles = tables().greekRoles;
    const auto it = roles.constFind(sourceKey);
    return it == roles.constEnd() ? nullptr : &it.value();
}

// Reads the label table of morph_tables and not the choice tables built here, so a key may be
// found in one and be absent from the other.
std::optional<QString> installedChoiceLabel(const QString& key)
{
    if (const QString* label = morph_tables::qualified().find(key))
        return *label;
    return std::nullopt;
}

const std::vector<NotationRule>& notationRules()
{
    return ruleRows();
}

const QHash<QString, int>& featureRuleIndex()
{
    return tables().featureIndex;
}

const QStringList& conflictingDefinitionCodes()
{
    return tables().conflicting;
}

// The keys of choiceNotations serve for both choice tables, because the two are filled with the
// same keys.
QStringList choiceKeys()
{
    return sortedKeys(tables().choiceNotations);
}

std::vector<QString> greekLiteralRoleKeys()
{
    const QStringList keys = sortedKeys(tables().greekRoles);
    return {keys.begin(), keys.end()};
}

const std::vector<std::pair<QString, QString>>& installedChoiceLabels()
{
    return morph_tables::qualified().entries();
}

json featureNotationTablesJson()
{
    const DikDukTables& t = tables();
    json classifiers = json::object();
    for (const auto& pinned : pinnedMorphCodes())
        classifiers[(pinned.sourceSystem + u'|' + pinned.code).toStdString()] = pinned.id;
    // The rules go out in row order without a number of their own: the position in this array is
    // the row that the values under "featureRules" refer to. Sorting or filtering it would break
    // that link.
    json rules = json::array();
    for (const auto& rule : ruleRows())
        rules.push_back(json::array({rule.gradedCode.toStdString(), rule.kind.toStdString(), textList(rule.notations),
                                     textList(rule.acceptedLabels)}));
    json index = json::object();
    for (const QString& key : sortedKeys(t.featureIndex))
        index[key.toStdString()] = t.featureIndex.value(key);
    json choices = json::object();
    for (const QString& key : sortedKeys(t.choiceNotations))
        choices[key.toStdString()] = json::array({textList(t.choiceNotations.value(key)), textList(t.choiceLabels.value(key))});
    // Taken as a copy, since the accessor returns a const reference to the shared entries; sorting
    // must leave their own order alone.
    auto labels = installedChoiceLabels();
    std::sort(labels.begin(), labels.end());
    json installed = json::object();
    for (const auto& [key, label] : labels)
        installed[key.toStdString()] = label.toStdString();
    json out = json::object();
    out["classifiers"] = std::move(classifiers);
    out["rules"] = std::move(rules);
    out["featureRules"] = std::move(index);
    out["conflictingCodes"] = textList(t.conflicting);
    out["choices"] = std::move(choices);
    out["installedLabels"] = std::move(installed);
    return out;
}

// Each role is written as an array read by position: classifier id, definition, encoded roles,
// conflicting dimensions, cues. Changing the order changes the meaning for a reader of the JSON.
json greekRoleTableJson()
{
    json out = json::object();
    for (const QString& key : sortedKeys(tables().greekRoles)) {
        // The pointer can be dereferenced without a test because the key was just taken from the
        // same table.
        const GreekLiteralRole& role = *greekLiteralRole(key);
        out[key.toStdString()] = json::array({role.classifierId, role.definition.toStdString(),
                                              pairsObject(role.encodedRoles), textList(role.conflictingDimensions),
                                              pairsObject(role.cues)});
    }
    return out;
}

} // namespace zyv::dik_duk_tables
