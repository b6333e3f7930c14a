#pragma once

#include "features/play/study_scope/required_stimulus.h"
#include "features/play/study_scope/study_scope.h"
#include "games/abagada/abagada_challenge.h"
#include "games/abagada/abagada_scoring_inventory.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace zyv {

// Why one qualified question would not be a clean measurement; computed and not kept.
struct AbagadaTaskMetadata {
    QStringList choices;
    QString contentId;   // "abagada:" + language + ":" + card id
    RequiredStimulus stimulus;
    QStringList exclusionReasons;
};

// One loop's pool: its band file, its cards, their fingerprint, whether all of it is the pinned
// edition, and which study scope features the card selection cannot honour.
class AbagadaScoringSelection {
public:
    AbagadaScoringSelection(QString bandManifestPath, int64_t band, const std::vector<AbagadaCard>& cards,
                            const std::optional<AbagadaScoringInventory>& inventory, const StudyScope& scope,
                            QString language);

    AbagadaTaskMetadata forRound(const AbagadaChallengeRound& round) const;

    // The scope's JSON text with its deck keys: equal payloads mean the loop need not reset.
    static QString scopePayload(const StudyScope& scope);
    static StudyScope freezeScope(const StudyScope& scope);
    static QStringList unsupportedFeatures(const StudyScope& scope);

    const QStringList& requestedLanguages() const { return m_requestedLanguages; }
    const QString& language() const { return m_language; }
    int64_t band() const { return m_band; }
    const QString& bandManifestPath() const { return m_bandManifestPath; }
    const QStringList& unsupported() const { return m_unsupported; }
    const std::vector<int64_t>& poolCardIds() const { return m_poolCardIds; }
    const QString& poolFingerprint() const { return m_poolFingerprint; }
    bool poolPinned() const { return m_poolPinned; }
    const std::optional<QString>& manifestChecksum() const { return m_manifestChecksum; }
    const std::optional<QString>& bandResourceChecksum() const { return m_bandResourceChecksum; }

private:
    QStringList m_requestedLanguages;
    QHash<int64_t, QString> m_descriptors;
    QString m_language;
    int64_t m_band = 0;
    QString m_bandManifestPath;
    QStringList m_unsupported;
    std::vector<int64_t> m_poolCardIds;
    QString m_poolFingerprint;
    bool m_poolPinned = false;
    std::optional<QString> m_manifestChecksum;
    std::optional<QString> m_bandResourceChecksum;
};

} // namespace zyv
