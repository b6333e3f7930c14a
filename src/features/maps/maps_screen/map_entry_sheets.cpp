/*
 * Builds the sheets in which a user adds, edits or reports on map entries, and sends the result to
 * a suggestion repository or to the map edit apply service. A base sheet supplies the scrolling
 * body, the field builders, the button row and the busy state; its open and closeWith pair carries
 * the resulting status back to the caller through the navigator. The two structured sheets gather
 * their widgets into a plain field struct, from which shared routines build the patch document for
 * both the preview and the save. The two simple sheets turn their text into a suggestion and share
 * one storing coroutine. A send marks the sheet busy before it waits and afterwards reaches the
 * sheet through a guarded pointer, because the sheet can be destroyed during the wait.
 */
#include "features/maps/maps_screen/map_entry_sheets.h"

#include "core/access/user_access_profile.h"
#include "core/suggestions/map_edit_apply_service.h"
#include "core/suggestions/suggestion_repository.h"
#include "features/maps/maps_screen/map_links.h"
#include "platform/async/spawn.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/plain_text_field.h"
#include "shared/widgets/sheet_drag_handle.h"
#include "ui/app_frame.h"
#include "ui/app_theme.h"
#include "ui/navigator.h"
#include "ui/service_container.h"

#include <QComboBox>
#include <QTextDocument>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zyv {

namespace routines = map_sheet_routines;
using routines::MapEditUiOperation;

namespace {

// The cap in characters for single-line and multi-line inputs alike: lineField and textField both
// apply it, and the text inputs of all the sheets here come from those two.
constexpr int kMaxFieldLength = 4000;

// One row of the precision box: the text shown, and the value kept as the item's data.
struct PrecisionChoice {
    const char* label;
    MapEditPrecision precision;
};
constexpr PrecisionChoice kPrecisions[] = {{"Exact", MapEditPrecision::exact},
                                           {"Approximate", MapEditPrecision::approximate},
                                           {"Traditional", MapEditPrecision::traditional},
                                           {"Alternate", MapEditPrecision::alternate},
                                           {"Uncertain", MapEditPrecision::uncertain}};

// Stores each precision as an int in the item data, and chosenPrecision casts it back, so a label
// can change without changing what is saved. Both structured sheets call this before they connect
// the box, so filling it triggers no refresh.
void fillPrecisions(QComboBox* box)
{
    for (const auto& p : kPrecisions)
        box->addItem(QString::fromLatin1(p.label), static_cast<int>(p.precision));
    // Selects by position: index 1 is Approximate in the table above, so inserting or moving rows
    // there changes the default.
    box->setCurrentIndex(1);
}

// Needs a box filled by fillPrecisions with a row selected. With no current row the data is an
// invalid QVariant, toInt gives 0, and the result is whichever precision has that value.
MapEditPrecision chosenPrecision(const QComboBox* box)
{
    return static_cast<MapEditPrecision>(box->currentData().toInt());
}

// Indented JSON for reading only; the saved suggestion is made from the document itself, not from
// this text.
QString pretty(const MapEditPatchDocument& doc)
{
    return QString::fromUtf8(jsonutil::pretty(doc.toJson()));
}

// Null when the widget has no service container or the container holds no profile; the callers
// then use a default-constructed profile.
const UserAccessProfile* profileOf(const QWidget* w)
{
    auto* services = servicesOf(w);
    return services ? services->find<UserAccessProfile>() : nullptr;
}

// Starts hidden, which matches the unchecked state of its toggle. The sheets write its text on
// refresh even while it is hidden, so opening it needs no rebuild.
QPlainTextEdit* previewField(QWidget* parent)
{
    auto* preview = new QPlainTextEdit(parent);
    preview->setObjectName(QStringLiteral("mapPatchPreview"));
    preview->setReadOnly(true);
    // Must follow setReadOnly, which resets the interaction flags. This adds selection by
    // keyboard, so the JSON can be selected and copied without a mouse.
    preview->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Shrinks the text to 85 percent but not below 7 points: 10 gives 8.5, while 8 would give 6.8
    // and becomes 7. A font sized in pixels reports -1 points, and the floor turns that into 7 as
    // well.
    mono.setPointSizeF(std::max(7.0, preview->font().pointSizeF() * 0.85));
    preview->setFont(mono);
    preview->setMinimumHeight(160);
    preview->setVisible(false);
    return preview;
}

// "Preview patch": a toggle over the read-only JSON.
QToolButton* previewToggle(QPlainTextEdit* preview, QWidget* parent)
{
    auto* toggle = new QToolButton(parent);
    toggle->setObjectName(QStringLiteral("mapPatchPreviewToggle"));
    toggle->setText(QStringLiteral("Preview patch"));
    toggle->setCheckable(true);
    toggle->setAutoRaise(true);
    toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toggle->setArrowType(Qt::RightArrow);
    // The preview is the connection's context object, so the connection ends with the preview and
    // the lambda can't reach a deleted one. The arrow and the visibility change together here and
    // nowhere else.
    QObject::connect(toggle, &QToolButton::toggled, preview, [toggle, preview](bool open) {
        toggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        preview->setVisible(open);
    });
    return toggle;
}

} // namespace

// ---- the frame ----

MapSheet::MapSheet(const QString& objectName, const QString& title, QWidget* parent) : QFrame(parent)
{
    setObjectName(objectName);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 10, 0, 0);
    outer->setSpacing(0);
    addSheetDragHandle(outer);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("mapSheetScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    m_body = new QVBoxLayout(content);
    m_body->setContentsMargins(24, 12, 24, 20);
    m_body->setSpacing(6);
    // The content's layout has to be in place before this call, or Qt would not show what is added
    // to it. Widgets added to the body later appear because that layout already exists.
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);
    auto* heading = new QLabel(title, content);
    heading->setObjectName(QStringLiteral("mapSheetTitle"));
    heading->setTextFormat(Qt::PlainText);
    QFont f = heading->font();
    f.setPixelSize(20);
    f.setWeight(QFont::DemiBold);
    heading->setFont(f);
    m_body->addWidget(heading);
}

