#pragma once

#include "games/abagada/abagada_challenge.h"
#include "games/abagada/abagada_compound_role_audit.h"
#include "games/abagada/abagada_scoring_inventory.h"

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace zyv {

struct AbagadaChoiceSource {
    int64_t cardId = 0;
    QString writtenStimulusId;
    std::optional<AbagadaCompoundTaskRole> compoundRole;
};

// The loop's challenge deck as a pool of final choices, audited against the pins and the proposal.
struct AbagadaReadingChoicePool {
    QString fingerprint;
    QSet<QString> languages;
    bool unpinned = false;
    QMap<QString, QMap<QString, std::vector<AbagadaChoiceSource>>> sourcesByLanguage;   // language → answer → sources
    QMap<QString, std::vector<int64_t>> idsByLanguage;
};

struct AbagadaFinalChoiceDiagnostic {
    bool correct = false;
    std::vector<int64_t> sameStimulusCardIds;
    QStringList notationParts;
    QStringList overlappingChoices;
};

struct AbagadaProposedMembership {
    QString unitId;
    int64_t numerator = 0;
    int64_t denominator = 0;
};

// Why one prompt's choices would not be a clean reading measurement; built and discarded.
struct AbagadaReadingDiagnostic {
    QStringList choices;
    QStringList reasons;   // the entry's exclusions, then the diagnostic's own reasons
    QStringList reviewGates;
    std::vector<AbagadaProposedMembership> memberships;
    std::vector<AbagadaFinalChoiceDiagnostic> finalChoices;
    std::vector<int64_t> poolCardIds;
};

class AbagadaReadingProposal {
public:
    using Reader = std::function<QByteArray()>;

    // Nothing on any failure of the proposal; an audit that fails to load is simply absent.
    static std::optional<AbagadaReadingProposal> load(const Reader& proposal, const Reader& compoundRoles);
    // Throws AbagadaFormatError "Unpinned ABAGADA Reading proposal" or "Unsupported ABAGADA Reading proposal".
    static AbagadaReadingProposal fromBytes(const QByteArray& bytes);
    static AbagadaReadingProposal fromDocument(const json& doc);
    static QString pin();

    AbagadaReadingChoicePool auditChoicePool(const std::vector<AbagadaCard>& cards,
                                             const AbagadaScoringInventory& inventory) const;
    std::optional<AbagadaReadingDiagnostic> forRound(const AbagadaChallengeRound& round,
                                                     const std::optional<AbagadaScoringInventory>& inventory,
                                                     const std::optional<AbagadaReadingChoicePool>& pool) const;

    const QHash<int64_t, json>& entries() const { return m_entries; }
    const std::optional<AbagadaCompoundRoleAudit>& compoundRoles() const { return m_audit; }
    void setCompoundRoles(std::optional<AbagadaCompoundRoleAudit> audit) { m_audit = std::move(audit); }

private:
    QHash<int64_t, json> m_entries;
    QHash<QString, QSet<QString>> m_answerHashes;   // language → answer digests
    std::optional<AbagadaCompoundRoleAudit> m_audit;
};

} // namespace zyv
