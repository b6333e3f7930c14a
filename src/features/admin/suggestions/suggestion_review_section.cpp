/*
 * Runs the admin's suggestion queue: loads it, classifies and filters the suggestions, lists them
 * and carries out the decision taken on one. Search, status and type changes go through reload()
 * and a new query; domain and readiness changes only refilter m_loaded through showList(). A row
 * click starts detailFlow(), whose answer leads into the review, improve, map or patch flow, and a
 * change that succeeds reloads the list. The flows are coroutines that can outlive the widget, so
 * they hold it by QPointer and test it after a wait before using it again.
 */
#include "features/admin/suggestions/suggestion_review_section.h"

#include "core/access/user_access_profile.h"
#include "core/admin/admin_content_patch_repository.h"
#include "core/admin/admin_suggestion_patch_conversion.h"
#include "core/admin/admin_suggestion_repository.h"
#include "core/suggestions/map_edit_apply_service.h"
#include "features/admin/admin_components.h"
#include "features/admin/suggestions/suggestion_queue_list.h"
#include "features/admin/suggestions/suggestion_review_dialogs.h"
#include "platform/async/spawn.h"
#include "platform/errors/user_facing_error.h"
#include "shared/widgets/dialog_frame.h"
#include "shared/widgets/flow_layout.h"
#include "shared/widgets/loading_message.h"
#include "shared/widgets/themed_icon.h"
#include "features/admin/admin_service_lookup.h"
#include "ui/service_container.h"
#include "ui/snack_bar.h"

#include <QClipboard>
#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace zyv {

namespace {

// Greatest height of the list in pixels; a longer queue scrolls inside it.
constexpr int kListMaxHeight = 360;

// Menu order of the statuses. The open queue is no status but the lack of a status filter, so the
// constructor adds it separately.
constexpr SuggestionStatus kStatusChoices[] = {
    SuggestionStatus::pendingLocal, SuggestionStatus::submitted,   SuggestionStatus::inReview,
    SuggestionStatus::approved,     SuggestionStatus::approvedWithEdits, SuggestionStatus::denied,
    SuggestionStatus::archived,     SuggestionStatus::syncFailed,
};

constexpr SuggestionDomainFilter kDomainChoices[] = {
    SuggestionDomainFilter::all,           SuggestionDomainFilter::contentPatch, SuggestionDomainFilter::mapPatch,
    SuggestionDomainFilter::mapSuggestion, SuggestionDomainFilter::zadar,        SuggestionDomainFilter::unsupported,
};

constexpr SuggestionValidationFilter kValidationChoices[] = {
    SuggestionValidationFilter::all, SuggestionValidationFilter::ready, SuggestionValidationFilter::needsEdit,
    SuggestionValidationFilter::unsupported};

// A captioned drop-down menu in the filter row.
QComboBox* filterMenu(const QString& caption, const QString& name, QWidget* row)
{
    // Caption and menu share one box, so the flow layout wraps them to the next line together.
    auto* box = new QWidget(row);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(adminEmptyLine(caption, box));
    auto* menu = new QComboBox(box);
    menu->setObjectName(QStringLiteral("admin.suggestions.") + name);
    menu->setAccessibleName(caption);
    menu->setMinimumWidth(180);
    column->addWidget(menu);
    // The row must already have its layout when this runs; the constructor therefore makes the
    // FlowLayout before the first menu.
    row->layout()->addWidget(box);
    return menu;
}

// The button shows only an icon, so the tooltip doubles as the name that screen readers get.
QToolButton* toolButton(const QString& icon, const QString& tooltip, const QString& name, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("admin.suggestions.") + name);
    button->setAutoRaise(true);
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    setThemedIcon(button, icon, 22);
    return button;
}

} // namespace

