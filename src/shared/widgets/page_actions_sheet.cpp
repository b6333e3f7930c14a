/*
 * Builds a bottom sheet with a tile of action buttons for each target and runs the action that a
 * click picks. open() finds the navigator, looks up the suggestion store and pushes the sheet as a
 * route, and buildTile() wires each button to a handler with its own copy of the target. The
 * handlers run the before-action callback first and save what they still need in locals, because
 * close() pops the route and the sheet may go with it. Snack bars, the discussion route and the
 * suggestion form therefore go through a saved navigator pointer, not through the sheet.
 */
#include "shared/widgets/page_actions_sheet.h"

#include "ui/app_frame.h"
#include "ui/app_theme.h"
#include "ui/navigator.h"
#include "ui/service_container.h"
#include "ui/snack_bar.h"
#include "core/links/app_link_resolver.h"
#include "core/links/link_route_args.h"
#include "core/suggestions/suggestion_repository.h"
#include "platform/async/spawn.h"
#include "shared/widgets/app_icon.h"
#include "shared/widgets/flow_layout.h"
#include "shared/widgets/suggestion_form_sheet.h"
#include "shared/widgets/themed_icon.h"
#include "shared/widgets/sheet_drag_handle.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace zyv {

namespace {

constexpr int kTileGap = 8;

// The fixed plain-text format turns off QLabel's detection of rich text, so a target label such as
// "<b>x</b>" shows its characters instead of being rendered as markup.
QLabel* plainLabel(const QString& text, const QString& objectName)
{
    auto* label = new QLabel(text);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A label that elides its one line to the width it gets.
class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(QString text) : m_full(std::move(text))
    {
        setObjectName(QStringLiteral("pageActionLink"));
        setTextFormat(Qt::PlainText);
        // The tooltip keeps the whole link readable when the line itself is cut.
        setToolTip(m_full);
        setMinimumWidth(40);
        // Ignored makes the layout disregard the width the text asks for. A long link then cannot
        // widen the sheet, and the setText() in resizeEvent() does not feed a new width back into
        // the layout.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setText(m_full);
    }
    QString fullText() const { return m_full; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        // Elides from m_full and not from the current text, so a label that grows again gets back
        // the characters it lost when it was narrow.
        setText(fontMetrics().elidedText(m_full, Qt::ElideRight, width()));
    }

private:
    QString m_full;
};

class TilePanel : public QFrame {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ColorScheme& scheme = AppTheme::active().scheme;
        // A scheme without a valid container colour falls back to the palette, so the tile still
        // stands out from its background.
        QColor fill = scheme.surfaceContainer.isValid() ? scheme.surfaceContainer : palette().color(QPalette::AlternateBase);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
};

} // namespace

