/*
 * Holds the rules of a study scope: its wire names and labels, its JSON form, edited copies and
 * the filter made from it. Reading is strict about texts, numbers and the flag, which throw on a
 * wrong type, and lenient about enum names and lists, which fall back to a default or to empty.
 * Edits go through copyWith, which returns a new scope and leaves the original as it was. toFilter
 * is where the choices of source, corpus and custom bounds turn into limits on words, with the
 * deck source overriding all others.
 */
#include "features/play/study_scope/study_scope.h"

#include "core/progression/scoring_v2/scoring_json.h"
#include "core/suggestions/wire_id_table.h"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

namespace zyv {

using namespace Qt::StringLiterals;

namespace {

// In these tables the first row is also the fallback of readName, so the order matters: all,
// adaptive, lexical, play and focus are what an unreadable value becomes. The texts are written to
// JSON, so a renamed one would make stored scopes read as that fallback.
const wireids::Table<StudyCorpus, 8> kCorpusNames{{{StudyCorpus::all, "all"},
                                                    {StudyCorpus::torah, "torah"},
                                                    {StudyCorpus::prophets, "prophets"},
                                                    {StudyCorpus::writings, "writings"},
                                                    {StudyCorpus::gospels, "gospels"},
                                                    {StudyCorpus::paul, "paul"},
                                                    {StudyCorpus::generalEpistles, "generalEpistles"},
                                                    {StudyCorpus::custom, "custom"}}};
const wireids::Table<StudyDifficulty, 6> kDifficultyNames{{{StudyDifficulty::adaptive, "adaptive"},
                                                            {StudyDifficulty::easy, "easy"},
                                                            {StudyDifficulty::level2, "level2"},
                                                            {StudyDifficulty::medium, "medium"},
                                                            {StudyDifficulty::hard, "hard"},
                                                            {StudyDifficulty::expert, "expert"}}};
const wireids::Table<StudyFormSource, 2> kFormSourceNames{
    {{StudyFormSource::lexical, "lexical"}, {StudyFormSource::context, "context"}}};
const wireids::Table<StudyPlayMode, 2> kPlayModeNames{{{StudyPlayMode::play, "play"}, {StudyPlayMode::study, "study"}}};
const wireids::Table<StudyScopeSource, 2> kSourceNames{
    {{StudyScopeSource::focus, "focus"}, {StudyScopeSource::deck, "deck"}}};

// A missing, unknown or non-text value reads as the table's first value.
template <typename E, size_t N>
E readName(const wireids::Table<E, N>& names, const json* value)
{
    const QString text =
        value && value->is_string() ? QString::fromStdString(value->get_ref<const std::string&>()) : QString();
    return wireids::valueOf(names, text, names.front().first);
}

// Being noreturn lets readIntValue end in a call to it without a return value.
[[noreturn]] void typeError(const char* key, const char* expected)
{
    throw StudyScopeFormatError(std::string("study scope \"") + key + "\" is not " + expected);
}

const json* valueOf(const json& doc, const char* key)
{
    return jsonutil::member(doc, key);   // null reads like missing
}

// An empty text is kept as a value; only a missing or null member gives nullopt. Any other type
// throws, unlike in readName.
std::optional<QString> readText(const json& doc, const char* key)
{
    const json* v = valueOf(doc, key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        typeError(key, "a text");
    return QString::fromStdString(v->get<std::string>());
}

std::optional<int> readIntValue(const json& v, const char* key)
{
    if (v.is_null())
        return std::nullopt;
    // Booleans and reals are not integers here; neither is a number past the int range.
    if (v.is_number_unsigned()) {
        // Unsigned numbers are tested first because is_number_integer is true for them as well.
        // Read as int64_t, 18446744073709551615 would turn into -1 and pass the range check below.
        const auto n = v.get<uint64_t>();
        if (n > static_cast<uint64_t>(std::numeric_limits<int>::max()))
            typeError(key, "an integer in range");
        return static_cast<int>(n);
    }
    if (v.is_number_integer()) {
        const auto n = v.get<int64_t>();
        if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
            typeError(key, "an integer in range");
        return static_cast<int>(n);
    }
    typeError(key, "an integer");
}

std::optional<int> readInt(const json& doc, const char* key)
{
    const json* v = valueOf(doc, key);
    return v ? readIntValue(*v, key) : std::nullopt;
}

// Nulls dropped, every other element as text, trimmed, empty results dropped.
QStringList readCodeList(const json& doc, const char* key)
{
    QStringList out;
    const json* v = valueOf(doc, key);
    // A value that is not an array counts as an empty list here and does not throw.
    if (!v || !v->is_array())
        return out;
    for (const auto& element : *v) {
        if (element.is_null())
            continue;
        // Elements that are not texts are converted, not refused, so [" a ", null, "", 7] gives
        // "a" and "7".
        const QString text = jsonutil::toQString(element).trimmed();
        if (!text.isEmpty())
            out << text;
    }
    return out;
}

json textOrNull(const std::optional<QString>& value)
{
    return value ? jsonText(*value) : json(nullptr);
}

json intOrNull(const std::optional<int>& value)
{
    return value ? json(*value) : json(nullptr);
}

json textArray(const QStringList& values)
{
    json out = json::array();
    for (const auto& v : values)
        out.push_back(jsonText(v));
    return out;
}

struct CustomRange {
    std::optional<int> startBook;
    std::optional<int> startChapter;
    std::optional<int> endBook;
    std::optional<int> endChapter;
};

// Gives nullopt when no usable bound is set. A start book without an end book stands for that one
// book: start book 8 with start chapter 2 runs from 8:2 to the end of book 8, unless an end
// chapter is set.
std::optional<CustomRange> customRange(const StudyScope& s)
{
    if (!s.customStartBook) {
        if (!s.customEndBook && !s.customEndChapter)
            return std::nullopt;
        // A start chapter without a start book means nothing.
        return CustomRange{std::nullopt, std::nullopt, s.customEndBook, s.customEndChapter};
    }
    return CustomRange{s.customStartBook, s.customStartChapter, s.customEndBook.value_or(*s.customStartBook),
                       s.customEndChapter};
}

// Ranges of the listed corpora; a corpus without a range (all) widens the list to everything.
std::vector<CorpusRange> corpusRanges(const std::vector<StudyCorpus>& corpora)
{
    std::vector<CorpusRange> out;
    for (StudyCorpus corpus : corpora) {
        // Custom has to be skipped before the lookup, since studyCorpusBooks has no range for it
        // either and the list would then widen to everything.
        if (corpus == StudyCorpus::custom)
            continue;
        const auto books = studyCorpusBooks(corpus);
        // Drops the ranges gathered so far: torah with all gives an empty list, not 1 to 5.
        if (!books)
            return {};
        out.push_back(*books);
    }
    return out;
}

// The order counts: the same ranges listed in another order are not equal.
bool sameRanges(const std::vector<FrequencyRange>& a, const std::vector<FrequencyRange>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const FrequencyRange& x, const FrequencyRange& y) { return x.min == y.min && x.max == y.max; });
}

// For optional fields, where a nullopt in the changes means "leave as is". Emptying a field
// therefore needs the separate clear flag, which wins over a given value.
template <typename T>
void take(std::optional<T>& field, const std::optional<T>& given, bool clear)
{
    if (clear)
        field.reset();
    else if (given)
        field = given;
}

// For fields that always hold a value. A given empty list is still a value and replaces the old
// list.
template <typename T>
void take(T& field, const std::optional<T>& given)
{
    if (given)
        field = *given;
}

} // namespace

