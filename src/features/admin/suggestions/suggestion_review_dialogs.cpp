/*
 * Builds the three dialogs of the review flow: one shows a suggestion and offers decisions, one
 * edits its texts, and one asks before a destructive map edit. None of them changes the suggestion
 * or closes itself: a button only hands its answer to onDone, which the opener sets after
 * construction and uses to close the dialog. An answer of nullopt or false means that the admin
 * backed out. The detail dialog gets the parts already parsed and chooses its cards and buttons by
 * which of them are present.
 */
#include "features/admin/suggestions/suggestion_review_dialogs.h"

#include "features/admin/admin_components.h"
#include "features/admin/suggestions/map_review_views.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/dialog_frame.h"
#include "shared/widgets/plain_text_field.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zyv {

namespace {

constexpr int kDetailDialogWidth = 620;
constexpr int kImproveDialogWidth = 560;
constexpr int kReviewNoteMaxLength = 2000;

QString orEmpty(const std::optional<QString>& text)
{
    return text.value_or(QString());
}

QPushButton* reviewActionButton(const QString& text, const QString& icon, bool primary, const QString& name,
                                QWidget* parent)
{
    // Qt reads a single & in a button's text as a shortcut mark, so "A & B" must become "A && B"
    // to show as written. The text is copied first because replace() changes the string in place.
    auto* button = new AppButton(QString(text).replace(QLatin1Char('&'), QStringLiteral("&&")), icon,
                                 primary ? AppButton::Style::filled : AppButton::Style::text, parent);
    button->setObjectName(QStringLiteral("admin.suggestion.") + name);
    // Just the primary button asks to be the default one; in the detail dialog that is Approve.
    button->setDefault(primary);
    return button;
}

} // namespace