SuggestionReviewSection::SuggestionReviewSection(ServiceContainer& services,
                                                 std::function<void(int64_t)> onPendingCountChanged, QWidget* parent)
    : QWidget(parent), m_services(services), m_onPendingCountChanged(std::move(onPendingCountChanged))
{
    setObjectName(QStringLiteral("admin.suggestionReview"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* searchRow = new QHBoxLayout;
    m_search = new QLineEdit(inner);
    m_search->setObjectName(QStringLiteral("admin.suggestions.search"));
    m_search->setPlaceholderText(QStringLiteral("Search target, note, or link"));
    m_search->setAccessibleName(QStringLiteral("Search target, note, or link"));
    m_search->setClearButtonEnabled(true);
    auto* searchIcon = new QLabel(inner);
    setThemedIcon(searchIcon, QStringLiteral("search"), 22);
    searchRow->addWidget(searchIcon);
    searchRow->addWidget(m_search, 1);
    auto* refresh = toolButton(QStringLiteral("refresh"), QStringLiteral("Refresh suggestions"), QStringLiteral("refresh"), inner);
    searchRow->addWidget(refresh);
    auto* copy = toolButton(QStringLiteral("content_copy"), QStringLiteral("Copy all DUV suggestions as JSON"),
                            QStringLiteral("export"), inner);
    searchRow->addWidget(copy);
    column->addLayout(searchRow);

    auto* filters = new QWidget(inner);
    auto* flow = new FlowLayout(filters, 12, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    m_status = filterMenu(QStringLiteral("Status"), QStringLiteral("status"), filters);
    // Added without data on purpose: the handler below reads the invalid QVariant as "no filter",
    // and setStatusFilter() counts on this entry being at index 0. The type menu works the same
    // way.
    m_status->addItem(QStringLiteral("Open queue"));
    for (const SuggestionStatus status : kStatusChoices)
        m_status->addItem(labelForId(toWireId(status)), static_cast<int>(status));
    m_type = filterMenu(QStringLiteral("Type"), QStringLiteral("type"), filters);
    m_type->addItem(QStringLiteral("All types"));
    // Walks the enum by number, which needs its values to run from 0 without gaps and `other` to
    // stay last; a type placed after it would be missing from the menu.
    for (int t = 0; t <= static_cast<int>(SuggestionType::other); ++t)
        m_type->addItem(labelForId(toWireId(static_cast<SuggestionType>(t))), t);
    m_domain = filterMenu(QStringLiteral("Domain"), QStringLiteral("domain"), filters);
    // Here "all" is a value of the enum with data of its own, so these two menus need no entry
    // without data and their handlers no check for one.
    for (const SuggestionDomainFilter filter : kDomainChoices)
        m_domain->addItem(label(filter), static_cast<int>(filter));
    m_validation = filterMenu(QStringLiteral("Patch readiness"), QStringLiteral("readiness"), filters);
    for (const SuggestionValidationFilter filter : kValidationChoices)
        m_validation->addItem(label(filter), static_cast<int>(filter));
    column->addWidget(filters);

    m_sourceNotice = new AdminNotice(QString(), inner);
    m_sourceNotice->setObjectName(QStringLiteral("admin.suggestions.deviceCopy"));
    // Stays hidden until a load reports that the server failed.
    m_sourceNotice->hide();
    column->addWidget(m_sourceNotice);

    m_stateHost = new QVBoxLayout;
    m_stateHost->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_stateHost);
    outer->addWidget(new AdminPanelFrame(QStringLiteral("checklist"), QStringLiteral("Suggestion Review"), inner, nullptr, this));

    // Each change of the text starts a load at once, with no delay; the generation count in
    // reload() sorts out answers that come back late.
    connect(m_search, &QLineEdit::textChanged, this, [this] { reload(); });
    connect(refresh, &QToolButton::clicked, this, [this] { reload(); });
    connect(copy, &QToolButton::clicked, this, [this] { copyAllSuggestionsJson(); });
    // activated() fires for the user's choice but not for setCurrentIndex(), so the setters can
    // move the menu without being called again by it.
    connect(m_status, &QComboBox::activated, this, [this](int index) {
        const QVariant v = m_status->itemData(index);
        setStatusFilter(v.isValid() ? std::optional(static_cast<SuggestionStatus>(v.toInt())) : std::nullopt);
    });
    connect(m_type, &QComboBox::activated, this, [this](int index) {
        const QVariant v = m_type->itemData(index);
        setTypeFilter(v.isValid() ? std::optional(static_cast<SuggestionType>(v.toInt())) : std::nullopt);
    });
    connect(m_domain, &QComboBox::activated, this, [this](int index) {
        setDomainFilter(static_cast<SuggestionDomainFilter>(m_domain->itemData(index).toInt()));
    });
    connect(m_validation, &QComboBox::activated, this, [this](int index) {
        setValidationFilter(static_cast<SuggestionValidationFilter>(m_validation->itemData(index).toInt()));
    });
    // Starts the first load last, when the menus, the notice and the state host that it uses
    // exist.
    reload();
}

// Serves both the menu and callers in code, so it moves the menu to match: nullopt goes to index
// 0, a status to the entry with its number. The status is part of the repository query, hence the
// reload.
void SuggestionReviewSection::setStatusFilter(std::optional<SuggestionStatus> status)
{
    m_statusFilter = status;
    m_status->setCurrentIndex(status ? m_status->findData(static_cast<int>(*status)) : 0);
    reload();
}

void SuggestionReviewSection::setTypeFilter(std::optional<SuggestionType> type)
{
    m_typeFilter = type;
    m_type->setCurrentIndex(type ? m_type->findData(static_cast<int>(*type)) : 0);
    reload();
}

// The repository is not asked about domains, so no load is needed: showList() filters again what
// m_loaded holds. Before the first load the choice is just kept and takes effect when the list
// arrives.
void SuggestionReviewSection::setDomainFilter(SuggestionDomainFilter filter)
{
    m_domainFilter = filter;
    m_domain->setCurrentIndex(m_domain->findData(static_cast<int>(filter)));
    showList();
}

void SuggestionReviewSection::setValidationFilter(SuggestionValidationFilter filter)
{
    m_validationFilter = filter;
    m_validation->setCurrentIndex(m_validation->findData(static_cast<int>(filter)));
    showList();
}

// Swaps the one widget below the filters: loading line, empty line or list. The old one is deleted
// at once, which also takes it out of the layout, so a handler still running inside that widget
// must not lead here. Null leaves the place empty.
void SuggestionReviewSection::setState(QWidget* state)
{
    delete m_state;
    m_state = state;
    if (state)
        m_stateHost->addWidget(state);
}

void SuggestionReviewSection::reload()
{
    // Numbers the loads so that only the newest fills the list. If typing "ab" starts loads 2 and
    // 3 and load 2 finishes last, its 2 no longer equals m_generation, 3, and its list is dropped.
    const int generation = ++m_generation;
    // Only the whole open queue stands for the section's count; a space is already a query.
    const bool reportsCount = !m_statusFilter && !m_typeFilter && m_search->text().isEmpty();
    // Only the first load shows the loading line; later ones leave the current list up until the
    // new one is ready, so it does not flicker.
    if (!m_loaded) {
        auto* loading = new LoadingMessage(QStringLiteral("Loading suggestion queue..."), false);
        loading->setObjectName(QStringLiteral("admin.suggestions.loading"));
        setState(loading);
    }
    // The lambda captures nothing and gets all it needs as arguments: a coroutine keeps its
    // parameters in its frame, while captures would go with the lambda object at the first wait.
    // The shared pointer also keeps the repository alive until the load ends.
    spawn([](QPointer<SuggestionReviewSection> self, std::shared_ptr<AdminSuggestionRepository> repository,
             QString query, std::optional<SuggestionStatus> status, std::optional<SuggestionType> type,
             bool reportsCount, int generation) -> QCoro::Task<> {
        std::vector<UserSuggestion> list;
        std::optional<QString> serverFailure;
        bool failed = false;
        try {
            // Thrown inside the try so that a missing repository takes the same path as a failed
            // load.
            if (!repository)
                throw UserFacingError(QStringLiteral("Suggestion review is not available."));
            AdminSuggestionQueue loaded = co_await repository->queueWithSource(query, status, type);
            list = std::move(loaded.suggestions);
            serverFailure = std::move(loaded.serverFailure);
        } catch (const std::exception&) {
            failed = true;   // read as an empty queue
        }
        // The section may have been destroyed during the wait; nothing of it may be used before
        // this test.
        if (!self)
            co_return;
        // Every open-queue load reports, in the order the loads complete.
        if (reportsCount && self->m_onPendingCountChanged)
            self->m_onPendingCountChanged(failed ? 0 : static_cast<int64_t>(list.size()));
        if (generation != self->m_generation)
            co_return;   // a newer load will replace the list
        // One moment for the whole batch, so that all content patches built from it carry the same
        // time.
        const UtcTime now = UtcTime::now();
        std::vector<SuggestionIntake> intakes;
        intakes.reserve(list.size());
        for (const auto& s : list)
            intakes.push_back(suggestionIntake(s, now));
        // From here on m_loaded has a value, even if it is an empty list: reload() stops showing
        // the loading line and showList() gets past its first check.
        self->m_loaded = std::move(intakes);
        // Notes which load the list comes from; it equals m_generation until the next reload()
        // starts.
        self->m_shownGeneration = generation;
        // The device's copy may lag the server's by any number of suggestions: say which is shown.
        if (serverFailure)
            self->m_sourceNotice->setText(
                QStringLiteral("The server could not be reached (%1). Showing the suggestions kept on this device.")
                    .arg(*serverFailure));
        // Also hides the notice again once a later load reports no server failure.
        self->m_sourceNotice->setVisible(serverFailure.has_value());
        self->showList();
        // Sent after showList(), so a listener finds the new rows in place. A load that was
        // overtaken by a newer one does not send it.
        emit self->loaded();
    }(this, adminService<AdminSuggestionRepository>(m_services), m_search->text(), m_statusFilter, m_typeFilter,
      reportsCount, generation),
          "admin suggestion queue");
}

// Rebuilds the visible part from m_loaded without a query. m_shown and the rows are replaced
// together because a click gives only a row index, which is looked up in m_shown.
void SuggestionReviewSection::showList()
{
    if (!m_loaded)
        return;   // the loading line stays until the first list arrives
    m_shown = filterSuggestionsForIntake(*m_loaded, m_domainFilter, m_validationFilter);
    if (m_shown.empty()) {
        auto* empty = adminEmptyLine(QStringLiteral("No suggestions match this queue."));
        empty->setObjectName(QStringLiteral("admin.suggestions.empty"));
        setState(empty);
        return;
    }
    setState(buildList(m_shown));
}

// Makes one row for each intake in the same order, so that row i stands for m_shown[i].
QWidget* SuggestionReviewSection::buildList(const std::vector<SuggestionIntake>& shown)
{
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("admin.suggestions.list"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMaximumHeight(kListMaxHeight);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    std::vector<SuggestionQueueList::Row> rows;
    rows.reserve(shown.size());
    for (const SuggestionIntake& intake : shown) {
        const UserSuggestion& s = intake.suggestion;
        // The subtitle joins status, readiness and target link with " - ", in that order.
        rows.push_back({iconForSuggestion(s.type), labelForId(toWireId(s.type)),
                        QStringList{labelForId(toWireId(s.status)), intake.listLabel(), s.targetAppLink}.join(
                            QStringLiteral(" - "))});
    }
    // The callback holds the section weakly and checks the index against the current m_shown;
    // negative indexes are already stopped by activate().
    QPointer<SuggestionReviewSection> self(this);
    auto* list = new SuggestionQueueList(std::move(rows), [self](int index) {
        if (self && index < static_cast<int>(self->m_shown.size()))
            self->showDetail(self->m_shown[static_cast<size_t>(index)].suggestion);
    });
    scroll->setWidget(list);
    // Three rows of 69 px give a minimum of 207, so a short queue is seen whole; ten rows would
    // need 690 and are held at 360, where scrolling takes over.
    scroll->setMinimumHeight(std::min(kListMaxHeight, list->sizeHint().height()));
    return scroll;
}

void SuggestionReviewSection::notify(const QString& message)
{
    SnackBarHost::show(this, message);
}

// The argument refers to an element of m_shown, but detailFlow() takes its suggestion by value, so
// a reload while the dialog is open cannot pull it away.
void SuggestionReviewSection::showDetail(const UserSuggestion& suggestion)
{
    spawn(detailFlow(this, suggestion), "admin suggestion detail");
}

void SuggestionReviewSection::copyAllSuggestionsJson()
{
    spawn(exportFlow(this), "admin suggestion export");
}

// Opens the detail dialog, waits for its answer and passes the suggestion to the flow for that
// action. self needs no test before the first wait, since showDetail() starts this from the live
// section.
QCoro::Task<> SuggestionReviewSection::detailFlow(QPointer<SuggestionReviewSection> self, UserSuggestion suggestion)
{
    const QString adminId = adminUserId(self->m_services.find<UserAccessProfile>());
    const UtcTime now = UtcTime::now();
    // Parsed once here and shared by the intake, the dialog and the actions after it, so what the
    // admin saw is what they work with. Unlike the patches built for the list, this content patch
    // carries the admin's id as its creator.
    const auto mapPatch = tryParseMapPatch(suggestion);
    const auto payload = tryParseSimpleMapSuggestion(suggestion);
    const auto contentPatch = adminContentPatchFromSuggestion(suggestion, now, adminId);
    const SuggestionIntake intake = suggestionIntake(suggestion, now, contentPatch, mapPatch, payload);

    auto* dialog = new SuggestionDetailDialog(intake, mapPatch, payload);
    // Shared between this coroutine and the dialog's callback, so it lasts as long as either needs
    // it. It stays empty when the dialog is closed or dismissed without a decision.
    auto answer = std::make_shared<std::optional<SuggestionDetailResult>>();
    co_await runDialogRoute(self, dialog, QStringLiteral("adminSuggestionDetail"), [dialog, answer](auto close) {
        // The answer must be stored before close(), because closing can resume the coroutine,
        // which reads it straight away.
        dialog->onDone = [answer, close](std::optional<SuggestionDetailResult> result) {
            *answer = std::move(result);
            close(QVariant(true));
        };
    });
    if (!self || !*answer)
        co_return;   // closed, dismissed, or the section went away
    const SuggestionDetailResult result = **answer;
    switch (result.action) {
    case SuggestionReviewAction::improve: co_await improveFlow(self, suggestion); break;
    case SuggestionReviewAction::createPatch:
        co_await createPatchFlow(self, suggestion, contentPatch, result.reviewNote);
        break;
    case SuggestionReviewAction::copyStudioJson:
        // The dialog offers this action only with a payload; the test guards the dereference.
        if (payload) {
            QGuiApplication::clipboard()->setText(MapEditApplyService::mapTimelineStudioDraftJson(suggestion, *payload));
            self->notify(QStringLiteral("Studio JSON copied."));
            emit self->actionFinished();
        }
        break;
    case SuggestionReviewAction::approve:
        // Approving a structured map edit means applying its patch, not just setting a status, so
        // it takes its own path. All other types only get the approved status.
        if (suggestion.type == SuggestionType::mapStructuredEdit) {
            co_await applyMapFlow(self, suggestion, mapPatch, result.reviewNote);
            break;
        }
        co_await reviewFlow(self, suggestion, result.reviewNote, SuggestionStatus::approved);
        break;
    case SuggestionReviewAction::deny:
        co_await reviewFlow(self, suggestion, result.reviewNote, SuggestionStatus::denied);
        break;
    case SuggestionReviewAction::archive:
        co_await reviewFlow(self, suggestion, result.reviewNote, SuggestionStatus::archived);
        break;
    }
}

// Shared by approve, deny and archive, which differ only in the status they pass. A failure is
// reported and leaves the list as shown; success loads the queue again.
QCoro::Task<> SuggestionReviewSection::reviewFlow(QPointer<SuggestionReviewSection> self, UserSuggestion suggestion,
                                                  QString note, SuggestionStatus status)
{
    auto repository = adminService<AdminSuggestionRepository>(self->m_services);
    try {
        if (!repository)
            throw UserFacingError(QStringLiteral("Suggestion review is not available."));
        // Decisions made here are recorded under the console's own id, whoever is signed in.
        co_await repository->review(suggestion, note, QString::fromLatin1(AdminSuggestionRepository::kConsoleAdminId),
                                    status);
    } catch (const std::exception& e) {
        // A refusal leaves the suggestion as it was; the admin learns why.
        if (self) {
            self->notify(QStringLiteral("Suggestion review failed: ") + errorText(e));
            emit self->actionFinished();
        }
        co_return;
    }
    if (!self)
        co_return;
    // Only starts the load: the message and actionFinished() do not wait for it, and loaded()
    // tells when the new list is there.
    self->reload();
    self->notify(QStringLiteral("Suggestion ") + labelForId(toWireId(status)) + QLatin1Char('.'));
    emit self->actionFinished();
}

// Lets the admin edit the suggestion's texts and stores them through the repository. Cancel or
// dismissal ends it without a message and without actionFinished(); success and failure send both.
QCoro::Task<> SuggestionReviewSection::improveFlow(QPointer<SuggestionReviewSection> self, UserSuggestion suggestion)
{
    auto* dialog = new SuggestionImproveDialog(suggestion);
    auto answer = std::make_shared<std::optional<SuggestionImprovement>>();
    co_await runDialogRoute(self, dialog, QStringLiteral("adminSuggestionImprove"), [dialog, answer](auto close) {
        dialog->onDone = [answer, close](std::optional<SuggestionImprovement> typed) {
            *answer = std::move(typed);
            close(QVariant(true));
        };
    });
    if (!self || !*answer)
        co_return;
    const SuggestionImprovement typed = **answer;
    auto repository = adminService<AdminSuggestionRepository>(self->m_services);
    try {
        if (!repository)
            throw UserFacingError(QStringLiteral("Suggestion review is not available."));
        // The arguments run in another order than the members of SuggestionImprovement: admin
        // note, payload, proposed, source, target, user note. All of them are texts, so a swap
        // would still compile.
        co_await repository->improve(suggestion, typed.adminEditNote, typed.payloadJson, typed.proposedAppLink,
                                     typed.sourceAppLink, typed.targetAppLink, typed.userNote);
    } catch (const std::exception& e) {
        if (self) {
            self->notify(QStringLiteral("Suggestion improvement failed: ") + errorText(e));
            emit self->actionFinished();
        }
        co_return;
    }
    if (!self)
        co_return;
    self->reload();
    self->notify(QStringLiteral("Suggestion improved."));
    emit self->actionFinished();
}

// Applies a structured map edit after up to three checks: the service exists, the patch parses,
// and the admin confirms if something in it is destructive. Each check comes before the change, so
// stopping at one leaves the map as it was.
QCoro::Task<> SuggestionReviewSection::applyMapFlow(QPointer<SuggestionReviewSection> self, UserSuggestion suggestion,
                                                    std::optional<MapEditPatchDocument> patch, QString note)
{
    auto service = adminService<MapEditApplyService>(self->m_services);
    // Tested before the question, so the admin is not asked to confirm something that cannot run.
    if (!service) {
        self->notify(QStringLiteral("Map edit apply service unavailable."));
        emit self->actionFinished();
        co_return;
    }
    // detailFlow() passes the patch it parsed; this second try serves a caller that has none.
    if (!patch)
        patch = tryParseMapPatch(suggestion);
    if (!patch) {
        self->notify(QStringLiteral("Map edit patch could not be parsed."));
        emit self->actionFinished();
        co_return;
    }
    // Kept for later: it decides whether to ask, and is then handed to the service. When it is
    // true there, the admin has confirmed, as both other outcomes have returned by then.
    const bool destructive = hasDestructiveOperation(*patch);
    if (destructive) {
        auto* dialog = new DestructiveMapEditDialog(*patch);
        // Starts as false so that dismissing the dialog counts as Cancel.
        auto confirmed = std::make_shared<bool>(false);
        co_await runDialogRoute(self, dialog, QStringLiteral("adminDestructiveMapEdit"),
                                     [dialog, confirmed](auto close) {
                                         // Stores the choice before closing, for the same reason
                                         // as in detailFlow(): the waiting code reads it as soon
                                         // as it resumes.
                                         dialog->onDone = [confirmed, close](bool apply) {
                                             *confirmed = apply;
                                             close(QVariant(apply));
                                         };
                                     });
        if (!self)
            co_return;
        if (!*confirmed) {
            emit self->actionFinished();
            co_return;   // cancelled: nothing changes, nothing is said
        }
    }
    // This change is recorded under the signed-in admin, unlike the plain decisions in
    // reviewFlow(); adminUserId() falls back to the console's own id.
    const QString adminId = adminUserId(self->m_services.find<UserAccessProfile>());
    MapEditRevisionRecord revision;
    try {
        // The service gets the suggestion, not the patch parsed above; that one served only for
        // the checks and the question.
        revision = co_await service->applyAdminPatch(suggestion, adminId, note, destructive);
    } catch (const std::exception& e) {
        if (self) {
            self->notify(QStringLiteral("Map edit apply failed: ") + errorText(e));
            emit self->actionFinished();
        }
        co_return;
    }
    if (!self)
        co_return;
    self->reload();
    // The revision that comes back says whether the edit can be reverted simply, and the message
    // passes this on.
    self->notify(revision.isRevertSafe ? QStringLiteral("Map edit applied with revert record.")
                                       : QStringLiteral("Map edit applied; complex revert requires review."));
    emit self->actionFinished();
}

// Turns a suggestion into a content patch: create it, validate it, preview it, then mark the
// suggestion as in review with a note naming the patch. The suggestion comes last, so a failure in
// an earlier step leaves its status and note alone.
QCoro::Task<> SuggestionReviewSection::createPatchFlow(QPointer<SuggestionReviewSection> self,
                                                       UserSuggestion suggestion, std::optional<AdminContentPatch> patch,
                                                       QString note)
{
    // Create Patch is not offered without a patch, so this stands for callers that come another
    // way.
    if (!patch) {
        self->notify(QStringLiteral("Suggestion cannot be converted into a content patch."));
        emit self->actionFinished();
        co_return;
    }
    // Read before the first wait, while the section is known to exist; the steps in the try below
    // use this copy and never touch self after waiting.
    const QString adminId = adminUserId(self->m_services.find<UserAccessProfile>());
    QString message;
    try {
        auto patches = adminService<AdminContentPatchRepository>(self->m_services);
        auto suggestions = adminService<AdminSuggestionRepository>(self->m_services);
        // Both repositories are needed, so both are tested before the first write; otherwise a
        // patch could be created with no way to note it on the suggestion.
        if (!patches || !suggestions)
            throw UserFacingError(QStringLiteral("Content patches are not available."));
        // The later steps use the id from the returned patch, not one from the patch passed in.
        const AdminContentPatch created = co_await patches->createPatch(*patch);
        const QString patchId = created.patchId;
        co_await patches->validatePatch(patchId);
        const AdminPatchPreview preview = co_await patches->previewPatch(patchId);
        QStringList lines;
        // A note "Looks fine" and patch id p1 give "Looks fine", a line break and "Converted to
        // Admin content patch p1."; a blank note leaves only the second line.
        if (const QString trimmed = note.trimmed(); !trimmed.isEmpty())
            lines << trimmed;
        lines << QStringLiteral("Converted to Admin content patch ") + patchId + QLatin1Char('.');
        // Marked as in review, not approved: at this point the patch has been created, validated
        // and previewed, but nothing here applies it.
        co_await suggestions->review(suggestion, lines.join(QLatin1Char('\n')), adminId, SuggestionStatus::inReview);
        message = QStringLiteral("Created patch ") + patchId + QStringLiteral(": ") + preview.summary;
    } catch (const std::exception& e) {
        if (self) {
            self->notify(QStringLiteral("Patch creation failed: ") + errorText(e));
            emit self->actionFinished();
        }
        co_return;
    }
    if (!self)
        co_return;
    self->reload();
    self->notify(message);
    emit self->actionFinished();
}

// Copies what allForExport() returns, whatever the search text and the filters say, so the count
// in the message can differ from the rows shown.
QCoro::Task<> SuggestionReviewSection::exportFlow(QPointer<SuggestionReviewSection> self)
{
    auto repository = adminService<AdminSuggestionRepository>(self->m_services);
    QString text;
    size_t count = 0;
    try {
        if (!repository)
            throw UserFacingError(QStringLiteral("Suggestion review is not available."));
        const std::vector<UserSuggestion> all = co_await repository->allForExport();
        count = all.size();
        // Built inside the try, so that an error while making the JSON is reported like a failed
        // load and the clipboard keeps its content.
        text = QString::fromUtf8(jsonutil::pretty(suggestionsExportDocument(all, UtcTime::now())));
    } catch (const std::exception& e) {
        if (self) {
            self->notify(QStringLiteral("Unable to copy suggestions: ") + errorText(e));
            emit self->actionFinished();
        }
        co_return;
    }
    // Comes before the test of self because the clipboard needs no section: if the admin has left
    // the page the copy still arrives, and only the message is dropped.
    QGuiApplication::clipboard()->setText(text);
    if (!self)
        co_return;
    self->notify(QStringLiteral("Copied %1 suggestions as JSON.").arg(count));
    emit self->actionFinished();
}

} // namespace zyv

#include "moc_suggestion_review_section.cpp"