QString toWireId(StudyCorpus value) { return wireids::idOf(kCorpusNames, value); }
QString toWireId(StudyDifficulty value) { return wireids::idOf(kDifficultyNames, value); }
QString toWireId(StudyFormSource value) { return wireids::idOf(kFormSourceNames, value); }
QString toWireId(StudyPlayMode value) { return wireids::idOf(kPlayModeNames, value); }
QString toWireId(StudyScopeSource value) { return wireids::idOf(kSourceNames, value); }

// Labels are for display only and differ from the wire names, as in "General Epistles" against
// "generalEpistles". The return after the switch serves a value outside the enum.
QString studyCorpusLabel(StudyCorpus value)
{
    switch (value) {
    case StudyCorpus::all: return u"All"_s;
    case StudyCorpus::torah: return u"Torah"_s;
    case StudyCorpus::prophets: return u"Prophets"_s;
    case StudyCorpus::writings: return u"Writings"_s;
    case StudyCorpus::gospels: return u"Gospels"_s;
    case StudyCorpus::paul: return u"Paul"_s;
    case StudyCorpus::generalEpistles: return u"General Epistles"_s;
    case StudyCorpus::custom: return u"Custom"_s;
    }
    return {};
}

// The shown levels run from 1 to 5, so medium appears as "Level 3" and hard as "Level 4". The wire
// names keep the words, and a label can change without touching stored scopes.
QString studyDifficultyLabel(StudyDifficulty value)
{
    switch (value) {
    case StudyDifficulty::adaptive: return u"Adaptive"_s;
    case StudyDifficulty::easy: return u"Level 1"_s;
    case StudyDifficulty::level2: return u"Level 2"_s;
    case StudyDifficulty::medium: return u"Level 3"_s;
    case StudyDifficulty::hard: return u"Level 4"_s;
    case StudyDifficulty::expert: return u"Level 5"_s;
    }
    return {};
}

