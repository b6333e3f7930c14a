/*
 * Stores the setup's passage, modes and passage pools as JSON in the preferences, and applies the
 * learner's edits to them. Reading drops a damaged passage or pool on its own, but gives up the
 * whole selection when its basic fields are wrong. The last selection loaded or saved is also held
 * in memory with its owner, as a fallback for when the preferences hold nothing readable. Edits
 * act on the selected pool, and poolTargets is then copied from it again, so the pool list is the
 * source and poolTargets its mirror.
 */
#include "games/vevadiv/vevadiv_saved_selection.h"

#include "games/vevadiv/vevadiv_game.h"
#include "platform/preferences/preferences.h"
#include "platform/records/unreadable_records.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace zyv {

namespace {

const QString kDefaultPoolId = QStringLiteral("my-pool");
const QString kDefaultPoolName = QStringLiteral("My Pool");

// An integer of `int` range, or none: reals, and integers beyond `int`, are not counts or ids.
std::optional<int> vevadivStoredInt(const json& value)
{
    // Unsigned values are tested first because is_number_integer is true for them too, and a very
    // large one read as int64_t would turn negative.
    if (value.is_number_unsigned()) {
        const auto v = value.get<uint64_t>();
        // 2147483647 is accepted and 2147483648 gives none.
        if (v > uint64_t(std::numeric_limits<int>::max()))
            return std::nullopt;
        return int(v);
    }
    if (value.is_number_integer()) {
        const auto v = value.get<int64_t>();
        if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
            return std::nullopt;
        return int(v);
    }
    return std::nullopt;
}

int vevadivRequiredInt(const json& doc, const char* key, const char* error)
{
    const json& value = jsonutil::memberOrNull(doc, key);
    // A missing key, a null, a string and a real such as 3.0 all fail alike with the caller's
    // message.
    const std::optional<int> v = vevadivStoredInt(value);
    if (!v)
        throw std::runtime_error(error);
    return *v;
}

// Null or missing: absent; otherwise an integer.
std::optional<int> vevadivOptionalInt(const json& doc, const char* key, const char* error)
{
    const json& value = jsonutil::memberOrNull(doc, key);
    if (value.is_null())
        return std::nullopt;
    // A verse that is present but unreadable throws. Treating it as absent would silently turn one
    // verse into the whole chapter.
    const std::optional<int> v = vevadivStoredInt(value);
    if (!v)
        throw std::runtime_error(error);
    return v;
}

json vevadivTargetsJson(const std::vector<VevadivPassageTarget>& targets)
{
    json out = json::array();
    for (const VevadivPassageTarget& target : targets)
        out.push_back(target.toJson());
    return out;
}

std::vector<VevadivPassageTarget> vevadivTargetsFrom(const json& doc, const char* key)
{
    std::vector<VevadivPassageTarget> out;
    const json& list = jsonutil::memberOrNull(doc, key);
    // A missing list reads as empty; callers that require one check for it themselves.
    if (!list.is_array())
        return out;
    // A passage that does not read is left out alone: the rest of its pool, and every other
    // pool, stay.
    for (const json& element : list) {
        try {
            out.push_back(VevadivPassageTarget::fromJson(element));
        } catch (const std::exception& error) {
            UnreadableRecords::note(QStringLiteral("VEVADIV pool passages"), error);
        }
    }
    return out;
}

// A count truncated toward zero; none for a value that is not a finite number of `int` range.
std::optional<int> vevadivStoredCount(const json& value)
{
    // Integers take the exact path and do not pass through double.
    if (value.is_number_integer() || value.is_number_unsigned())
        return vevadivStoredInt(value);
    if (!value.is_number_float())
        return std::nullopt;
    const double v = std::trunc(value.get<double>());
    // Has to precede the cast, since converting NaN or an out-of-range double to int is undefined.
    // 2.9 becomes 2 and -0.5 becomes 0.
    if (!std::isfinite(v) || v < double(std::numeric_limits<int>::min()) || v > double(std::numeric_limits<int>::max()))
        return std::nullopt;
    return int(v);
}

// The owner is kept beside the selection so that it is handed back only to the same owner.
struct VevadivProcessSelection {
    std::optional<QString> owner;
    VevadivSavedSelection selection;
};

std::optional<VevadivProcessSelection>& vevadivProcessSlot()
{
    // Created on first use and kept until the process ends. There is one slot, so keeping a
    // selection for another owner replaces the previous one.
    static std::optional<VevadivProcessSelection> slot;
    return slot;
}

void vevadivKeepForRun(const std::optional<QString>& owner, const VevadivSavedSelection& selection)
{
    vevadivProcessSlot() = VevadivProcessSelection{owner, selection};
}

} // namespace

