#pragma once

#include "core/progression/scoring_v2/scoring_practice_selection.h"
#include "games/zidiz/zidiz_game.h"
#include "platform/json/json.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace zyv {

class ScoringSelectionSnapshot;
struct StudyScopePoolResult;

// The practice draw each question of one vocabulary leg answers, frozen when the leg is built, so
// that a question's first answer carries the draw it measures. Questions are told apart by
// identity: the leg keeps its rounds in place for as long as this lives.
class ZidizPracticeSelection {
public:
    static inline const QString kDownstreamPolicy = QStringLiteral("zidiz-answerability-shuffle-limit-v1");

    static ZidizPracticeSelection capture(const QString& tag, const QSet<QString>& excludedIds,
                                          const StudyScopePoolResult& pool, const std::vector<ZidizRound>& questions,
                                          const ScoringSelectionSnapshot& legSnapshot);

    // The frozen record for the question as now shown under `snapshot`; none (and the entry
    // dropped) when the question changed since, none when the snapshot is a probe or another pool.
    std::shared_ptr<const ScoringPracticeSelection> forPresentation(const ZidizRound& question,
                                                                    const ScoringSelectionSnapshot* snapshot);

    bool isEmpty() const { return m_selections.isEmpty(); }
    int size() const { return int(m_selections.size()); }

    // The seven values that identify a question as asked.
    static json descriptor(const ZidizRound& question);
    // The lower-case SHA-256 hex of the value's compact scoring JSON.
    static QString hash(const json& value);
    static QStringList wordIds(const ZidizRound& question);

private:
    QHash<const ZidizRound*, std::shared_ptr<const ScoringPracticeSelection>> m_selections;
    QHash<const ZidizRound*, QString> m_promptHashes;
};

} // namespace zyv