QString studyFormSourceLabel(StudyFormSource value)
{
    return value == StudyFormSource::context ? u"Biblical context forms"_s : u"Lexical forms"_s;
}

QString studyPlayModeLabel(StudyPlayMode value)
{
    return value == StudyPlayMode::study ? u"Study Mode"_s : u"Play"_s;
}

// Both ends belong to the range. Books 44 and 66 lie in none of them and are reached only through
// all or custom. Nullopt has two meanings: all has no limit, while the limits of custom come from
// customRange.
std::optional<CorpusRange> studyCorpusBooks(StudyCorpus value)
{
    switch (value) {
    case StudyCorpus::torah: return CorpusRange{1, 5};
    case StudyCorpus::prophets: return CorpusRange{6, 26};
    case StudyCorpus::writings: return CorpusRange{27, 39};
    case StudyCorpus::gospels: return CorpusRange{40, 43};
    case StudyCorpus::paul: return CorpusRange{45, 57};
    case StudyCorpus::generalEpistles: return CorpusRange{58, 65};
    case StudyCorpus::all:
    case StudyCorpus::custom: return std::nullopt;
    }
    return std::nullopt;
}

// sessionGame, deckTargetKeys and deckStrongKeys are not written; of the deck, only its id and the
// source are. The language and part of speech lists are written in their effective form, so a
// single chosen code can come back in the list as well.
json StudyScope::toJson() const
{
    // An open end of a range is written as null, which fromJson reads back as no bound.
    json ranges = json::array();
    for (const auto& r : frequencyRanges)
        ranges.push_back(json{{"min", intOrNull(r.min)}, {"max", intOrNull(r.max)}});
    // The list is written as stored, not through effectiveCorpora, so an empty list stays empty
    // and the single corpus beside it keeps its meaning.
    json corporaNames = json::array();
    for (StudyCorpus c : corpora)
        corporaNames.push_back(jsonText(toWireId(c)));
    return json{
        {"morphologyPattern", textOrNull(morphologyPattern)},
        {"languageCode", textOrNull(languageCode)},
        {"languageCodes", textArray(effectiveLanguageCodes())},
        {"partOfSpeechCode", textOrNull(partOfSpeechCode)},
        {"partOfSpeechCodes", textArray(effectivePartOfSpeechCodes())},
        {"stemCode", textOrNull(stemCode)},
        {"tenseFormCode", textOrNull(tenseFormCode)},
        {"voiceCode", textOrNull(voiceCode)},
        {"moodCode", textOrNull(moodCode)},
        {"personCode", textOrNull(personCode)},
        {"genderCode", textOrNull(genderCode)},
        {"numberCode", textOrNull(numberCode)},
        {"caseCode", textOrNull(caseCode)},
        {"stateCode", textOrNull(stateCode)},
        {"properTypeCode", textOrNull(properTypeCode)},
        {"minFrequency", intOrNull(minFrequency)},
        {"maxFrequency", intOrNull(maxFrequency)},
        {"frequencyRanges", std::move(ranges)},
        {"excludeProperNouns", excludeProperNouns},
        {"corpus", jsonText(toWireId(corpus))},
        {"corpora", std::move(corporaNames)},
        {"customStartBook", intOrNull(customStartBook)},
        {"customStartChapter", intOrNull(customStartChapter)},
        {"customEndBook", intOrNull(customEndBook)},
        {"customEndChapter", intOrNull(customEndChapter)},
        {"difficulty", jsonText(toWireId(difficulty))},
        {"formSource", jsonText(toWireId(formSource))},
        {"playMode", jsonText(toWireId(playMode))},
        {"source", jsonText(toWireId(source))},
        {"deckId", textOrNull(deckId)},
    };
}

