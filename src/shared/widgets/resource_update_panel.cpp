/*
 * Shows the settings and the state of resource updates. User input goes to the coordinator as
 * spawned tasks, and the coordinator's change signal leads back to refresh(), which sets the
 * controls and rebuilds the status lines from scratch. The coordinator thus holds the state and
 * the widgets only mirror it. Without one the panel stays hidden and empty.
 */
#include "shared/widgets/resource_update_panel.h"

#include "core/sync/resource_update_coordinator.h"
#include "platform/async/spawn.h"
#include "ui/app_theme.h"
#include "ui/navigator.h"
#include "ui/service_container.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace zyv {

namespace {

QLabel* textLabel(const QString& text, const QString& objectName = {})
{
    auto* label = new QLabel;
    label->setObjectName(objectName);
    // Lines can carry error texts and resource ids, which must appear literally even when they
    // contain tags.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setText(text);
    return label;
}

QLabel* subtitle(const QString& text)
{
    auto* label = textLabel(text);
    // A palette role rather than a fixed colour, so the label follows palette changes.
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// In the order of the combo box entries: the index of an entry is the index of its policy here, so
// both lists have to change together, along with the bound of 3 in the handler and in refresh().
const ResourceDownloadPolicy kPolicies[] = {ResourceDownloadPolicy::wifiOrEthernet, ResourceDownloadPolicy::anyConnection,
                                            ResourceDownloadPolicy::manual};

} // namespace

ResourceUpdatePanel::ResourceUpdatePanel(ServiceContainer& services, QWidget* parent)
    : QWidget(parent), m_coordinator(services.find<ResourceUpdateCoordinator>())
{
    setObjectName(QStringLiteral("resourceUpdatePanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // Returns before any control exists, which is why refresh() and statusLines() check before
    // they use one.
    if (!m_coordinator) {
        hide();
        return;
    }
    auto* title = textLabel(QStringLiteral("Resource updates"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    column->addWidget(title);
    column->addWidget(textLabel(QStringLiteral(
        "Checks run at startup, on return to the app, and periodically while it is open. Updates to installed resources "
        "are verified and activated on the next launch. Optional new packs stay in Update Status.")));

    m_policy = new QComboBox;
    m_policy->setObjectName(QStringLiteral("resourceDownloadPolicy"));
    m_policy->addItem(QStringLiteral("Automatic: Wi-Fi or Ethernet"));
    m_policy->addItem(QStringLiteral("Automatic: Wi-Fi, Ethernet, or mobile data"));
    m_policy->addItem(QStringLiteral("Manual downloads only"));
    m_policy->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // `activated` fires for a user's choice only, so the setCurrentIndex() in refresh() does not
    // send the policy back to the coordinator.
    connect(m_policy, &QComboBox::activated, this, [this](int index) {
        if (m_coordinator && index >= 0 && index < 3)
            spawn(m_coordinator->setPolicy(kPolicies[index]), "download policy");
    });
    column->addWidget(m_policy);
    column->addWidget(subtitle(QStringLiteral("Mobile data is allowed with the mobile data option; carrier charges may "
                                              "apply. Manual downloads remain available in Update Status.")));

    m_notices = new QCheckBox(QStringLiteral("Show resource update notices"));
    m_notices->setObjectName(QStringLiteral("resourceNoticesSwitch"));
    // `clicked` is not emitted by setChecked(), so refresh() can set the box without starting
    // another task.
    connect(m_notices, &QCheckBox::clicked, this, [this](bool on) {
        if (m_coordinator)
            spawn(m_coordinator->setNoticesEnabled(on), "resource notices");
    });
    column->addWidget(m_notices);
    column->addWidget(subtitle(QStringLiteral("Notices close after one minute. Update Status remains available when notices are off.")));

    m_busy = new QProgressBar;
    m_busy->setObjectName(QStringLiteral("resourceUpdateBusy"));
    // An empty range makes the bar an endless busy indicator without a percentage.
    m_busy->setRange(0, 0);
    m_busy->setTextVisible(false);
    m_busy->setMaximumHeight(4);
    column->addWidget(m_busy);
    m_lines = new QWidget;
    m_linesLayout = new QVBoxLayout(m_lines);
    m_linesLayout->setContentsMargins(0, 0, 0, 0);
    m_linesLayout->setSpacing(4);
    column->addWidget(m_lines);

    auto* open = new QPushButton(QStringLiteral("Open Update Status"));
    open->setObjectName(QStringLiteral("openUpdateStatus"));
    connect(open, &QPushButton::clicked, this, [this] {
        // Looked up at the click, when the panel sits in its final parent; without a navigator the
        // button does nothing.
        if (auto* navigator = Navigator::of(this))
            spawn(navigator->pushNamed(QStringLiteral("/updates")), "open update status");
    });
    column->addWidget(open, 0, Qt::AlignLeft);

    connect(m_coordinator, &ChangeNotifier::changed, this, &ResourceUpdatePanel::refresh);
    refresh();
}

QStringList ResourceUpdatePanel::statusLines() const
{
    QStringList lines;
    if (!m_lines)
        return lines;
    // Direct children come in the order they were added, which is the order on screen.
    for (auto* label : m_lines->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        lines << label->text();
    return lines;
}

void ResourceUpdatePanel::refresh()
{
    if (!m_coordinator)
        return;
    const auto& c = *m_coordinator;
    for (int i = 0; i < 3; ++i) {
        if (kPolicies[i] == c.policy())
            m_policy->setCurrentIndex(i);
    }
    m_notices->setChecked(c.noticesEnabled());
    m_busy->setVisible(c.busy());

    // takeAt() hands over the layout item but leaves the label a child of m_lines, so both are
    // deleted. Deleting at once, not later, keeps old labels out of statusLines().
    while (auto* item = m_linesLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto add = [this](const QString& text, bool error = false) {
        auto* label = textLabel(text);
        if (error) {
            QPalette p = label->palette();
            // The colour is fixed when the line is built; after a theme switch it changes with the
            // next refresh.
            p.setColor(QPalette::WindowText, AppTheme::active().scheme.error);
            label->setPalette(p);
        }
        m_linesLayout->addWidget(label);
    };
    // Unlike the banner's single notice, all states that apply get a line: with 3 updates
    // available and 1 ready, both appear. Neutral lines come first, errors last.
    if (!c.availableUpdates().empty())
        add(QStringLiteral("%1 installed resource updates available.").arg(c.availableUpdates().size()));
    if (c.waitingForNetwork())
        add(QStringLiteral("Waiting for Wi-Fi or Ethernet before downloading."));
    if (const QStringList ids = c.downloadingIds(); !ids.isEmpty())
        add(QStringLiteral("Downloading: ") + ids.join(QStringLiteral(", ")));
    if (c.lastChecked())
        add(QStringLiteral("Last resource check: ")
            + c.lastChecked()->toDateTime().toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    if (c.readyCount() > 0)
        add(QStringLiteral("%1 verified resource updates are ready. Fully close and reopen the app to activate them.")
                .arg(c.readyCount()));
    if (c.checkError())
        add(*c.checkError(), true);
    // A resource that is blocked and also has an error gets two lines, the reason for the block
    // first.
    for (const auto& [id, reason] : c.blockedResources())
        add(id + QStringLiteral(": ") + reason, true);
    for (const auto& [id, text] : c.resourceErrors())
        add(id + QStringLiteral(": ") + text, true);
}

} // namespace zyv

#include "moc_resource_update_panel.cpp"
