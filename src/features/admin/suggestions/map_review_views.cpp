/*
 * Builds the widgets an admin reads when judging a suggestion, plus the captioned text field for
 * editing one. The three card classes share AdminReviewCard, which paints the rounded border, and
 * each fills a column in its constructor from a parsed payload, so a card shows the data as it was
 * at construction. Colours take another path: they are passed as plain functions or read inside
 * paintEvent, so the active theme is asked again at each paint. StructuredMapPatchReview stacks
 * one MapPatchOperationTile per operation and keeps the patch JSON folded under a toggle.
 */
#include "features/admin/suggestions/map_review_views.h"

#include "features/admin/admin_components.h"
#include "shared/widgets/app_icon.h"
#include "shared/widgets/plain_text_field.h"
#include "ui/app_theme.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace zyv {

namespace {

// Corner radius shared by the card border and the operation tile's fill, so that both round alike.
constexpr int kReviewRadius = 8;
// Long enough for any payload a learner's form can send.
constexpr int kEditFieldMaxLength = 100000;

// Replaces the label's interaction flags as a whole, so that values such as ids can be selected
// and copied by mouse or keyboard.
QLabel* selectableText(const QString& text, QWidget* parent)
{
    auto* label = adminPlainText(text, parent);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

// The object name set here replaces one the subheading may carry, so card headings can be found or
// styled apart from other subheadings.
QLabel* cardHeading(const QString& text, QWidget* parent)
{
    auto* label = adminSubheading(text, parent);
    label->setObjectName(QStringLiteral("admin.review.heading"));
    return label;
}

// Installs the layout on the card itself. Call it once per widget, before adding rows, because a
// QWidget takes a single top-level layout. The caller may still change the spacing, as
// MapPatchOperationTile does.
QVBoxLayout* cardColumn(QWidget* card)
{
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(6);
    return column;
}

// Picks the state's colour from the active scheme. A role the scheme leaves invalid falls back to
// a related one: tertiary to secondary, outline to onSurface. The unsupported case breaks out to
// the last return, which also serves a value outside the enum.
QColor intakeColor(SuggestionIntakeState state)
{
    const auto& s = AppTheme::active().scheme;
    switch (state) {
    case SuggestionIntakeState::ready: return s.primary;
    case SuggestionIntakeState::needsEdit: return s.tertiary.isValid() ? s.tertiary : s.secondary;
    case SuggestionIntakeState::unsupported: break;
    }
    return s.outline.isValid() ? s.outline : s.onSurface;
}

// These take no arguments and capture nothing, so that each fits the Accent function pointer. A
// card or icon keeps the function rather than a colour, and the scheme is read when it is called.
QColor outlineVariantColor() { return AppTheme::active().scheme.outlineVariant; }
QColor onSurfaceColor() { return AppTheme::active().scheme.onSurface; }
QColor readyColor() { return intakeColor(SuggestionIntakeState::ready); }
QColor needsEditColor() { return intakeColor(SuggestionIntakeState::needsEdit); }
QColor unsupportedColor() { return intakeColor(SuggestionIntakeState::unsupported); }
// Falls back to the plain error colour, matching onErrorContainerColor, which falls back to
// onError. A scheme without either container role thus still gets a fill and text that belong
// together.
QColor errorContainerColor()
{
    const auto& s = AppTheme::active().scheme;
    return s.errorContainer.isValid() ? s.errorContainer : s.error;
}
QColor onErrorContainerColor()
{
    const auto& s = AppTheme::active().scheme;
    return s.onErrorContainer.isValid() ? s.onErrorContainer : s.onError;
}

// Gives back the function for the state, not its present colour. A stored QColor would keep the
// old theme's value after a switch.
AdminReviewCard::Accent intakeAccent(SuggestionIntakeState state)
{
    switch (state) {
    case SuggestionIntakeState::ready: return readyColor;
    case SuggestionIntakeState::needsEdit: return needsEditColor;
    case SuggestionIntakeState::unsupported: break;
    }
    return unsupportedColor;
}

// The warning chip of a destructive patch, in the error container colours.
class DestructiveChip final : public QWidget {
public:
    // Only the icon gets its colour source here; the label's text colour is set in paintEvent,
    // which is why the label is kept in m_text.
    explicit DestructiveChip(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("admin.review.destructive"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 3, 10, 3);
        row->setSpacing(4);
        row->addWidget(new AdminSchemeIcon(QStringLiteral("warning"), onErrorContainerColor, 16, this));
        m_text = new QLabel(QStringLiteral("Destructive"), this);
        row->addWidget(m_text);
    }

protected:
    // Text and background colours are both read here, so the two change together at the first
    // paint after a theme switch. Qt paints a parent before its children, so the pill lies beneath
    // the icon and the text.
    void paintEvent(QPaintEvent*) override
    {
        QPalette palette = m_text->palette();
        palette.setColor(QPalette::WindowText, onErrorContainerColor());
        m_text->setPalette(palette);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(errorContainerColor());
        // Half the height as radius turns the ends into half circles: a chip 22 pixels high gets a
        // radius of 11.
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    }

private:
    QLabel* m_text = nullptr;
};

} // namespace

// The caption borrows the style of adminEmptyLine, and the value below it is selectable. An empty
// value would still leave a bare caption, so callers with optional fields test for emptiness
// first.
SuggestionDetailLine::SuggestionDetailLine(const QString& label, const QString& value, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("admin.detailLine"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 6);
    column->setSpacing(1);
    auto* caption = adminEmptyLine(label, this);
    caption->setObjectName(QStringLiteral("admin.detailLine.label"));
    column->addWidget(caption);
    auto* text = selectableText(value, this);
    text->setObjectName(QStringLiteral("admin.detailLine.value"));
    column->addWidget(text);
}

// The border must be a non-null function, since paintEvent calls it without a check.
AdminReviewCard::AdminReviewCard(Accent border, QWidget* parent) : QFrame(parent), m_border(border) {}

// Draws just the outline, with no fill and no call to QFrame's own painting, so the parent's
// background shows through. The derived cards inherit this unchanged.
void AdminReviewCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor border = m_border();
    // Compares function addresses, not colours. The neutral outline is drawn as the scheme gives
    // it, while a state accent has its alpha set to 0.4 to soften it. A new function that returned
    // the same outline colour would therefore be softened too.
    if (m_border != outlineVariantColor)
        border.setAlphaF(0.4f);
    painter.setPen(QPen(border, 1));
    painter.setBrush(Qt::NoBrush);
    // A one pixel pen is centred on its path, so the path is inset by half a pixel. In a card 200
    // wide it runs from 0.5 to 199.5, and the stroke covers exactly the first and last pixel
    // columns instead of being cut at the edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kReviewRadius, kReviewRadius);
}

