/*
 * Builds two clickable entries, one opening the study scope page and one the placement test. The
 * study scope text is fixed, while the placement subtitle depends on sign-in and on whether an
 * account server is configured. A change in the profile controller runs refresh, which rewrites
 * that subtitle. The click handler tests the same conditions afresh, so the entry stays clickable
 * when signed out and answers with a snack bar instead of a page.
 */
#include "screens/play_settings_panel.h"

#include "core/access/user_access_profile.h"
#include "core/auth/user_profile_controller.h"
#include "core/links/app_link_resolver.h"
#include "platform/async/spawn.h"
#include "screens/settings_group.h"
#include "shared/widgets/pressable_row.h"
#include "shared/widgets/account_server.h"
#include "ui/navigator.h"
#include "ui/service_container.h"
#include "ui/snack_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace zyv {

namespace {

// A full-width entry: title, subtitle and a trailing chevron, as labels that take the theme's
// colours (a style-sheeted button keeps the default palette's black on a dark page).
PressableRow* entry(const QString& objectName, QWidget* parent)
{
    // The labels start empty and get names derived from the row's, such as studyScopeEntryTitle,
    // which is how setEntryText finds them later.
    auto* row = new PressableRow(parent);
    row->setObjectName(objectName);
    row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(6, 6, 6, 6);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = PressableRow::rowLabel(QString(), objectName + QStringLiteral("Title"));
    QFont bold = title->font();
    bold.setWeight(QFont::DemiBold);
    title->setFont(bold);
    auto* subtitle = PressableRow::rowLabel(QString(), objectName + QStringLiteral("Subtitle"));
    subtitle->setWordWrap(true);
    texts->addWidget(title);
    texts->addWidget(subtitle);
    layout->addLayout(texts, 1);
    layout->addWidget(PressableRow::rowLabel(QStringLiteral("›"), objectName + QStringLiteral("Chevron")));
    return row;
}

void setEntryText(QAbstractButton* row, const QString& title, const QString& subtitle)
{
    // The lookups are not checked for null, so the row must come from entry() and keep its object
    // name. The texts are repeated as accessible name and description because the row itself has
    // no text of its own.
    row->findChild<QLabel*>(row->objectName() + QStringLiteral("Title"))->setText(title);
    row->findChild<QLabel*>(row->objectName() + QStringLiteral("Subtitle"))->setText(subtitle);
    row->setAccessibleName(title);
    row->setAccessibleDescription(subtitle);
}

bool signedIn(ServiceContainer& services)
{
    const auto* profile = services.find<UserProfileController>();
    // A container without a profile controller counts as signed out.
    return profile && profile->profile().isSignedIn();
}

} // namespace

PlaySettingsPanel::PlaySettingsPanel(ServiceContainer& services, QWidget* parent) : QWidget(parent), m_services(services)
{
    setObjectName(QStringLiteral("playSettingsPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scope = entry(QStringLiteral("studyScopeEntry"), this);
    setEntryText(m_scope, QStringLiteral("Study Scope"),
                 QStringLiteral("Set game language, passage range, frequency, and difficulty scope."));
    layout->addWidget(m_scope);
    layout->addWidget(settingsDivider(this));
    m_placement = entry(QStringLiteral("placementTestEntry"), this);
    layout->addWidget(m_placement);
    connect(m_scope, &QAbstractButton::clicked, this, [this] {
        // The navigator is looked up at the click, since the panel may not yet sit under one while
        // it is being built.
        if (auto* nav = Navigator::of(this))
            spawn(nav->pushNamed(routes::studyScope), "open study scope");
    });
    connect(m_placement, &QAbstractButton::clicked, this, &PlaySettingsPanel::openPlacement);
    // Without a controller the sign-in state has no signal to follow, and the refresh below sets
    // the subtitle once.
    if (auto* profile = services.find<UserProfileController>())
        connect(profile, &ChangeNotifier::changed, this, &PlaySettingsPanel::refresh);
    refresh();
}

void PlaySettingsPanel::refresh()
{
    // Sign-in is tested first, so the server matters only to a signed-out user: with one
    // configured the entry invites sign-in, without one it says why that is not possible.
    setEntryText(m_placement, QStringLiteral("Placement Test"),
                 signedIn(m_services) ? QStringLiteral("Set baseline adaptive levels for reading, vocabulary, and morphology.")
                 : accountServerConfigured(m_services) ? QStringLiteral("Sign in to set baseline adaptive levels.")
                                                       : noAccountServerText());
}

void PlaySettingsPanel::openPlacement()
{
    if (!signedIn(m_services)) {
        SnackBarHost::show(this, accountServerConfigured(m_services) ? QStringLiteral("Sign in before taking a placement test.")
                                                                     : noAccountServerText());
        return;
    }
    if (auto* nav = Navigator::of(this))
        spawn(nav->pushNamed(routes::placementTest), "open placement test");
}

} // namespace zyv

#include "moc_play_settings_panel.cpp"
