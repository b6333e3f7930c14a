#pragma once

#include "features/play/placement/placement_evidence.h"
#include "platform/errors/user_facing_error.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace zyv {

// The option that counts as a skip.
inline const QString kPlacementDontKnow = QStringLiteral("I don't know");

// One multiple-choice placement question.
struct PlacementRound {
    QString prompt;
    QString answer;
    QStringList choices;   // display order, "I don't know" among them
    std::optional<QString> reference;
    QString instruction;
    PlacementEvidence evidence;

    bool isCorrect(const QString& choice) const { return choice.trimmed() == answer.trimmed(); }
};

// Content that cannot make a question; the screen shows the message as it stands.
class PlacementContentException : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

} // namespace zyv
