#pragma once

#include "core/links/app_link_resolver.h"
#include "core/suggestions/map_edit_patch.h"

#include <QStringList>

namespace zyv {

struct MapEditPatchValidationResult {
    QStringList errors;   // in the order found
    bool isValid() const { return errors.isEmpty(); }
};

// Decides whether a structured map edit may be stored or applied. It never stops at the first
// problem: every one becomes a message for people, in a fixed order.
class MapEditPatchValidator {
public:
    static constexpr int kMinYear = -4000;
    static constexpr int kMaxYear = 200;

    explicit MapEditPatchValidator(const AppLinkResolver& resolver = AppLinkResolver::instance(),
                                   int minYear = kMinYear, int maxYear = kMaxYear);

    MapEditPatchValidationResult validate(const MapEditPatchDocument& document) const;

    // Decodes a payload and validates it: the messages, joined with one space, become an
    // InvalidArgumentError on "payload_json" with the payload as its value. Decoding errors pass
    // through (json::parse_error, MapEditPayloadError).
    MapEditPatchDocument requireValidPayload(const QString& trimmedPayload) const;

    int minYear() const { return m_minYear; }
    int maxYear() const { return m_maxYear; }

private:
    void validateOperation(const MapEditPatchOperation& op, MapEditEntityKind entityKind, QStringList& errors) const;
    void validateLinks(const QString& label, const QStringList& links, QStringList& errors) const;
    void validateDateValue(MapEditOperationKind kind, const std::optional<json>& value, QStringList& errors) const;
    void validateYear(double year, QStringList& errors) const;
    void validateRelationship(const MapEditPatchOperation& op, QStringList& errors) const;
    void validateReference(const MapEditPatchOperation& op, QStringList& errors) const;
    void validateClaim(const MapEditPatchOperation& op, QStringList& errors) const;

    const AppLinkResolver& m_resolver;
    int m_minYear;
    int m_maxYear;
};

// A real number as people read it in messages: 95 prints as "95.0", 95.5 as "95.5".
QString formatReal(double value);

} // namespace zyv
