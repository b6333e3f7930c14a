/*
 * Builds a frame of selectable text lines from one lexicon entry's JSON records and pushes it as a
 * dialog route. The constructor lays out the fixed parts, shows the loading state and starts a
 * coroutine that awaits the lookup, whose outcome picks the next state. A state change empties the
 * scrolled column and refills it through a small helper class, so that one layout holds all the
 * changing content. The Close button merely emits a signal, which the function that pushed the
 * route turns into a pop.
 */
#include "shared/widgets/root_details_dialog.h"

#include "ui/navigator.h"
#include "platform/async/spawn.h"

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zyv {

namespace root_details {

namespace {

using jsonutil::isTrue;
using jsonutil::member;

} // namespace

// Takes off the largest value that still fits and appends its letters until nothing is left: 49
// gives 40 (XL), then 9 (IX), so "XLIX". A negative number fits no step and gives "" like 0.
QString roman(int64_t number)
{
    // Must stay in descending order with the subtractive pairs in between; without the 9 entry, 9
    // would come out as "VIIII".
    static const std::pair<int, const char*> steps[] = {{1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"},
                                                       {100, "C"},  {90, "XC"},  {50, "L"},  {40, "XL"},
                                                       {10, "X"},   {9, "IX"},   {5, "V"},   {4, "IV"},
                                                       {1, "I"}};
    QString out;
    for (const auto& [value, letters] : steps) {
        while (number >= value) {
            out += QLatin1String(letters);
            number -= value;
        }
    }
    return out;
}

QString words(const json* value)
{
    if (!value)
        return {};
    return jsonutil::toQString(*value).replace(QLatin1Char('_'), QLatin1Char(' '));
}

// For example, "b", an unattested conjectural "r", homonym number 2 in the display and an
// uncertain assignment give "b(r) II?". Without a radicals array the label starts empty, and the
// suffixes are still added.
QString rootLabel(const json& root)
{
    QString label;
    if (const json* radicals = member(root, "radicals"); radicals && radicals->is_array()) {
        for (const auto& radical : *radicals) {
            const QString symbol = jsonutil::string(radical, "symbol");
            if (jsonutil::string(radical, "attestation_status") == QLatin1String("conjectural_unattested"))
                label += QLatin1Char('(') + symbol + QLatin1Char(')');
            else
                label += symbol;
        }
    }
    if (isTrue(root, "number_in_display"))
        label += QLatin1Char(' ') + roman(jsonutil::integer(root, "homonym_number"));
    if (isTrue(root, "historical_assignment_uncertain"))
        label += QLatin1Char('?');
    return label;
}

} // namespace root_details

namespace {

using jsonutil::isTrue;
using jsonutil::member;

// The value's text, or none when it is missing, null or empty.
std::optional<QString> textOf(const json* value)
{
    if (!value || value->is_null())
        return std::nullopt;
    QString text = jsonutil::toQString(*value);
    // Empty text counts as missing, so callers can fall back to another field with a single test.
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// Lets callers loop over a field without checking it: a missing or non-array value gives zero
// rounds. The empty array is static because the function returns a reference, which must outlive
// the call.
const json& arrayOr(const json* value)
{
    static const json empty = json::array();
    return value && value->is_array() ? *value : empty;
}

QFont hebrewFont(int pixels)
{
    QFont f;
    f.setFamilies({QStringLiteral("SBL Hebrew"), QStringLiteral("Ezra SIL")});
    f.setPixelSize(pixels);
    return f;
}

QFont serifFont(int pixels)
{
    QFont f;
    f.setFamilies({QStringLiteral("Noto Serif")});
    f.setPixelSize(pixels);
    return f;
}

// Adds the lines of the details to a column.
class Column {
public:
    explicit Column(QVBoxLayout* layout) : m_layout(layout) {}

    // Creates the label without a parent; adding it to the layout gives it one. The text without
    // its direction mark is kept in the "lineText" property, which contentTexts() reads, so the
    // invisible mark stays out of that list.
    QLabel* line(const QString& text, std::optional<QFont> font = std::nullopt,
                 Qt::LayoutDirection direction = Qt::LeftToRight, int above = 0)
    {
        // A leading direction mark fixes the line's base direction: a paragraph that starts with
        // a Hebrew label still reads "label: value" from the left.
        const QChar mark = direction == Qt::RightToLeft ? QChar(0x200F) : QChar(0x200E);
        auto* label = new QLabel(mark + text);
        label->setObjectName(QStringLiteral("rootDetailsLine"));
        label->setProperty("lineText", text);
        // Register text is shown literally, even where it contains something that looks like
        // markup.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        label->setLayoutDirection(direction);
        // AlignAbsolute stops Qt from mirroring AlignLeft in a right-to-left label, so the Hebrew
        // heading starts at the same left edge as the other lines.
        label->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignTop);
        if (font)
            label->setFont(*font);
        label->setContentsMargins(0, above, 0, 0);
        m_layout->addWidget(label);
        return label;
    }
    void bold(const QString& text, int above = 0)
    {
        QFont f;
        f.setBold(true);
        line(text, f, Qt::LeftToRight, above);
    }
    void space(int pixels) { m_layout->addSpacing(pixels); }
    void divider()
    {
        auto* rule = new QFrame;
        rule->setObjectName(QStringLiteral("rootDetailsDivider"));
        rule->setFrameShape(QFrame::HLine);
        rule->setFrameShadow(QFrame::Plain);
        rule->setForegroundRole(QPalette::Mid);
        m_layout->addSpacing(8);
        m_layout->addWidget(rule);
        m_layout->addSpacing(8);
    }
    // Nothing for a missing or empty value; "label: value" (or the value alone), 4 px above.
    void paragraph(const QString& label, const std::optional<QString>& value)
    {
        if (!value || value->isEmpty())
            return;
        line(label.isEmpty() ? *value : label + QStringLiteral(": ") + *value, std::nullopt, Qt::LeftToRight, 4);
    }
    // Goes through textOf(), so a null pointer, a JSON null and an empty text are all skipped
    // together with their label.
    void paragraph(const QString& label, const json* value) { paragraph(label, textOf(value)); }

private:
    QVBoxLayout* m_layout;
};

void addAlternative(Column& column, const json& alternative)
{
    column.space(8);
    column.bold(jsonutil::string(alternative, "record_kind") == QLatin1String("policy_note")
                    ? QStringLiteral("Attestation policy note")
                    : QStringLiteral("Alternative explanation"));
    const json* detail = member(alternative, "detail");
    if (detail && detail->is_object()) {
        // The normalized form wins; the candidate root is used when that is missing, null or
        // empty. With neither, the note follows the heading directly.
        auto root = textOf(member(*detail, "normalized_root_display"));
        if (!root)
            root = textOf(member(*detail, "candidate_root"));
        if (root)
            column.line(*root, serifFont(22));
        column.paragraph(QString(), member(*detail, "note"));
        if (member(*detail, "authority"))
            column.paragraph(QStringLiteral("Attribution"), member(*detail, "authority"));
    }
    column.space(8);
}

void addRoot(Column& column, const json& root)
{
    column.divider();
    column.line(root_details::rootLabel(root), serifFont(22));
    column.paragraph(QStringLiteral("Sense"), member(root, "root_sense"));
    // The same flag adds the "?" in rootLabel(). A reason stored without the flag is not shown.
    if (isTrue(root, "historical_assignment_uncertain"))
        column.paragraph(QStringLiteral("Assignment uncertainty"), member(root, "historical_assignment_reason"));
    column.paragraph(QStringLiteral("Historical level"), root_details::words(member(root, "historical_level")));
    column.paragraph(QStringLiteral("Normalization"), root_details::words(member(root, "normalization_kind")));
    // Written with line() rather than paragraph(), so the label appears even when the record has
    // no confidence.
    column.line(QStringLiteral("Root confidence: ") + jsonutil::toQString(root.value("confidence", json())));
    for (const auto& radical : arrayOr(member(root, "radicals"))) {
        column.space(8);
        // Position 2, symbol "r" and status "conjectural_unattested" read "Radical 2: r —
        // conjectural unattested".
        column.line(QStringLiteral("Radical ") + jsonutil::toQString(radical.value("position", json())) + QStringLiteral(": ")
                        + jsonutil::string(radical, "symbol") + QStringLiteral(" — ")
                        + root_details::words(member(radical, "attestation_status")),
                    serifFont(15));
        column.paragraph(QString(), member(radical, "note"));
        for (const auto& attestation : arrayOr(member(radical, "attestations"))) {
            column.paragraph(QString(), jsonutil::toQString(attestation.value("form", json())) + QStringLiteral(" (")
                                            + jsonutil::toQString(attestation.value("language", json()))
                                            + QStringLiteral(") — ")
                                            + jsonutil::toQString(attestation.value("alignment", json())));
        }
    }
}

void addEvidence(Column& column, const json& evidence)
{
    column.space(8);
    QStringList pages;
    for (const auto& page : arrayOr(member(evidence, "pdf_pages")))
        pages << jsonutil::toQString(page);
    // Source "abc", locator "p. 4" and pages 12 and 13 give "ABC · p. 4 · PDF 12, 13".
    column.bold(jsonutil::string(evidence, "source_id").toUpper() + QStringLiteral(" · ")
                + jsonutil::string(evidence, "source_locator") + QStringLiteral(" · PDF ") + pages.join(QStringLiteral(", ")));
    column.paragraph(QString(), member(evidence, "claim"));
    column.paragraph(QStringLiteral("Review"), root_details::words(member(evidence, "reading_basis")));
    column.paragraph(QString(), member(evidence, "limitation"));
    column.space(8);
}

} // namespace

RootDetailsDialog::RootDetailsDialog(Lookup lookup, QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("rootDetailsDialog"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(12);
    auto* title = new QLabel(QStringLiteral("Root analysis"));
    title->setObjectName(QStringLiteral("dialogTitle"));
    QFont f = title->font();
    f.setPointSizeF(f.pointSizeF() * 1.3);
    f.setBold(true);
    title->setFont(f);
    layout->addWidget(title);

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("rootDetailsScroll"));
    // The body follows the viewport's width, which makes the labels wrap; the horizontal bar can
    // therefore stay off.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setFixedWidth(kContentWidth);
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("rootDetailsBody"));
    m_content = new QVBoxLayout(body);
    m_content->setContentsMargins(0, 0, 12, 0);
    m_content->setSpacing(0);
    m_scroll->setWidget(body);
    // The body's call has to come after setWidget(), which turns autoFillBackground on for the
    // widget it is given. With both off, the dialog's own background shows through.
    m_scroll->viewport()->setAutoFillBackground(false);
    body->setAutoFillBackground(false);
    layout->addWidget(m_scroll, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("dialogAction"));
    close->setDefault(true);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(close, &QPushButton::clicked, this, &RootDetailsDialog::closeRequested);

    // Must come before follow(): a QCoro task starts running when it is called, so a lookup that
    // is already finished can set its final state within the next statement, and loading would
    // then overwrite it. Signals emitted in here precede any connection by the caller, who should
    // read state() first.
    showState(State::loading);
    spawn(follow(std::move(lookup)), "root details");
}

// Takes the lookup by value so that it lives in the coroutine's frame after the constructor has
// returned. The dialog may be destroyed during the wait, so no member may be touched after it
// until `self` has been checked.
QCoro::Task<> RootDetailsDialog::follow(Lookup lookup)
{
    QPointer<RootDetailsDialog> self(this);
    std::optional<RootEntryDetails> details;
    // An exception and a lookup that found nothing both leave `details` empty; this flag tells
    // them apart.
    bool failed = false;
    try {
        details = co_await std::move(lookup);
    } catch (...) {
        failed = true;
    }
    if (!self)
        co_return;   // closed: the answer is dropped
    if (failed)
        self->showState(State::failed);
    else if (!details)
        self->showState(State::none);
    else
        self->showState(State::details, details);
}

void RootDetailsDialog::clearContent()
{
    // Taking item 0 moves the rest up, so the loop ends when takeAt() returns null. A layout item
    // does not own its widget, hence the two deletes; for spacings widget() is null and the first
    // delete does nothing.
    while (QLayoutItem* item = m_content->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

// `details` must hold a value for State::details, where it is dereferenced; the other states
// ignore it. The state is stored first and stateChanged comes last, so listeners find the new
// state with its content complete.
void RootDetailsDialog::showState(State state, const std::optional<RootEntryDetails>& details)
{
    m_state = state;
    clearContent();
    Column column(m_content);
    switch (state) {
    case State::loading: {
        auto* box = new QWidget;
        box->setObjectName(QStringLiteral("rootDetailsLoading"));
        box->setFixedHeight(60);
        auto* boxLayout = new QVBoxLayout(box);
        auto* bar = new QProgressBar;
        bar->setRange(0, 0);   // busy
        bar->setTextVisible(false);
        bar->setFixedHeight(6);
        boxLayout->addWidget(bar, 0, Qt::AlignVCenter);
        m_content->addWidget(box);
        break;
    }
    case State::failed: column.line(QStringLiteral("The root details could not be loaded. Close and try again.")); break;
    case State::none: column.line(QStringLiteral("No registered analysis is available for this entry.")); break;
    case State::details: buildDetails(*details); break;
    }
    // Takes up spare height so that the lines stay at the top. It is a layout item like the
    // others, so clearContent() removes it too.
    m_content->addStretch(1);
    // Short states keep the dialog small; details may take most of the page height.
    const int wanted = m_content->parentWidget()->sizeHint().height();
    // The 60 px loading box asks for 60, while details wanting 900 get 480 and scroll. This is a
    // minimum, so the layout may still give the area more.
    m_scroll->setMinimumHeight(qMin(wanted, 480));
    emit stateChanged();
}

// Adds the lines in reading order: heading, status, presentation, assessment, candidates, roots,
// alternatives, evidence. It expects an emptied column, which showState() provides.
void RootDetailsDialog::buildDetails(const RootEntryDetails& details)
{
    Column column(m_content);
    const json& analysis = details.analysis;
    std::optional<QString> hebrew;
    if (details.presentation)
        hebrew = textOf(member(*details.presentation, "hebrew"));
    // The presentation's Hebrew text comes first, then the entry's display root; the fixed text
    // stands in when the chosen one is empty.
    QString root = hebrew.value_or(details.displayRoot);
    if (root.isEmpty())
        root = QStringLiteral("Origin unresolved");
    column.line(root, hebrewFont(26), Qt::RightToLeft);
    if (!details.latinRoot.isEmpty())
        column.line(details.latinRoot, serifFont(22));
    // Any status other than "accepted", including a missing one, reads as proposed. "accepted"
    // with confidence "high" gives "Accepted pilot analysis · high confidence".
    column.line((jsonutil::string(analysis, "status") == QLatin1String("accepted") ? QStringLiteral("Accepted pilot analysis")
                                                                                  : QStringLiteral("Proposed analysis"))
                + QStringLiteral(" · ") + jsonutil::toQString(analysis.value("confidence", json()))
                + QStringLiteral(" confidence"));
    column.space(12);

    if (details.presentation) {
        const json& presentation = *details.presentation;
        column.bold(jsonutil::string(presentation, "label"));
        column.space(8);
        for (const auto& part : arrayOr(member(presentation, "parts"))) {
            QString value = jsonutil::string(part, "hebrew");
            const QString latin = jsonutil::string(part, "latin");
            if (!latin.isEmpty())
                value += QStringLiteral(" · ") + latin;
            column.paragraph(jsonutil::string(part, "label"), value);
        }
    }
    if (const json* reason = member(analysis, "blank_reason"))
        column.paragraph(QStringLiteral("Assessment"), reason);
    column.paragraph(QStringLiteral("Analysis"), member(analysis, "note"));
    // The tests run in this order because each one guards the next access. root_eligibility has to
    // be an object for the candidates to appear, but its contents are not read here.
    if (const json* decision = member(analysis, "comparative_decision");
        decision && decision->is_object() && member(*decision, "root_eligibility")
        && member(*decision, "root_eligibility")->is_object()) {
        column.space(8);
        column.bold(QStringLiteral("Source-proposed candidates"));
        for (const auto& candidate : arrayOr(member(*decision, "candidates_considered")))
            column.paragraph(jsonutil::toQString(candidate.value("candidate", json())), member(candidate, "assessment"));
    }
    if (isTrue(analysis, "root_assignment_uncertain"))
        column.paragraph(QStringLiteral("Assignment uncertainty"), member(analysis, "root_assignment_uncertainty_reason"));
    for (const auto& record : details.roots)
        addRoot(column, record);
    if (!details.alternatives.empty()) {
        column.divider();
        column.bold(QStringLiteral("Alternatives and notes"));
        for (const auto& alternative : details.alternatives)
            addAlternative(column, alternative);
    }
    // Unlike the alternatives, this heading is written even when there is no evidence.
    column.divider();
    column.bold(QStringLiteral("Source evidence"));
    for (const auto& evidence : details.evidence)
        addEvidence(column, evidence);
}

// Looks at the column's direct labels. Spacings have no widget, and dividers and the loading box
// are not labels, so the loading state gives an empty list.
QStringList RootDetailsDialog::contentTexts() const
{
    QStringList out;
    for (int i = 0; i < m_content->count(); ++i) {
        if (auto* label = qobject_cast<QLabel*>(m_content->itemAt(i)->widget()))
            out << label->property("lineText").toString();
    }
    return out;
}

QCoro::Task<> showRootDetailsDialog(QWidget* context, RootDetailsDialog::Lookup lookup)
{
    // The context may be the navigator itself or a widget from which one can be found. Without a
    // navigator no dialog is created and the lookup's result goes unused.
    Navigator* navigator = qobject_cast<Navigator*>(context);
    if (!navigator)
        navigator = Navigator::of(context);
    if (!navigator)
        co_return;
    auto* dialog = new RootDetailsDialog(std::move(lookup));
    auto route = std::make_unique<Route>(RouteSettings{QStringLiteral("rootDetailsDialog"), {}}, RouteKind::dialog, dialog);
    // Taken before the move below empties `route`. The handler uses it to name the route to pop,
    // so closing is tied to this dialog's own route.
    const Route* routePtr = route.get();
    QPointer<Navigator> nav(navigator);
    QObject::connect(dialog, &RootDetailsDialog::closeRequested, navigator,
                     [nav, routePtr] {
                         if (nav)
                             nav->popRoute(routePtr);
                     });
    co_await navigator->push(std::move(route));
}

} // namespace zyv

#include "moc_root_details_dialog.cpp"