QString VevadivPassageTarget::storageKey() const
{
    // Verse 5 of chapter 3 in book 1 gives "1:3:5" and the whole chapter gives "1:3:0". Play
    // counts are stored under these keys, so changing the format would orphan the saved counts.
    return QString::number(bookId) + QLatin1Char(':') + QString::number(chapter) + QLatin1Char(':')
           + QString::number(verse.value_or(0));
}

json VevadivPassageTarget::toJson() const
{
    json out = json::object();
    out["bookId"] = bookId;
    out["chapter"] = chapter;
    out["verse"] = verse ? json(*verse) : json(nullptr);
    return out;
}

VevadivPassageTarget VevadivPassageTarget::fromJson(const json& doc)
{
    constexpr const char* error = "Invalid VEVADIV passage target.";
    VevadivPassageTarget target;
    target.bookId = vevadivRequiredInt(doc, "bookId", error);
    target.chapter = vevadivRequiredInt(doc, "chapter", error);
    target.verse = vevadivOptionalInt(doc, "verse", error);
    return target;
}

VevadivSavedPool VevadivSavedPool::defaultPool()
{
    // Uses the same id and name that a stored pool gets when its own are blank.
    return {kDefaultPoolId, kDefaultPoolName, {}, {}};
}

VevadivSavedPool VevadivSavedPool::copyWith(std::optional<std::vector<VevadivPassageTarget>> newTargets,
                                            std::optional<std::vector<std::pair<QString, int>>> newPlays) const
{
    // An argument of nullopt keeps the list as it is, while an empty vector clears it.
    VevadivSavedPool out = *this;
    if (newTargets)
        out.targets = std::move(*newTargets);
    if (newPlays)
        out.playsByTarget = std::move(*newPlays);
    return out;
}

int VevadivSavedPool::playCountFor(const VevadivPassageTarget& target) const
{
    const QString key = target.storageKey();
    for (const auto& [k, count] : playsByTarget)
        if (k == key)
            return count;
    // A passage without an entry counts as never played, which puts a newly added one first in
    // line.
    return 0;
}

json VevadivSavedPool::toJson() const
{
    json out = json::object();
    out["id"] = id.toStdString();
    out["name"] = name.toStdString();
    out["targets"] = vevadivTargetsJson(targets);
    json plays = json::object();
    // The pairs become members of one object, so a repeated key would keep just its last count.
    for (const auto& [key, count] : playsByTarget)
        plays[key.toStdString()] = count;
    out["playsByTarget"] = std::move(plays);
    return out;
}

// Leaves out the id and the play counts, which belong to the learner's own copy.
json VevadivSavedPool::toShareJson() const
{
    json out = json::object();
    out["name"] = name.toStdString();
    out["targets"] = vevadivTargetsJson(targets);
    return out;
}

QString VevadivSavedPool::shareLink() const
{
    // The URL alphabet without trailing "=" lets the payload stand in a link without escaping.
    const QByteArray payload =
        jsonutil::compact(toShareJson()).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return QStringLiteral("zyv://game/vevadiv/pool/") + QString::fromLatin1(payload);
}