// Shows the sheet and waits for it to be closed. The answer is the status handed to closeWith, or
// empty when the sheet was cancelled, dismissed without a status or could not be shown. The caller
// gives up the sheet in every case and must not delete it.
QCoro::Task<std::optional<SuggestionStatus>> MapSheet::open(QWidget* context, MapSheet* sheet, double heightShare)
{
    QPointer<Navigator> navigator = Navigator::of(context);
    // No route takes the sheet over when there is no navigator, so it is deleted here instead of
    // leaking.
    if (!navigator) {
        delete sheet;
        co_return std::nullopt;
    }
    auto route = std::make_unique<Route>(RouteSettings{kMapSheetRoute, {}}, RouteKind::sheet, sheet);
    route->setHeightShare(heightShare);
    const QVariant answer = co_await navigator->push(std::move(route));
    // The exact type is tested because value() would turn a missing answer into a default status,
    // and a cancelled sheet would then look like a real result.
    if (answer.metaType() != QMetaType::fromType<SuggestionStatus>())
        co_return std::nullopt;
    co_return answer.value<SuggestionStatus>();
}

// Looks up this sheet's own route and pops it with the answer that open is waiting for. Does
// nothing when the sheet is not on a navigator's route.
void MapSheet::closeWith(std::optional<SuggestionStatus> status)
{
    auto* navigator = Navigator::of(this);
    const Route* route = navigator ? navigator->routeOf(this) : nullptr;
    if (!route)
        return;
    // An empty status becomes an invalid QVariant, which open reads as cancelled. The value has to
    // be wrapped as SuggestionStatus itself; an int would fail the type test in open and be taken
    // for a cancel as well.
    navigator->popRoute(route, status ? QVariant::fromValue(*status) : QVariant());
}

// Replaces QFrame's own painting, so a frame shape set on the sheet would not be drawn.
void MapSheet::paintEvent(QPaintEvent*)
{
    paintSheetBackground(this);
}

// Adds a wrapped line at the current end of the body and returns it for further changes. Plain
// text format keeps markup characters in an entry's label visible as typed. A small line gets 88
// percent of the font size, so 10 points become 8.8, and the placeholder colour.
QLabel* MapSheet::addLine(const QString& text, const QString& objectName, bool small)
{
    auto* label = new QLabel(text);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (small) {
        QFont f = label->font();
        f.setPointSizeF(f.pointSizeF() * 0.88);
        label->setFont(f);
        label->setForegroundRole(QPalette::PlaceholderText);
    }
    m_body->addWidget(label);
    return label;
}

namespace {

// Stacks a title, the field and an optional help note in one box and returns the box. The field
// becomes a child of that box, so callers can hide title, field and note together through
// field->parentWidget(). An empty help text adds no note.
QWidget* labelled(const QString& label, QWidget* field, const QString& help, QLabel** labelOut = nullptr)
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(2);
    auto* title = new QLabel(label, box);
    title->setTextFormat(Qt::PlainText);
    QFont f = title->font();
    f.setWeight(QFont::Medium);
    title->setFont(f);
    column->addWidget(title);
    column->addWidget(field);
    if (!help.isEmpty()) {
        auto* note = new QLabel(help, box);
        note->setTextFormat(Qt::PlainText);
        note->setWordWrap(true);
        note->setForegroundRole(QPalette::PlaceholderText);
        QFont hf = note->font();
        hf.setPointSizeF(hf.pointSizeF() * 0.88);
        note->setFont(hf);
        column->addWidget(note);
    }
    // Gives the title to a caller that needs to reword it later, as the new entry sheet does for
    // its points field.
    if (labelOut)
        *labelOut = title;
    // The visible title is a separate label, so the field needs the name itself for screen
    // readers.
    field->setAccessibleName(label);
    return box;
}

QLineEdit* lineField(const QString& objectName)
{
    auto* field = new QLineEdit;
    field->setObjectName(objectName);
    field->setMaxLength(kMaxFieldLength);
    field->setMinimumHeight(34);
    return field;
}

// Starts `minLines` tall and grows with its text up to `maxLines`, then scrolls.
QPlainTextEdit* textField(const QString& objectName, int minLines, int maxLines)
{
    auto* field = plainTextField(minLines, maxLines, kMaxFieldLength, nullptr);
    field->setObjectName(objectName);
    field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Sets the height from the line count, held between the two limits, plus 16 pixels for the
    // margins and frame. With limits 2 and 5 and a line spacing of 18, one line gives 2 * 18 + 16
    // = 52 pixels and nine lines give 5 * 18 + 16 = 106.
    const auto fit = [field, minLines, maxLines] {
        const int lines = std::clamp(field->document()->lineCount(), minLines, maxLines);
        field->setFixedHeight(field->fontMetrics().lineSpacing() * lines + 16);
    };
    QObject::connect(field, &QPlainTextEdit::textChanged, field, fit);
    // No text has changed yet at this point, so the starting height must be set by hand.
    fit();
    return field;
}

} // namespace

// Returns the field, not the box around it; the box is the field's parent widget.
QLineEdit* MapSheet::addLineField(const QString& label, const QString& objectName, const QString& help)
{
    auto* field = lineField(objectName);
    m_body->addWidget(labelled(label, field, help));
    return field;
}

QPlainTextEdit* MapSheet::addTextField(const QString& label, const QString& objectName, int minLines, int maxLines,
                                       const QString& help)
{
    auto* field = textField(objectName, minLines, maxLines);
    m_body->addWidget(labelled(label, field, help));
    return field;
}