// The border accent is chosen from the intake's state before the body runs. Patch facts appear
// just for a content patch; an intake holding a map patch or a simple map payload shows the
// heading and the summary here.
SuggestionIntakeReview::SuggestionIntakeReview(const SuggestionIntake& intake, QWidget* parent)
    : AdminReviewCard(intakeAccent(intake.state), parent)
{
    setObjectName(QStringLiteral("admin.review.intake"));
    auto* column = cardColumn(this);
    auto* head = new QHBoxLayout;
    const QString icon = intake.state == SuggestionIntakeState::ready       ? QStringLiteral("check_circle")
                         : intake.state == SuggestionIntakeState::needsEdit ? QStringLiteral("edit_note")
                                                                            : QStringLiteral("info");
    head->addWidget(new AdminSchemeIcon(icon, intakeAccent(intake.state), 22, this));
    // The stretch of 1 gives the heading the width left over by the icon.
    head->addWidget(cardHeading(intake.listLabel(), this), 1);
    column->addLayout(head);
    // For a content patch that failed validation this text holds the problems, one to a line, as
    // suggestionIntake joined them.
    auto* summary = selectableText(intake.summary, this);
    summary->setObjectName(QStringLiteral("admin.review.summary"));
    column->addWidget(summary);
    // Binds a reference to the optional and tests it, so the patch is not copied.
    if (const auto& patch = intake.contentPatch) {
        QStringList facts{QStringLiteral("Patch ID: ") + patch->patchId,
                          QStringLiteral("Target: ") + patch->targetKind + QStringLiteral(" / ") + patch->targetId,
                          QStringLiteral("Operations: %1").arg(patch->operations.size())};
        if (!patch->generatedResourceIds.isEmpty())
            facts << QStringLiteral("Resources: ") + patch->generatedResourceIds.join(QStringLiteral(", "));
        for (const QString& fact : facts) {
            auto* line = selectableText(fact, this);
            line->setObjectName(QStringLiteral("admin.review.fact"));
            column->addWidget(line);
        }
    }
}

