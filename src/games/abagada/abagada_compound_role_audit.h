#pragma once

#include "games/abagada/abagada_card.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>
#include <optional>

namespace zyv {

// A Greek card whose answer is a compound reading ("ou/u"), held back until its task is reviewed.
struct AbagadaCompoundTaskRole {
    int64_t cardId = 0;
    QString sourceKey;
    QString installedDisplayText;
    QString answerString;
    json entry;   // the role entry as read, kept whole
};

class AbagadaCompoundRoleAudit {
public:
    static constexpr int kRoleCount = 9;

    // Nothing on any failure.
    static std::optional<AbagadaCompoundRoleAudit> load(const std::function<QByteArray()>& reader);
    // Throws AbagadaFormatError "Unpinned ABAGADA compound-role audit", "Unsupported ABAGADA
    // compound-role audit", "Invalid ABAGADA compound task role" or "Incomplete ABAGADA compound task roles".
    static AbagadaCompoundRoleAudit fromBytes(const QByteArray& bytes);
    // The rules after the pin: the header, then each role, then their number.
    static AbagadaCompoundRoleAudit fromDocument(const json& doc);
    static QString pin();

    // The role of a Greek card that is exactly the installed one (a card without source key reads
    // as the empty key, as the letter cards are written).
    std::optional<AbagadaCompoundTaskRole> forCard(const AbagadaCard& card) const;
    const QHash<int64_t, AbagadaCompoundTaskRole>& roles() const { return m_roles; }

private:
    QHash<int64_t, AbagadaCompoundTaskRole> m_roles;
};

} // namespace zyv
