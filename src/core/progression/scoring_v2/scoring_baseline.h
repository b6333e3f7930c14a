#pragma once

#include "platform/json/json.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>

namespace zyv {

// The installed definition of how evidence is graded: the baseline document (kernel, schedule
// identity, corpus weights), the evidence schema every stored attempt satisfies, and the pinned
// task-profile table. Immutable once loaded.
class ScoringBaseline {
public:
    static constexpr const char* kBaselineAsset = "assets/scoring/v2_baseline.json";
    static constexpr const char* kEvidenceSchemaAsset = "assets/scoring/v2_evidence_schema.json";
    static constexpr const char* kTaskProfilesAsset = "assets/scoring/v2_task_profiles.json";
    static constexpr const char* kScheduleId = "baseline-phase1-identity-v2";

    // Where the assets come from and which digests they must have; the defaults are the
    // application's asset bundle and the digests of the shipped assets.
    struct Sources {
        std::function<QByteArray(const QString& key)> read;
        QString baselineDigest;
        QString taskProfilesDigest;
    };
    static Sources installedSources();
    static QString pinnedBaselineDigest();
    static QString pinnedTaskProfilesDigest();

    // Reads and checks the three assets anew. State errors: "Invalid bundled scoring checksum",
    // "Incompatible scoring baseline", "Invalid corpus weights", "Invalid bundled task profile checksum".
    static ScoringBaseline loadNow(const Sources& sources = installedSources());
    static QCoro::Task<ScoringBaseline> load(Sources sources = installedSources());

    const QString& payload() const { return m_payload; }
    const QString& checksum() const { return m_checksum; }
    const QHash<QString, int64_t>& weights() const { return *m_weights; }
    const json& evidenceSchema() const { return *m_evidenceSchema; }

    // Checks one evidence record against the schema and the grading rules; throws
    // ScoringFormatError naming the first rule it breaks.
    void validate(const json& evidence) const;

    // The schema rules alone, for one value.
    static void checkSchema(const json& value, const json& schema);

private:
    struct CompiledSchema;

    ScoringBaseline() = default;

    QString m_payload;
    QString m_checksum;
    std::shared_ptr<const QHash<QString, int64_t>> m_weights;
    std::shared_ptr<const json> m_evidenceSchema;
    std::shared_ptr<const CompiledSchema> m_compiledSchema;   // points into m_evidenceSchema
};

} // namespace zyv
