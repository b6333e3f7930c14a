/*
 * Lets the maps page take proposals for map entries and shows how many of them wait for one
 * entity. Both buttons work alike: a press checks the sign-in, then the repository, builds one of
 * two sheets by the administrator flag, and waits for it to close; the status that comes back
 * picks the snack bar text. The new entry button looks its services up at each press, while the
 * edit button uses the entity, flag and repository last handed to it. The indicator reads its
 * count during a refresh, and painting uses only that stored number.
 */
#include "features/maps/maps_screen/map_suggestion_buttons.h"

#include "core/access/user_access_profile.h"
#include "core/suggestions/suggestion_repository.h"
#include "features/maps/maps_screen/map_entry_sheets.h"
#include "platform/async/spawn.h"
#include "shared/widgets/app_icon.h"
#include "shared/widgets/page_actions_button.h"
#include "ui/app_frame.h"
#include "ui/app_theme.h"
#include "ui/service_container.h"
#include "ui/snack_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>

namespace zyv {

namespace map_suggestions {

SuggestionRepository* maybeSuggestionRepository(const QWidget* context)
{
    // Two things can be absent, the container and the repository in it; callers see null for
    // either and need one check.
    auto* services = servicesOf(context);
    return services ? services->find<SuggestionRepository>() : nullptr;
}

// Returned by value, so a coroutine that suspends keeps the profile it started with even if the
// registered one changes meanwhile.
UserAccessProfile profileOf(const QWidget* context)
{
    auto* services = servicesOf(context);
    const auto* profile = services ? services->find<UserAccessProfile>() : nullptr;
    return profile ? *profile : UserAccessProfile::signedOut();
}

QString newEntryStatusText(SuggestionStatus status)
{
    // Statuses without a case, inReview and syncFailed among them, share the default wording.
    switch (status) {
    case SuggestionStatus::draft: return QStringLiteral("New map entry draft saved.");
    case SuggestionStatus::approved: return QStringLiteral("New map entry applied.");
    case SuggestionStatus::submitted: return QStringLiteral("New map entry suggestion submitted.");
    case SuggestionStatus::pendingLocal: return QStringLiteral("New map entry suggestion saved locally for sync.");
    default: return QStringLiteral("New map entry suggestion saved for review.");
    }
}

QString editStatusText(SuggestionStatus status)
{
    switch (status) {
    case SuggestionStatus::approved: return QStringLiteral("Structured map edit applied.");
    case SuggestionStatus::submitted: return QStringLiteral("Map edit suggestion submitted.");
    case SuggestionStatus::pendingLocal: return QStringLiteral("Map edit suggestion saved locally for sync.");
    default: return QStringLiteral("Map edit suggestion saved for review.");
    }
}

const std::vector<SuggestionType>& pendingTypes()
{
    using T = SuggestionType;
    // Built at the first call and kept for the whole run, so the returned reference stays valid. A
    // type missing from this list is never counted by pendingCount.
    static const std::vector<SuggestionType> types{
        T::mapStructuredEdit,          T::mapPlaceAssociation,      T::mapEventAssociation,
        T::mapperPlaceCorrection,      T::mapperCoordinateCorrection, T::mapperAlternateName,
        T::mapperEventAddition,        T::mapperDateCorrection,     T::mapperRouteAddition,
        T::mapperMapLink,              T::mapperTimelineLink,       T::mapperApprovedResource,
        T::mapperPersonFact,           T::mapperPersonRelationship, T::mapperEventParticipation,
        T::mapperBibleReference,       T::mapperLocationScope,      T::mapperAlternateViewpoint,
        T::mapperDiscussionTarget,     T::historicalNote};
    return types;
}

const std::vector<SuggestionStatus>& pendingStatuses()
{
    using S = SuggestionStatus;
    // Drafts and approved suggestions are left out: the first have not been handed in, the second
    // are settled.
    static const std::vector<SuggestionStatus> statuses{S::pendingLocal, S::submitted, S::inReview, S::syncFailed};
    return statuses;
}

int pendingCount(SuggestionRepository& repository, const QString& appLink)
{
    // The repository filters by status and type, and the link is compared here, case included. If
    // five rows come back and two carry this link, the result is 2. An exception from the read
    // passes through to the caller.
    const auto rows = repository.suggestions(pendingStatuses(), pendingTypes());
    return static_cast<int>(
        std::count_if(rows.begin(), rows.end(), [&](const UserSuggestion& s) { return s.targetAppLink == appLink; }));
}

} // namespace map_suggestions

namespace {

void showSnack(const QPointer<SnackBarHost>& host, const QString& text)
{
    // The host is null when the widget had none, or when it was destroyed while a sheet was open;
    // the message is then dropped.
    if (host)
        host->showMessage(text);
}

} // namespace

// ---- new entry ----

MapNewEntryButton::MapNewEntryButton(QWidget* parent)
    : MapIconButton(QStringLiteral("add_location_alt"), QStringLiteral("Suggest new map entry"), parent)
{
    setObjectName(QStringLiteral("mapNewEntryButton"));
    connect(this, &QToolButton::clicked, this, [this] { spawn(press(), "map new entry"); });
}

void MapNewEntryButton::setPack(HistoricalMapPack pack)
{
    // Taken by value and moved, so a caller with a temporary pays for no copy. The next
    // administrator press builds its sheet from this pack.
    m_pack = std::move(pack);
}

void MapNewEntryButton::showEvent(QShowEvent* event)
{
    MapIconButton::showEvent(event);
    auto* services = servicesOf(this);
    // The services are found through the widget, so the watch is set up on showing and not in the
    // constructor. The stored connection keeps later shows from connecting twice; if no profile
    // was registered yet, the next show tries again.
    if (!m_profileWatch && services && services->isRegistered<UserAccessProfile>())
        m_profileWatch = connect(&services->changes<UserAccessProfile>(), &ServiceEntrySignal::changed, this,
                                 &MapNewEntryButton::refreshTooltip);
    refreshTooltip();
}

// Reads the profile anew, so one slot serves both showing and every profile change.
void MapNewEntryButton::refreshTooltip()
{
    const QString tip = map_suggestions::profileOf(this).isAdmin ? QStringLiteral("Add map entry")
                                                                 : QStringLiteral("Suggest new map entry");
    setToolTip(tip);
    setAccessibleName(tip);
}

QCoro::Task<> MapNewEntryButton::press()
{
    // Both guarded pointers are taken before the co_await, because the button and the snack bar
    // host can be destroyed while the sheet is open.
    QPointer<MapNewEntryButton> self(this);
    const QPointer<SnackBarHost> snack = SnackBarHost::of(this);
    const UserAccessProfile profile = map_suggestions::profileOf(this);
    // Sign-in is tested before storage, so a signed-out user is told to sign in even when no
    // repository exists either.
    if (!profile.isSignedIn()) {
        showSnack(snack, QStringLiteral("Sign in to suggest map entries."));
        co_return;
    }
    auto* repository = map_suggestions::maybeSuggestionRepository(this);
    if (!repository) {
        showSnack(snack, QStringLiteral("Suggestion storage unavailable."));
        co_return;
    }
    MapSheet* sheet = nullptr;
    if (profile.isAdmin)
        sheet = new MapNewEntrySheet(m_pack, *repository);
    else
        sheet = new MapSimpleNewEntrySuggestionSheet(*repository);
    // The coroutine rests here until the sheet is done. No message follows when there is no status
    // or when the button is gone by then.
    const auto status = co_await MapSheet::open(this, sheet, profile.isAdmin ? 0.9 : 0.88);
    if (status && self)
        showSnack(snack, map_suggestions::newEntryStatusText(*status));
}

// ---- edit ----

MapStructuredEditButton::MapStructuredEditButton(QWidget* parent) : QToolButton(parent)
{
    setObjectName(QStringLiteral("mapStructuredEditButton"));
    setFixedSize(36, 36);
    setIconSize(QSize(20, 20));
    setCursor(Qt::PointingHandCursor);
    connect(this, &QToolButton::clicked, this, [this] { spawn(press(), "map edit"); });
    // Gives the button its icon and the non-administrator tooltip before setInputs is first
    // called.
    refresh();
}

void MapStructuredEditButton::setInputs(HistoricalMapEntityRecord entity, bool isAdmin, SuggestionRepository* repository)
{
    m_entity = std::move(entity);
    m_isAdmin = isAdmin;
    // A plain pointer that this button does not own: the repository must outlive its use in press.
    m_repository = repository;
    refresh();
}

void MapStructuredEditButton::refresh()
{
    const QString tip = m_isAdmin ? QStringLiteral("Edit map entry") : QStringLiteral("Suggest map edit");
    setToolTip(tip);
    setAccessibleName(tip);
    // The icon is drawn in the palette's colour of this moment, which is why changeEvent has to
    // build it again.
    setIcon(AppIcon::icon(QStringLiteral("edit_note"), palette().color(QPalette::WindowText), 20));
}

void MapStructuredEditButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        refresh();
    QToolButton::changeEvent(event);
}