// Members that are missing keep the defaults of a new scope, so a shorter document still loads. A
// wrong type in a text, a number or the flag throws, and no partly read scope gets out.
StudyScope StudyScope::fromJson(const json& doc)
{
    if (!doc.is_object())
        throw StudyScopeFormatError("a study scope is not an object");
    StudyScope s;
    s.morphologyPattern = readText(doc, "morphologyPattern");
    s.languageCode = readText(doc, "languageCode");
    s.languageCodes = readCodeList(doc, "languageCodes");
    s.partOfSpeechCode = readText(doc, "partOfSpeechCode");
    s.partOfSpeechCodes = readCodeList(doc, "partOfSpeechCodes");
    s.stemCode = readText(doc, "stemCode");
    s.tenseFormCode = readText(doc, "tenseFormCode");
    s.voiceCode = readText(doc, "voiceCode");
    s.moodCode = readText(doc, "moodCode");
    s.personCode = readText(doc, "personCode");
    s.genderCode = readText(doc, "genderCode");
    s.numberCode = readText(doc, "numberCode");
    s.caseCode = readText(doc, "caseCode");
    s.stateCode = readText(doc, "stateCode");
    s.properTypeCode = readText(doc, "properTypeCode");
    s.minFrequency = readInt(doc, "minFrequency");
    s.maxFrequency = readInt(doc, "maxFrequency");
    if (const json* ranges = valueOf(doc, "frequencyRanges"); ranges && ranges->is_array()) {
        for (const auto& r : *ranges) {
            // Elements of another type are skipped, but a bad bound inside an object throws. An
            // empty object still adds a range that is open at both ends.
            if (!r.is_object())
                continue;
            FrequencyRange range;
            if (const json* min = valueOf(r, "min"))
                range.min = readIntValue(*min, "frequencyRanges.min");
            if (const json* max = valueOf(r, "max"))
                range.max = readIntValue(*max, "frequencyRanges.max");
            s.frequencyRanges.push_back(range);
        }
    }
    // The default stays unless a real boolean is given; a number or a text such as "true" throws.
    if (const json* exclude = valueOf(doc, "excludeProperNouns")) {
        if (!exclude->is_boolean())
            typeError("excludeProperNouns", "a flag");
        s.excludeProperNouns = exclude->get<bool>();
    }
    s.corpus = readName(kCorpusNames, valueOf(doc, "corpus"));
    if (const json* corpora = valueOf(doc, "corpora"); corpora && corpora->is_array())
        for (const auto& c : *corpora)
            s.corpora.push_back(readName(kCorpusNames, &c));   // an unknown name reads as `all`, not dropped
    s.customStartBook = readInt(doc, "customStartBook");
    s.customStartChapter = readInt(doc, "customStartChapter");
    s.customEndBook = readInt(doc, "customEndBook");
    s.customEndChapter = readInt(doc, "customEndChapter");
    s.difficulty = readName(kDifficultyNames, valueOf(doc, "difficulty"));
    s.formSource = readName(kFormSourceNames, valueOf(doc, "formSource"));
    s.playMode = readName(kPlayModeNames, valueOf(doc, "playMode"));
    s.source = readName(kSourceNames, valueOf(doc, "source"));
    s.deckId = readText(doc, "deckId");
    return s;
}

