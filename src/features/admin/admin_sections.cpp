/*
 * Holds the fixed table of admin page sections, finds the section a search text opens, and builds
 * header titles with the number of open items. The section id ties these together:
 * loadAdminPendingCounts yields pairs of id and count, AdminPendingCounts keeps counts under the
 * id, and adminSectionTitle looks them up by it. An id changed in the table must change in those
 * functions too, or its number no longer reaches the header.
 */
#include "features/admin/admin_sections.h"

#include "core/admin/admin_dashboard_service.h"
#include "core/admin/admin_operations_service.h"
#include "core/admin/admin_suggestion_repository.h"
#include "core/forum/forum_repository.h"
#include "platform/log/log_categories.h"

#include <QDebug>

namespace zyv {

// Expects a query already in lower case, since only the title is folded here. An empty query would
// match any section, which is why adminSectionForQuery stops before asking.
bool AdminSectionSpec::matches(const QString& query) const
{
    return title.toLower().contains(query) || keywords.contains(query);
}

const std::vector<AdminSectionSpec>& adminSections()
{
    // The blank that ends the first piece of the users keywords matters: without it "sync" and
    // "scores" would fuse into "syncscores".
    static const std::vector<AdminSectionSpec> sections{
        {QStringLiteral("users"), QStringLiteral("account_circle"), QStringLiteral("Users"),
         QStringLiteral("users accounts create search username email phone password reset status beta support sync "
                        "scores lessons repair")},
        {QStringLiteral("suggestion_review"), QStringLiteral("rate_review"), QStringLiteral("Suggestion Review"),
         QStringLiteral("suggestions corrections map data queue approve deny review")},
        {QStringLiteral("audit_log"), QStringLiteral("history"), QStringLiteral("Audit Log"),
         QStringLiteral("admin audit history actor patch target domain support operation rollback")},
        {QStringLiteral("operations"), QStringLiteral("sync"), QStringLiteral("Operations Status"),
         QStringLiteral("duv diagnostics manifest sync health resources api operations status")},
        {QStringLiteral("discuss_moderation"), QStringLiteral("forum"), QStringLiteral("Discuss Moderation"),
         QStringLiteral("forum flagged posts topics reports moderation delete restore")},
    };
    return sections;
}

int adminSectionForQuery(const QString& text)
{
    const QString query = text.trimmed().toLower();
    if (query.isEmpty())
        return -1;
    const auto& sections = adminSections();
    // Table order decides between several matches: " Sync " becomes "sync", which is among the
    // keywords of both users (0) and operations (3), so the result is 0.
    for (size_t i = 0; i < sections.size(); ++i)
        if (sections[i].matches(query))
            return static_cast<int>(i);
    return -1;
}

bool AdminPendingCounts::set(const QString& id, int64_t count)
{
    const int64_t value = std::max<int64_t>(count, 0);
    const auto it = m_counts.find(id);
    // An id without an entry counts as changed: a first 0 returns true, a second 0, or -3 clamped
    // to 0, returns false.
    if (it != m_counts.end() && it->second == value)
        return false;
    m_counts[id] = value;
    return true;
}

int64_t AdminPendingCounts::count(const QString& id) const
{
    const auto it = m_counts.find(id);
    return it == m_counts.end() ? 0 : it->second;
}

QString adminSectionTitle(const AdminSectionSpec& section, const AdminPendingCounts& counts)
{
    if (section.id == QLatin1String("operations"))
        return section.title;
    const int64_t count = counts.count(section.id);
    return count > 0 ? QStringLiteral("%1 (%2)").arg(section.title).arg(count) : section.title;
}

QCoro::Task<std::vector<std::pair<QString, int64_t>>> loadAdminPendingCounts(AdminCountSources sources)
{
    std::vector<std::pair<QString, int64_t>> out;
    bool dashboardRead = false;
    try {
        if (sources.dashboard) {
            const AdminDashboardSummary summary = co_await sources.dashboard->summary();
            for (const auto& count : summary.counts)
                out.emplace_back(count.sectionId, count.count);
            dashboardRead = true;
        }
    } catch (const std::exception& e) {
        qCInfo(lcServices).noquote() << "admin counts: the dashboard is unavailable:" << e.what();
    }
    // The fallbacks follow the try block because co_await is not allowed inside a catch handler. A
    // dashboard that answers with no counts still ends here, while a null one goes on to the
    // fallbacks.
    if (dashboardRead)
        co_return out;

    int64_t suggestions = 0;
    try {
        if (sources.suggestions)
            suggestions = static_cast<int64_t>((co_await sources.suggestions->queue()).size());
    } catch (const std::exception&) {
        suggestions = 0;
    }
    out.emplace_back(QStringLiteral("suggestion_review"), suggestions);

    int64_t moderation = 0;
    try {
        if (sources.forum) {
            // Both queues must load to give a number: 3 topics followed by a failing post request
            // yield 0, not 3.
            const auto topics = co_await sources.forum->moderationTopicQueue();
            const auto posts = co_await sources.forum->moderationQueue();
            moderation = static_cast<int64_t>(topics.size() + posts.size());
        }
    } catch (const std::exception&) {
        moderation = 0;
    }
    out.emplace_back(QStringLiteral("discuss_moderation"), moderation);

    int64_t resources = 0;
    try {
        if (sources.operations) {
            const AdminOperationsStatus status = co_await sources.operations->status();
            resources = status.resources.missingFiles + status.resources.mismatchedSizes;
        }
    } catch (const std::exception&) {
        resources = 0;
    }
    out.emplace_back(QStringLiteral("operations"), resources);
    co_return out;
}

} // namespace zyv
