/*
 * Builds the admin page: an account box, a dashboard of pending counts and one collapsible card
 * per section, under a floating search. A body is built when its section expands and deleted when
 * it collapses. Counts come from one load after the first show and from the suggestion and
 * discussion sections; setPendingTaskCount takes them all and renews the titles and the dashboard.
 * Search text and dashboard chips both end in openSectionAt, which expands a card and scrolls to
 * it. Sections are addressed by index, so m_sections must keep the order of adminSections().
 */
#include "features/admin/admin_screen.h"

#include "core/access/user_access_profile.h"
#include "core/admin/admin_dashboard_service.h"
#include "core/admin/admin_operations_service.h"
#include "core/admin/admin_suggestion_repository.h"
#include "core/forum/forum_repository.h"
#include "features/admin/admin_accounts.h"
#include "features/admin/admin_components.h"
#include "features/admin/admin_dashboard.h"
#include "features/admin/audit_log_section.h"
#include "features/admin/discuss_moderation_section.h"
#include "features/admin/operations_section.h"
#include "features/admin/suggestions/suggestion_review_section.h"
#include "features/admin/user_support_section.h"
#include "platform/async/spawn.h"
#include "shared/widgets/app_icon.h"
#include "shared/widgets/flow_layout.h"
#include "shared/widgets/themed_icon.h"
#include "ui/app_theme.h"
#include "ui/service_container.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zyv {

namespace {

constexpr int kAdminAnimationMs = 160;
constexpr int kAdminSearchWidth = 260;
constexpr int kAdminScrollMs = 220;
// The share of the viewport's height left free above a section after scrolling to it: 24 pixels in
// a viewport of 600.
constexpr double kAdminScrollAlignment = 0.04;

QLabel* adminIconLabel(const QString& name, QWidget* parent, int size = 22)
{
    auto* label = new QLabel(parent);
    setThemedIcon(label, name, size);   // in the card's text colour, again after a theme switch
    label->setFixedSize(size, size);
    return label;
}

QLabel* adminText(const QString& text, QWidget* parent, int pointDelta = 0, bool bold = false)
{
    auto* label = new QLabel(text, parent);
    // Without this a text with markup characters in it could be taken for rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    // The delta is added to the label's own size, so 2 turns 10 points into 12 and the texts keep
    // their proportions under another base font.
    font.setPointSizeF(font.pointSizeF() + pointDelta);
    font.setBold(bold);
    label->setFont(font);
    return label;
}

QString adminAccountLine(AccountLifecycleState state)
{
    switch (state) {
    case AccountLifecycleState::ownerAdmin: return QStringLiteral("Owner/admin operations are available.");
    case AccountLifecycleState::restricted: return QStringLiteral("Account access is suspended or restricted.");
    case AccountLifecycleState::anonymous: return QStringLiteral("Local-first reading remains available.");
    // A signed-in account has no line, so its label stays empty. With no default in the switch, a
    // compiler can warn when a new state is left out.
    case AccountLifecycleState::signedIn: break;
    }
    return QString();
}

// Under a card's style sheet a field's hint would be the style's half-strength text: the theme's
// muted text colour reads on the field.
void adminStyleFieldHints(QWidget* root)
{
    for (auto* field : root->findChildren<QLineEdit*>()) {
        QPalette palette = field->palette();
        palette.setColor(QPalette::PlaceholderText, AppTheme::active().scheme.onSurfaceVariant);
        field->setPalette(palette);
    }
}

// A bordered, tinted card; its texts and chips in the theme's colours.
void adminStyleCard(QFrame* card)
{
    const auto& s = AppTheme::active().scheme;
    // The property limits the border rule to the card itself, since labels are QFrames too, and
    // lets changeEvent find the cards again. It is set before the sheet so that the selector
    // matches as soon as the sheet is applied.
    card->setProperty("adminCard", true);
    card->setStyleSheet(
        QStringLiteral("QFrame[adminCard=\"true\"] { background: %1; border: 1px solid %2; border-radius: 8px; }"
                       "QLabel { color: %3; background: transparent; border: none; }"
                       "QPushButton { color: %3; background: %4; border: 1px solid %2; border-radius: 8px;"
                       " padding: 4px 10px; selection-background-color: %6; selection-color: %7; }"
                       "QPushButton:hover { background: %5; }"
                       "QToolButton { color: %3; }"
                       // A field's edge stands out from the card, its text reads on its own page.
                       "QLineEdit { background: %8; border: 1px solid %9; border-radius: 6px; padding: 4px 6px; }")
            .arg(s.surfaceContainer.name(), s.outlineVariant.name(), s.onSurface.name(),
                 s.surfaceContainerHighest.name(), s.secondaryContainer.name(), s.primary.name(), s.onPrimary.name(),
                 s.surface.name(), s.outline.name()));
    // After the sheet: applying it polishes the fields again.
    adminStyleFieldHints(card);
}

// Gives null for a service that is not registered, so getShared is asked only for types the
// container has. Whoever takes the result must be ready for null.
template <typename T>
std::shared_ptr<T> adminShared(ServiceContainer& services)
{
    return services.isRegistered<T>() ? services.getShared<T>() : nullptr;
}

} // namespace

