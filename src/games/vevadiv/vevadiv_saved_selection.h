#pragma once

#include "platform/json/json.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace zyv {

class Preferences;

enum class VevadivSourceMode { single, pool };
enum class VevadivLanguageMode { original, english };

// One passage: a verse, or a whole chapter when the verse is absent.
struct VevadivPassageTarget {
    int bookId = 0;
    int chapter = 0;
    std::optional<int> verse;

    bool operator==(const VevadivPassageTarget&) const = default;
    // "1:3:0" for a whole chapter.
    QString storageKey() const;
    json toJson() const;
    // Throws std::runtime_error "Invalid VEVADIV passage target.".
    static VevadivPassageTarget fromJson(const json& doc);
};

struct VevadivSavedPool {
    QString id;
    QString name;
    std::vector<VevadivPassageTarget> targets;
    // By storage key, in the order first counted; a missing key counts 0.
    std::vector<std::pair<QString, int>> playsByTarget;

    bool operator==(const VevadivSavedPool&) const = default;
    VevadivSavedPool copyWith(std::optional<std::vector<VevadivPassageTarget>> targets,
                              std::optional<std::vector<std::pair<QString, int>>> playsByTarget = std::nullopt) const;
    int playCountFor(const VevadivPassageTarget& target) const;
    json toJson() const;
    // The name and the passages, without the id and the counts.
    json toShareJson() const;
    // "zyv://game/vevadiv/pool/" and the share JSON in base64url without padding.
    QString shareLink() const;
    // Throws std::runtime_error "Invalid VEVADIV pool." (or the target's text).
    static VevadivSavedPool fromJson(const json& doc);

    static VevadivSavedPool defaultPool();
};

struct VevadivSavedSelection {
    int bookId = 0;
    int chapter = 0;
    std::optional<int> verse;
    VevadivSourceMode sourceMode = VevadivSourceMode::single;
    VevadivLanguageMode languageMode = VevadivLanguageMode::original;
    QString selectedPoolId;
    std::vector<VevadivSavedPool> pools;
    std::vector<VevadivPassageTarget> poolTargets;

    bool operator==(const VevadivSavedSelection&) const = default;
    json toJson() const;
    // Every stored form, the oldest without "pools" included. Throws std::runtime_error on a bad field.
    static VevadivSavedSelection fromJson(const json& doc);
    // The stored text read; none when missing, blank, not JSON or invalid.
    static std::optional<VevadivSavedSelection> parse(const QString& text);
};

inline constexpr const char* kVevadivSelectionKey = "vevadiv.savedSelection.v1";

// The stored selection of `owner` (none: a learner not signed in); when the preference yields
// none, the one this run last read or wrote for the same owner. Owner snapshots swap the
// preference file, so another owner's selection of this run is never used.
std::optional<VevadivSavedSelection> loadVevadivSelection(const Preferences& prefs, const std::optional<QString>& owner);
// Keeps the selection for this run and owner, and stores its JSON text.
void persistVevadivSelection(Preferences& prefs, const std::optional<QString>& owner,
                             const VevadivSavedSelection& selection);
// The selection this run last read or wrote for `owner`.
std::optional<VevadivSavedSelection> vevadivProcessSelection(const std::optional<QString>& owner);

// The setup's working values and the pool operations on them.
struct VevadivSelectionState {
    std::optional<int> bookId;
    std::optional<int> chapter;
    std::optional<int> verse;
    VevadivSourceMode sourceMode = VevadivSourceMode::single;
    VevadivLanguageMode languageMode = VevadivLanguageMode::original;
    QString selectedPoolId = QStringLiteral("my-pool");
    std::vector<VevadivSavedPool> pools{VevadivSavedPool::defaultPool()};
    std::vector<VevadivPassageTarget> poolTargets;

    // The selected pool, else the first.
    const VevadivSavedPool& selectedPool() const;
    void syncPoolTargetsFromSelectedPool();
    void saveSelectedPoolTargets(std::vector<VevadivPassageTarget> targets);
    void selectPool(const QString& id);
    // Appends and selects a new empty pool; a blank name creates nothing (false).
    bool createPool(const QString& name, const QString& id);
    // The passage also becomes the single passage; an equal one already in the pool is not added.
    void addPoolPassage(const VevadivPassageTarget& target);
    // Every equal passage goes; its count stays.
    void removePoolPassage(const VevadivPassageTarget& target);
    // The least played passage of the selected pool, the earliest added among equals. Throws
    // VevadivBuildException "Add a passage before playing." for an empty pool.
    VevadivPassageTarget nextPoolTarget() const;
    void recordPoolTargetPlay(const VevadivPassageTarget& target);

    // Takes the modes, the pool choice and the pools of a stored selection (not its passage).
    void takePools(const VevadivSavedSelection& selection);
    // None until a book and a chapter are set.
    std::optional<VevadivSavedSelection> toSelection() const;
};

// "pool-" and the microseconds since the epoch now.
QString newVevadivPoolId();

} // namespace zyv