// Lays out the drag handle above a scroll area that holds the title and the tiles, so the handle
// stays in place while many targets scroll. The constructor leaves m_navigator null. open() sets
// it, and until then close() does nothing.
PageActionsSheet::PageActionsSheet(std::vector<PageActionTarget> targets, bool allowSuggestions,
                                   std::function<void()> onBeforeAction, SuggestionRepository* store, QWidget* parent)
    : QFrame(parent), m_onBeforeAction(std::move(onBeforeAction)), m_allowSuggestions(allowSuggestions), m_store(store)
{
    setObjectName(QStringLiteral("pageActionsSheet"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 10, 0, 0);
    outer->setSpacing(0);

    addSheetDragHandle(outer);

    auto* scroll = new QScrollArea;
    // The body takes the width of the viewport, so text and buttons wrap to it. With the
    // horizontal scroll bar off, anything wider would be out of reach.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("pageActionsBody"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(kTileGap);
    auto* title = plainLabel(QStringLiteral("Page actions"), QStringLiteral("sheetTitle"));
    QFont tf = title->font();
    tf.setPointSizeF(tf.pointSizeF() * 1.3);
    tf.setBold(true);
    title->setFont(tf);
    column->addWidget(title);
    auto* line = plainLabel(QStringLiteral("Choose what this is about, then choose an action."),
                            QStringLiteral("sheetSubtitle"));
    line->setWordWrap(true);
    column->addWidget(line);
    column->addSpacing(4);
    for (const auto& target : targets)
        column->addWidget(buildTile(target));
    // Takes up the spare height, so a few tiles stay together at the top instead of spreading out.
    column->addStretch(1);
    scroll->setWidget(body);
    outer->addWidget(scroll);
}

void PageActionsSheet::open(QWidget* context, std::vector<PageActionTarget> targets, bool allowSuggestions,
                            std::function<void()> onBeforeAction)
{
    // Without a navigator there is nothing to push the sheet onto, so the call ends here without
    // building it.
    Navigator* navigator = Navigator::of(context);
    if (!navigator)
        return;
    // The store is optional: without one "Suggest" shows disabled.
    SuggestionRepository* store = nullptr;
    if (auto* app = AppFrame::of(context))
        store = app->services().find<SuggestionRepository>();
    auto* sheet = new PageActionsSheet(std::move(targets), allowSuggestions, std::move(onBeforeAction), store);
    // Set before the push, because each handler reads the navigator from here and close() needs it
    // to find the sheet's route.
    sheet->m_navigator = navigator;
    spawn(navigator->push(std::make_unique<Route>(RouteSettings{kRouteName, {}}, RouteKind::sheet, sheet)),
          "page actions sheet");
}

// Adds a button to `row`, which must already have a layout, since row->layout() is used unchecked.
// The button is returned unconnected, and the caller sets its enabled state and click handler.
QAbstractButton* PageActionsSheet::addButton(QWidget* row, const QString& icon, const QString& label,
                                             const QString& objectName)
{
    auto* button = new QToolButton(row);
    button->setObjectName(objectName);
    QString text = label;
    // A single ampersand in button text marks a shortcut letter and is not drawn. Doubling it
    // keeps it visible: "Q&A" is set as "Q&&A" and shows as "Q&A".
    button->setText(text.replace(QLatin1Char('&'), QStringLiteral("&&")));
    setThemedIcon(button, icon, 18);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setCursor(Qt::PointingHandCursor);
    row->layout()->addWidget(button);
    return button;
}

// Builds the tile of one target: icon, label and link on top, buttons below. The click handlers
// capture `target` by value, because the reference points into the constructor's vector, which is
// gone by the time a button is clicked.
QWidget* PageActionsSheet::buildTile(const PageActionTarget& target)
{
    auto* tile = new TilePanel;
    tile->setObjectName(QStringLiteral("pageActionTargetTile"));
    auto* column = new QVBoxLayout(tile);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(8);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* icon = new QLabel;
    setThemedIcon(icon, target.icon, 22);
    header->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* label = plainLabel(target.label, QStringLiteral("pageActionLabel"));
    label->setWordWrap(true);
    QFont lf = label->font();
    lf.setBold(true);
    label->setFont(lf);
    texts->addWidget(label);
    auto* link = new ElidedLabel(target.resolveAppLink());
    link->setForegroundRole(QPalette::PlaceholderText);
    texts->addWidget(link);
    header->addLayout(texts, 1);
    column->addLayout(header);

    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("pageActionButtons"));
    // Attaches itself to `row` as its layout, so it has to come before the first addButton() call.
    new FlowLayout(row, 6, 6);
    column->addWidget(row);

    QPointer<PageActionsSheet> self(this);
    connect(addButton(row, QStringLiteral("link"), QStringLiteral("Copy link"), QStringLiteral("copyLinkButton")),
            &QAbstractButton::clicked, this, [this, target] { spawn(copyLink(target), "copy link"); });
    for (const auto& option : target.copyOptions) {
        auto* button = addButton(row, option.icon, option.label, QStringLiteral("copyOptionButton"));
        // Read once while the tile is built, so the button does not follow an option whose state
        // changes while the sheet is open.
        button->setEnabled(option.isEnabled());
        connect(button, &QAbstractButton::clicked, this,
                [this, target, option] { spawn(copyValue(target, option), "copy value"); });
    }
    if (target.onOpen) {
        connect(addButton(row, QStringLiteral("open_in_new"), target.openLabel, QStringLiteral("openButton")),
                &QAbstractButton::clicked, this, [this, target] { activate(target); });
    }
    connect(addButton(row, QStringLiteral("add_comment"), QStringLiteral("Discuss"), QStringLiteral("discussButton")),
            &QAbstractButton::clicked, this, [this, target] { startDiscussion(target); });
    // When suggestions are not allowed the button is left out altogether, whereas a missing store
    // only disables it.
    if (m_allowSuggestions) {
        auto* suggest = addButton(row, QStringLiteral("rate_review"), QStringLiteral("Suggest"), QStringLiteral("suggestButton"));
        suggest->setEnabled(m_store != nullptr);
        connect(suggest, &QAbstractButton::clicked, this, [this, target] { spawn(openSuggestion(target), "suggest"); });
    }
    return tile;
}

