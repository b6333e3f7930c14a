/*
 * Turns short morphology codes into labels through a set of constant lookup tables. A table holds
 * its entries twice: in a vector that keeps the written order for listing, and in a hash that
 * answers single lookups. The constructor fills both and no method changes them afterwards. Each
 * accessor builds its table on the first call and then hands out the same object, so callers need
 * no set-up step. Most tables are keyed by the bare code, the qualified one by a joined string
 * that also says where the code came from. A lookup stays within the table asked, with no fallback
 * to another.
 */
#include "utils/morph_label_tables.h"

namespace zyv::morph_tables {

LabelTable::LabelTable(std::initializer_list<std::pair<const char*, const char*>> entries)
{
    m_entries.reserve(entries.size());
    for (const auto& [code, label] : entries) {
        const QString c = QString::fromUtf8(code);
        const QString l = QString::fromUtf8(label);
        // Both containers share the same string data, since copying a QString only raises a
        // reference count.
        m_entries.emplace_back(c, l);
        // Inserting a key that is already present replaces its label, while the vector keeps both
        // rows. With {"A", "x"} followed by {"A", "y"}, find("A") gives "y" but size() is 2, so
        // codes within a table should stay distinct.
        m_byCode.insert(c, l);
    }
}

LabelTable::LabelTable(std::vector<std::pair<QString, QString>> entries)
    : m_entries(std::move(entries))
{
    // The loop has to read m_entries, because the parameter was moved from in the initializer
    // above. Here too the last of several equal codes wins the lookup.
    for (const auto& [code, label] : m_entries)
        m_byCode.insert(code, label);
}

// Gives the address of the label inside the hash, not a copy. The pointer is good only as long as
// the table lives, which for the static tables below means until static objects are destroyed at
// exit.
const QString* LabelTable::find(const QString& code) const
{
    auto it = m_byCode.constFind(code);
    // Null means the code is not listed, which keeps that case apart from a listed code with an
    // empty label. Callers must test it before dereferencing.
    return it == m_byCode.constEnd() ? nullptr : &it.value();
}

// Defines fn() around a function-local static, which C++ initializes once, on the first call, even
// when several threads arrive together. The macro is variadic because the preprocessor also splits
// at commas inside braces: {"s", "singular"}, {"p", "plural"} arrives as four pieces, and
// __VA_ARGS__ joins them again. The braces around it select the initializer_list constructor.
#define ZYV_TABLE(fn, ...)                                                                         \
    const LabelTable& fn()                                                                         \
    {                                                                                              \
        static const LabelTable table{__VA_ARGS__};                                                \
        return table;                                                                              \
    }

// Nothing folds case or splits a code, so each spelling needs its own row: stem() has "p" for Piel
// and "P" for Pual, gender() lists both "m" and "M" as Masculine, and tenseForm() carries "2A"
// whole. Tables that look alike are not interchangeable: "P" is "Pronominal suffix" in
// suffixKind() but "Possessive suffix" in lexiconSuffixKind(). Row order has no effect on find(),
// but it is the order entries() returns.
ZYV_TABLE(language, {"H", "Hebrew"}, {"A", "Aramaic"}, {"G", "Greek"})

ZYV_TABLE(partOfSpeech, {"A", "Adjective"}, {"ADV", "Adverb"}, {"Adv", "Adverb"},
          {"C", "Conjunction"}, {"c", "Conjunction"}, {"COND", "Conditional particle"},
          {"Cond", "Conditional particle"}, {"CONJ", "Conjunction"}, {"Conj", "Conjunction"},
          {"D", "Adverb"}, {"DemP", "Demonstrative pronoun"}, {"F", "Reflexive pronoun"},
          {"G:", "Greek"}, {"I", "Interjection"}, {"INJ", "Interjection"},
          {"Intg", "Interrogative"}, {"Intj", "Interjection"}, {"K", "Correlative pronoun"},
          {"N", "Noun"}, {"Neg", "Negative particle"}, {"P", "Pronoun"}, {"PREP", "Preposition"},
          {"PRT", "Particle"}, {"Part", "Particle"}, {"PerP", "Personal pronoun"},
          {"Prep", "Preposition"}, {"Prefix", "Prefix"}, {"Punct.", "Punctuation"},
          {"Q", "Interrogative pronoun"}, {"R", "Preposition"}, {"RelP", "Relative pronoun"},
          {"IndP", "Indefinite pronoun"}, {"S", "Suffix"}, {"Ss3m", "Third masculine singular suffix"},
          {"Suffix", "Suffix"}, {"T", "Article"}, {"V", "Verb"}, {"X", "Particle"})

ZYV_TABLE(stem, {"q", "Qal"}, {"N", "Niphal"}, {"p", "Piel"}, {"P", "Pual"}, {"h", "Hiphil"},
          {"H", "Hophal"}, {"t", "Hithpael"}, {"o", "Polel"}, {"O", "Polal"}, {"r", "Hithpolel"},
          {"m", "Poel"}, {"M", "Poal"}, {"k", "Palel"}, {"K", "Pulal"}, {"Q", "Qal passive"},
          {"f", "Hithpalpel"}, {"D", "Nithpael"}, {"a", "Peal"}, {"i", "Peal"}, {"u", "Pael"},
          {"c", "Haphel"}, {"e", "Aphel"}, {"j", "Ithpeel"}, {"l", "Ithpaal"}, {"v", "Ithpeel"})

ZYV_TABLE(tenseForm, {"p", "Perfect"}, {"q", "Sequential perfect"}, {"i", "Imperfect"},
          {"u", "Conjunctive Imperfect"}, {"w", "Sequential imperfect"}, {"v", "Imperative"},
          {"r", "Participle"}, {"s", "Passive participle"}, {"a", "Infinitive Absolute"},
          {"c", "Infinitive Construct"}, {"C", "Cohortative"}, {"j", "Jussive"},
          {"t", "Participle"}, {"P", "Present"}, {"I", "Imperfect"}, {"F", "Future"},
          {"A", "Aorist"}, {"R", "Perfect"}, {"L", "Pluperfect"}, {"2A", "Second aorist"},
          {"2P", "Second present"}, {"2F", "Second future"}, {"2R", "Second perfect"},
          {"2L", "Second pluperfect"})

ZYV_TABLE(voice, {"A", "Active"}, {"M", "Middle"}, {"P", "Passive"}, {"E", "Middle or passive"},
          {"D", "Deponent"}, {"O", "Middle deponent"}, {"N", "Passive deponent"},
          {"Q", "Impersonal active"}, {"X", "No voice stated"})

ZYV_TABLE(mood, {"I", "Indicative"}, {"S", "Subjunctive"}, {"O", "Optative"}, {"M", "Imperative"},
          {"N", "Infinitive"}, {"P", "Participle"})

ZYV_TABLE(person, {"1", "First person"}, {"2", "Second person"}, {"3", "Third person"})

ZYV_TABLE(gender, {"m", "Masculine"}, {"M", "Masculine"}, {"f", "Feminine"}, {"F", "Feminine"},
          {"n", "Neuter"}, {"N", "Neuter"}, {"b", "Both genders"}, {"a", "Absolute form"},
          {"c", "Common"}, {"l", "Location"}, {"t", "Title"}, {"S", "Singular"}, {"P", "Plural"},
          {"I", "Indeclinable"})

ZYV_TABLE(number, {"s", "Singular"}, {"S", "Singular"}, {"p", "Plural"}, {"P", "Plural"},
          {"d", "Dual"}, {"D", "Dual"}, {"N", "Nominative"}, {"G", "Genitive"},
          {"A", "Accusative"}, {"U", "Uninflected"})

ZYV_TABLE(grammaticalCase, {"N", "Nominative"}, {"G", "Genitive"}, {"D", "Dative"},
          {"A", "Accusative"}, {"V", "Vocative"}, {"1", "First person"}, {"2", "Second person"})

ZYV_TABLE(state, {"a", "Absolute"}, {"c", "Construct"}, {"d", "Determined"})

ZYV_TABLE(properType, {"c", "Common"}, {"p", "Proper"}, {"g", "Gentilic"}, {"L", "Location"},
          {"T", "Title"}, {"P", "Person"}, {"G", "Group"}, {"I", "Indeclinable"},
          {"C", "Comparative"}, {"S", "Superlative"}, {"N", "Negative"}, {"a", "Absolute"},
          {"o", "Ordinal"}, {"t", "Title"}, {"LG", "Location gentilic"},
          {"LI", "Indeclinable location"}, {"NUI", "Numeral"}, {"PG", "Proper Gentilic"},
          {"TG", "Title Gentilic"}, {"ARAM", "Transcribed from Aramaic"},
          {"HEB", "Transcribed from Hebrew"}, {"PRI", "Indeclinable proper noun"})

ZYV_TABLE(pgnGender, {"b", "Both genders"}, {"c", "Common"}, {"m", "Masculine"}, {"f", "Feminine"},
          {"n", "Neuter"}, {"M", "Masculine"}, {"F", "Feminine"}, {"N", "Neuter"})

ZYV_TABLE(pgnNumber, {"s", "Singular"}, {"p", "Plural"}, {"d", "Dual"}, {"S", "Singular"},
          {"P", "Plural"}, {"D", "Dual"})

ZYV_TABLE(suffixKind, {"P", "Pronominal suffix"}, {"O", "Object suffix"}, {"S", "Subject suffix"})
ZYV_TABLE(suffixNumber, {"s", "singular"}, {"p", "plural"})
ZYV_TABLE(suffixPerson, {"1", "first person"}, {"2", "second person"}, {"3", "third person"})
ZYV_TABLE(suffixGender, {"c", "common"}, {"m", "masculine"}, {"f", "feminine"})
ZYV_TABLE(lexiconSuffixKind, {"O", "Object suffix"}, {"P", "Possessive suffix"},
          {"S", "Subject suffix"})
ZYV_TABLE(lexiconSuffixNumber, {"s", "Singular"}, {"p", "Plural"})
ZYV_TABLE(lexiconSuffixGender, {"c", "Common"}, {"m", "Masculine"}, {"f", "Feminine"})

ZYV_TABLE(defaultPerson, {"1", "First person"}, {"2", "Second person"}, {"3", "Third person"})
ZYV_TABLE(defaultGreekTenseForm, {"P", "Present"}, {"I", "Imperfect"}, {"F", "Future"},
          {"A", "Aorist"}, {"2A", "Second aorist"}, {"R", "Perfect"}, {"L", "Pluperfect"})
ZYV_TABLE(defaultHebrewTenseForm, {"p", "Perfect"}, {"q", "Sequential perfect"},
          {"i", "Imperfect"}, {"u", "Conjunctive Imperfect"}, {"w", "Sequential imperfect"},
          {"C", "Cohortative"}, {"v", "Imperative"}, {"r", "Participle"},
          {"a", "Infinitive Absolute"}, {"c", "Infinitive Construct"})
// D and O differ from the voice label table on purpose: as answers they read as deponents.
ZYV_TABLE(defaultGreekVoice, {"A", "Active"}, {"M", "Middle"}, {"P", "Passive"},
          {"E", "Middle or passive"}, {"D", "Middle deponent"}, {"O", "Passive deponent"})
ZYV_TABLE(defaultGreekMood, {"I", "Indicative"}, {"S", "Subjunctive"}, {"O", "Optative"},
          {"M", "Imperative"}, {"N", "Infinitive"}, {"P", "Participle"})
ZYV_TABLE(defaultGreekGender, {"M", "Masculine"}, {"F", "Feminine"}, {"N", "Neuter"})
ZYV_TABLE(defaultHebrewGender, {"m", "Masculine"}, {"f", "Feminine"}, {"b", "Both genders"})
ZYV_TABLE(defaultGreekNumber, {"S", "Singular"}, {"P", "Plural"})
ZYV_TABLE(defaultHebrewNumber, {"s", "Singular"}, {"p", "Plural"}, {"d", "Dual"})
ZYV_TABLE(defaultGreekCase, {"N", "Nominative"}, {"G", "Genitive"}, {"D", "Dative"},
          {"A", "Accusative"}, {"V", "Vocative"})
ZYV_TABLE(defaultState, {"a", "Absolute"}, {"c", "Construct"}, {"d", "Determined"})

#undef ZYV_TABLE

namespace {

using Entries = std::vector<std::pair<const char*, const char*>>;

// Every prefix is combined with every entry, so a group fits only sources that agree on all its
// codes. If one source differs in a single label, it needs a group of its own.
struct QualifiedGroup {
    // A prefix is the key up to, but not including, the last "|", which is added when the key is
    // joined.
    std::vector<const char*> prefixes;
    Entries entries;
};

// The same entries under each prefix, prefix by prefix.
LabelTable buildQualified()
{
    // Kept apart from partOfSpeech() because the same letters mean other things here: "C" is a
    // reciprocal pronoun, not a conjunction, and "D" a demonstrative pronoun, not an adverb.
    const Entries greekPartOfSpeech = {
        {"A", "Adjective"}, {"ADV", "Adverb"}, {"ARAM", "Aramaic transliterated word"},
        {"C", "Reciprocal pronoun"}, {"COND", "Conjunction"}, {"CONJ", "Conjunction"},
        {"D", "Demonstrative pronoun"}, {"F", "Reflexive pronoun"},
        {"I", "Interrogative pronoun"}, {"INJ", "Interjection"}, {"K", "Correlative pronoun"},
        {"N", "Noun"}, {"NUI", "Adjective"}, {"P", "Personal pronoun"}, {"PREP", "Preposition"},
        {"PRT", "Negative Particle"}, {"Q", "Correlative or Interrogative pronoun"},
        {"R", "Relative pronoun"}, {"S", "Possessive pronoun"}, {"T", "Definite article"},
        {"V", "Verb"}, {"X", "Indefinite pronoun"},
    };
    // The third field narrows a code by part of speech: for properType, "c" is Numerical under A,
    // Common under N and Conditional under T. A "*" there is an ordinary character of the key, not
    // a wildcard, so a lookup has to contain it literally. Hebrew and Aramaic get separate groups
    // where their codes differ, as with the article, "d" under H|T but "a" under A|T.
    const QualifiedGroup groups[] = {
        {{"LXX_WORD|G|*|partOfSpeech", "NT_LEXICON|G|*|partOfSpeech", "NT_WORD|G|*|partOfSpeech"},
         greekPartOfSpeech},
        {{"OT_WORD|H|*|partOfSpeech"},
         {{"A", "Adjective"}, {"C", "Conjunction"}, {"D", "Adverb"}, {"N", "Noun"},
          {"P", "Pronoun"}, {"R", "Preposition"}, {"S", "Suffix"}, {"T", "Particle"},
          {"V", "Verb"}, {"c", "Conjunction"}}},
        {{"OT_WORD|A|*|partOfSpeech"},
         {{"A", "Adjective"}, {"C", "Conjunction"}, {"D", "Adverb"}, {"N", "Noun"},
          {"P", "Pronoun"}, {"R", "Preposition"}, {"S", "Suffix"}, {"T", "Particle"},
          {"V", "Verb"}}},
        {{"OT_WORD|H|V|stem", "OT_LEXICON|H|V|stem"},
         {{"D", "Nithpael"}, {"H", "Hophal"}, {"N", "Niphal"}, {"O", "Polal"}, {"P", "Pual"},
          {"c", "Tiphil"}, {"h", "Hiphil"}, {"p", "Piel"}, {"q", "Qal"}, {"t", "Hithpael"},
          {"u", "Hothpaal"}, {"v", "Hishtaphel"}}},
        {{"OT_WORD|A|V|stem", "OT_LEXICON|A|V|stem"},
         {{"H", "Hophal"}, {"M", "Hithpaal"}, {"P", "Ithpaal"}, {"Q", "Peil"}, {"a", "Aphel"},
          {"e", "Shaphel"}, {"h", "Haphel"}, {"i", "Itpeel"}, {"p", "Pael"}, {"q", "Peal"},
          {"u", "Hithpeel"}, {"v", "Ishtaphel"}}},
        {{"OT_WORD|H|A|properType", "OT_WORD|A|A|properType"},
         {{"a", "Common"}, {"c", "Numerical"}, {"o", "Numerical position"}}},
        {{"OT_WORD|H|N|properType", "OT_WORD|A|N|properType"},
         {{"c", "Common"}, {"g", "Gentilic"}, {"p", "Proper"}, {"t", "Title"}}},
        {{"OT_WORD|H|P|properType", "OT_WORD|A|P|properType"},
         {{"i", "Interrogative"}, {"p", "Personal"}}},
        {{"OT_WORD|H|R|properType", "OT_WORD|A|R|properType"}, {{"d", "Definite"}}},
        {{"OT_WORD|H|S|properType", "OT_WORD|A|S|properType"},
         {{"d", "Directional"}, {"h", "Paragogic Hé"}, {"n", "Paragogic Nun"}, {"p", "Personal"}}},
        {{"OT_WORD|H|T|properType"},
         {{"c", "Conditional"}, {"d", "Definite article"}, {"i", "Interrogative"},
          {"j", "Interjection"}, {"m", "Demonstrative"}, {"n", "Negative"},
          {"o", "Object indicator"}, {"r", "Relative"}}},
        {{"OT_WORD|A|T|properType"},
         {{"a", "Definite article"}, {"c", "Conditional"}, {"i", "Interrogative"},
          {"j", "Interjection"}, {"m", "Demonstrative"}, {"n", "Negative"},
          {"o", "Object indicator"}, {"r", "Relative"}}},
    };

    // Flattened in group, prefix, entry order. The first group yields 3 prefixes times 22 entries,
    // so its rows take indexes 0 to 65 and "OT_WORD|H|*|partOfSpeech|A" follows at 66.
    std::vector<std::pair<QString, QString>> entries;
    for (const auto& group : groups) {
        for (const char* prefix : group.prefixes) {
            // Prefix "OT_WORD|H|V|stem" with code "q" becomes "OT_WORD|H|V|stem|q", labelled Qal,
            // while the same code under "OT_WORD|A|V|stem" is Peal. Labels go through fromUtf8
            // because one of them, "Paragogic Hé", is not plain ASCII.
            for (const auto& [code, label] : group.entries)
                entries.emplace_back(QString::fromUtf8(prefix) + u'|' + QString::fromUtf8(code),
                                     QString::fromUtf8(label));
        }
    }
    return LabelTable(std::move(entries));
}

} // namespace

const LabelTable& qualified()
{
    // Written out by hand because the rows come from a function rather than a literal list. The
    // joining work runs once, and later calls return the same table.
    static const LabelTable table = buildQualified();
    return table;
}

} // namespace zyv::morph_tables