QString StudyScope::toJsonText() const
{
    return encodeScoringJson(toJson());
}

// Applies the changes field by field to a copy. A clear flag beats a value given for the same
// field, and a field with neither keeps what it had.
StudyScope StudyScope::copyWith(const StudyScopeChanges& c) const
{
    StudyScope s = *this;
    take(s.morphologyPattern, c.morphologyPattern, c.clearMorphologyPattern);
    take(s.languageCode, c.languageCode, c.clearLanguage);
    // The single code and the list go together, since toFilter hands over both and a list left
    // behind would keep limiting the words. Part of speech below follows the same rule.
    if (c.clearLanguage)
        s.languageCodes.clear();
    else
        take(s.languageCodes, c.languageCodes);
    take(s.partOfSpeechCode, c.partOfSpeechCode, c.clearPartOfSpeech);
    if (c.clearPartOfSpeech)
        s.partOfSpeechCodes.clear();
    else
        take(s.partOfSpeechCodes, c.partOfSpeechCodes);
    take(s.stemCode, c.stemCode, c.clearStem);
    take(s.tenseFormCode, c.tenseFormCode, c.clearTenseForm);
    take(s.voiceCode, c.voiceCode, c.clearVoice);
    take(s.moodCode, c.moodCode, c.clearMood);
    take(s.personCode, c.personCode, c.clearPerson);
    take(s.genderCode, c.genderCode, c.clearGender);
    take(s.numberCode, c.numberCode, c.clearNumber);
    take(s.caseCode, c.caseCode, c.clearCase);
    take(s.stateCode, c.stateCode, c.clearState);
    take(s.properTypeCode, c.properTypeCode, c.clearProperType);
    // One flag clears the lowest and highest frequency and the ranges, so no part of the old
    // frequency limit stays in force.
    take(s.minFrequency, c.minFrequency, c.clearFrequency);
    take(s.maxFrequency, c.maxFrequency, c.clearFrequency);
    if (c.clearFrequency)
        s.frequencyRanges.clear();
    else
        take(s.frequencyRanges, c.frequencyRanges);
    take(s.excludeProperNouns, c.excludeProperNouns);
    take(s.corpus, c.corpus);
    take(s.corpora, c.corpora);
    // Clears the four bounds but not the corpus. If that is still custom, customRange finds
    // nothing and toFilter sets no book limit.
    take(s.customStartBook, c.customStartBook, c.clearCustomCorpus);
    take(s.customStartChapter, c.customStartChapter, c.clearCustomCorpus);
    take(s.customEndBook, c.customEndBook, c.clearCustomCorpus);
    take(s.customEndChapter, c.customEndChapter, c.clearCustomCorpus);
    take(s.difficulty, c.difficulty);
    take(s.formSource, c.formSource);
    take(s.playMode, c.playMode);
    take(s.source, c.source);
    // These two have no clear flag: copyWith can replace them but not reset them to nullopt.
    take(s.sessionGame, c.sessionGame, false);
    take(s.deckTargetKeys, c.deckTargetKeys, false);
    // Clearing the deck drops its id and its keys but leaves source alone. While that is deck,
    // toFilter still takes the deck branch, so a caller leaving the deck has to change source in
    // the same step.
    take(s.deckId, c.deckId, c.clearDeck);
    if (c.clearDeck)
        s.deckStrongKeys.clear();
    else
        take(s.deckStrongKeys, c.deckStrongKeys);
    return s;
}

// Resets the ten finer grammar codes and keeps the pattern, the language and the part of speech,
// as well as everything outside grammar.
StudyScope StudyScope::clearMorphDependents() const
{
    StudyScopeChanges c;
    c.clearStem = c.clearTenseForm = c.clearVoice = c.clearMood = c.clearPerson = true;
    c.clearGender = c.clearNumber = c.clearCase = c.clearState = c.clearProperType = true;
    return copyWith(c);
}

