#pragma once

#include "core/user_data/user_data_enums.h"
#include "platform/errors/user_facing_error.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace zyv {

enum class VivIvaRelationshipKind { state, motion, action };

// "VivIvaRelationshipKind." and the name.
QString toString(VivIvaRelationshipKind kind);
QString kindName(VivIvaRelationshipKind kind);

// One meaning a preposition can carry.
struct VivIvaSemanticValue {
    QString id;
    QString label;
    VivIvaRelationshipKind kind = VivIvaRelationshipKind::state;
    QString sceneId;
    QString family;
    QSet<QString> closeContrasts;   // meanings too close to be offered beside this one
};

// How a meaning is drawn.
struct VivIvaSceneTemplate {
    QString id;
    VivIvaRelationshipKind kind = VivIvaRelationshipKind::state;
    int referenceCount = 1;
    QString referenceStyle;
    QString cameraAngle;
    QString path;   // "none" for a resting heart
};

// One preposition form of one language for one meaning.
struct VivIvaMapping {
    QString id;
    BiblicalLanguage language = BiblicalLanguage::hebrew;
    QString form;
    QString semanticId;
    QString gloss;
    int sequence = 0;
    int curriculumLevel = 1;
    QString lemma;
    std::optional<QString> governedCase;
};

// The one error of the game: tables, asset and round building. Its text is the message alone.
class VivIvaRoundBuildException : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

// The three tables, in table order.
struct VivIvaTables {
    std::vector<VivIvaSemanticValue> semanticValues;
    std::vector<VivIvaSceneTemplate> sceneTemplates;
    std::vector<VivIvaMapping> mappings;

    const VivIvaSemanticValue* semantic(const QString& id) const;
    const VivIvaSceneTemplate* scene(const QString& id) const;
    const VivIvaMapping* mapping(const QString& id) const;
};

// The shipped tables, built once from the generated rows.
const VivIvaTables& vivIvaTables();

// The meanings whose diagram marks the front of the reference block.
bool needsFrontMarker(const QString& semanticId);

} // namespace zyv