// Takes mapPatch and payload apart from the intake, and these two alone decide the map cards and
// the Copy Studio JSON button; the intake supplies the suggestion and the content patch behind
// Create Patch. Callers should therefore pass parts that were parsed from the same suggestion.
SuggestionDetailDialog::SuggestionDetailDialog(const SuggestionIntake& intake,
                                               const std::optional<MapEditPatchDocument>& mapPatch,
                                               const std::optional<MapSimpleSuggestionPayload>& payload,
                                               QWidget* parent)
    : QFrame(parent)
{
    const UserSuggestion& s = intake.suggestion;
    auto* layout = dialogFrame(this, QStringLiteral("adminSuggestionDetailDialog"), labelForId(toWireId(s.type)));
    QVBoxLayout* body = adminScrollingDialogBody(this, layout, kDetailDialogWidth);
    body->addWidget(new SuggestionDetailLine(QStringLiteral("Status"), labelForId(toWireId(s.status)), this));
    body->addWidget(new SuggestionDetailLine(QStringLiteral("Target"), s.targetAppLink, this));
    const std::pair<const char*, std::optional<QString>> optional[] = {
        {"Source", s.sourceAppLink}, {"Proposed", s.proposedAppLink}, {"User note", s.userNote}};
    // An absent link or note and an empty one are treated alike: neither gets a line, so no
    // caption stands without a value.
    for (const auto& [caption, value] : optional)
        if (value && !value->isEmpty())
            body->addWidget(new SuggestionDetailLine(QString::fromLatin1(caption), *value, this));
    body->addWidget(new SuggestionIntakeReview(intake, this));
    if (payload)
        body->addWidget(new SimpleMapSuggestionReview(*payload, this));
    // The raw payload stands in when there is no parsed patch, so a structured edit that failed to
    // parse still shows what was sent. A simple map suggestion gets both its card and its raw
    // text.
    if (mapPatch)
        body->addWidget(new StructuredMapPatchReview(*mapPatch, this));
    else if (s.payloadJson && !s.payloadJson->isEmpty())
        body->addWidget(new SuggestionDetailLine(QStringLiteral("Payload"), *s.payloadJson, this));
    body->addWidget(adminEmptyLine(QStringLiteral("Review note"), this));
    m_note = plainTextField(2, 4, kReviewNoteMaxLength, this);
    m_note->setObjectName(QStringLiteral("admin.suggestion.reviewNote"));
    m_note->setAccessibleName(QStringLiteral("Review note"));
    // Starts from the note already on the record, so a decision taken without touching the field
    // hands that same text on.
    m_note->setPlainText(orEmpty(s.reviewNote));
    body->addWidget(m_note);
    body->addStretch(1);

    // Pairs each button with its answer so that one loop can lay out and connect them all; nullopt
    // marks Close. The order here is the order in the row.
    std::vector<std::pair<QPushButton*, std::optional<SuggestionReviewAction>>> actions;
    actions.emplace_back(reviewActionButton(QStringLiteral("Close"), QString(), false, QStringLiteral("close"), this),
                         std::nullopt);
    actions.emplace_back(reviewActionButton(QStringLiteral("Improve"), QString(), false, QStringLiteral("improve"), this),
                         SuggestionReviewAction::improve);
    // Offered only when the suggestion could be converted; createPatchFlow() refuses a missing
    // patch as well.
    if (intake.contentPatch)
        actions.emplace_back(reviewActionButton(QStringLiteral("Create Patch"), QStringLiteral("edit_note"), false,
                                                QStringLiteral("createPatch"), this),
                             SuggestionReviewAction::createPatch);
    if (payload)
        actions.emplace_back(reviewActionButton(QStringLiteral("Copy Studio JSON"), QStringLiteral("content_copy"), false,
                                                QStringLiteral("copyStudioJson"), this),
                             SuggestionReviewAction::copyStudioJson);
    actions.emplace_back(reviewActionButton(QStringLiteral("Archive"), QString(), false, QStringLiteral("archive"), this),
                         SuggestionReviewAction::archive);
    actions.emplace_back(reviewActionButton(QStringLiteral("Deny"), QString(), false, QStringLiteral("deny"), this),
                         SuggestionReviewAction::deny);
    actions.emplace_back(reviewActionButton(QStringLiteral("Approve"), QString(), true, QStringLiteral("approve"), this),
                         SuggestionReviewAction::approve);
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    row->addStretch(1);
    for (const auto& [button, action] : actions) {
        row->addWidget(button);
        // action is captured by value because the vector is local to the constructor. onDone is
        // tested at the click, not here, since the opener assigns it later; the note is read at
        // the click too, so it holds the latest typing.
        connect(button, &QPushButton::clicked, this, [this, action] {
            if (!onDone)
                return;
            if (action)
                onDone(SuggestionDetailResult{*action, m_note->toPlainText()});
            else
                onDone(std::nullopt);
        });
    }
    layout->addLayout(row);
}