// Returns an empty box for the caller to fill. Adding the first item makes it current and emits
// currentIndexChanged, so handlers that read other widgets should be connected once those widgets
// exist.
QComboBox* MapSheet::addChoice(const QString& label, const QString& objectName)
{
    auto* box = new QComboBox;
    box->setObjectName(objectName);
    m_body->addWidget(labelled(label, box, {}));
    return box;
}

// Adds Cancel followed by the given buttons, aligned right. Call it once, after the last field:
// the row goes at the current end of the body, and the stretch after it keeps the form at the top
// when the sheet is taller than its content. Put the main action last, because setBusy shows the
// progress on the last button.
void MapSheet::addButtons(std::initializer_list<AppButton*> buttons)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch(1);
    m_cancel = new AppButton(QStringLiteral("Cancel"), QString(), AppButton::Style::text);
    m_cancel->setObjectName(QStringLiteral("mapSheetCancel"));
    connect(m_cancel, &QPushButton::clicked, this, [this] { closeWith(std::nullopt); });
    row->addWidget(m_cancel);
    for (AppButton* b : buttons) {
        row->addWidget(b);
        m_buttons << b;
    }
    m_body->addSpacing(8);
    m_body->addLayout(row);
    m_body->addStretch(1);
}

// Locks or unlocks the button row; the fields stay editable. The save and submit methods test the
// busy state first, so a second send can't start while one is running.
void MapSheet::setBusy(bool busy)
{
    m_busy = busy;
    // There is no Cancel button until addButtons has run.
    if (m_cancel)
        m_cancel->setEnabled(!busy);
    for (AppButton* b : m_buttons)
        b->setEnabled(!busy);
    // The last button shows the progress whichever one was pressed, so saving a draft in the new
    // entry sheet shows it on Save.
    if (!m_buttons.isEmpty())
        m_buttons.last()->setBusy(busy);
}

// ---- new entry ----

namespace {

// One row of the entry type box: the text shown, and the kind kept as the item's data.
struct EntryType {
    const char* label;
    MapEditEntityKind kind;
};
constexpr EntryType kEntryTypes[] = {{"Location", MapEditEntityKind::location}, {"Event", MapEditEntityKind::event},
                                     {"Person", MapEditEntityKind::person},     {"Period", MapEditEntityKind::period},
                                     {"Route", MapEditEntityKind::route},       {"Region", MapEditEntityKind::region}};

} // namespace

// Keeps its own pack, so duplicates are looked up among the entries it was opened with. The
// repository is held by reference and must outlive the sheet and a save still in progress.
MapNewEntrySheet::MapNewEntrySheet(HistoricalMapPack pack, SuggestionRepository& repository, QWidget* parent)
    : MapSheet(QStringLiteral("mapNewEntrySheet"), QStringLiteral("Add map entry"), parent), m_pack(std::move(pack)),
      m_repository(repository)
{
    addLine(QStringLiteral("Create a structured draft for a new map or timeline item."), QStringLiteral("mapSheetLine"));
    m_type = addChoice(QStringLiteral("Entry type"), QStringLiteral("mapNewEntryType"));
    for (const auto& t : kEntryTypes)
        m_type->addItem(QString::fromLatin1(t.label), static_cast<int>(t.kind));
    m_name = addLineField(QStringLiteral("Name"), QStringLiteral("map-new-entry-label"));
    m_warning = new QFrame;
    m_warning->setObjectName(QStringLiteral("mapDuplicateWarning"));
    // A plain child frame does not paint its palette's Window colour by default; without this the
    // warning colour set in refresh would not show.
    m_warning->setAutoFillBackground(true);
    auto* warningColumn = new QVBoxLayout(m_warning);
    warningColumn->setContentsMargins(12, 8, 12, 8);
    auto* heading = new QLabel(QStringLiteral("Possible duplicate"), m_warning);
    QFont hf = heading->font();
    hf.setBold(true);
    heading->setFont(hf);
    warningColumn->addWidget(heading);
    m_warningLines = new QLabel(m_warning);
    m_warningLines->setObjectName(QStringLiteral("mapDuplicateLines"));
    m_warningLines->setTextFormat(Qt::PlainText);
    warningColumn->addWidget(m_warningLines);
    body()->addWidget(m_warning);
    m_description = addTextField(QStringLiteral("Description"), QStringLiteral("map-new-entry-description"), 2, 5);
    m_displayDate = lineField(QStringLiteral("mapNewEntryDisplayDate"));
    auto* dateBox = labelled(QStringLiteral("Display date"), m_displayDate, QStringLiteral("Example: c. 1000 BC or AD 29."));
    body()->addWidget(dateBox);
    m_years = new QWidget;
    auto* yearRow = new QHBoxLayout(m_years);
    yearRow->setContentsMargins(0, 0, 0, 0);
    m_start = lineField(QStringLiteral("mapNewEntryStartYear"));
    m_end = lineField(QStringLiteral("mapNewEntryEndYear"));
    // The hint only steers on-screen keyboards. Other text can still be typed, which is why
    // fields() passes the years on as strings.
    m_start->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_end->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    yearRow->addWidget(labelled(QStringLiteral("Start year"), m_start, {}));
    yearRow->addWidget(labelled(QStringLiteral("End year"), m_end, {}));
    body()->addWidget(m_years);
    m_precision = addChoice(QStringLiteral("Geometry precision"), QStringLiteral("mapNewEntryPrecision"));
    fillPrecisions(m_precision);
    // Built from the parts instead of through addTextField because refresh rewords this field's
    // title and so needs the label back.
    m_points = textField(QStringLiteral("mapNewEntryPoints"), 1, 6);
    body()->addWidget(labelled(QStringLiteral("Map point"), m_points,
                               QStringLiteral("Use lat,lng or map x,y. Routes/regions use one point per line."),
                               &m_pointsLabel));
    m_strongs = addTextField(QStringLiteral("Strong's links"), QStringLiteral("mapNewEntryStrongs"), 1, 3,
                             QStringLiteral("Optional dStrong keys, separated by lines."));
    m_references = addTextField(QStringLiteral("Bible references"), QStringLiteral("mapNewEntryReferences"), 2, 4,
                                QStringLiteral("Optional zyv://verse/... links, one per line."));
    m_related = addTextField(QStringLiteral("Related app links"), QStringLiteral("mapNewEntryRelated"), 1, 3,
                             QStringLiteral("Optional map links, one per line."));
    m_note = addTextField(QStringLiteral("Admin note"), QStringLiteral("mapNewEntryNote"), 2, 4);
    m_preview = previewField(this);
    body()->addWidget(previewToggle(m_preview, this), 0, Qt::AlignLeft);
    body()->addWidget(m_preview);
    m_draft = new AppButton(QStringLiteral("Save draft"), QStringLiteral("save"), AppButton::Style::outlined);
    m_draft->setObjectName(QStringLiteral("mapSheetSaveDraft"));
    m_save = new AppButton(QStringLiteral("Save"), QStringLiteral("send"), AppButton::Style::filled);
    m_save->setObjectName(QStringLiteral("mapSheetSave"));
    addButtons({m_draft, m_save});
    // Both buttons run the same coroutine and the status picks the path: draft stores a suggestion
    // in the repository, pendingLocal applies the entry at once through the apply service.
    connect(m_draft, &QPushButton::clicked, this, [this] { spawn(save(SuggestionStatus::draft), "map entry draft"); });
    connect(m_save, &QPushButton::clicked, this, [this] { spawn(save(SuggestionStatus::pendingLocal), "map entry"); });
    // Connected only after every widget exists, because refresh reads nearly all of them and the
    // filling of the boxes above would otherwise have run it too early. The single call at the end
    // sets the first state.
    connect(m_type, &QComboBox::currentIndexChanged, this, &MapNewEntrySheet::refresh);
    connect(m_precision, &QComboBox::currentIndexChanged, this, &MapNewEntrySheet::refresh);
    connect(m_name, &QLineEdit::textChanged, this, &MapNewEntrySheet::refresh);
    for (QPlainTextEdit* f : {m_description, m_points, m_strongs, m_references, m_related, m_note})
        connect(f, &QPlainTextEdit::textChanged, this, &MapNewEntrySheet::refresh);
    for (QLineEdit* f : {m_displayDate, m_start, m_end})
        connect(f, &QLineEdit::textChanged, this, &MapNewEntrySheet::refresh);
    m_name->setFocus();
    refresh();
}