VevadivSavedPool VevadivSavedPool::fromJson(const json& doc)
{
    constexpr const char* error = "Invalid VEVADIV pool.";
    const json& id = jsonutil::memberOrNull(doc, "id");
    const json& name = jsonutil::memberOrNull(doc, "name");
    // The id, name and passage list are required, and without them the pool is rejected. Play
    // counts are optional and are read leniently below.
    if (!id.is_string() || !name.is_string() || !jsonutil::memberOrNull(doc, "targets").is_array())
        throw std::runtime_error(error);
    VevadivSavedPool pool;
    pool.id = QString::fromStdString(id.get<std::string>());
    if (pool.id.trimmed().isEmpty())
        pool.id = kDefaultPoolId;
    pool.name = QString::fromStdString(name.get<std::string>()).trimmed();
    if (pool.name.isEmpty())
        pool.name = kDefaultPoolName;
    pool.targets = vevadivTargetsFrom(doc, "targets");
    const json& plays = jsonutil::memberOrNull(doc, "playsByTarget");
    if (plays.is_object()) {
        // An unreadable count is skipped, so that passage starts again from zero.
        for (const auto& [key, value] : plays.items())
            if (const std::optional<int> count = vevadivStoredCount(value))
                pool.playsByTarget.emplace_back(QString::fromStdString(key), *count);
    }
    return pool;
}

json VevadivSavedSelection::toJson() const
{
    json out = json::object();
    out["bookId"] = bookId;
    out["chapter"] = chapter;
    out["verse"] = verse ? json(*verse) : json(nullptr);
    // The words written for both modes are the ones fromJson compares with, so the two sides must
    // change together.
    out["sourceMode"] = sourceMode == VevadivSourceMode::pool ? "pool" : "single";
    out["languageMode"] = languageMode == VevadivLanguageMode::english ? "english" : "original";
    out["selectedPoolId"] = selectedPoolId.toStdString();
    json list = json::array();
    for (const VevadivSavedPool& pool : pools)
        list.push_back(pool.toJson());
    out["pools"] = std::move(list);
    out["poolTargets"] = vevadivTargetsJson(poolTargets);
    return out;
}

VevadivSavedSelection VevadivSavedSelection::fromJson(const json& doc)
{
    constexpr const char* error = "Invalid VEVADIV selection.";
    if (!doc.is_object())
        throw std::runtime_error(error);
    VevadivSavedSelection s;
    s.bookId = vevadivRequiredInt(doc, "bookId", error);
    s.chapter = vevadivRequiredInt(doc, "chapter", error);
    s.verse = vevadivOptionalInt(doc, "verse", error);
    const json& source = jsonutil::memberOrNull(doc, "sourceMode");
    const json& language = jsonutil::memberOrNull(doc, "languageMode");
    if (!source.is_string() || !language.is_string())
        throw std::runtime_error(error);

    // Read before the pools, because the fallback pool below is built from these passages.
    s.poolTargets = vevadivTargetsFrom(doc, "poolTargets");
    const json& pools = jsonutil::memberOrNull(doc, "pools");
    if (pools.is_array()) {
        for (const json& element : pools) {
            try {
                s.pools.push_back(VevadivSavedPool::fromJson(element));
            } catch (const std::exception& error) {
                UnreadableRecords::note(QStringLiteral("VEVADIV pools"), error);
            }
        }
    }
    // The oldest form kept its passages in "poolTargets" alone.
    if (s.pools.empty())
        s.pools.push_back({kDefaultPoolId, kDefaultPoolName, s.poolTargets, {}});

    // There is at least one pool by now, so the first can stand in when the stored id is missing,
    // blank or matches no pool.
    s.selectedPoolId = s.pools.front().id;
    const json& selected = jsonutil::memberOrNull(doc, "selectedPoolId");
    if (selected.is_string()) {
        const QString id = QString::fromStdString(selected.get<std::string>()).trimmed();
        for (const VevadivSavedPool& pool : s.pools)
            if (!id.isEmpty() && pool.id == id)
                s.selectedPoolId = id;
    }
    // The mode must be a string, but an unknown word is accepted and means single; an unknown
    // language likewise means original.
    s.sourceMode = source.get<std::string>() == "pool" ? VevadivSourceMode::pool : VevadivSourceMode::single;
    s.languageMode =
        language.get<std::string>() == "english" ? VevadivLanguageMode::english : VevadivLanguageMode::original;
    // A stored list is kept as read; only an empty one is filled from the selected pool.
    if (s.poolTargets.empty()) {
        for (const VevadivSavedPool& pool : s.pools)
            if (pool.id == s.selectedPoolId) {
                s.poolTargets = pool.targets;
                break;
            }
    }
    return s;
}