// Kind is shown in every case; the other fields appear only when filled in, so the card's length
// depends on what the learner entered.
SimpleMapSuggestionReview::SimpleMapSuggestionReview(const MapSimpleSuggestionPayload& payload, QWidget* parent)
    : AdminReviewCard(outlineVariantColor, parent)
{
    setObjectName(QStringLiteral("admin.review.simpleMap"));
    auto* column = cardColumn(this);
    column->addWidget(cardHeading(QStringLiteral("Map/Timeline suggestion"), this));
    column->addWidget(new SuggestionDetailLine(QStringLiteral("Kind"), labelForId(payload.suggestionKind), this));
    // The array order is the display order. Captions are Latin-1 literals, decoded as such below,
    // so a caption with other characters would need a different conversion.
    const std::pair<const char*, QString> lines[] = {
        {"Target", payload.target.label},
        {"Target type", payload.target.entityType},
        {"Target id", payload.target.entityId},
        {"Target link", payload.target.appLink},
        {"Name", payload.proposed.name},
        {"When", payload.proposed.when},
        {"Where", payload.proposed.where},
        {"Related people", payload.proposed.relatedPeople},
        {"Related events", payload.proposed.relatedEvents},
        {"References / links", payload.proposed.referencesOrLinks},
        {"Description", payload.proposed.description},
        {"Note", payload.proposed.note},
    };
    for (const auto& [caption, value] : lines)
        if (!value.isEmpty())
            column->addWidget(new SuggestionDetailLine(QString::fromLatin1(caption), value, this));
    // Skips null, an array, a scalar and an empty object, so the caption never stands over a bare
    // "{}".
    if (payload.capturedContext.is_object() && !payload.capturedContext.empty())
        column->addWidget(new SuggestionDetailLine(QStringLiteral("Captured context"),
                                                   QString::fromUtf8(jsonutil::pretty(payload.capturedContext)), this));
}

// Lays out the heading, the entity, the numbered operations and the folded JSON, in that order. A
// patch without operations still gets the heading and the toggle.
StructuredMapPatchReview::StructuredMapPatchReview(const MapEditPatchDocument& patch, QWidget* parent)
    : AdminReviewCard(outlineVariantColor, parent)
{
    setObjectName(QStringLiteral("admin.review.structuredMap"));
    auto* column = cardColumn(this);
    auto* head = new QHBoxLayout;
    head->addWidget(new AdminSchemeIcon(QStringLiteral("edit_note"), onSurfaceColor, 22, this));
    head->addWidget(cardHeading(QStringLiteral("Structured map patch"), this), 1);
    if (hasDestructiveOperation(patch))
        head->addWidget(new DestructiveChip(this));
    column->addLayout(head);
    column->addWidget(new SuggestionDetailLine(QStringLiteral("Entity kind"), labelForId(toWireId(patch.entityKind)), this));
    // A missing target and an empty one are treated alike: neither gets a line.
    if (patch.targetEntityId && !patch.targetEntityId->isEmpty())
        column->addWidget(new SuggestionDetailLine(QStringLiteral("Target entity"), *patch.targetEntityId, this));
    // Numbers shown to the reader start at 1, so the operation at index 0 is titled "1." and
    // follows the order in the patch.
    for (size_t i = 0; i < patch.operations.size(); ++i)
        column->addWidget(new MapPatchOperationTile(static_cast<int>(i + 1), patch.operations[i], this));

    auto* toggle = new QToolButton(this);
    toggle->setObjectName(QStringLiteral("admin.review.rawToggle"));
    toggle->setText(QStringLiteral("Raw patch JSON"));
    toggle->setCheckable(true);
    toggle->setAutoRaise(true);
    toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toggle->setArrowType(Qt::RightArrow);
    column->addWidget(toggle, 0, Qt::AlignLeft);
    // Serialised again from the parsed document, so it shows what the parser kept rather than the
    // characters that were submitted.
    auto* raw = selectableText(QString::fromUtf8(jsonutil::pretty(patch.toJson())), this);
    raw->setObjectName(QStringLiteral("admin.review.rawJson"));
    // Wrapping would break the indentation of the pretty-printed JSON.
    raw->setWordWrap(false);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Scaled from the card's own font, so it follows the surrounding text size. This needs a font
    // sized in points, because pointSizeF() returns -1 for one sized in pixels.
    mono.setPointSizeF(font().pointSizeF() * kSmallBodyScale);
    raw->setFont(mono);
    // Starts folded, in step with the unchecked toggle and its right arrow. The handler below
    // changes visibility and arrow together to keep them so.
    raw->setVisible(false);
    column->addWidget(raw);
    // With raw as the context object, Qt drops the connection when raw is destroyed, so the
    // handler cannot run on a deleted label.
    connect(toggle, &QToolButton::toggled, raw, [toggle, raw](bool open) {
        raw->setVisible(open);
        toggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    });
}