// A snapshot of the form with the texts untrimmed. Hidden fields are read too, since changing the
// type hides them without clearing them. save works from this copy, so typing during the wait does
// not alter what is sent.
routines::MapNewEntryFields MapNewEntrySheet::fields() const
{
    routines::MapNewEntryFields f;
    f.kind = static_cast<MapEditEntityKind>(m_type->currentData().toInt());
    f.precision = chosenPrecision(m_precision);
    f.name = m_name->text();
    f.description = m_description->toPlainText();
    f.displayDate = m_displayDate->text();
    f.startYear = m_start->text();
    f.endYear = m_end->text();
    f.points = m_points->toPlainText();
    f.strongsKeys = m_strongs->toPlainText();
    f.references = m_references->toPlainText();
    f.relatedLinks = m_related->toPlainText();
    f.adminNote = m_note->toPlainText();
    return f;
}

std::vector<routines::DuplicateEntryMatch> MapNewEntrySheet::duplicates() const
{
    return routines::duplicateMatches(m_pack, m_name->text());
}

QString MapNewEntrySheet::previewText() const
{
    return m_preview->toPlainText();
}

// Brings the form in line with its current values: which rows fit the chosen type, the duplicate
// warning and the preview. It runs on every edit and rebuilds the whole document each time, so it
// has to stay quick and must not write to an input it is connected to, or it would call itself
// again.
void MapNewEntrySheet::refresh()
{
    const auto kind = static_cast<MapEditEntityKind>(m_type->currentData().toInt());
    using EK = MapEditEntityKind;
    const bool dated = kind == EK::event || kind == EK::period || kind == EK::person;
    // The parent is the box made by labelled, so the title and help text go with the field. The
    // year row below is its own widget and is hidden directly; it also shows for routes and
    // regions, which have no display date.
    m_displayDate->parentWidget()->setVisible(dated);
    m_years->setVisible(kind != EK::location);
    const bool located = kind == EK::location || kind == EK::event || kind == EK::route || kind == EK::region;
    m_precision->parentWidget()->setVisible(located);
    m_points->parentWidget()->setVisible(located);
    // Routes and regions take one point per line, so they start three lines tall.
    const int lines = (kind == EK::route || kind == EK::region) ? 3 : 1;
    m_pointsLabel->setText(kind == EK::route    ? QStringLiteral("Route points")
                           : kind == EK::region ? QStringLiteral("Region polygon points")
                                                : QStringLiteral("Map point"));
    // The field's own height handler was connected first with a minimum of one line, so this one
    // runs after it and decides. A route with one line gets 3 lines, a region with five gets 5,
    // and nine lines are held at 6 and scroll.
    const int shown = std::clamp(m_points->document()->lineCount(), lines, 6);
    m_points->setFixedHeight(m_points->fontMetrics().lineSpacing() * shown + 16);

    const auto matches = duplicates();
    m_warning->setVisible(!matches.empty());
    QStringList lines2;
    for (const auto& m : matches) {
        const QString line = toWireId(m.kind) + QStringLiteral(": ") + m.label;
        // Each match is cut to 520 pixels so that a long name can't widen the sheet.
        lines2 << m_warningLines->fontMetrics().elidedText(line, Qt::ElideRight, 520);
    }
    m_warningLines->setText(lines2.join(QLatin1Char('\n')));
    // The colours are read on each refresh, so the warning follows the theme that is active then.
    // The labels inside inherit the text colour from this palette.
    const auto& scheme = AppTheme::active().scheme;
    QPalette pal = m_warning->palette();
    pal.setColor(QPalette::Window, scheme.errorContainer);
    pal.setColor(QPalette::WindowText, scheme.onErrorContainer);
    m_warning->setPalette(pal);

    // Reuses the matches found above instead of searching again. The time is read anew for each
    // preview, so the saved document, built later in save, has its own.
    m_preview->setPlainText(pretty(routines::buildNewEntryDocument(fields(), matches, UtcTime::now())));
}

