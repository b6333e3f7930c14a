#pragma once

#include "features/admin/admin_sections.h"

#include <QString>

#include <vector>

namespace zyv {

struct AdminDashboardItem {
    QString sectionId;
    QString icon;
    QString title;
    int64_t count = 0;
    bool operator==(const AdminDashboardItem&) const = default;
};

// What the dashboard box shows over the page's counts.
struct AdminDashboardView {
    QString totalLabel;                       // "5 open", or "No open queues"
    std::vector<AdminDashboardItem> chips;    // in order, the two fixed chips first; empty: no items
};

AdminDashboardView adminDashboardView(const std::vector<AdminSectionSpec>& sections, const AdminPendingCounts& counts);

} // namespace zyv
