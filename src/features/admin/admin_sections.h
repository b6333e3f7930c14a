#pragma once

#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace zyv {

class AdminDashboardService;
class AdminOperationsService;
class AdminSuggestionRepository;
class ForumRepository;

// One collapsible section of the admin page.
struct AdminSectionSpec {
    QString id;
    QString icon;       // icon role name
    QString title;
    QString keywords;   // lower-case words joined by single blanks, searched as one text
    // Plain substring tests, so a query may span the blank between two keywords.
    bool matches(const QString& query) const;
};

// The page's sections in page order: users, suggestion_review, audit_log, operations, discuss_moderation.
const std::vector<AdminSectionSpec>& adminSections();
// The first section (by position) that a search text opens, or -1: trimmed, lower-cased, blank opens none.
int adminSectionForQuery(const QString& text);

// Open items per section id; ids of no listed section are kept and never shown.
class AdminPendingCounts {
public:
    // A negative count is stored as 0. True when the stored value changed.
    bool set(const QString& id, int64_t count);
    int64_t count(const QString& id) const;
    const std::map<QString, int64_t>& all() const { return m_counts; }

private:
    std::map<QString, int64_t> m_counts;
};

// The header text: "Suggestion Review (3)" when the count is above 0; Operations Status never counts.
QString adminSectionTitle(const AdminSectionSpec& section, const AdminPendingCounts& counts);

// Held, not borrowed: the load may outlive the page, and the container may replace or release an
// entry meanwhile (the suggestion repository follows the device store; the application may close).
struct AdminCountSources {
    std::shared_ptr<AdminDashboardService> dashboard;
    std::shared_ptr<AdminOperationsService> operations;
    std::shared_ptr<AdminSuggestionRepository> suggestions;
    std::shared_ptr<ForumRepository> forum;
};

// The dashboard's counts; when it fails, the three fallbacks one after another, each failure 0.
// The pairs come in the order they should be stored.
QCoro::Task<std::vector<std::pair<QString, int64_t>>> loadAdminPendingCounts(AdminCountSources sources);

} // namespace zyv