// Checks the form, then stores or applies it, and closes the sheet with the resulting status.
// Exactly one of closed and problem is set by the end of the try block: closed ends the sheet,
// problem is shown and the sheet stays open with its input.
QCoro::Task<> MapNewEntrySheet::save(SuggestionStatus status)
{
    if (isBusy())
        co_return;
    // Members may be used up to the first co_await. After that the sheet may be gone, so only
    // locals are touched until this pointer has been tested.
    QPointer<MapNewEntrySheet> self(this);
    setBusy(true);
    const auto f = fields();
    const QString note = f.adminNote.trimmed();
    std::optional<QString> problem;
    std::optional<SuggestionStatus> closed;
    try {
        // One reading of the clock serves both the document and the suggestion, so their times
        // agree.
        const UtcTime now = UtcTime::now();
        const auto doc = routines::buildNewEntryDocument(f, duplicates(), now);
        QStringList problems = doc.validateBasic();
        // Points are optional, so geometry is checked only when something other than white space
        // was entered, and only once the document itself has passed.
        if (problems.isEmpty() && !f.points.trimmed().isEmpty())
            problems = routines::newEntityGeometryDraft(f).validateBasic();
        if (!problems.isEmpty()) {
            // This name check lets drafts through, so unfinished work can be kept; a direct save
            // needs a name that is more than spaces.
            problem = problems.join(QLatin1Char(' '));
        } else if (status != SuggestionStatus::draft && f.name.trimmed().isEmpty()) {
            problem = QStringLiteral("A new map entry needs a name.");
        } else {
            const UserSuggestion suggestion = routines::newEntrySuggestion(doc, status, note, now);
            if (status == SuggestionStatus::draft) {
                const UserSuggestion stored = co_await m_repository.createSuggestion(suggestion);
                // Uses the status of the stored record, which is the repository's answer, not the
                // one asked for.
                closed = stored.status;
            } else if (auto* service = routines::maybeMapEditApplyService(this)) {
                const auto* profile = profileOf(this);
                const QString reviewer = routines::reviewerId(profile ? *profile : UserAccessProfile());
                co_await service->applyAdminPatch(suggestion, reviewer, note);
                // An applied patch is reported as approved although the suggestion was built as
                // pendingLocal. This line is reached only if applyAdminPatch did not throw.
                closed = SuggestionStatus::approved;
            } else {
                problem = QStringLiteral("Admin map edit service unavailable.");
            }
        }
    } catch (...) {
        // The text is only recorded here; it is shown further down, once the sheet is known to
        // exist still.
        problem = QStringLiteral("Could not save new map entry: ") + routines::failureText(std::current_exception());
    }
    if (!self)
        co_return;
    if (closed) {
        self->closeWith(closed);
        co_return;
    }
    if (problem)
        routines::showError(self, *problem);
    // Every path that leaves the sheet open passes here; without it the buttons would stay locked.
    self->setBusy(false);
}

// ---- structured edit ----

namespace {

// One row of the action box: the text shown, and the operation kept as the item's data.
struct ActionChoice {
    const char* label;
    MapEditUiOperation action;
};
constexpr ActionChoice kActions[] = {{"Edit a field", MapEditUiOperation::editField},
                                     {"Add Bible reference", MapEditUiOperation::addReference},
                                     {"Add Strong's link", MapEditUiOperation::addStrongsLink},
                                     {"Add related item", MapEditUiOperation::addRelationship},
                                     {"Edit geometry", MapEditUiOperation::editGeometry},
                                     {"Suggest deletion", MapEditUiOperation::deleteEntity}};
// Label first, then the field path that is stored as item data and looked up in the entity. The
// constructor selects Description by its position, so keep it at index 1.
constexpr std::pair<const char*, const char*> kFields[] = {{"Label", "label"},         {"Description", "description"},
                                                           {"Summary", "summary"},     {"Date label", "date"},
                                                           {"Start year", "startYear"}, {"End year", "endYear"}};
constexpr std::pair<const char*, const char*> kRelations[] = {
    {"Mentions", "mentions"}, {"Located at", "located_at"}, {"Participant in", "participant_in"},
    {"Travels to", "travels_to"}, {"Father", "father"}, {"Mother", "mother"}, {"Child", "child"},
    {"Alternate view for", "alternate_view_for"}};

} // namespace