// Trims the keys and keeps the first of each in the given order: " a ", "b", "a" and "" become "a"
// and "b". The source is not changed, so toFilter uses these keys only when it is already deck.
StudyScope StudyScope::toDeckFilterScope(const QStringList& keys) const
{
    QStringList unique;
    for (const auto& key : keys) {
        const QString trimmed = key.trimmed();
        if (!trimmed.isEmpty() && !unique.contains(trimmed))
            unique << trimmed;
    }
    StudyScope s = *this;
    s.deckStrongKeys = unique;
    return s;
}

// Never empty: a filled list wins over the single corpus, which counts only when the list has
// nothing in it.
std::vector<StudyCorpus> StudyScope::effectiveCorpora() const
{
    return corpora.empty() ? std::vector<StudyCorpus>{corpus} : corpora;
}

// Builds the limits for a word query. The deck source returns early with its keys; otherwise
// grammar, frequency and corpus limits are all set side by side.
StudyScopeFilter StudyScope::toFilter() const
{
    StudyScopeFilter f;
    f.useContextForms = formSource == StudyFormSource::context;
    if (source == StudyScopeSource::deck) {
        // The deck's words count wherever they occur: no other limit applies.
        f.excludeProperNouns = false;
        f.strongsKeys = deckStrongKeys;
        return f;
    }
    // Copies just the grammar fields that both types inherit. It must come before the two lists
    // below, or the stored lists would overwrite the effective ones.
    static_cast<MorphologyFilterFields&>(f) = *this;
    // The lists carry a single chosen code as well.
    f.languageCodes = effectiveLanguageCodes();
    f.partOfSpeechCodes = effectivePartOfSpeechCodes();
    f.minFrequency = minFrequency;
    f.maxFrequency = maxFrequency;
    f.frequencyRanges = frequencyRanges;
    f.excludeProperNouns = excludeProperNouns;

    const auto bounding = effectiveCorpora();
    // Start and end can describe only one stretch of books, so they are set for a single corpus
    // alone. Paul alone gives 45 to 57; torah with gospels counts as all here, sets no start or
    // end, and is limited by corpusRanges to 1 to 5 and 40 to 43.
    const StudyCorpus bound = bounding.size() == 1 ? bounding.front() : StudyCorpus::all;
    if (bound == StudyCorpus::custom) {
        // Custom without any usable bound leaves start and end unset, which puts no limit on the
        // books.
        if (const auto range = customRange(*this)) {
            f.startBook = range->startBook;
            f.startChapter = range->startChapter;
            f.endBook = range->endBook;
            f.endChapter = range->endChapter;
        }
    } else if (const auto books = studyCorpusBooks(bound)) {
        f.startBook = books->startBook;
        f.endBook = books->endBook;
    }
    // Takes the stored list, not the effective one: with an empty list the single corpus is
    // expressed by start and end alone and corpusRanges stays empty.
    f.corpusRanges = corpusRanges(corpora);
    return f;
}

// Compares field by field, so a field added to the scope must be added here too, or scopes that
// differ only in it count as equal. The session and deck fields that toJson leaves out do count,
// and two scopes with the same JSON can therefore be unequal.
bool StudyScope::operator==(const StudyScope& o) const
{
    return MorphologyFilterFields::operator==(o) && minFrequency == o.minFrequency &&
           maxFrequency == o.maxFrequency && sameRanges(frequencyRanges, o.frequencyRanges) &&
           excludeProperNouns == o.excludeProperNouns && corpus == o.corpus && corpora == o.corpora &&
           customStartBook == o.customStartBook && customStartChapter == o.customStartChapter &&
           customEndBook == o.customEndBook && customEndChapter == o.customEndChapter &&
           difficulty == o.difficulty && formSource == o.formSource && playMode == o.playMode &&
           source == o.source && sessionGame == o.sessionGame && deckTargetKeys == o.deckTargetKeys &&
           deckId == o.deckId && deckStrongKeys == o.deckStrongKeys;
}

} // namespace zyv