std::optional<VevadivSavedSelection> VevadivSavedSelection::parse(const QString& text)
{
    if (text.trimmed().isEmpty())
        return std::nullopt;
    // Turns every exception from reading into nullopt, so callers have one kind of failure to
    // handle.
    try {
        const std::optional<json> doc = jsonutil::tryParse(text.toUtf8());
        if (!doc || !doc->is_object())
            return std::nullopt;
        return fromJson(*doc);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<VevadivSavedSelection> loadVevadivSelection(const Preferences& prefs, const std::optional<QString>& owner)
{
    const std::optional<VevadivSavedSelection> stored =
        VevadivSavedSelection::parse(prefs.getString(QString::fromLatin1(kVevadivSelectionKey)).value_or(QString()));
    // A readable stored selection wins and refreshes the copy in memory; otherwise the copy of
    // this run is used, if its owner matches.
    if (stored) {
        vevadivKeepForRun(owner, *stored);
        return stored;
    }
    return vevadivProcessSelection(owner);
}

void persistVevadivSelection(Preferences& prefs, const std::optional<QString>& owner,
                             const VevadivSavedSelection& selection)
{
    // Kept in memory before the write, so the choice lasts for this run even if storing it throws.
    vevadivKeepForRun(owner, selection);
    prefs.setString(QString::fromLatin1(kVevadivSelectionKey), QString::fromUtf8(jsonutil::compact(selection.toJson())));
}

std::optional<VevadivSavedSelection> vevadivProcessSelection(const std::optional<QString>& owner)
{
    const auto& slot = vevadivProcessSlot();
    // Owners are compared as optionals: no owner matches no owner, but not a named one.
    if (!slot || slot->owner != owner)
        return std::nullopt;
    return slot->selection;
}

const VevadivSavedPool& VevadivSelectionState::selectedPool() const
{
    for (const VevadivSavedPool& pool : pools)
        if (pool.id == selectedPoolId)
            return pool;
    // An id that matches nothing selects the first pool, so the list must not be empty here.
    return pools.front();
}

void VevadivSelectionState::syncPoolTargetsFromSelectedPool()
{
    if (pools.empty())
        pools.push_back(VevadivSavedPool::defaultPool());
    // Taken after the push_back above, which could have moved the pools and left the reference
    // dangling.
    const VevadivSavedPool& pool = selectedPool();
    // Writing the id back repairs one that matched no pool.
    selectedPoolId = pool.id;
    poolTargets = pool.targets;
}

void VevadivSelectionState::saveSelectedPoolTargets(std::vector<VevadivPassageTarget> targets)
{
    const QString id = selectedPool().id;
    for (VevadivSavedPool& pool : pools)
        if (pool.id == id) {
            // Passes targets alone, so the pool's play counts are kept.
            pool = pool.copyWith(targets);
            break;
        }
    syncPoolTargetsFromSelectedPool();
}

void VevadivSelectionState::selectPool(const QString& id)
{
    // An unknown id is not an error: the sync replaces it with the first pool's id.
    selectedPoolId = id;
    syncPoolTargetsFromSelectedPool();
    sourceMode = VevadivSourceMode::pool;
}

bool VevadivSelectionState::createPool(const QString& name, const QString& id)
{
    const QString trimmed = name.trimmed();
    // A blank name returns before anything is changed.
    if (trimmed.isEmpty())
        return false;
    pools.push_back({id, trimmed, {}, {}});
    selectedPoolId = id;
    // The mirror is emptied directly because the new pool has no passages.
    poolTargets.clear();
    sourceMode = VevadivSourceMode::pool;
    return true;
}

void VevadivSelectionState::addPoolPassage(const VevadivPassageTarget& target)
{
    // The setup's current passage moves to the target even when the pool already contains it and
    // the list stays unchanged.
    bookId = target.bookId;
    chapter = target.chapter;
    verse = target.verse;
    sourceMode = VevadivSourceMode::pool;
    std::vector<VevadivPassageTarget> targets = selectedPool().targets;
    if (std::find(targets.begin(), targets.end(), target) == targets.end()) {
        targets.push_back(target);
        saveSelectedPoolTargets(std::move(targets));
    }
}

void VevadivSelectionState::removePoolPassage(const VevadivPassageTarget& target)
{
    std::vector<VevadivPassageTarget> targets = selectedPool().targets;
    // Removes the passage but not its play count, so adding it again resumes from the old count.
    std::erase(targets, target);
    saveSelectedPoolTargets(std::move(targets));
}

VevadivPassageTarget VevadivSelectionState::nextPoolTarget() const
{
    const VevadivSavedPool& pool = selectedPool();
    if (pool.targets.empty())
        throw VevadivBuildException(QStringLiteral("Add a passage before playing."));
    const VevadivPassageTarget* best = &pool.targets.front();
    int bestCount = pool.playCountFor(*best);
    for (const VevadivPassageTarget& target : pool.targets) {
        const int count = pool.playCountFor(target);
        // The strict comparison lets the earliest passage win a tie: counts of 2, 1, 1 pick the
        // second. When each play is recorded, three new passages come up in list order and then
        // start over.
        if (count < bestCount) {
            best = &target;
            bestCount = count;
        }
    }
    return *best;
}

void VevadivSelectionState::recordPoolTargetPlay(const VevadivPassageTarget& target)
{
    // Found through selectedPool, so that a play is counted in the same pool nextPoolTarget chose
    // from.
    const QString id = selectedPool().id;
    for (VevadivSavedPool& pool : pools) {
        if (pool.id != id)
            continue;
        std::vector<std::pair<QString, int>> plays = pool.playsByTarget;
        const QString key = target.storageKey();
        bool counted = false;
        for (auto& [k, count] : plays)
            if (k == key) {
                // Stays at the largest int, since going past it would be signed overflow.
                count = count < std::numeric_limits<int>::max() ? count + 1 : count;
                counted = true;
            }
        // The first play of a passage creates its entry with a count of 1.
        if (!counted)
            plays.emplace_back(key, 1);
        pool = pool.copyWith(std::nullopt, std::move(plays));
        break;
    }
    syncPoolTargetsFromSelectedPool();
}

void VevadivSelectionState::takePools(const VevadivSavedSelection& selection)
{
    sourceMode = selection.sourceMode;
    languageMode = selection.languageMode;
    selectedPoolId = selection.selectedPoolId;
    pools = selection.pools;
    // Runs last because it needs the new pools and id. Book, chapter and verse keep their values,
    // and poolTargets is rebuilt from the pool and not taken from the selection.
    syncPoolTargetsFromSelectedPool();
}

std::optional<VevadivSavedSelection> VevadivSelectionState::toSelection() const
{
    // A missing verse is allowed and means the whole chapter. The values below must follow the
    // order of the struct's fields.
    if (!bookId || !chapter)
        return std::nullopt;
    return VevadivSavedSelection{*bookId, *chapter, verse, sourceMode, languageMode, selectedPoolId, pools, poolTargets};
}

QString newVevadivPoolId()
{
    // The id is the system clock in microseconds behind a prefix, so pools made at different clock
    // readings get different ids, none equal to the default pool's.
    return QStringLiteral("pool-") + QString::number(int64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                                                  std::chrono::system_clock::now().time_since_epoch())
                                                  .count()));
}

} // namespace zyv
