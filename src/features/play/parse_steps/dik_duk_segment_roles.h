#pragma once

#include "platform/json/json.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace zyv {

struct DikDukStep;

// The pinned proposal's source profiles in proposal order, found by source key
// ("OT_WORD|HVqp3ms"). A repeated key replaces the earlier profile and keeps its place.
class DikDukSourceProfiles {
public:
    void insert(const QString& key, json profile);
    const json* find(const QString& key) const;
    const std::vector<json>& ordered() const { return m_ordered; }
    qsizetype size() const { return qsizetype(m_ordered.size()); }
    bool isEmpty() const { return m_ordered.empty(); }

private:
    std::vector<json> m_ordered;
    QHash<QString, qsizetype> m_index;
};

// One segment of a morphology code ("HC" of "HC/Vqw3ms"), with its own source profile.
struct DikDukSourceSegment {
    int index = 0;
    int start = 0;
    int end = 0;
    QString text;
    std::optional<QString> separator;   // "/", "\" or "+" that ends it; none for the last
    QString code;                       // canonical lookup form of text
    std::optional<QString> strongPrefix;   // "H1234" of "H1234=HNcmsa"
    QString kind;   // "qualified_source_code", "lexical_qualifier_fragment", "empty_boundary"
    std::optional<int64_t> classifierId;
    std::optional<QString> language;
    std::vector<std::pair<QString, std::optional<QString>>> features;   // profile order

    json fingerprintValues() const;   // eleven values
};

// Splits the word's code into segments and verifies the step's segment against the proposal's
// profiles: only a verified (standalone) segment may be audited further.
struct DikDukSegmentRoleReview {
    QString sourceSystem;
    bool profileMatched = false;
    std::optional<int64_t> classifierId;
    std::optional<QString> language;
    std::optional<QString> compositionKind;   // set for a compound code only
    std::optional<QString> borrowedLanguageCode;
    std::optional<QString> borrowedRole;
    int segmentIndex = 0;
    bool exactSegmentClassifier = false;
    bool standaloneSegment = false;
    std::vector<int> repeatedSegmentIndices;
    std::vector<DikDukSourceSegment> segments;
    QStringList reasons;

    json fingerprintValues() const;   // fifteen values, the ninth always null

    // `profiles` is empty without a proposal; `identityVerified`: the census confirmed the word's
    // source and its text and code agree with the round.
    static DikDukSegmentRoleReview audit(const QString& language, const DikDukSourceProfiles& profiles,
                                         const QString& code, const QString& sourceSystem, bool identityVerified,
                                         const DikDukStep& step);
};

// Small helpers the DikDuk audits share.
namespace dik_duk_review {
// Adds the reason unless it is there already: reasons are ordered sets.
void addReason(QStringList& reasons, const QString& reason);
json optionalText(const std::optional<QString>& text);
json optionalInteger(const std::optional<int64_t>& value);
std::optional<QString> profileText(const json& profile, const char* key);
std::optional<int64_t> profileInteger(const json& profile, const char* key);
} // namespace dik_duk_review

} // namespace zyv
