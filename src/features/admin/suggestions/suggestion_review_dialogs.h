#pragma once

#include "core/suggestions/map_edit_patch.h"
#include "features/admin/suggestions/suggestion_intake.h"

#include <QFrame>
#include <QString>

#include <functional>
#include <optional>

class QPlainTextEdit;

namespace zyv {

class AdminSuggestionEditField;

// What the detail dialog closed with; Close and dismissing give none.
enum class SuggestionReviewAction { improve, createPatch, copyStudioJson, approve, deny, archive };

struct SuggestionDetailResult {
    SuggestionReviewAction action = SuggestionReviewAction::approve;
    QString reviewNote;   // as typed
};

// One suggestion with every card that says what it would change, a review note and its actions.
class SuggestionDetailDialog final : public QFrame {
    Q_OBJECT
public:
    SuggestionDetailDialog(const SuggestionIntake& intake, const std::optional<MapEditPatchDocument>& mapPatch,
                           const std::optional<MapSimpleSuggestionPayload>& payload, QWidget* parent = nullptr);
    std::function<void(std::optional<SuggestionDetailResult>)> onDone;
    QPlainTextEdit* reviewNote() const { return m_note; }

private:
    QPlainTextEdit* m_note = nullptr;
};

// The six texts of an improvement, as typed.
struct SuggestionImprovement {
    QString targetAppLink;
    QString sourceAppLink;
    QString proposedAppLink;
    QString userNote;
    QString payloadJson;
    QString adminEditNote;
};

class SuggestionImproveDialog final : public QFrame {
    Q_OBJECT
public:
    explicit SuggestionImproveDialog(const UserSuggestion& suggestion, QWidget* parent = nullptr);
    std::function<void(std::optional<SuggestionImprovement>)> onDone;
    AdminSuggestionEditField* field(const QString& label) const;

private:
    SuggestionImprovement typed() const;
    std::vector<AdminSuggestionEditField*> m_fields;
};

// "Apply destructive map edit?": true only for Apply.
class DestructiveMapEditDialog final : public QFrame {
    Q_OBJECT
public:
    explicit DestructiveMapEditDialog(const MapEditPatchDocument& patch, QWidget* parent = nullptr);
    std::function<void(bool)> onDone;
};

} // namespace zyv