void PageActionsSheet::paintEvent(QPaintEvent* event)
{
    paintSheetBackground(this);
    (void)event;
}

void PageActionsSheet::beforeAction()
{
    if (m_onBeforeAction)
        m_onBeforeAction();
}

// Pops the route that holds this sheet, not simply the topmost one. It does nothing if the
// navigator is gone or has no route for the sheet.
void PageActionsSheet::close()
{
    if (m_navigator) {
        if (const Route* route = m_navigator->routeOf(this))
            m_navigator->popRoute(route);
    }
}

// Copies the link, closes the sheet and then confirms. The navigator is saved first because
// m_navigator is a member of the sheet that close() may destroy.
QCoro::Task<> PageActionsSheet::copyLink(PageActionTarget target)
{
    beforeAction();
    QGuiApplication::clipboard()->setText(target.resolveAppLink());
    QPointer<Navigator> navigator = m_navigator;
    close();
    if (navigator)
        SnackBarHost::show(navigator, QStringLiteral("App link copied."));
    co_return;
}

// Resolving the value can suspend, and the sheet or the navigator may be gone when it resumes, so
// both are held as QPointer and checked afterwards. `target` and `option` are taken by value so
// that they live in the coroutine and not in the click handler.
QCoro::Task<> PageActionsSheet::copyValue(PageActionTarget target, PageActionCopyOption option)
{
    beforeAction();
    QPointer<PageActionsSheet> self(this);
    QPointer<Navigator> navigator = m_navigator;
    // Trimmed before the test, so a value of spaces alone counts as empty and leaves the clipboard
    // as it was.
    const QString value = (co_await option.resolveValue()).trimmed();
    if (value.isEmpty())
        co_return;   // nothing to copy: the sheet stays
    // Does not depend on `self`: a value that arrives after the user has dismissed the sheet is
    // still copied and confirmed.
    QGuiApplication::clipboard()->setText(value);
    if (self)
        self->close();
    if (navigator)
        SnackBarHost::show(navigator, option.label + QStringLiteral(" copied."));
    (void)target;
}

void PageActionsSheet::activate(const PageActionTarget& target)
{
    beforeAction();
    // `target` lives in the click handler, which goes when the sheet does, so the callback is
    // copied out before close(). It runs last and finds the sheet already popped.
    const auto onOpen = target.onOpen;
    close();
    if (onOpen)
        onOpen();
}

void PageActionsSheet::startDiscussion(const PageActionTarget& target)
{
    beforeAction();
    QPointer<Navigator> navigator = m_navigator;
    // Built before close() for the same reason: after it, the `target` reference may no longer be
    // valid.
    const ForumLinkedTopicRouteArgs args{target.resolveAppLink(), target.label};
    close();
    if (navigator)
        spawn(navigator->pushNamed(routes::discuss, QVariant::fromValue(args)), "discuss");
}

// Swaps the sheet for the suggestion form and confirms once a status comes back. If the navigator
// or the store is missing, it returns before close(), so the sheet stays open.
QCoro::Task<> PageActionsSheet::openSuggestion(PageActionTarget target)
{
    beforeAction();
    QPointer<Navigator> navigator = m_navigator;
    SuggestionRepository* store = m_store;
    if (!navigator || !store)
        co_return;
    close();
    // Captures the store pointer and not `this`, because the form submits after the sheet has been
    // closed.
    SuggestionFormSheet::Submit submit = [store](UserSuggestion suggestion) {
        return store->createSuggestion(std::move(suggestion));
    };
    const std::optional<SuggestionStatus> status = co_await SuggestionFormSheet::open(
        navigator, target.resolveAppLink(), target.label, target.suggestionType, std::move(submit));
    // The form can stay open for a long time, so the navigator is checked again. Without a status
    // there is nothing to confirm.
    if (status && navigator)
        SnackBarHost::show(navigator, suggestionSavedMessage(*status));
}

} // namespace zyv

#include "moc_page_actions_sheet.cpp"
