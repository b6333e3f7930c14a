#pragma once

#include "platform/json/json.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace zyv {

// One fair pair of a BUA-BUA puzzle as the scoring layer sees it.
struct BuaBuaPoolTarget {
    QString lexicalId;
    QString languageName;                        // hebrew, aramaic or greek
    std::optional<QString> answerLanguageName;   // none for an English gloss

    // "<language>:<id>:<answer language>", or "<language>:<id>:gloss" for a gloss pair.
    QString targetText() const;
};

// The record of how one puzzle's pairs were selected: immutable JSON, extended only by the scope
// and semantic audits, and fingerprinted after every change ("poolFingerprint" is always last and
// covers every other key).
class BuaBuaScoringPool {
public:
    static inline const QString kInvalidPool = QStringLiteral("Invalid final BUA-BUA pool");

    // Throws ScoringArgumentError(kInvalidPool) when the counts do not add up.
    static BuaBuaScoringPool capture(const QStringList& duplicateSourceIds, const QStringList& excludedIds,
                                     const json& fairSelectionExclusions, int requestedCopyCount, int sourcePairCount,
                                     const std::optional<QString>& sourceSelection,
                                     const std::vector<BuaBuaPoolTarget>& targets, int textEligibleCount);

    explicit BuaBuaScoringPool(QString payload);

    const QString& payload() const { return m_payload; }
    json record() const;

    BuaBuaScoringPool withScopeAudit(const json& audit) const;
    BuaBuaScoringPool withSemanticAudit(const json& audit) const;

    bool containsGlossTarget(const QString& lexicalId, const QString& languageName) const;
    int glossTargetCount(const QString& languageName) const;
    // The record with its three id lists reduced to counts and fingerprints, for the diagnostic.
    json diagnosticMetadata() const;

private:
    BuaBuaScoringPool withAudit(const char* key, const json& audit) const;

    QString m_payload;
    QStringList m_glossTargets;   // in record order
    QSet<QString> m_glossTargetSet;
};

} // namespace zyv
