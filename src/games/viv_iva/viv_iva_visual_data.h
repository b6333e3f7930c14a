#pragma once

#include "platform/json/json.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace zyv {

struct VivIvaRound;
struct VivIvaTables;

// A position in the diagram's 760 × 460 space.
struct VivIvaVisualPoint {
    double x = 0;
    double y = 0;

    bool operator==(const VivIvaVisualPoint&) const = default;

    // Both keys must hold numbers (or texts of numbers).
    static VivIvaVisualPoint fromJson(const json& object, const char* xKey, const char* yKey);
    // The fallback when both keys are absent or null; otherwise as fromJson.
    static VivIvaVisualPoint fromJsonWithFallback(const json& object, const char* xKey, const char* yKey,
                                                  VivIvaVisualPoint fallback);
};

// How one meaning (or one mapping) is drawn.
struct VivIvaVisualAssignment {
    QString semanticId;
    std::optional<QString> mappingId;
    QString scene = QStringLiteral("single_box");
    QString movement = QStringLiteral("none");
    QString referenceShape = QStringLiteral("box");
    QString targetAnchor = QStringLiteral("center");
    int otherHearts = 0;
    bool showBoundary = false;
    bool heartBehindReference = false;
    bool heartFadesOut = false;
    VivIvaVisualPoint heart, control, target, start, end;

    static VivIvaVisualAssignment fromJson(const json& object);
};

// The parsed visual-assignments asset.
class VivIvaVisualData {
public:
    static inline const QString kAssetKey = QStringLiteral("assets/play/viv_iva/visual_assignments.json");

    static VivIvaVisualData fromJson(const json& document);

    // Every meaning drawn, every excluded or assigned mapping known and of its own meaning.
    void validate(const VivIvaTables& tables) const;
    void validate() const;

    const QHash<QString, VivIvaVisualAssignment>& assignments() const { return m_assignments; }
    // In file order, each under its mapping id.
    const std::vector<std::pair<QString, VivIvaVisualAssignment>>& mappingAssignments() const
    {
        return m_mappingAssignments;
    }
    const QStringList& excludedMappingIds() const { return m_excluded; }

    const VivIvaVisualAssignment* assignmentForSemantic(const QString& semanticId) const;
    const VivIvaVisualAssignment* assignmentForMapping(const QString& mappingId) const;
    // The mapping's own assignment first, else its meaning's.
    const VivIvaVisualAssignment* assignmentForRound(const VivIvaRound& round) const;

private:
    QHash<QString, VivIvaVisualAssignment> m_assignments;
    std::vector<std::pair<QString, VivIvaVisualAssignment>> m_mappingAssignments;
    QStringList m_excluded;
};

struct VivIvaLoadedVisualData {
    VivIvaVisualData data;
    QString visualDataId;   // names the asset's content in scoring evidence
};

// Decodes, identifies, parses and validates the asset's text.
VivIvaLoadedVisualData readVivIvaVisualData(const QByteArray& text);
// The application's asset, read once and then kept.
VivIvaLoadedVisualData loadVivIvaVisualData();

} // namespace zyv