// Builds the rows of every action at once and lets refresh show those of the chosen one, so text
// typed under one action survives a switch to another and back.
MapStructuredEditSheet::MapStructuredEditSheet(HistoricalMapEntityRecord entity, QWidget* parent)
    : MapSheet(QStringLiteral("mapStructuredEditSheet"), QStringLiteral("Edit map entry"), parent),
      m_entity(std::move(entity))
{
    addLine(entityBase(m_entity).label, QStringLiteral("mapEditEntityLabel"));
    auto* link = addLine(QString(), QStringLiteral("mapEditEntityLink"), true);
    // The link has to stay on one line, so wrapping is turned off and the text is shortened to 520
    // pixels. The label is made empty first because the measuring needs its reduced font.
    link->setWordWrap(false);
    link->setText(link->fontMetrics().elidedText(map_links::appLinkForEntity(m_entity), Qt::ElideRight, 520));
    m_action = addChoice(QStringLiteral("Action"), QStringLiteral("mapEditAction"));
    for (const auto& a : kActions)
        m_action->addItem(QString::fromLatin1(a.label), static_cast<int>(a.action));

    // Files the widget under its action and adds it to the body. The operation's integer value is
    // the index, so it must be one of those the loop in refresh covers.
    auto row = [this](MapEditUiOperation op, QWidget* w) {
        m_actionRows[static_cast<int>(op)] << w;
        body()->addWidget(w);
    };
    m_field = new QComboBox;
    m_field->setObjectName(QStringLiteral("mapEditField"));
    for (const auto& [label, path] : kFields)
        m_field->addItem(QString::fromLatin1(label), QString::fromLatin1(path));
    // Selects Description. The change handler is not connected yet, so the constructor loads that
    // field's current value itself further down; the two have to name the same field.
    m_field->setCurrentIndex(1);
    row(MapEditUiOperation::editField, labelled(QStringLiteral("Field"), m_field, {}));
    m_current = textField(QStringLiteral("mapEditCurrentValue"), 1, 3);
    row(MapEditUiOperation::editField, labelled(QStringLiteral("Current value"), m_current, {}));
    m_new = textField(QStringLiteral("mapEditNewValue"), 1, 4);
    row(MapEditUiOperation::editField, labelled(QStringLiteral("New value"), m_new, {}));
    m_reference = lineField(QStringLiteral("mapEditReference"));
    row(MapEditUiOperation::addReference, labelled(QStringLiteral("Bible reference link"), m_reference,
                                                   QStringLiteral("Use zyv://verse/... so it opens in Read.")));
    m_strongs = lineField(QStringLiteral("mapEditStrongs"));
    row(MapEditUiOperation::addStrongsLink,
        labelled(QStringLiteral("dStrong key"), m_strongs, QStringLiteral("Example: H3389 or G0002.")));
    m_relation = new QComboBox;
    m_relation->setObjectName(QStringLiteral("mapEditRelation"));
    for (const auto& [label, value] : kRelations)
        m_relation->addItem(QString::fromLatin1(label), QString::fromLatin1(value));
    row(MapEditUiOperation::addRelationship, labelled(QStringLiteral("Relationship"), m_relation, {}));
    m_related = lineField(QStringLiteral("mapEditRelatedLink"));
    row(MapEditUiOperation::addRelationship, labelled(QStringLiteral("Related app link"), m_related,
                                                      QStringLiteral("Example: zyv://maps/person/person_moses")));
    m_precision = new QComboBox;
    m_precision->setObjectName(QStringLiteral("mapEditPrecision"));
    fillPrecisions(m_precision);
    row(MapEditUiOperation::editGeometry, labelled(QStringLiteral("Precision"), m_precision, {}));
    m_coordinates = textField(QStringLiteral("mapEditCoordinates"), 3, 6);
    row(MapEditUiOperation::editGeometry,
        labelled(QStringLiteral("Coordinates"), m_coordinates,
                 QStringLiteral("Point: lat,lng or x,y. Routes/regions: one point per line.")));
    m_deleteLine = new QLabel(QStringLiteral("Deletion suggestions require a reason below. Admin deletions apply as "
                                             "soft deletes after confirmation."));
    m_deleteLine->setObjectName(QStringLiteral("mapEditDeleteLine"));
    m_deleteLine->setWordWrap(true);
    row(MapEditUiOperation::deleteEntity, m_deleteLine);

    m_note = addTextField(QStringLiteral("Admin note"), QStringLiteral("mapEditNote"), 2, 4);
    m_evidence = addTextField(QStringLiteral("Evidence links"), QStringLiteral("mapEditEvidence"), 2, 4,
                              QStringLiteral("Optional zyv://verse/... links, one per line."));
    m_preview = previewField(this);
    body()->addWidget(previewToggle(m_preview, this), 0, Qt::AlignLeft);
    body()->addWidget(m_preview);
    m_save = new AppButton(QStringLiteral("Save"), QStringLiteral("send"), AppButton::Style::filled);
    m_save->setObjectName(QStringLiteral("mapSheetSave"));
    addButtons({m_save});

    m_current->setPlainText(routines::currentFieldValue(m_entity, QStringLiteral("description")));
    m_coordinates->setPlainText(routines::defaultCoordinateText(m_entity));
    connect(m_save, &QPushButton::clicked, this, [this] { spawn(submit(), "map edit"); });
    connect(m_action, &QComboBox::currentIndexChanged, this, &MapStructuredEditSheet::refresh);
    // Loads the entity's value for the newly chosen field, replacing anything typed in Current
    // value. New value is left alone. The text goes in before refresh so that the preview includes
    // it.
    connect(m_field, &QComboBox::currentIndexChanged, this, [this] {
        m_current->setPlainText(routines::currentFieldValue(m_entity, m_field->currentData().toString()));
        refresh();
    });
    connect(m_relation, &QComboBox::currentIndexChanged, this, &MapStructuredEditSheet::refresh);
    connect(m_precision, &QComboBox::currentIndexChanged, this, &MapStructuredEditSheet::refresh);
    refresh();
}

