/*
 * Turns the JSON objects of Bible API answers into the model records the rest of the program uses.
 * Most records take one path: a table pairs JSON keys with column names, rowFrom builds a sql::Row
 * from it, and the model's fromMap reads that row as it would a database row. Fields that don't
 * fit a flat row, such as nested lists and version texts, are read through the require and
 * optional helpers instead. Those helpers throw ZYVResponseFormatError on a wrong type, while the
 * table path passes a value on in whatever type it arrived. Nothing is kept between calls.
 */
#include "data/remote_bible_repository_rows.h"

#include "platform/http/zyv_http_client.h"

#include <array>

namespace zyv::remoterows {

namespace {

using C = Conversion;
using jsonutil::memberOrNull;

// In this and the following tables the JSON key comes first and the column name second. The column
// names must match what the model's fromMap looks up; a JSON key the server doesn't send simply
// leaves its column out of the row.
constexpr KeyMapping kBook[] = {
    {"bookId", "book_id"}, {"corpusId", "corpus_id"}, {"nameEn", "name_en"},
    {"nameOriginal", "name_original"}, {"abbrev", "abbrev"},
};

constexpr KeyMapping kLexiconEntry[] = {
    {"lexiconId", "lexicon_id"}, {"corpusId", "corpus_id"}, {"dstr", "dstr"}, {"dstrFreq", "dstr_freq"},
    {"eStrong", "e_strong"}, {"lemma", "lemma"}, {"transliteration", "transliteration"},
    {"morphology", "morphology"}, {"gloss", "gloss"}, {"entryHtml", "entry_html"}, {"root", "root"},
    {"synPattern", "syn_pattern"}, {"diaPattern", "dia_pattern"}, {"lxx", "lxx"},
};

constexpr KeyMapping kVerseWord[] = {
    {"wordId", "word_id"}, {"corpusId", "corpus_id"}, {"bookId", "book_id"}, {"chapter", "chapter"},
    {"verse", "verse"}, {"wordNum", "word_num"}, {"originalWord", "original_word"},
    {"webFragment", "web_fragment"}, {"ketiv", "ketiv"}, {"transliteration", "transliteration"},
    {"ketivTransliteration", "ketiv_transliteration"}, {"notes", "notes"}, {"strongsKey", "strongs_key"},
    {"gloss", "gloss"}, {"morphology", "morphology"}, {"englishRef", "english_ref"},
};

constexpr KeyMapping kStrongsSummary[] = {
    {"strongsKey", "strongs_key"}, {"corpusId", "corpus_id"}, {"totalFrequency", "total_frequency"},
    {"lexiconId", "lexicon_id"}, {"lemma", "lemma"}, {"transliteration", "transliteration"},
    {"gloss", "gloss"}, {"root", "root"}, {"synPattern", "syn_pattern"}, {"diaPattern", "dia_pattern"},
};

constexpr KeyMapping kStrongsForm[] = {
    {"formId", "form_id"}, {"formText", "form_text"}, {"strongsKey", "strongs_key"},
    {"transliteration", "transliteration"}, {"morphology", "morphology"}, {"frequency", "frequency"},
};

constexpr KeyMapping kStrongsFormRef[] = {
    {"bookId", "book_id"}, {"chapter", "chapter"}, {"verse", "verse"}, {"refText", "ref_text"},
    {"occurrenceCountInVerse", "occurrence_count_in_verse"},
};

constexpr KeyMapping kVerseSearchResult[] = {
    {"verseId", "verse_id"}, {"corpusId", "corpus_id"}, {"bookId", "book_id"}, {"chapter", "chapter"},
    {"verse", "verse"}, {"bookName", "book_name"}, {"bookAbbrev", "book_abbrev"}, {"webText", "web_text"},
    {"kjvText", "kjv_text"}, {"originalText", "original_text"},
};

// The four flags use boolAsInt, so their columns are present in each row as 0 or 1, even when the
// server sends null; a null in another field drops its column.
constexpr KeyMapping kMorphInterpretation[] = {
    {"id", "id"}, {"sourceSystem", "source_system"}, {"rawCode", "raw_code"},
    {"normalizedCode", "normalized_code"}, {"occurrenceCount", "occurrence_count"},
    {"languageCode", "language_code"}, {"languageLabel", "language_label"},
    {"partOfSpeechCode", "part_of_speech_code"}, {"partOfSpeechLabel", "part_of_speech_label"},
    {"stemCode", "stem_code"}, {"stemLabel", "stem_label"},
    {"tenseFormCode", "tense_form_code"}, {"tenseFormLabel", "tense_form_label"},
    {"voiceCode", "voice_code"}, {"voiceLabel", "voice_label"},
    {"moodCode", "mood_code"}, {"moodLabel", "mood_label"},
    {"personCode", "person_code"}, {"personLabel", "person_label"},
    {"genderCode", "gender_code"}, {"genderLabel", "gender_label"},
    {"numberCode", "number_code"}, {"numberLabel", "number_label"},
    {"caseCode", "case_code"}, {"caseLabel", "case_label"},
    {"stateCode", "state_code"}, {"stateLabel", "state_label"},
    {"properTypeCode", "proper_type_code"}, {"properTypeLabel", "proper_type_label"},
    {"isProperName", "is_proper_name", C::boolAsInt}, {"isLocation", "is_location", C::boolAsInt},
    {"isPerson", "is_person", C::boolAsInt}, {"isCompound", "is_compound", C::boolAsInt},
    {"displayLabel", "display_label"}, {"sortOrder", "sort_order"},
};

// Being noreturn, it lets callers use the value as the checked type right after the test. For a
// missing versionId the message reads: Bible API answer: "versionId" is not a text.
[[noreturn]] void malformed(const char* key, const char* expected)
{
    throw ZYVResponseFormatError(std::string("Bible API answer: \"") + key + "\" is not " + expected);
}

// Picks the cell type from the JSON type, not from what the column expects: a chapter sent as "3"
// becomes a text cell and one sent as 3 an integer cell, with no error raised here.
sql::Value valueOf(const json& v, Conversion conversion)
{
    if (conversion == Conversion::boolAsInt) {
        // true, 1 and 1.0 give 1; false, null, 2 and the text "true" all give 0.
        const bool on = (v.is_boolean() && v.get<bool>()) || (v.is_number_integer() && v.get<int64_t>() == 1)
                        || (v.is_number_float() && v.get<double>() == 1.0);
        return QVariant::fromValue<qint64>(on ? 1 : 0);
    }
    if (v.is_number_integer())
        return QVariant::fromValue<qint64>(v.is_number_unsigned() ? static_cast<qint64>(v.get<uint64_t>()) : v.get<int64_t>());
    if (v.is_number_float())
        return QVariant(v.get<double>());
    if (v.is_string())
        return QVariant(QString::fromStdString(v.get<std::string>()));
    if (v.is_boolean())
        return QVariant(v.get<bool>());
    // What remains is an array or object, stored as the bytes of its compact JSON. A null doesn't
    // get this far from rowFrom, which drops it or has it converted to 0 above.
    return QVariant(QByteArray(jsonutil::compact(v)));
}

} // namespace

// Columns follow the order of the table, not that of the JSON object, and keys the table doesn't
// list are ignored.
sql::Row rowFrom(const json& object, std::span<const KeyMapping> keys)
{
    auto names = std::make_shared<std::vector<QString>>();
    std::vector<sql::Value> values;
    for (const auto& k : keys) {
        const json& v = memberOrNull(object, k.jsonKey);
        // The skip must come before both pushes, because names and values are matched by position.
        // With boolAsInt a null goes on, to become 0.
        if (v.is_null() && k.conversion == Conversion::asSent)
            continue;
        names->push_back(QLatin1String(k.column));
        values.push_back(valueOf(v, k.conversion));
    }
    return sql::Row(std::move(names), std::move(values));
}

Book book(const json& o) { return Book::fromMap(rowFrom(o, kBook)); }
LexiconEntry lexiconEntry(const json& o) { return LexiconEntry::fromMap(rowFrom(o, kLexiconEntry)); }
VerseWord verseWord(const json& o) { return VerseWord::fromMap(rowFrom(o, kVerseWord)); }
StrongsSummary strongsSummary(const json& o) { return StrongsSummary::fromMap(rowFrom(o, kStrongsSummary)); }
StrongsFormRef strongsFormRef(const json& o) { return StrongsFormRef::fromMap(rowFrom(o, kStrongsFormRef)); }

StrongsForm strongsForm(const json& o)
{
    // The refs list is nested, so it can't be a cell of the form's row; its elements are converted
    // on their own and handed to fromMap beside the row.
    return StrongsForm::fromMap(rowFrom(o, kStrongsForm), objectsOf(memberOrNull(o, "refs"), strongsFormRef));
}

MorphCodeInterpretation morphInterpretation(const json& o)
{
    return MorphCodeInterpretation::fromMap(rowFrom(o, kMorphInterpretation));
}

VerseSearchResult verseSearchResult(const json& o)
{
    // The score isn't a column but a separate argument; when it is absent or null it counts as 0,
    // and a score that isn't an integer throws.
    return VerseSearchResult::fromMap(rowFrom(o, kVerseSearchResult), static_cast<int>(optionalInteger(o, "score").value_or(0)));
}

VerseVersionText verseVersionText(const json& o)
{
    // Filled field by field without a row. The label, sourceReference and mappingNote, and the
    // tokenId and order of a token, are read only for their type check and not stored: an answer
    // without a label is refused, while the others may be absent or null but not of another type.
    VerseVersionText out;
    out.versionId = requireText(o, "versionId");
    out.shortLabel = requireText(o, "shortLabel");
    out.languageCode = requireText(o, "languageCode");
    out.direction = requireText(o, "direction");
    (void)requireText(o, "label");
    (void)optionalText(o, "sourceReference");
    (void)optionalText(o, "mappingNote");
    // A missing text becomes an empty string, so the version is still returned.
    out.text = optionalText(o, "text").value_or(QString());
    const json& tokens = memberOrNull(o, "tokens");
    // Tokens that are absent, null or not a list leave the token list empty instead of failing.
    if (tokens.is_array()) {
        for (const auto& t : tokens) {
            // An element that isn't an object is skipped, but an object with a wrongly typed
            // field, such as a numeric lemma, throws and discards the whole verse text.
            if (!t.is_object())
                continue;
            (void)optionalInteger(t, "tokenId");
            (void)optionalInteger(t, "order");
            VerseVersionToken token;
            token.surface = optionalText(t, "surface").value_or(QString());
            // Unlike the surface, which falls back to an empty string, these three stay unset when
            // absent, so a reader can tell a missing value from an empty one.
            token.strongsKey = optionalText(t, "strongsKey");
            token.morphology = optionalText(t, "morphology");
            token.lemma = optionalText(t, "lemma");
            out.tokens.push_back(std::move(token));
        }
    }
    return out;
}

int64_t requireInteger(const json& object, const char* key)
{
    const json& v = memberOrNull(object, key);
    // Stricter than its name may suggest: 3.0 and "3" are both refused, as is a missing or null
    // member.
    if (!v.is_number_integer())
        malformed(key, "an integer");
    return v.is_number_unsigned() ? static_cast<int64_t>(v.get<uint64_t>()) : v.get<int64_t>();
}

QString requireText(const json& object, const char* key)
{
    const json& v = memberOrNull(object, key);
    if (!v.is_string())
        malformed(key, "a text");
    return QString::fromStdString(v.get<std::string>());
}

// Returns a reference into the given JSON, not a copy, so the caller must keep that object alive
// and unchanged while using the result. The same holds for requireList.
const json& requireObject(const json& object, const char* key)
{
    const json& v = memberOrNull(object, key);
    if (!v.is_object())
        malformed(key, "an object");
    return v;
}

const json& requireList(const json& object, const char* key)
{
    const json& v = memberOrNull(object, key);
    // An empty list passes; only a missing, null or otherwise typed member throws.
    if (!v.is_array())
        malformed(key, "a list");
    return v;
}

std::optional<int64_t> optionalInteger(const json& object, const char* key)
{
    // Only absence or null gives none. A value of the wrong type still throws through
    // requireInteger, so a malformed answer isn't mistaken for a missing one; optionalText works
    // the same way.
    if (memberOrNull(object, key).is_null())
        return std::nullopt;
    return requireInteger(object, key);
}

std::optional<QString> optionalText(const json& object, const char* key)
{
    if (memberOrNull(object, key).is_null())
        return std::nullopt;
    return requireText(object, key);
}

std::optional<bool> optionalBool(const json& object, const char* key)
{
    const json& v = memberOrNull(object, key);
    if (v.is_null())
        return std::nullopt;
    // Accepts only a JSON true or false; the 0 and 1 that boolAsInt understands throw here.
    if (!v.is_boolean())
        malformed(key, "true or false");
    return v.get<bool>();
}

} // namespace zyv::remoterows
