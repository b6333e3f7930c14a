/*
 * Shows a form about one linked target and turns its controls into a suggestion to be stored.
 * Opening pushes the form as a route and awaits its result; saving disables the controls, builds
 * the suggestion from the current fields, and awaits the submit callback in a coroutine that may
 * outlive the form. A successful submit pops the route with the stored status, which ends the
 * awaiting open call; a failed one enables the controls again and shows the error. The type and
 * relation boxes keep ids as item data, so their labels are for display and never read back.
 */
#include "shared/widgets/suggestion_form_sheet.h"

#include "ui/navigator.h"
#include "ui/snack_bar.h"
#include "platform/async/spawn.h"
#include "platform/errors/user_facing_error.h"
#include "shared/widgets/themed_icon.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QCoreApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace zyv {

namespace {

QLabel* plainLabel(const QString& text, const QString& objectName)
{
    auto* label = new QLabel(text);
    label->setObjectName(objectName);
    // Targets and links come from the caller; with Qt's automatic format, text that looks like
    // HTML would be rendered as rich text instead of shown as it is.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// A multi-line field between `minLines` and `maxLines` lines high.
QPlainTextEdit* linesField(const QString& objectName, int minLines, int maxLines, const QString& hint = {})
{
    auto* edit = new QPlainTextEdit;
    edit->setObjectName(objectName);
    edit->setTabChangesFocus(true);
    edit->setPlaceholderText(hint);
    const int line = edit->fontMetrics().lineSpacing();
    // The frame and document margin count twice, above and below the text, so that whole lines
    // fit. With a line spacing of 16, a frame of 1 and a margin of 4, this is 2 + 8 = 10, and 3 to
    // 5 lines give heights from 58 to 90.
    const int frame = 2 * edit->frameWidth() + static_cast<int>(2 * edit->document()->documentMargin());
    edit->setMinimumHeight(minLines * line + frame);
    edit->setMaximumHeight(maxLines * line + frame);
    edit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return edit;
}

QLineEdit* lineField(const QString& objectName, const QString& hint)
{
    auto* edit = new QLineEdit;
    edit->setObjectName(objectName);
    edit->setPlaceholderText(hint);
    return edit;
}

// Throws the stored exception again to choose the text by its type, the learner-facing message
// first. The pointer must not be null, as rethrowing an empty one is undefined; save calls this
// only when submit threw.
QString errorText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const UserFacingError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace

// The ids go into the payload and do not follow from the enum names: mapperDateCorrection gives
// date_or_time, for example. A kind without a case here gets general.
QString graphSuggestionKind(SuggestionType type)
{
    switch (type) {
    case SuggestionType::mapperPersonFact: return QStringLiteral("person_fact");
    case SuggestionType::mapperPersonRelationship: return QStringLiteral("person_relationship");
    case SuggestionType::mapperEventParticipation: return QStringLiteral("event_participation");
    case SuggestionType::mapperBibleReference: return QStringLiteral("bible_reference");
    case SuggestionType::mapperLocationScope: return QStringLiteral("location_scope");
    case SuggestionType::mapperAlternateViewpoint: return QStringLiteral("alternate_viewpoint");
    case SuggestionType::mapperDiscussionTarget: return QStringLiteral("discussion_target");
    case SuggestionType::mapperDateCorrection: return QStringLiteral("date_or_time");
    case SuggestionType::mapperCoordinateCorrection: return QStringLiteral("coordinate_or_location");
    case SuggestionType::mapperMapLink: return QStringLiteral("map_link");
    case SuggestionType::mapStructuredEdit: return QStringLiteral("map_structured_edit");
    case SuggestionType::mapPlaceAssociation: return QStringLiteral("place_association");
    case SuggestionType::mapEventAssociation: return QStringLiteral("event_association");
    default: return QStringLiteral("general");
    }
}

QString labelForWireId(const QString& id)
{
    // Skipping empty parts means each piece has a first character to raise, even with doubled or
    // outer underscores: exact_site_unknown gives Exact Site Unknown, and an empty id gives an
    // empty label.
    QStringList pieces = id.split(QLatin1Char('_'), Qt::SkipEmptyParts);
    for (QString& piece : pieces)
        piece[0] = piece[0].toUpper();
    return pieces.join(QLatin1Char(' '));
}

QString localSuggestionId(UtcTime time) { return QStringLiteral("local-") + QString::number(time.micros()); }

const std::vector<SuggestionType>& suggestionFormTypes()
{
    // Built once, on the first call. The loop relies on the enum values from addLink to other
    // being consecutive; a kind added between them is offered without a change here.
    static const std::vector<SuggestionType> types = [] {
        std::vector<SuggestionType> all;
        for (int i = static_cast<int>(SuggestionType::addLink); i <= static_cast<int>(SuggestionType::other); ++i) {
            const auto type = static_cast<SuggestionType>(i);
            if (type != SuggestionType::mapStructuredEdit)
                all.push_back(type);
        }
        return all;
    }();
    return types;
}

const std::vector<QString>& suggestionFormRelations()
{
    static const std::vector<QString> relations = {
        "mentions",        "located_at",         "location_scope",    "exact_site_unknown", "travels_from",
        "travels_to",      "rules_over",         "battle_at",         "exiled_to",          "born",
        "died",            "father",             "mother",            "spouse",             "child",
        "sibling",         "ancestor",           "descendant",        "participant_in",     "witness_to",
        "reference_for",   "alternate_view_for", "contemporary_with", "background_for",     "lesson_reference",
        "discussion_reference", "note_reference",
    };
    return relations;
}

json suggestionFormPayload(const QString& targetLabel, const QString& relation, SuggestionType type,
                           const SuggestionFormFields& fields)
{
    json payload = json::object();
    payload["targetLabel"] = targetLabel.toStdString();
    payload["relation"] = relation.toStdString();
    payload["graphSuggestion"] = graphSuggestionKind(type).toStdString();
    auto put = [&payload](const char* key, const QString& text) {
        const QString trimmed = text.trimmed();
        if (!trimmed.isEmpty())
            payload[key] = trimmed.toStdString();
    };
    put("proposedAppLink", fields.proposedAppLink);
    put("proposedValue", fields.proposedValue);
    put("source", fields.source);
    put("provenance", fields.provenance);
    put("confidence", fields.confidence);
    put("viewpoint", fields.viewpoint);
    put("precision", fields.precision);
    // Written only when ticked; an unticked box leaves the key out rather than storing false.
    if (fields.isDefaultClaim)
        payload["isDefaultClaim"] = true;
    // The same text also becomes the suggestion's userNote in buildSuggestion.
    put("evidence", fields.evidence);
    return payload;
}

// A structured edit is swapped for mapSimpleSuggestion, because the type box does not list it:
// findData would return -1 and the box would show no type while m_type held one.
SuggestionFormSheet::SuggestionFormSheet(QString targetAppLink, QString targetLabel, SuggestionType suggestionType,
                                         Submit onSubmit, QWidget* parent)
    : QFrame(parent), m_targetAppLink(std::move(targetAppLink)), m_targetLabel(std::move(targetLabel)),
      m_type(suggestionType == SuggestionType::mapStructuredEdit ? SuggestionType::mapSimpleSuggestion : suggestionType),
      m_onSubmit(std::move(onSubmit))
{
    setObjectName(QStringLiteral("suggestionFormSheet"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("suggestionFormScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);

    // Holds all the controls, the close button included, so that setSaving can disable them in one
    // call and sizeHint can measure the form rather than the scroll area around it.
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("suggestionFormContent"));
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    auto* title = plainLabel(QStringLiteral("Suggest Correction/Addition"), QStringLiteral("sheetTitle"));
    QFont tf = title->font();
    tf.setPointSizeF(tf.pointSizeF() * 1.3);
    tf.setBold(true);
    title->setFont(tf);
    header->addWidget(title, 1);
    m_closeButton = new QToolButton;
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_closeButton->setToolTip(QStringLiteral("Close"));
    m_closeButton->setAccessibleName(QStringLiteral("Close"));
    m_closeButton->setAutoRaise(true);
    setThemedIcon(m_closeButton, QStringLiteral("close"), 20);
    header->addWidget(m_closeButton, 0, Qt::AlignTop);
    column->addLayout(header);

    auto* label = plainLabel(m_targetLabel, QStringLiteral("targetLabel"));
    QFont lf = label->font();
    lf.setBold(true);
    label->setFont(lf);
    column->addWidget(label);
    auto* link = plainLabel(m_targetAppLink, QStringLiteral("targetAppLink"));
    link->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont small = link->font();
    small.setPointSizeF(small.pointSizeF() * 0.88);
    link->setFont(small);
    link->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(link);

    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setRowWrapPolicy(QFormLayout::WrapAllRows);
    form->setVerticalSpacing(6);
    m_typeBox = new QComboBox;
    m_typeBox->setObjectName(QStringLiteral("suggestionTypeBox"));
    for (SuggestionType type : suggestionFormTypes())
        m_typeBox->addItem(labelForWireId(toWireId(type)), static_cast<int>(type));
    // Looked up by enum value, since the kind left out of the list shifts the rows after it. The
    // signal is connected afterwards, so filling the box does not run the handler.
    m_typeBox->setCurrentIndex(m_typeBox->findData(static_cast<int>(m_type)));
    connect(m_typeBox, &QComboBox::currentIndexChanged, this,
            [this](int) { m_type = static_cast<SuggestionType>(m_typeBox->currentData().toInt()); });
    form->addRow(QStringLiteral("Suggestion type"), m_typeBox);
    m_relationBox = new QComboBox;
    m_relationBox->setObjectName(QStringLiteral("relationBox"));
    for (const QString& relation : suggestionFormRelations())
        m_relationBox->addItem(labelForWireId(relation), relation);
    form->addRow(QStringLiteral("Relation"), m_relationBox);
    m_proposedLink = lineField(QStringLiteral("proposedAppLinkField"),
                               QStringLiteral("zyv://maps/place/haran or zyv://forum/topic/..."));
    form->addRow(QStringLiteral("Proposed app link"), m_proposedLink);
    m_evidence = linesField(QStringLiteral("evidenceField"), 3, 5);
    form->addRow(QStringLiteral("Explanation or evidence"), m_evidence);
    column->addLayout(form);

    // The collapsed section of structured detail.
    m_sectionToggle = new QToolButton;
    m_sectionToggle->setObjectName(QStringLiteral("structuredDetailToggle"));
    m_sectionToggle->setCheckable(true);
    m_sectionToggle->setAutoRaise(true);
    m_sectionToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_sectionToggle->setArrowType(Qt::RightArrow);
    m_sectionToggle->setText(QStringLiteral("Structured Map Detail"));
    m_sectionToggle->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QFont sf = m_sectionToggle->font();
    sf.setBold(true);
    m_sectionToggle->setFont(sf);
    column->addWidget(m_sectionToggle);
    column->addWidget(plainLabel(
        QStringLiteral("Optional fields for person facts, events, fuzzy dates, location scope, and disputed claims."),
        QStringLiteral("structuredDetailSubtitle")));
    m_section = new QWidget;
    m_section->setObjectName(QStringLiteral("structuredDetail"));
    auto* detail = new QFormLayout(m_section);
    detail->setContentsMargins(0, 0, 0, 0);
    detail->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    detail->setRowWrapPolicy(QFormLayout::WrapAllRows);
    detail->setVerticalSpacing(6);
    m_proposedValue = linesField(QStringLiteral("proposedValueField"), 2, 4,
                                 QStringLiteral("Example: birth c. 1000 BC, father Jesse, regional location, traditional view"));
    detail->addRow(QStringLiteral("Proposed value"), m_proposedValue);
    const std::array<std::pair<const char*, const char*>, 5> details{{
        {"Source", "Source id, citation, or short source label"},
        {"Provenance", "traditional, scholarly, archaeological, etc."},
        {"Confidence", "high, medium, low, disputed"},
        {"Viewpoint", "traditional, alternate, early date, late date"},
        {"Location/date precision", "exact, approximate, regional, unknown site"},
    }};
    // Matched to the rows above by index, and fields reads the same positions: 0 source, 1
    // provenance, 2 confidence, 3 viewpoint, 4 precision. A change of order has to be made in all
    // three places, or values land under the wrong key.
    const std::array<const char*, 5> names{"sourceField", "provenanceField", "confidenceField", "viewpointField",
                                           "precisionField"};
    for (size_t i = 0; i < details.size(); ++i) {
        m_detailFields[i] = lineField(QString::fromLatin1(names[i]), QString::fromUtf8(details[i].second));
        detail->addRow(QString::fromUtf8(details[i].first), m_detailFields[i]);
    }
    m_defaultClaim = new QCheckBox(QStringLiteral("Suggest as default display claim"));
    m_defaultClaim->setObjectName(QStringLiteral("defaultClaimBox"));
    detail->addRow(m_defaultClaim);
    detail->addRow(plainLabel(QStringLiteral("Leave off for alternate or disputed views."),
                              QStringLiteral("defaultClaimLine")));
    // Closed at first, to match the unchecked toggle and its right arrow. Hiding the section
    // clears nothing: fields still reads what was typed there before it was collapsed.
    m_section->setVisible(false);
    column->addWidget(m_section);
    connect(m_sectionToggle, &QToolButton::toggled, this, &SuggestionFormSheet::setStructuredSectionOpen);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    m_draftButton = new QPushButton(QStringLiteral("Save Draft"));
    m_draftButton->setObjectName(QStringLiteral("saveDraftButton"));
    m_submitButton = new QPushButton(QStringLiteral("Submit"));
    m_submitButton->setObjectName(QStringLiteral("submitButton"));
    m_submitButton->setDefault(true);
    buttons->addWidget(m_draftButton, 1);
    buttons->addWidget(m_submitButton, 1);
    column->addSpacing(6);
    column->addLayout(buttons);
    column->addStretch(1);
    scroll->setWidget(m_content);

    connect(m_closeButton, &QToolButton::clicked, this, [this] { closeWith({}); });
    connect(m_draftButton, &QPushButton::clicked, this, [this] { save(SuggestionStatus::draft); });
    connect(m_submitButton, &QPushButton::clicked, this, [this] { save(SuggestionStatus::pendingLocal); });
}

QCoro::Task<std::optional<SuggestionStatus>> SuggestionFormSheet::open(QPointer<Navigator> navigator,
                                                                       QString targetAppLink, QString targetLabel,
                                                                       SuggestionType suggestionType, Submit onSubmit)
{
    if (!navigator)
        co_return std::nullopt;
    auto* form = new SuggestionFormSheet(std::move(targetAppLink), std::move(targetLabel), suggestionType,
                                         std::move(onSubmit));
    const QVariant result =
        co_await navigator->push(std::make_unique<Route>(RouteSettings{kRouteName, {}}, RouteKind::sheet, form));
    // The close button's empty result fails this type check. Without it, value would turn such a
    // result into a default status and report a save that did not happen.
    if (result.metaType() != QMetaType::fromType<SuggestionStatus>())
        co_return std::nullopt;
    co_return result.value<SuggestionStatus>();
}

QString SuggestionFormSheet::relation() const { return m_relationBox->currentData().toString(); }

SuggestionFormFields SuggestionFormSheet::fields() const
{
    SuggestionFormFields f;
    f.proposedAppLink = m_proposedLink->text();
    f.evidence = m_evidence->toPlainText();
    f.proposedValue = m_proposedValue->toPlainText();
    f.source = m_detailFields[0]->text();
    f.provenance = m_detailFields[1]->text();
    f.confidence = m_detailFields[2]->text();
    f.viewpoint = m_detailFields[3]->text();
    f.precision = m_detailFields[4]->text();
    f.isDefaultClaim = m_defaultClaim->isChecked();
    return f;
}

// One time serves for the id and both timestamps, so a suggestion built at 1700000000000000
// microseconds gets the id local-1700000000000000 and equal created and updated times. The status
// is stored twice, as the enum and as its wire id in syncState.
UserSuggestion SuggestionFormSheet::buildSuggestion(SuggestionStatus status, UtcTime now) const
{
    const SuggestionFormFields f = fields();
    UserSuggestion s;
    s.id = localSuggestionId(now);
    s.type = m_type;
    s.status = status;
    s.targetAppLink = m_targetAppLink;
    // Goes both into its own field and into the payload; blank text leaves the field untouched,
    // and the same holds for the note below.
    const QString proposed = f.proposedAppLink.trimmed();
    if (!proposed.isEmpty())
        s.proposedAppLink = proposed;
    s.payloadJson = QString::fromUtf8(jsonutil::compact(suggestionFormPayload(m_targetLabel, relation(), m_type, f)));
    const QString note = f.evidence.trimmed();
    if (!note.isEmpty())
        s.userNote = note;
    s.createdAt = now;
    s.updatedAt = now;
    s.syncState = toWireId(status);
    return s;
}

// Called from code, this sets the toggle, whose signal runs the method again with the two already
// equal; that inner call does the work and the outer one repeats it with the same values. Called
// from a click, the toggle already matches.
void SuggestionFormSheet::setStructuredSectionOpen(bool open)
{
    if (m_sectionToggle->isChecked() != open)
        m_sectionToggle->setChecked(open);   // comes back here through toggled
    m_sectionToggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    m_section->setVisible(open);
    // The sheet's size hint has changed, so the navigator gets a resize event with old and new
    // size the same, as a cue to lay out again. Posting defers it until control is back in the
    // event loop, and hands the event to Qt, which deletes it.
    updateGeometry();
    if (Navigator* navigator = Navigator::of(this))
        QCoreApplication::postEvent(navigator, new QResizeEvent(navigator->size(), navigator->size()));
}

QSize SuggestionFormSheet::sizeHint() const
{
    // As tall as the whole form, so the sheet takes the height it needs (up to the page's).
    const QSize content = m_content->sizeHint();
    // The width has a floor of 560: content of 400 by 700 gives 560 by 704.
    return {std::max(content.width(), 560), content.height() + 4};
}

// Disabling the content also disables the close button. The form may still be removed from
// outside, which is why save checks its pointer after the wait.
void SuggestionFormSheet::setSaving(bool saving)
{
    m_saving = saving;
    m_content->setEnabled(!saving);
}

// Pops the route that holds this form, not simply the topmost one, and does nothing when the form
// is not on a navigator.
void SuggestionFormSheet::closeWith(QVariant result)
{
    if (Navigator* navigator = Navigator::of(this)) {
        if (const Route* route = navigator->routeOf(this))
            navigator->popRoute(route, std::move(result));
    }
}

void SuggestionFormSheet::save(SuggestionStatus status)
{
    if (m_saving)
        return;
    setSaving(true);
    const UserSuggestion suggestion = buildSuggestion(status, UtcTime::now());
    // The lambda captures nothing and takes its data as parameters, which are copied into the
    // coroutine's frame. Captures would live in the temporary closure, gone after this statement,
    // and be read again after the wait. The callback is a copy too, so it lasts even if the form
    // is destroyed.
    spawn([](QPointer<SuggestionFormSheet> self, Submit submit, UserSuggestion s) -> QCoro::Task<> {
        std::exception_ptr failure;
        std::optional<UserSuggestion> stored;
        try {
            stored = co_await submit(std::move(s));
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;   // closed while saving: the result is dropped
        if (stored) {
            // The status comes from what submit returned, which may differ from the one asked for.
            self->closeWith(QVariant::fromValue(stored->status));
            co_return;
        }
        // Gives the form back with its text intact, so the learner can try again. No stored value
        // here means submit threw, so failure is set.
        self->setSaving(false);
        SnackBarHost::show(self, QStringLiteral("Suggestion could not be saved: ") + errorText(failure));
    }(QPointer<SuggestionFormSheet>(this), m_onSubmit, suggestion), "suggestion save");
}

} // namespace zyv

#include "moc_suggestion_form_sheet.cpp"