// Collects the inputs of all actions, not just the visible ones; the action member tells
// buildEditDocument which operation is meant.
routines::MapEditSheetFields MapStructuredEditSheet::fields() const
{
    routines::MapEditSheetFields f;
    f.action = static_cast<MapEditUiOperation>(m_action->currentData().toInt());
    f.fieldPath = m_field->currentData().toString();
    f.relation = m_relation->currentData().toString();
    f.precision = chosenPrecision(m_precision);
    f.currentValue = m_current->toPlainText();
    f.newValue = m_new->toPlainText();
    f.referenceLink = m_reference->text();
    f.strongsKey = m_strongs->text();
    f.relatedAppLink = m_related->text();
    f.adminNote = m_note->toPlainText();
    f.evidenceLinks = m_evidence->toPlainText();
    f.coordinates = m_coordinates->toPlainText();
    return f;
}

QString MapStructuredEditSheet::previewText() const
{
    return m_preview->toPlainText();
}

// Shows the rows of the chosen action and rebuilds the preview. The constructor connects it to the
// choice boxes only, and submit calls it once more for the text typed since.
void MapStructuredEditSheet::refresh()
{
    const int chosen = m_action->currentData().toInt();
    // Indices 0 to 5 stand for the six actions in the table above. A seventh action needs a higher
    // limit here, or its rows would never be hidden or shown.
    for (int i = 0; i < 6; ++i) {
        for (QWidget* w : m_actionRows[i])
            w->setVisible(i == chosen);
    }
    m_preview->setPlainText(pretty(routines::buildEditDocument(m_entity, fields(), UtcTime::now())));
}

// Validates the edit, asks for confirmation if it is destructive, and applies it through the
// service. Success closes the sheet as approved; a refusal, a problem or a declined dialog leaves
// it open with its input.
QCoro::Task<> MapStructuredEditSheet::submit()
{
    if (isBusy())
        co_return;
    QPointer<MapStructuredEditSheet> self(this);
    setBusy(true);
    // Text typed since the last choice is not in the preview yet; this brings it up to date with
    // what is about to be sent.
    refresh();
    const auto f = fields();
    const QString note = f.adminNote.trimmed();
    std::optional<QString> problem;
    bool applied = false;
    try {
        const UtcTime now = UtcTime::now();
        const auto doc = routines::buildEditDocument(m_entity, f, now);
        const QStringList problems = doc.validateBasic();
        if (!problems.isEmpty()) {
            problem = problems.join(QLatin1Char(' '));
        } else {
            const UserSuggestion suggestion = routines::editSuggestion(m_entity, doc, note, now);
            auto* service = routines::maybeMapEditApplyService(this);
            const auto* profile = profileOf(this);
            const QString reviewer = routines::reviewerId(profile ? *profile : UserAccessProfile());
            const bool destructive = hasDestructiveOperation(doc);
            bool go = true;
            // The question is asked only for destructive documents. Other edits go straight on
            // with go still true.
            if (destructive) {
                const QVariant answer = co_await showAppDialog(
                    this, QStringLiteral("Apply destructive edit?"),
                    QStringLiteral("This will apply a soft-delete style map patch to ") + entityBase(m_entity).label
                        + QStringLiteral(". An audit record will be kept."),
                    {{QStringLiteral("Cancel"), false, false}, {QStringLiteral("Apply"), true, true}},
                    QStringLiteral("map-destructive-edit"));
                // Only a true answer goes ahead. An invalid QVariant converts to false and so
                // counts as declined.
                go = answer.toBool();
                // The sheet can be closed while the dialog is up; the edit is then dropped without
                // being applied.
                if (!self)
                    co_return;
            }
            if (!go) {
                // Declined: nothing applied, nothing said.
            } else if (!service) {
                problem = QStringLiteral("Admin map edit service unavailable.");
            } else {
                // The flag is true only after the user has confirmed, because a declined dialog
                // never gets this far.
                co_await service->applyAdminPatch(suggestion, reviewer, note, destructive);
                applied = true;
            }
        }
    } catch (...) {
        problem = QStringLiteral("Could not save map edit: ") + routines::failureText(std::current_exception());
    }
    if (!self)
        co_return;
    if (applied) {
        self->closeWith(SuggestionStatus::approved);
        co_return;
    }
    // After a declined dialog there is no problem text, so the buttons are simply unlocked again.
    if (problem)
        routines::showError(self, *problem);
    self->setBusy(false);
}

// ---- simple sheets ----

namespace {

// Stores a suggestion for either simple sheet, then closes the sheet or shows the error and
// unlocks it. The arguments are taken by value so that they live in the coroutine; the repository
// is a bare pointer and must outlive the store. The caller sets the sheet busy beforehand.
QCoro::Task<> storeSimple(QPointer<MapSheet> sheet, SuggestionRepository* repository, UserSuggestion suggestion)
{
    std::optional<SuggestionStatus> closed;
    QString problem;
    try {
        const UserSuggestion stored = co_await repository->createSuggestion(std::move(suggestion));
        closed = stored.status;
    } catch (...) {
        problem = QStringLiteral("Could not save suggestion: ") + routines::failureText(std::current_exception());
    }
    // The store is already finished or has failed by now; with the sheet gone there is nothing
    // left to close or to tell.
    if (!sheet)
        co_return;
    if (closed) {
        sheet->closeWith(closed);
        co_return;
    }
    routines::showError(sheet, problem);
    sheet->setBusy(false);
}

} // namespace

