#pragma once

// JSON answers of the Bible API turned into the corpus records: each object becomes a row map
// through a key table and the records' own row readers decide what is allowed.

#include "models/book.h"
#include "models/lexicon_entry.h"
#include "models/morph_code_interpretation.h"
#include "models/search_types.h"
#include "models/strongs_records.h"
#include "models/text_version.h"
#include "models/verse_word.h"
#include "platform/json/json.h"
#include "platform/sqlite/database.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <span>

namespace zyv::remoterows {

enum class Conversion { asSent, boolAsInt };

struct KeyMapping {
    const char* jsonKey;
    const char* column;
    Conversion conversion = Conversion::asSent;
};

// Integers stay integers, reals reals, strings text; null or absent keys are left out. A boolean,
// list or object is kept as a value no text or integer column accepts. `boolAsInt` gives 1 for
// true or the number 1 and 0 for anything else.
sql::Row rowFrom(const json& object, std::span<const KeyMapping> keys);

Book book(const json& object);
LexiconEntry lexiconEntry(const json& object);
VerseWord verseWord(const json& object);
StrongsSummary strongsSummary(const json& object);
StrongsFormRef strongsFormRef(const json& object);
StrongsForm strongsForm(const json& object);   // with its "refs"
MorphCodeInterpretation morphInterpretation(const json& object);
VerseSearchResult verseSearchResult(const json& object);   // with its "score"
VerseVersionText verseVersionText(const json& object);

// The records of every object entry of a list (other entries skipped); none when not a list.
template <typename F>
auto objectsOf(const json& list, F convert) -> std::vector<decltype(convert(list))>
{
    std::vector<decltype(convert(list))> out;
    if (!list.is_array())
        return out;
    for (const auto& entry : list)
        if (entry.is_object())
            out.push_back(convert(entry));
    return out;
}

// Strict reads of what an answer requires: a missing key or a value of another type fails with
// ZYVResponseFormatError naming the key.
int64_t requireInteger(const json& object, const char* key);
QString requireText(const json& object, const char* key);
const json& requireObject(const json& object, const char* key);
const json& requireList(const json& object, const char* key);
// Absent or null gives none; another type fails.
std::optional<int64_t> optionalInteger(const json& object, const char* key);
std::optional<QString> optionalText(const json& object, const char* key);
std::optional<bool> optionalBool(const json& object, const char* key);

} // namespace zyv::remoterows
