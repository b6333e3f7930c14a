/*
 * Turns the pending counts into one total and a row of chips, gathering the counted sections first
 * so that the two fixed chips lead the row only when there is something to list.
 */
#include "features/admin/admin_dashboard.h"

namespace zyv {

AdminDashboardView adminDashboardView(const std::vector<AdminSectionSpec>& sections, const AdminPendingCounts& counts)
{
    std::vector<AdminDashboardItem> items;
    int64_t total = 0;
    for (const auto& section : sections) {
        // A count of zero or less gives no chip and adds nothing.
        const int64_t count = counts.count(section.id);
        if (count > 0) {
            items.push_back({section.id, section.icon, section.title, count});
            total += count;
        }
    }
    const QString operations = QStringLiteral("operations");
    const int64_t resourceIssues = counts.count(operations);
    // The resource chip repeats the operations count; it is not added to the total.
    if (resourceIssues > 0)
        items.push_back({operations, QStringLiteral("sync"), QStringLiteral("Resource issues"), resourceIssues});

    AdminDashboardView view;
    const bool anySection = total > 0;
    view.totalLabel = anySection ? QStringLiteral("%1 open").arg(total) : QStringLiteral("No open queues");
    if (items.empty())
        return view;
    // With 2 in one section and 3 in operations the total is 5, and three titles get numbers, the
    // last "Resource issues: 3". The fixed chips join afterwards and stay without one.
    for (auto& item : items)
        item.title = QStringLiteral("%1: %2").arg(item.title).arg(item.count);
    view.chips.push_back({operations, QStringLiteral("sync"), QStringLiteral("Open Operations"), 0});
    view.chips.push_back({QStringLiteral("audit_log"), QStringLiteral("history"), QStringLiteral("Open Audit"), 0});
    view.chips.insert(view.chips.end(), items.begin(), items.end());
    return view;
}

} // namespace zyv
