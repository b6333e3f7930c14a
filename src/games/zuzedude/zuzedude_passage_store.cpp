/*
 * Turns practised passages into JSON text and back, and folds each practice step into running
 * totals kept in the preferences. Decoding is strict about a passage's own fields but lenient
 * about its verse list, so one bad entry costs that verse and not the passage. A save decodes the
 * previous totals, adds the step through zuzedudeNextPracticeState and hands both strings to the
 * preferences in a single call. The two keys end in the same suffix derived from the user's
 * profile, so passage and totals belong together.
 */
#include "games/zuzedude/zuzedude_passage_store.h"

#include "core/access/user_preference_key.h"
#include "platform/preferences/preferences.h"

#include <algorithm>
#include <limits>

namespace zyv {

namespace {

// Stored numbers are read as JSON integers only; one past int reads as a defect, not a wrap.
std::optional<int> zuzedudeStoredInt(const json& object, const char* key)
{
    const json* value = jsonutil::member(object, key);
    if (!value || !value->is_number_integer())
        return std::nullopt;
    // The JSON library keeps unsigned and signed integers apart, so each kind is compared in its
    // own width before narrowing. 3000000000 arrives unsigned, exceeds INT_MAX and gives none; a
    // direct int conversion would have changed its value.
    if (value->is_number_unsigned()) {
        const auto u = value->get<uint64_t>();
        if (u > uint64_t(INT_MAX))
            return std::nullopt;
        return int(u);
    }
    // Signed values reach this branch, so the lower bound matters here: -3000000000 gives none,
    // while -1 is returned as it stands.
    const auto s = value->get<int64_t>();
    if (s < INT_MIN || s > INT_MAX)
        return std::nullopt;
    return int(s);
}

std::optional<QString> zuzedudeStoredString(const json& object, const char* key)
{
    const json* value = jsonutil::member(object, key);
    if (!value || !value->is_string())
        return std::nullopt;
    return QString::fromStdString(value->get<std::string>());
}

} // namespace

std::optional<ZuzedudeVerseRef> ZuzedudeVerseRef::tryFromJson(const json& value)
{
    if (!value.is_object())
        return std::nullopt;
    const auto bookId = zuzedudeStoredInt(value, "bookId");
    const auto chapter = zuzedudeStoredInt(value, "chapter");
    const auto verse = zuzedudeStoredInt(value, "verse");
    const auto abbrev = zuzedudeStoredString(value, "bookAbbrev");
    const auto audioId = zuzedudeStoredString(value, "audioId");
    // One missing or mistyped field rejects the whole entry, and tryDecode then leaves that verse
    // out. Presence, type and int range are what is tested, not whether the verse exists.
    if (!bookId || !chapter || !verse || !abbrev || !audioId)
        return std::nullopt;
    // The initialiser follows the field order of the struct. Chapter and verse are both int, so
    // swapping them would still compile.
    return ZuzedudeVerseRef{*bookId, *abbrev, *chapter, *verse, *audioId};
}

json ZuzedudeVerseRef::toJson() const
{
    json out = json::object();
    // The key names are the stored format and must match those tryFromJson reads; renaming one
    // makes every saved entry unreadable.
    out["bookId"] = bookId;
    out["bookAbbrev"] = bookAbbrev.toStdString();
    out["chapter"] = chapter;
    out["verse"] = verse;
    out["audioId"] = audioId.toStdString();
    return out;
}

QString ZuzedudeVerseRef::label() const
{
    return QStringLiteral("%1 %2:%3").arg(bookAbbrev).arg(chapter).arg(verse);
}

std::optional<ZuzedudePassage> ZuzedudePassage::tryDecode(const QString& text)
{
    std::optional<json> parsed = jsonutil::tryParse(text.toUtf8());
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    const json& object = *parsed;
    const auto bookId = zuzedudeStoredInt(object, "bookId");
    const auto chapter = zuzedudeStoredInt(object, "chapter");
    const auto startVerse = zuzedudeStoredInt(object, "startVerse");
    const auto endVerse = zuzedudeStoredInt(object, "endVerse");
    // Looked up directly because positions are 64-bit: zuzedudeStoredInt would refuse a value past
    // int.
    const json* position = jsonutil::member(object, "positionMs");
    const auto bookName = zuzedudeStoredString(object, "bookName");
    const auto bookAbbrev = zuzedudeStoredString(object, "bookAbbrev");
    const json* verses = jsonutil::member(object, "verses");
    if (!bookId || !chapter || !startVerse || !endVerse || !position || !position->is_number_integer()
        || !bookName || !bookAbbrev || !verses || !verses->is_array())
        return std::nullopt;
    ZuzedudePassage passage;
    for (const json& element : *verses) {
        if (auto ref = ZuzedudeVerseRef::tryFromJson(element))
            passage.verses.append(*ref);
    }
    // The verse range is not adjusted for dropped entries. A stored range 1-4 with one unreadable
    // entry yields three refs while startVerse and endVerse still say 1 and 4.
    if (passage.verses.isEmpty())
        return std::nullopt;
    passage.bookId = *bookId;
    passage.bookName = *bookName;
    passage.bookAbbrev = *bookAbbrev;
    passage.chapter = *chapter;
    passage.startVerse = *startVerse;
    passage.endVerse = *endVerse;
    // An unsigned value above INT64_MAX would turn negative when read as signed, so it is capped.
    // A negative position passes through; ZuzedudePracticePosition finds no verse for it and
    // begins at the first.
    passage.positionMs = position->is_number_unsigned() && position->get<uint64_t>() > uint64_t(INT64_MAX)
        ? INT64_MAX
        : position->get<int64_t>();
    return passage;
}

json ZuzedudePassage::toJson() const
{
    json out = json::object();
    // tryDecode requires each of these keys, so a field dropped here makes the next decode return
    // none.
    out["bookId"] = bookId;
    out["bookName"] = bookName.toStdString();
    out["bookAbbrev"] = bookAbbrev.toStdString();
    out["chapter"] = chapter;
    out["startVerse"] = startVerse;
    out["endVerse"] = endVerse;
    out["positionMs"] = positionMs;
    json list = json::array();
    for (const ZuzedudeVerseRef& ref : verses)
        list.push_back(ref.toJson());
    out["verses"] = std::move(list);
    return out;
}

QString ZuzedudePassage::encode() const
{
    return QString::fromUtf8(jsonutil::compact(toJson()));
}

QString ZuzedudePassage::label() const
{
    if (startVerse == endVerse)
        return QStringLiteral("%1 %2:%3").arg(bookAbbrev).arg(chapter).arg(startVerse);
    return QStringLiteral("%1 %2:%3-%4").arg(bookAbbrev).arg(chapter).arg(startVerse).arg(endVerse);
}

ZuzedudePassage ZuzedudePassage::copyWith(int64_t newPositionMs) const
{
    // The source passage keeps its old position; the practice screen saves such a copy at each
    // step and leaves its own passage alone.
    ZuzedudePassage copy = *this;
    copy.positionMs = newPositionMs;
    return copy;
}

QString zuzedudePracticeStateKey(const UserAccessProfile& profile)
{
    return QStringLiteral("zyv.zuzedude.practice.") + userPreferenceKey(profile);
}

QString zuzedudeLastPassageKey(const UserAccessProfile& profile)
{
    return QStringLiteral("zyv.zuzedude.lastPassage.") + userPreferenceKey(profile);
}

ZuzedudePracticeState zuzedudeNextPracticeState(const std::optional<ZuzedudePracticeState>& previous,
                                                const ZuzedudePassage& passage, const ZuzedudeProgressStep& step)
{
    // Totals stop at the largest integer instead of wrapping to a negative one (a stored total is
    // read from a file anyone can edit).
    const auto added = [&](int64_t step, int64_t ZuzedudePracticeState::*field) {
        // A previous total that is absent, zero or negative counts as 0, so a damaged value cannot
        // pull the sum down.
        const int64_t before = previous && (*previous).*field > 0 ? (*previous).*field : int64_t(0);
        const int64_t more = std::max<int64_t>(step, 0);
        // The room left is computed by subtraction, because before + more could itself overflow.
        // With before at the maximum minus 5 and more at 10, before exceeds the maximum minus 10
        // and the result is the maximum.
        return before > std::numeric_limits<int64_t>::max() - more ? std::numeric_limits<int64_t>::max()
                                                                    : before + more;
    };
    ZuzedudePracticeState next;
    next.lastPassageLabel = passage.label();
    next.lastReferenceLabel = step.referenceLabel;
    next.lastPositionMs = passage.positionMs;
    next.totalPracticeMs = added(step.elapsedMs, &ZuzedudePracticeState::totalPracticeMs);
    next.replayCycles = added(step.replayIncrement, &ZuzedudePracticeState::replayCycles);
    next.recordCycles = added(step.recordIncrement, &ZuzedudePracticeState::recordCycles);
    next.updatedAt = step.now;
    // A step that does not complete the passage keeps the earlier completion time, so starting
    // over does not erase it.
    next.completedAt = step.completed ? std::optional<UtcTime>(step.now)
                                      : (previous ? previous->completedAt : std::nullopt);
    return next;
}

ZuzedudePracticeState saveZuzedudeProgress(Preferences& preferences, const QString& lastPassageKey,
                                           const QString& practiceStateKey, const ZuzedudePassage& passage,
                                           const ZuzedudeProgressStep& step)
{
    const ZuzedudePracticeState next =
        zuzedudeNextPracticeState(ZuzedudePracticeState::tryDecode(preferences.getString(practiceStateKey)), passage, step);
    // The passage and the totals come from the same step, so the stored position and
    // lastPositionMs agree.
    preferences.setStrings({{lastPassageKey, passage.encode()}, {practiceStateKey, next.encode()}});
    return next;
}

} // namespace zyv
