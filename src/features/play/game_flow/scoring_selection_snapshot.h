#pragma once

#include "core/progression/scoring_v2/score_field_key.h"
#include "platform/json/json.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace zyv {

struct StudyScope;
struct StudyScopePoolResult;

// The named arguments of a capture.
struct ScoringSelectionCaptureOptions {
    QStringList choiceIds{};
    QSet<QString> excludedIds{};
    std::optional<QString> focusedStrongsKey{};
};

// How the items behind one study leg's prompts were selected: the part of the Bible, the lexical
// items and morphology features, the pool (reduced to one fingerprint), the choices and exclusions.
// Its canonical JSON text goes with every scored answer of the leg. Made once per leg; immutable.
class ScoringSelectionSnapshot {
public:
    using CaptureOptions = ScoringSelectionCaptureOptions;

    // A pool drawn under a study scope.
    static ScoringSelectionSnapshot capture(const StudyScope& scope, const StudyScopePoolResult& pool,
                                            const CaptureOptions& options = {});
    // Items from a fixed registry of the program's own ("dizo-viz-marks-v1").
    static ScoringSelectionSnapshot registry(const QString& registryId, const QStringList& targetIds,
                                             const QStringList& choiceIds, const QSet<QString>& excludedIds,
                                             int difficulty, bool explicitDifficulty);
    // A verse passage played word by word; verse ids are "book:chapter:verse".
    static ScoringSelectionSnapshot versePassage(const StudyScope& scope, const StudyScopePoolResult& pool,
                                                 const QString& currentVerseId, const QString& startVerseId);

    // A text made only of [A-Za-z0-9_.:/@+-], 1 to 160 long, as it is; any other text as
    // "sha256:" and the digest of its UTF-8 bytes.
    static QString identifier(const QString& text);

    // Empty for registry and verse-passage snapshots.
    const ScoreFieldMap<double>& practiceDemands() const { return m_practiceDemands; }
    const QString& selectionJson() const { return m_selectionJson; }
    // Pool items, or distinct targets for a registry snapshot.
    int poolSize() const { return m_poolSize; }
    bool explicitDifficulty() const { return m_explicitDifficulty; }
    json selection() const;
    // The same selection, marked as a probe draw (asked to measure, not to practise).
    ScoringSelectionSnapshot asProbe() const;

private:
    ScoringSelectionSnapshot(ScoreFieldMap<double> demands, QString selectionJson, int poolSize, bool explicitDifficulty);

    ScoreFieldMap<double> m_practiceDemands;
    QString m_selectionJson;
    int m_poolSize = 0;
    bool m_explicitDifficulty = false;
};

} // namespace zyv