// A free-text form with no preview and no duplicate check; only the name is required. The
// repository must outlive the sheet and a store in progress.
MapSimpleNewEntrySuggestionSheet::MapSimpleNewEntrySuggestionSheet(SuggestionRepository& repository, QWidget* parent)
    : MapSheet(QStringLiteral("mapSimpleNewEntrySheet"), QStringLiteral("Suggest missing item"), parent),
      m_repository(repository)
{
    addLine(QStringLiteral("Share what should be added. Exact details are optional."), QStringLiteral("mapSheetLine"));
    m_name = addLineField(QStringLiteral("Name"), QStringLiteral("map-simple-new-name"));
    m_when = addLineField(QStringLiteral("When"), QStringLiteral("mapSimpleWhen"),
                          QStringLiteral("Optional date, period, or Bible timeframe."));
    m_where = addLineField(QStringLiteral("Where"), QStringLiteral("mapSimpleWhere"),
                           QStringLiteral("Optional place, region, or location clue."));
    m_people = addLineField(QStringLiteral("Related people"), QStringLiteral("mapSimplePeople"),
                            QStringLiteral("Optional names or links."));
    m_events = addLineField(QStringLiteral("Related events"), QStringLiteral("mapSimpleEvents"),
                            QStringLiteral("Optional event names or links."));
    m_references = addTextField(QStringLiteral("Bible references or links"), QStringLiteral("mapSimpleReferences"), 2, 4);
    m_description = addTextField(QStringLiteral("Notes / description"), QStringLiteral("map-simple-new-description"), 3, 6);
    auto* submitButton = new AppButton(QStringLiteral("Submit"), QStringLiteral("send"), AppButton::Style::filled);
    submitButton->setObjectName(QStringLiteral("mapSheetSubmit"));
    addButtons({submitButton});
    connect(submitButton, &QPushButton::clicked, this, [this] { spawn(submit(), "map missing item"); });
    m_name->setFocus();
}

// The values are matched to the struct by position. They are all strings, so a swapped pair would
// compile and put text under the wrong heading.
routines::MapMissingItemFields MapSimpleNewEntrySuggestionSheet::fields() const
{
    return {m_name->text(),       m_when->text(),
            m_where->text(),      m_people->text(),
            m_events->text(),     m_references->toPlainText(),
            m_description->toPlainText()};
}

QCoro::Task<> MapSimpleNewEntrySuggestionSheet::submit()
{
    if (isBusy())
        co_return;
    const auto f = fields();
    // Checked before the sheet is made busy, so this early return leaves the buttons usable. A
    // name of spaces alone counts as empty.
    if (f.name.trimmed().isEmpty()) {
        routines::showError(this, QStringLiteral("Please add a name for the missing item."));
        co_return;
    }
    setBusy(true);
    // The sheet may be destroyed during this wait, so nothing after it may use a member;
    // storeSimple does the closing and the error message.
    co_await storeSimple(this, &m_repository, routines::missingItemSuggestion(f, UtcTime::now()));
}

namespace {

// Value first, then label, the reverse of the field and relation tables above. Both are plain
// strings, so mixing them up would compile and show the raw value to the user.
constexpr std::pair<const char*, const char*> kIssueKinds[] = {
    {"wrong_location", "Wrong location"},
    {"wrong_date", "Wrong date"},
    {"wrong_description", "Wrong description"},
    {"missing_bible_reference", "Missing Bible reference"},
    {"wrong_or_missing_relationship", "Wrong or missing relationship"},
    {"duplicate_item", "Duplicate item"},
    {"should_be_deleted", "Should be deleted"},
    {"other", "Other"}};

} // namespace

// Keeps its own copy of the entity, so the suggestion refers to the entry as it was when the sheet
// opened.
MapSimpleEntitySuggestionSheet::MapSimpleEntitySuggestionSheet(HistoricalMapEntityRecord entity,
                                                               SuggestionRepository& repository, QWidget* parent)
    : MapSheet(QStringLiteral("mapSimpleEntitySheet"), QStringLiteral("Suggest an improvement"), parent),
      m_entity(std::move(entity)), m_repository(repository)
{
    addLine(entityBase(m_entity).label, QStringLiteral("mapSimpleEntityLabel"));
    m_issue = addChoice(QStringLiteral("What is wrong?"), QStringLiteral("map-simple-issue-kind"));
    for (const auto& [value, label] : kIssueKinds)
        m_issue->addItem(QString::fromLatin1(label), QString::fromLatin1(value));
    m_note = addTextField(QStringLiteral("What should Admin know?"), QStringLiteral("map-simple-note"), 3, 6);
    m_references = addTextField(QStringLiteral("Bible references or links"), QStringLiteral("mapSimpleReferences"), 2, 4,
                                QStringLiteral("Optional. Add references, URLs, or app links."));
    auto* submitButton = new AppButton(QStringLiteral("Submit"), QStringLiteral("send"), AppButton::Style::filled);
    submitButton->setObjectName(QStringLiteral("mapSheetSubmit"));
    addButtons({submitButton});
    connect(submitButton, &QPushButton::clicked, this, [this] { spawn(submit(), "map improvement"); });
}

// Sends the issue kind with the note and references. Both texts are trimmed first, so the
// emptiness test and the stored suggestion see the same text.
QCoro::Task<> MapSimpleEntitySuggestionSheet::submit()
{
    if (isBusy())
        co_return;
    const QString note = m_note->toPlainText().trimmed();
    const QString refs = m_references->toPlainText().trimmed();
    // Either text is enough, but the issue kind alone is not: it always has a selected value, so
    // it does not show that the user entered anything.
    if (note.isEmpty() && refs.isEmpty()) {
        routines::showError(this, QStringLiteral("Please add a note or reference for Admin."));
        co_return;
    }
    setBusy(true);
    // As in the other simple sheet, this is the last step, because the sheet may no longer exist
    // when the wait ends.
    co_await storeSimple(this, &m_repository,
                         routines::improvementSuggestion(m_entity, m_issue->currentData().toString(), note, refs,
                                                         UtcTime::now()));
}

} // namespace zyv

#include "moc_map_entry_sheets.cpp"
