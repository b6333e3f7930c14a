#pragma once

#include "platform/json/json.h"
#include "utils/morph_label_resolver.h"

#include <QSet>
#include <QString>

#include <optional>
#include <vector>

namespace zyv {

struct DikDukChoice;
struct DikDukStep;

// Where one offered choice comes from: whether the pinned proposal admits its code for the step's
// feature of its source, and whether its label agrees with the installed interpreter's.
struct DikDukChoiceProvenance {
    QString code;
    QString label;
    std::optional<QString> vocabularyKey;   // absent for a dimension without a choice key
    bool admitted = false;
    std::optional<QString> installedLabel;
    std::optional<bool> labelMatches;       // absent without an installed label

    // The six fields in order, as diagnostics and fingerprints write them.
    json toJson() const;
};

// The choice keys ("OT_WORD|H|V|stem|q") that the proposal's source profiles admit. Built once
// per proposal and never changed.
class DikDukChoiceVocabulary {
public:
    // Profiles with "exclusions", "features", "source_system" and "language", in proposal order.
    explicit DikDukChoiceVocabulary(const std::vector<json>& profiles = {});

    const QSet<QString>& admittedKeys() const { return m_admittedKeys; }

    // One provenance per choice of the step, in choice order. `qualifier` is the part of speech
    // of the word's (or the verified segment's) source profile.
    std::vector<DikDukChoiceProvenance> audit(const DikDukStep& step, const QString& language,
                                              const std::optional<QString>& qualifier) const;

    // Trimmed, inner white space runs made one space, lower-cased: how labels are compared.
    static QString labelKey(const QString& text);
    // The proposal's feature name of a vocabulary dimension ("case" for grammaticalCase), or none.
    static std::optional<QString> featureName(MorphLabelDimension dimension);

private:
    DikDukChoiceProvenance choice(const DikDukChoice& choice, MorphLabelDimension dimension,
                                  const std::optional<QString>& sourceSystem, const QString& language,
                                  const std::optional<QString>& qualifier) const;

    QSet<QString> m_admittedKeys;
};

} // namespace zyv
