#pragma once

#include "core/suggestions/map_edit_patch.h"
#include "features/admin/suggestions/suggestion_intake.h"

#include <QFrame>
#include <QWidget>

class QLineEdit;
class QPlainTextEdit;

namespace zyv {

// A caption in the small label style over one selectable value.
class SuggestionDetailLine final : public QWidget {
    Q_OBJECT
public:
    SuggestionDetailLine(const QString& label, const QString& value, QWidget* parent = nullptr);
};

// A rounded card whose border is drawn at paint time in a colour of the active theme, so that it
// follows a theme switch.
class AdminReviewCard : public QFrame {
    Q_OBJECT
public:
    using Accent = QColor (*)();
    explicit AdminReviewCard(Accent border, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Accent m_border;
};

// Whether and how a suggestion becomes a patch: the state, the summary and the patch's facts.
class SuggestionIntakeReview final : public AdminReviewCard {
    Q_OBJECT
public:
    explicit SuggestionIntakeReview(const SuggestionIntake& intake, QWidget* parent = nullptr);
};

// What a learner proposed in a simple map suggestion, field by field.
class SimpleMapSuggestionReview final : public AdminReviewCard {
    Q_OBJECT
public:
    explicit SimpleMapSuggestionReview(const MapSimpleSuggestionPayload& payload, QWidget* parent = nullptr);
};

// Every operation of a structured map patch, a destructive chip when one removes something, and
// the raw patch behind a toggle.
class StructuredMapPatchReview final : public AdminReviewCard {
    Q_OBJECT
public:
    explicit StructuredMapPatchReview(const MapEditPatchDocument& patch, QWidget* parent = nullptr);
};

// One numbered operation: its kind, field, before and after values, geometry, evidence, reason.
class MapPatchOperationTile final : public QWidget {
    Q_OBJECT
public:
    MapPatchOperationTile(int number, const MapEditPatchOperation& operation, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A captioned text field of the improve dialog; it checks nothing.
class AdminSuggestionEditField final : public QWidget {
    Q_OBJECT
public:
    AdminSuggestionEditField(const QString& label, const QString& text, bool required, int minLines, int maxLines,
                             QWidget* parent = nullptr);
    QString text() const;
    QLineEdit* lineEdit() const { return m_line; }
    QPlainTextEdit* textEdit() const { return m_multi; }

private:
    QLineEdit* m_line = nullptr;
    QPlainTextEdit* m_multi = nullptr;
};

} // namespace zyv
