#pragma once

#include "core/user_data/user_data_enums.h"
#include "features/play/placement/placement_round.h"
#include "features/play/services/study_scope_pool_builder.h"
#include "features/play/services/study_scope_pool_result.h"
#include "features/play/study_scope/study_scope.h"
#include "platform/async/shared_task.h"

#include <QCoroTask>
#include <QHash>
#include <QSet>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <vector>

namespace zyv {

// One candidate question of a segment, its texts trimmed.
struct PlacementItem {
    QString id;
    StudyScopePoolItem source;
    QString prompt;
    QString answer;
    QString answerSource;
    std::optional<QString> reference;
    std::optional<QString> partOfSpeech;
    int frequency = 0;
    int complexity = 0;
    std::optional<int> band;   // morphology only
};

// Builds the placement questions of one run, segment by segment, at the level the estimator asks
// for. Loads each segment's pool once and never asks a prompt twice within a segment.
class PlacementRoundBuilder {
public:
    using Items = std::shared_ptr<const std::vector<PlacementItem>>;

    // Keeps its own copy of the pool builder (it shares the builder's sources): the service's
    // builder is replaced when the score policy changes, while segments may still be loading.
    explicit PlacementRoundBuilder(const StudyScopePoolBuilder& poolBuilder, std::optional<uint32_t> seed = std::nullopt);

    QCoro::Task<PlacementRound> nextRound(BiblicalLanguage language, int level, LanguageSkill skill);
    void resetSegment(BiblicalLanguage language, LanguageSkill skill);

    // Exposed for tests.
    static int textDistance(const QString& a, const QString& b);
    static std::optional<QString> partOfSpeechFromSegment(const QString& segment);
    static std::optional<QString> partOfSpeechFromMorphology(const std::optional<QString>& code);
    // The slice of the items (sorted easiest first) that stands for one level; shuffled.
    std::vector<PlacementItem> itemsForLevel(const std::vector<PlacementItem>& items, int level);
    QCoro::Task<Items> itemsFor(BiblicalLanguage language, LanguageSkill skill);
    static QString segmentKey(BiblicalLanguage language, LanguageSkill skill);

private:
    struct SegmentPool {
        StudyScopePoolResult pool;
        StudyScope scope;
    };
    struct LoadedSegment {
        std::vector<PlacementItem> items;
        SegmentPool pool;
    };
    struct State {
        explicit State(const StudyScopePoolBuilder& builder) : poolBuilder(builder) {}
        StudyScopePoolBuilder poolBuilder;
        std::mt19937 random;
        QHash<QString, SharedTask<std::shared_ptr<const LoadedSegment>>> itemCache;
        QHash<QString, QSet<QString>> usedPrompts;
        QHash<QString, SegmentPool> segmentPools;
    };

    static QCoro::Task<std::shared_ptr<const LoadedSegment>> loadItems(StudyScopePoolBuilder poolBuilder,
                                                                      BiblicalLanguage language, LanguageSkill skill);
    static QCoro::Task<std::shared_ptr<const LoadedSegment>> segmentFor(std::shared_ptr<State> state,
                                                                       BiblicalLanguage language, LanguageSkill skill);
    static QCoro::Task<PlacementRound> poolRound(std::shared_ptr<State> state, BiblicalLanguage language, int level,
                                                 LanguageSkill skill);
    PlacementRound comprehensionRound(BiblicalLanguage language, int level);

    std::shared_ptr<State> m_state;
};

} // namespace zyv