void MapStructuredEditButton::paintEvent(QPaintEvent*)
{
    // Tonal and round, as the page actions button beside it.
    paintTonalRoundButton(*this);
}

QCoro::Task<> MapStructuredEditButton::press()
{
    QPointer<MapStructuredEditButton> self(this);
    const QPointer<SnackBarHost> snack = SnackBarHost::of(this);
    // Sign-in is read at the press, but the administrator flag is the one last given to setInputs.
    if (!map_suggestions::profileOf(this).isSignedIn()) {
        showSnack(snack, QStringLiteral("Sign in to suggest map edits."));
        co_return;
    }
    // The entity is empty until setInputs has run, so a press before that ends here too.
    if (!m_repository || !m_entity) {
        showSnack(snack, QStringLiteral("Suggestion storage unavailable."));
        co_return;
    }
    MapSheet* sheet = nullptr;
    if (m_isAdmin)
        sheet = new MapStructuredEditSheet(*m_entity);
    else
        sheet = new MapSimpleEntitySuggestionSheet(*m_entity, *m_repository);
    const auto status = co_await MapSheet::open(this, sheet, 0.88);
    if (status && self)
        showSnack(snack, map_suggestions::editStatusText(*status));
}

// ---- pending indicator ----

AdminPendingSuggestionIndicator::AdminPendingSuggestionIndicator(QWidget* parent)
    : QWidget(parent), m_icon(new QLabel(this)), m_text(new QLabel(this))
{
    setObjectName(QStringLiteral("adminPendingSuggestionIndicator"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 2, 8, 2);
    row->setSpacing(4);
    row->addWidget(m_icon);
    m_text->setObjectName(QStringLiteral("adminPendingSuggestionText"));
    m_text->setTextFormat(Qt::PlainText);
    QFont f = m_text->font();
    f.setPointSizeF(f.pointSizeF() * 0.85);
    f.setWeight(QFont::Medium);
    m_text->setFont(f);
    row->addWidget(m_text);
    refresh();
}

void AdminPendingSuggestionIndicator::setAppLink(const QString& appLink)
{
    m_appLink = appLink;
    refresh();
}

QString AdminPendingSuggestionIndicator::text() const
{
    // isVisibleTo asks about the label's own state, so the answer is right even while the card
    // around it is hidden. At a count of zero refresh has hidden the label, and the result is
    // empty.
    return m_text->isVisibleTo(this) ? m_text->text() : QString();
}

void AdminPendingSuggestionIndicator::refresh()
{
    auto* repository = map_suggestions::maybeSuggestionRepository(this);
    // Reset first, so that a widget without a repository falls into the zero branch below.
    m_count = 0;
    if (repository) {
        try {
            m_count = map_suggestions::pendingCount(*repository, m_appLink);
        } catch (const std::exception&) {
            m_count = 0;   // a failed read counts as none
        }
    }
    const auto& scheme = AppTheme::active().scheme;
    if (m_count == 0) {
        m_icon->setPixmap(AppIcon::icon(QStringLiteral("fact_check"), scheme.onSurfaceVariant, 20).pixmap(20, 20));
        m_text->hide();
        setToolTip(repository ? QStringLiteral("No pending Mapper suggestions")
                              : QStringLiteral("No suggestion repository available"));
    } else {
        m_icon->setPixmap(
            AppIcon::icon(QStringLiteral("pending_actions"), scheme.onTertiaryContainer, 16).pixmap(16, 16));
        const QString text = QString::number(m_count) + QStringLiteral(" pending");
        m_text->setText(text);
        // The colour is set on the label's palette, not the indicator's: a change to its own would
        // send a PaletteChange back into refresh.
        QPalette pal = m_text->palette();
        pal.setColor(QPalette::WindowText, scheme.onTertiaryContainer);
        m_text->setPalette(pal);
        m_text->show();
        // One suggestion reads "1 pending Mapper suggestion", three read "3 pending Mapper
        // suggestions".
        setToolTip(text + QStringLiteral(" Mapper suggestion") + (m_count == 1 ? QString() : QStringLiteral("s")));
    }
    // The chip behind the text depends on the count, so it needs a repaint even when the labels
    // keep their size.
    update();
}

void AdminPendingSuggestionIndicator::paintEvent(QPaintEvent*)
{
    if (m_count == 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath chip;
    chip.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
    p.fillPath(chip, AppTheme::active().scheme.tertiaryContainer);
}

void AdminPendingSuggestionIndicator::changeEvent(QEvent* event)
{
    // Icon and text colour are fixed at refresh, so a new theme needs another; this also reads the
    // count again.
    if (event->type() == QEvent::PaletteChange)
        refresh();
    QWidget::changeEvent(event);
}

} // namespace zyv

#include "moc_map_suggestion_buttons.cpp"