// The builder is stored, not run: setExpanded calls it each time it makes a new body. It may be
// empty, and the section then opens on an empty body.
AdminCollapsibleSection::AdminCollapsibleSection(const AdminSectionSpec& spec, BodyBuilder fill, QWidget* parent)
    : QFrame(parent), m_id(spec.id), m_fill(std::move(fill))
{
    setObjectName(QStringLiteral("admin.section.") + spec.id);
    adminStyleCard(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 8, 12, 8);
    m_header = new QWidget(this);
    m_header->setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(m_header);
    row->setContentsMargins(0, 4, 0, 4);
    row->addWidget(adminIconLabel(spec.icon, m_header));
    m_title = adminText(spec.title, m_header, 2, true);
    row->addWidget(m_title, 1);
    m_chevron = new QLabel(m_header);
    row->addWidget(m_chevron);
    column->addWidget(m_header);
    // Starting closed through the usual path also gives the chevron its first icon and accessible
    // name.
    setExpanded(false);
}

void AdminCollapsibleSection::mousePressEvent(QMouseEvent* event)
{
    // The header is a direct child, so its geometry and the press share the same coordinates. The
    // section does not change itself here: it reports the state it wants, and its owner answers
    // with setExpanded.
    if (m_header->geometry().contains(event->pos()))
        emit expansionRequested(!m_expanded);
    QFrame::mousePressEvent(event);
}

void AdminCollapsibleSection::setTitle(const QString& title)
{
    m_title->setText(title);
}

void AdminCollapsibleSection::setExpanded(bool expanded)
{
    m_expanded = expanded;
    const QString icon = expanded ? QStringLiteral("expand_less") : QStringLiteral("expand_more");
    setThemedIcon(m_chevron, icon, 24);
    m_chevron->setAccessibleName(expanded ? QStringLiteral("Collapse") : QStringLiteral("Expand"));
    if (!expanded) {
        delete m_body;   // its state and running requests go with it
        return;
    }
    // A second call to expand keeps the body, with whatever was typed or loaded in it, and starts
    // no new animation.
    if (m_body)
        return;
    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("admin.body.") + m_id);
    // The scope is in place before the builder runs, so panels can find it from their first lookup
    // and leave out their own heading.
    new NestedAdminSectionScope(m_body);
    auto* bodyLayout = new QVBoxLayout(m_body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(12);
    if (m_fill)
        m_fill(m_body);
    // The card was styled in the constructor, before these fields existed, so their hint colour is
    // set here.
    adminStyleFieldHints(m_body);
    layout()->addWidget(m_body);
    // Closed to zero before the first layout, so that the body does not flash up at full height
    // and then shrink to start growing.
    m_body->setMaximumHeight(0);
    auto* grow = new QPropertyAnimation(m_body, "maximumHeight", m_body);
    grow->setDuration(kAdminAnimationMs);
    grow->setEasingCurve(QEasingCurve::OutCubic);
    grow->setStartValue(0);
    // The hint is read after the builder has filled the body. An empty body can hint at 0; the end
    // value is then 1.
    grow->setEndValue(std::max(m_body->sizeHint().height(), 1));
    QPointer<QWidget> body = m_body;
    // Lifts the limit once the body has unfolded. Otherwise panels that grow later, as when a load
    // finishes, would stay clipped to the height measured here. The animation is a child of the
    // body, so collapsing halfway ends it as well.
    connect(grow, &QPropertyAnimation::finished, m_body, [body] {
        if (body)
            body->setMaximumHeight(QWIDGETSIZE_MAX);
    });
    grow->start(QAbstractAnimation::DeleteWhenStopped);
}