SuggestionImproveDialog::SuggestionImproveDialog(const UserSuggestion& s, QWidget* parent) : QFrame(parent)
{
    auto* layout = dialogFrame(this, QStringLiteral("adminSuggestionImproveDialog"),
                               QStringLiteral("Improve ") + labelForId(toWireId(s.type)));
    QVBoxLayout* body = adminScrollingDialogBody(this, layout, kImproveDialogWidth);
    // One row of the form: its caption, its starting text, whether it is required, and the least
    // and greatest number of lines shown.
    struct Spec {
        const char* label;
        QString text;
        bool required;
        int minLines;
        int maxLines;
    };
    // The order is a contract with typed(), which reads the fields by position. A row added in the
    // middle shifts the later ones, and as they are all texts the compiler would not notice.
    // Absent values start as empty fields and come back as empty texts.
    const Spec specs[] = {
        {"Target app link", s.targetAppLink, true, 1, 1},
        {"Source app link", orEmpty(s.sourceAppLink), false, 1, 1},
        {"Proposed app link", orEmpty(s.proposedAppLink), false, 1, 1},
        {"Evidence / user note", orEmpty(s.userNote), false, 2, 4},
        {"Payload JSON", orEmpty(s.payloadJson), false, 4, 8},
        {"Admin edit note", orEmpty(s.adminEditNote), false, 2, 4},
    };
    for (const Spec& spec : specs) {
        auto* field = new AdminSuggestionEditField(QString::fromLatin1(spec.label), spec.text, spec.required,
                                                   spec.minLines, spec.maxLines, this);
        m_fields.push_back(field);
        body->addWidget(field);
    }
    // One kept original, payload or note, is enough for this line; the originals themselves are
    // not editable here.
    if (s.originalPayloadJson || s.originalUserNote) {
        auto* kept = adminEmptyLine(QStringLiteral("Original user submission is preserved on this record."), this);
        kept->setObjectName(QStringLiteral("admin.suggestion.originalKept"));
        body->addWidget(kept);
    }
    body->addStretch(1);
    auto* cancel = dialogActionButton(QStringLiteral("Cancel"), this, false, QStringLiteral("admin.suggestion.improveCancel"));
    auto* save = dialogActionButton(QStringLiteral("Save improvement"), this, true,
                                    QStringLiteral("admin.suggestion.improveSave"));
    layout->addLayout(dialogActionRow({cancel, save}));
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (onDone)
            onDone(std::nullopt);
    });
    connect(save, &QPushButton::clicked, this, [this] {
        if (onDone)
            onDone(typed());
    });
}

// Compares the label exactly with each field's accessible name and returns the first match. An
// unknown label gives nullptr, so callers must check.
AdminSuggestionEditField* SuggestionImproveDialog::field(const QString& label) const
{
    for (auto* f : m_fields)
        if (f->accessibleName() == label)
            return f;
    return nullptr;
}

// Positions 0 to 5 follow both the rows of the form and the member order of SuggestionImprovement:
// index 4, for instance, is the Payload JSON row and fills payloadJson. Change all three together.
SuggestionImprovement SuggestionImproveDialog::typed() const
{
    return SuggestionImprovement{m_fields[0]->text(), m_fields[1]->text(), m_fields[2]->text(),
                                 m_fields[3]->text(), m_fields[4]->text(), m_fields[5]->text()};
}

// Only asks the question: the count in the text comes from the patch, and applying it is left to
// the caller, which goes on only after true.
DestructiveMapEditDialog::DestructiveMapEditDialog(const MapEditPatchDocument& patch, QWidget* parent) : QFrame(parent)
{
    auto* layout = dialogFrame(this, QStringLiteral("adminDestructiveMapEditDialog"),
                               QStringLiteral("Apply destructive map edit?"));
    auto* text = adminPlainText(QStringLiteral("This patch contains %1 destructive operation(s). It will be applied as an "
                                               "audited soft-delete style change where possible.")
                                    .arg(destructiveOperationCount(patch)),
                                this);
    text->setObjectName(QStringLiteral("admin.suggestion.destructiveText"));
    // Keeps the long sentence from setting the width of the whole dialog.
    text->setMaximumWidth(460);
    layout->addWidget(text);
    auto* cancel = dialogActionButton(QStringLiteral("Cancel"), this, false, QStringLiteral("admin.suggestion.destructiveCancel"));
    auto* apply = dialogActionButton(QStringLiteral("Apply"), this, true, QStringLiteral("admin.suggestion.destructiveApply"));
    layout->addLayout(dialogActionRow({cancel, apply}));
    // Cancel answers false outright; a caller that starts from false can treat a dismissal without
    // an answer in the same way.
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (onDone)
            onDone(false);
    });
    connect(apply, &QPushButton::clicked, this, [this] {
        if (onDone)
            onDone(true);
    });
}

} // namespace zyv

#include "moc_suggestion_review_dialogs.cpp"
