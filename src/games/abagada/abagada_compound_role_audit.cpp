/*
 * Reads a JSON audit with a pinned hash into a table of roles by card id, and gives a role out
 * only for a card that still matches it. The bytes pass through the hash check, strict UTF-8
 * decoding and parsing before the header, each role and the number of roles are checked. One bad
 * entry rejects the whole document, so a filled table is always a full one. load() turns each
 * failure into nothing, while the other two readers let the exception through.
 */
#include "games/abagada/abagada_compound_role_audit.h"

#include "games/abagada/abagada_scoring_inventory.h"
#include "platform/crypto/crypto.h"

#include "scoring_asset_digests.h"

#include <QStringDecoder>

namespace zyv {

namespace {

[[noreturn]] void abagadaInvalidRole()
{
    throw AbagadaFormatError(QStringLiteral("Invalid ABAGADA compound task role"));
}

// Without `expected` any string passes, even an empty one. The callers use that form to prove the
// type before get<std::string>() reads the value.
bool abagadaRoleText(const json& object, const char* key, const char* expected = nullptr)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return false;
    return !expected || it->get<std::string>() == expected;
}

bool abagadaRoleAbsentOrNull(const json& object, const char* key)
{
    const auto it = object.find(key);
    return it == object.end() || it->is_null();
}

} // namespace

QString AbagadaCompoundRoleAudit::pin()
{
    return QString::fromLatin1(kAbagadaCompoundRolesSha256);
}

std::optional<AbagadaCompoundRoleAudit> AbagadaCompoundRoleAudit::load(const std::function<QByteArray()>& reader)
{
    // The reader runs inside the try as well, so a failure to fetch the bytes also ends as
    // nothing.
    try {
        return fromBytes(reader());
    } catch (...) {
        return std::nullopt;
    }
}

AbagadaCompoundRoleAudit AbagadaCompoundRoleAudit::fromBytes(const QByteArray& bytes)
{
    // The hash is taken over the raw bytes, before decoding, so even a change in white space is
    // refused.
    if (crypto::sha256Hex(bytes) != pin())
        throw AbagadaFormatError(QStringLiteral("Unpinned ABAGADA compound-role audit"));
    QStringDecoder strict(QStringDecoder::Utf8);
    const QString text = strict(bytes);
    const auto unsupported = [] { return AbagadaFormatError(QStringLiteral("Unsupported ABAGADA compound-role audit")); };
    // The error flag is set by the conversion to QString above, so it can only be asked
    // afterwards. A plain fromUtf8() would put replacement characters in place of bad bytes and
    // report nothing.
    if (strict.hasError())
        throw unsupported();
    return fromDocument(jsonutil::parse(text));
}

AbagadaCompoundRoleAudit AbagadaCompoundRoleAudit::fromDocument(const json& doc)
{
    const auto unsupported = [] { return AbagadaFormatError(QStringLiteral("Unsupported ABAGADA compound-role audit")); };
    // Checked on its own first, because operator[] on a const object must not be given an absent
    // key.
    if (!doc.is_object() || !doc.contains("input_pins") || !doc["input_pins"].is_object())
        throw unsupported();
    const json& pins = doc["input_pins"];
    // The order matters: each hash is proved to be a string before it is read. The two input pins
    // tie the audit to one manifest and one reading proposal, so an audit made from other inputs
    // is refused. A missing schema reads as null, which is not 1.
    if (doc.value("schema", json()) != json(1) || !abagadaRoleText(doc, "id", "abagada-compound-task-roles-v1")
        || !abagadaRoleText(doc, "status", "diagnostic_only") || !abagadaRoleText(doc, "admission", "closed")
        || !abagadaRoleText(pins, "manifest_sha256")
        || QString::fromStdString(pins["manifest_sha256"].get<std::string>()) != AbagadaScoringInventory::manifestPin()
        || !abagadaRoleText(pins, "proposal_sha256")
        || QString::fromStdString(pins["proposal_sha256"].get<std::string>()) != QString::fromLatin1(kAbagadaReadingProposalSha256)
        || !doc.contains("cards") || !doc["cards"].is_array())
        throw unsupported();
    AbagadaCompoundRoleAudit audit;
    for (const auto& role : doc["cards"]) {
        if (!role.is_object() || !role.contains("card_id") || !role["card_id"].is_number_integer())
            abagadaInvalidRole();
        const int64_t id = role["card_id"].get<int64_t>();
        // A repeated id is refused because insert() would silently replace the earlier role.
        // Alternatives and field contributions must be absent or null.
        if (audit.m_roles.contains(id) || !abagadaRoleText(role, "language", "greek")
            || !abagadaRoleText(role, "admission", "closed") || !abagadaRoleAbsentOrNull(role, "accepted_answer_alternatives")
            || !abagadaRoleAbsentOrNull(role, "field_contributions")
            || !abagadaRoleText(role, "hidden_task_status", "excluded_compound_answer_pending_task_review")
            || !abagadaRoleText(role, "source_key") || !abagadaRoleText(role, "written_stimulus_id")
            || !abagadaRoleText(role, "installed_display_text") || !abagadaRoleText(role, "answer_string"))
            abagadaInvalidRole();
        // The span and the token count get no field of their own, but they stay in `entry`, whose
        // users can then count on their types.
        const auto span = role.find("required_span");
        if (span == role.end() || !span->is_object() || !abagadaRoleText(*span, "nfc_text"))
            abagadaInvalidRole();
        const auto attestation = role.find("stimulus_attestation");
        if (attestation == role.end() || !attestation->is_object() || !attestation->contains("exact_token_count")
            || !(*attestation)["exact_token_count"].is_number_integer())
            abagadaInvalidRole();
        audit.m_roles.insert(id, {id, QString::fromStdString(role["source_key"].get<std::string>()),
                                  QString::fromStdString(role["installed_display_text"].get<std::string>()),
                                  QString::fromStdString(role["answer_string"].get<std::string>()), role});
    }
    // Ids are unique by now, so this is also the number of entries in the document; an empty list
    // fails here.
    if (audit.m_roles.size() != kRoleCount)
        throw AbagadaFormatError(QStringLiteral("Incomplete ABAGADA compound task roles"));
    return audit;
}

std::optional<AbagadaCompoundTaskRole> AbagadaCompoundRoleAudit::forCard(const AbagadaCard& card) const
{
    const auto it = m_roles.constFind(card.id);
    if (it == m_roles.cend() || card.language != AbagadaCardLanguage::greek)
        return std::nullopt;
    // The comparison is exact, with no trimming: a card whose source key, written form or
    // transliteration differs from the audited one gets no role, even under the same id.
    if (card.sourceKey.value_or(QString()) != it->sourceKey || card.displayText != it->installedDisplayText
        || card.transliteration != it->answerString)
        return std::nullopt;
    return *it;
}

} // namespace zyv