// The order of the steps counts. The dashboard frame stays empty until refreshCounts at the end,
// which needs all sections in m_sections, and the search comes after the scroll area because
// placeSearch reads its scroll bar. The body builders hold the services by reference, so the
// container must outlive the page.
AdminScreen::AdminScreen(ServiceContainer& services, QWidget* parent) : QWidget(parent), m_services(services)
{
    setObjectName(QStringLiteral("adminScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("admin.mainList"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(m_scroll);
    m_column = new QVBoxLayout(content);
    // The deep top margin lies under the floating search, which placeSearch sets 8 pixels from the
    // top edge.
    m_column->setContentsMargins(16, 56, 16, 16);
    m_column->setSpacing(12);

    // The account state box.
    auto* account = new QFrame(content);
    account->setObjectName(QStringLiteral("admin.accountState"));
    adminStyleCard(account);
    auto* accountRow = new QHBoxLayout(account);
    accountRow->addWidget(adminIconLabel(QStringLiteral("admin_panel_settings"), account, 28));
    auto* accountText = new QVBoxLayout;
    const UserAccessProfile* profile = m_services.find<UserAccessProfile>();
    // With no profile registered a default one is shown. The copy is taken here once, so the box
    // shows the account as it was when the page was built.
    const UserAccessProfile shown = profile ? *profile : UserAccessProfile{};
    accountText->addWidget(adminText(shown.accountStateLabel(), account, 1, true));
    accountText->addWidget(adminText(adminAccountLine(shown.accountState()), account));
    accountRow->addLayout(accountText, 1);
    m_column->addWidget(account);

    m_dashboard = new QFrame(content);
    m_dashboard->setObjectName(QStringLiteral("admin.dashboard"));
    adminStyleCard(m_dashboard);
    m_column->addWidget(m_dashboard);

    const auto& specs = adminSections();
    for (size_t i = 0; i < specs.size(); ++i) {
        AdminCollapsibleSection::BodyBuilder fill;
        // The other sections' bodies come with their own panels; until then their place stays empty.
        if (specs[i].id == QLatin1String("users"))
            fill = [&services](QWidget* body) {
                body->layout()->addWidget(new AdminPanelFrame(QStringLiteral("person_add"), QStringLiteral("Create Account"),
                                                              new AdminAccountCreatePanel(services), nullptr, body));
                body->layout()->addWidget(new AdminPanelFrame(QStringLiteral("supervisor_account"),
                                                              QStringLiteral("Manage Accounts"),
                                                              new AdminAccountManagePanel(services), nullptr, body));
                body->layout()->addWidget(new AdminUserSupportSection(services, body));
            };
        if (specs[i].id == QLatin1String("suggestion_review"))
            fill = [this, &services](QWidget* body) {
                // The section reports its count through a guarded pointer, so a report that
                // arrives after the page is gone is dropped. The id passed on must be the one in
                // the section's spec, or the count would reach no title.
                QPointer<AdminScreen> page(this);
                body->layout()->addWidget(new SuggestionReviewSection(
                    services,
                    [page](int64_t count) {
                        if (page)
                            page->setPendingTaskCount(QStringLiteral("suggestion_review"), count);
                    },
                    body));
            };
        if (specs[i].id == QLatin1String("audit_log"))
            fill = [&services](QWidget* body) { body->layout()->addWidget(new AuditLogSection(services, body)); };
        if (specs[i].id == QLatin1String("operations"))
            fill = [&services](QWidget* body) { body->layout()->addWidget(new OperationsSection(services, body)); };
        if (specs[i].id == QLatin1String("discuss_moderation"))
            fill = [this, &services](QWidget* body) {
                QPointer<AdminScreen> page(this);
                body->layout()->addWidget(new DiscussModerationSection(
                    services,
                    [page](int64_t count) {
                        if (page)
                            page->setPendingTaskCount(QStringLiteral("discuss_moderation"), count);
                    },
                    body));
            };
        auto* section = new AdminCollapsibleSection(specs[i], std::move(fill), content);
        // Each section answers for itself: opening one does not close the others.
        connect(section, &AdminCollapsibleSection::expansionRequested, this, [section](bool expanded) {
            section->setExpanded(expanded);
        });
        m_sections.push_back(section);
        m_column->addWidget(section);
    }
    m_column->addStretch(1);
    m_scroll->setWidget(content);
    outer->addWidget(m_scroll);

    // The floating search, over the top right corner of the column.
    m_search = new QFrame(this);
    m_search->setObjectName(QStringLiteral("admin.search"));
    m_search->setProperty("adminSearch", true);
    styleSearch();
    auto* searchRow = new QHBoxLayout(m_search);
    searchRow->setContentsMargins(6, 2, 10, 2);
    m_searchButton = new QToolButton(m_search);
    m_searchButton->setObjectName(QStringLiteral("admin.searchToggle"));
    m_searchButton->setAutoRaise(true);
    searchRow->addWidget(m_searchButton);
    m_searchField = new QLineEdit(m_search);
    m_searchField->setObjectName(QStringLiteral("admin.searchField"));
    m_searchField->setPlaceholderText(QStringLiteral("Search admin tools"));
    m_searchField->setFrame(false);
    m_searchField->setMaximumWidth(0);
    searchRow->addWidget(m_searchField);
    connect(m_searchButton, &QToolButton::clicked, this, &AdminScreen::toggleSearch);
    connect(m_searchField, &QLineEdit::textChanged, this, &AdminScreen::searchSections);
    m_searchOpen = true;
    toggleSearch();   // starts closed, with the closed button's icon and tooltip

    refreshCounts();
}

void AdminScreen::styleSearch()
{
    const auto& scheme = AppTheme::active().scheme;
    m_search->setStyleSheet(QStringLiteral("QFrame[adminSearch=\"true\"] { background: %1; border: 1px solid %2;"
                                           " border-radius: 16px; }"
                                           "QLineEdit { color: %3; background: transparent; border: none; }"
                                           "QToolButton { color: %3; }")
                                .arg(scheme.surfaceContainerHighest.name(), scheme.outlineVariant.name(),
                                     scheme.onSurface.name()));
}

void AdminScreen::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The cards' style sheets carry the theme's colours: a theme switch restyles them, or their
    // text would keep the old theme's colour over panels that paint in the new one.
    if (event->type() != QEvent::PaletteChange || m_restyling)
        return;
    // Restyling can raise a palette change of its own. The flag turns such a nested call away,
    // which could otherwise start the whole pass again.
    m_restyling = true;
    // The lookup is recursive, so cards inside open bodies are reached too; other frames, labels
    // among them, lack the property and are passed over.
    for (auto* card : findChildren<QFrame*>())
        if (card->property("adminCard").toBool())
            adminStyleCard(card);
    styleSearch();
    rebuildDashboard();   // its chips' icons are drawn in the theme's colour
    m_restyling = false;
}

AdminCollapsibleSection* AdminScreen::section(const QString& id) const
{
    for (auto* s : m_sections)
        if (s->sectionId() == id)
            return s;
    return nullptr;
}

void AdminScreen::toggleSearch()
{
    m_searchOpen = !m_searchOpen;
    // Drawn in the button's own text colour, again on a theme switch.
    setThemedIcon(m_searchButton, m_searchOpen ? QStringLiteral("close") : QStringLiteral("search"), 22);
    m_searchButton->setToolTip(m_searchOpen ? QStringLiteral("Hide admin search") : QStringLiteral("Search admin page"));
    // With no start value the animation runs from the field's present limit, so a toggle halfway
    // through turns back from there instead of jumping to an end.
    auto* width = new QPropertyAnimation(m_searchField, "maximumWidth", m_searchField);
    width->setDuration(kAdminAnimationMs);
    width->setEasingCurve(QEasingCurve::OutCubic);
    width->setEndValue(m_searchOpen ? kAdminSearchWidth : 0);
    // The field is as wide as the animation says, not the narrower width it would choose itself.
    connect(width, &QPropertyAnimation::valueChanged, this, [this](const QVariant& value) {
        m_searchField->setMinimumWidth(value.toInt());
        // Each step changes the width of the search, so it is placed again to keep its right edge
        // still.
        placeSearch();
    });
    width->start(QAbstractAnimation::DeleteWhenStopped);
    // Drops the minimum left by the last opening, 260 once that has run to its end, so that it
    // cannot hold the field open; the following steps set it anew.
    m_searchField->setMinimumWidth(0);
    if (m_searchOpen) {
        QPointer<QLineEdit> field = m_searchField;
        // Focus waits for the next turn of the event loop, when the toggle is finished and the
        // field has begun to open.
        QTimer::singleShot(0, this, [field] {
            if (field) {
                field->setFocus();
                field->selectAll();
            }
        });
    } else {
        // If there was text, this emits textChanged, so searchSections runs once more with an
        // empty query.
        m_searchField->clear();
    }
    placeSearch();
}

void AdminScreen::searchSections(const QString& text)
{
    // Runs at every change of the text, so a match opens its section while the user is still
    // typing. A negative index means no match and leaves the page as it is; sections opened by
    // earlier letters stay open.
    const int index = adminSectionForQuery(text);
    if (index >= 0)
        openSectionAt(index);
}

void AdminScreen::openSectionById(const QString& id)
{
    const auto& specs = adminSections();
    // An id that no spec has falls through the loop and does nothing.
    for (size_t i = 0; i < specs.size(); ++i)
        if (specs[i].id == id) {
            openSectionAt(static_cast<int>(i));
            return;
        }
}

void AdminScreen::openSectionAt(int index)
{
    if (index < 0 || index >= static_cast<int>(m_sections.size()))
        return;
    // This path only expands: a section that is already open keeps its body and is just scrolled
    // to.
    if (!m_sections[index]->isExpanded())
        m_sections[index]->setExpanded(true);
    // After the layout has placed the new body.
    QPointer<AdminScreen> self = this;
    QTimer::singleShot(0, this, [self, index] {
        if (self)
            self->scrollToSection(index);
    });
}

void AdminScreen::scrollToSection(int index)
{
    QScrollBar* bar = m_scroll->verticalScrollBar();
    // The section's y is in the coordinates of the scrolled content, the same as the bar's values.
    // At y 500 in a viewport of 600 the top is 500 - 24 = 476; with a bar that ends at 400 the
    // target becomes 400, and a negative top becomes the minimum.
    const int top = m_sections[index]->y() - static_cast<int>(kAdminScrollAlignment * m_scroll->viewport()->height());
    const int target = std::clamp(top, bar->minimum(), bar->maximum());
    auto* scroll = new QPropertyAnimation(bar, "value", bar);
    scroll->setDuration(kAdminScrollMs);
    scroll->setEasingCurve(QEasingCurve::OutCubic);
    scroll->setEndValue(target);
    scroll->start(QAbstractAnimation::DeleteWhenStopped);
}

void AdminScreen::setPendingTaskCount(const QString& id, int64_t count)
{
    // When set returns false the titles and the dashboard stay as they are, which spares a rebuild
    // of all its widgets.
    if (m_counts.set(id, count))
        refreshCounts();
}

void AdminScreen::refreshCounts()
{
    const auto& specs = adminSections();
    // Specs and sections are paired by index, so this may run only after the constructor has made
    // a section for every spec.
    for (size_t i = 0; i < specs.size(); ++i)
        m_sections[i]->setTitle(adminSectionTitle(specs[i], m_counts));
    rebuildDashboard();
}

void AdminScreen::rebuildDashboard()
{
    // A widget takes a new layout only after the old one is gone. Deleting the layout leaves the
    // widgets it arranged alive, so they are deleted next.
    delete m_dashboard->layout();
    // Direct children only: each takes its own children along, and a recursive list would still
    // hold pointers to those after they were deleted.
    for (QWidget* child : m_dashboard->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        delete child;
    
    const AdminDashboardView view = adminDashboardView(adminSections(), m_counts);
    auto* column = new QVBoxLayout(m_dashboard);
    column->setContentsMargins(12, 10, 12, 12);
    auto* header = new QHBoxLayout;
    header->addWidget(adminIconLabel(QStringLiteral("grid_view"), m_dashboard));
    header->addWidget(adminText(QStringLiteral("Admin Dashboard"), m_dashboard, 2, true), 1);
    auto* total = adminText(view.totalLabel, m_dashboard);
    total->setObjectName(QStringLiteral("admin.dashboard.total"));
    // The total stays on one line beside the title, which takes the remaining width.
    total->setWordWrap(false);
    header->addWidget(total);
    column->addLayout(header);
    if (view.chips.empty()) {
        auto* empty = adminText(QStringLiteral("No unresolved Admin queues are currently loaded."), m_dashboard);
        empty->setObjectName(QStringLiteral("admin.dashboard.empty"));
        column->addWidget(empty);
        return;
    }
    auto* chips = new QWidget(m_dashboard);
    auto* flow = new FlowLayout(chips, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    const auto& scheme = AppTheme::active().scheme;
    for (const auto& chip : view.chips) {
        // A single ampersand in a button's text marks a shortcut key and is not drawn; doubled, it
        // shows as one, so "A & B: 3" reads as written.
        auto* button = new QPushButton(AppIcon::icon(chip.icon, scheme.onSurface, 18),
                                       QString(chip.title).replace(QLatin1Char('&'), QStringLiteral("&&")), chips);
        button->setObjectName(QStringLiteral("admin.dashboard.chip"));
        button->setCursor(Qt::PointingHandCursor);
        // The chip belongs to a local view that ends with this call, so the click handler keeps
        // its own copy of the id.
        const QString id = chip.sectionId;
        connect(button, &QPushButton::clicked, this, [this, id] { openSectionById(id); });
        flow->addWidget(button);
    }
    column->addWidget(chips);
}

void AdminScreen::placeSearch()
{
    // The size is settled first because the position is counted from the right. In a page 900 wide
    // with a bar of 14 and a search of 60, x is 900 - 14 - 60 - 12 = 814.
    m_search->adjustSize();
    // Over the column, clear of the list's scroll bar.
    const QScrollBar* bar = m_scroll->verticalScrollBar();
    const int barWidth = bar->isVisible() ? bar->width() : 0;
    m_search->move(width() - barWidth - m_search->width() - 12, 8);
    m_search->raise();
}

void AdminScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeSearch();
}

void AdminScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    placeSearch();
    if (m_countsRequested)
        return;
    // Set before the timer fires, so that hiding and showing the page again cannot queue a second
    // load.
    m_countsRequested = true;
    // After the first frame, once.
    QPointer<AdminScreen> self = this;
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->loadPendingTaskCounts();
    });
}

void AdminScreen::loadPendingTaskCounts()
{
    AdminCountSources sources{adminShared<AdminDashboardService>(m_services), adminShared<AdminOperationsService>(m_services),
                              adminShared<AdminSuggestionRepository>(m_services), adminShared<ForumRepository>(m_services)};
    // The lambda captures nothing and takes what it needs as parameters: these are copied into the
    // coroutine and last across the wait, while captures would go with the lambda object at the
    // end of this statement.
    spawn([](QPointer<AdminScreen> self, AdminCountSources sources) -> QCoro::Task<> {
        const auto pairs = co_await loadAdminPendingCounts(sources);
        if (!self)
            co_return;   // the page closed meanwhile
        // Each pair goes the same way as a section's own report, so only counts that set accepts
        // cause a refresh.
        for (const auto& [id, count] : pairs)
            self->setPendingTaskCount(id, count);
    }(this, sources), "admin pending counts");
}

} // namespace zyv

#include "moc_admin_screen.cpp"