// The title joins the number and the operation's kind. Each later line is added only if its part
// is present, so an operation with just a kind shows the title alone.
MapPatchOperationTile::MapPatchOperationTile(int number, const MapEditPatchOperation& op, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("admin.review.operation"));
    auto* column = cardColumn(this);
    column->setSpacing(2);
    auto* title = adminSubheading(QStringLiteral("%1. ").arg(number) + labelForId(toWireId(op.kind)), this);
    title->setObjectName(QStringLiteral("admin.review.operationTitle"));
    column->addWidget(title);
    // A maxLines of 0 means no clamping and gives a selectable label; a positive value gives an
    // AdminClampedText limited to that many lines. Long values are clamped so that one operation
    // cannot push the rest far down.
    const auto add = [this, column](const QString& text, int maxLines) {
        QLabel* line = maxLines > 0 ? new AdminClampedText(text, maxLines, this) : selectableText(text, this);
        line->setObjectName(QStringLiteral("admin.review.operationLine"));
        column->addWidget(line);
    };
    if (op.fieldPath && !op.fieldPath->isEmpty())
        add(QStringLiteral("Field: ") + *op.fieldPath, 0);
    // Absent and JSON null both count as no value. An operation with a null old value and the new
    // value "Jericho" shows "After: Jericho" and no Before line.
    if (op.oldValue && !op.oldValue->is_null())
        add(QStringLiteral("Before: ") + compactPatchValue(op.oldValue), 3);
    if (op.newValue && !op.newValue->is_null())
        add(QStringLiteral("After: ") + compactPatchValue(op.newValue), 3);
    if (op.geometry)
        add(geometrySummary(*op.geometry), 0);
    if (!op.evidenceLinks.isEmpty())
        add(QStringLiteral("Evidence: ") + op.evidenceLinks.join(QStringLiteral(", ")), 2);
    if (op.reason && !op.reason->isEmpty())
        add(QStringLiteral("Reason: ") + *op.reason, 2);
}

// Fills the whole tile without a border, which sets each operation apart from the card around it.
// The colour is read at paint time, like the card's border.
void MapPatchOperationTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppTheme::active().scheme.surfaceContainerHighest);
    painter.drawRoundedRect(QRectF(rect()), kReviewRadius, kReviewRadius);
}

// Creates exactly one editor, and text() depends on that. The required flag merely adds " *" to
// the caption; an empty required field is not refused here.
AdminSuggestionEditField::AdminSuggestionEditField(const QString& label, const QString& text, bool required,
                                                   int minLines, int maxLines, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("admin.editField"));
    setAccessibleName(label);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 10);
    column->setSpacing(3);
    auto* caption = adminEmptyLine(required ? label + QStringLiteral(" *") : label, this);
    caption->setObjectName(QStringLiteral("admin.editField.label"));
    column->addWidget(caption);
    // One line or fewer selects a QLineEdit and ignores minLines. The early return leaves m_multi
    // null, so textEdit() gives null for such a field, just as lineEdit() does for a multi-line
    // one.
    if (maxLines <= 1) {
        m_line = new QLineEdit(text, this);
        m_line->setObjectName(QStringLiteral("admin.editField.line"));
        m_line->setAccessibleName(label);
        column->addWidget(m_line);
        return;
    }
    // The length limit applies to this branch; the single-line editor above keeps QLineEdit's own
    // default.
    m_multi = plainTextField(minLines, maxLines, kEditFieldMaxLength, this);
    m_multi->setObjectName(QStringLiteral("admin.editField.text"));
    m_multi->setAccessibleName(label);
    m_multi->setPlainText(text);
    column->addWidget(m_multi);
}

// Returns the text as typed, without trimming, so a field of spaces is not empty to the caller.
QString AdminSuggestionEditField::text() const
{
    return m_line ? m_line->text() : m_multi->toPlainText();
}

} // namespace zyv

#include "moc_map_review_views.cpp"
