/*
 * Checks the helpers behind the admin page: finding a section from a query, section titles with
 * counts, the dashboard's total and chips, and the gathering of pending counts. The counting tests
 * hand scripted services to loadAdminPendingCounts, which returns the dashboard's own pairs when
 * that service answers and otherwise counts suggestions, moderation entries and resource faults
 * one source at a time. Raw pairs come out of that call; clamping happens later, where
 * AdminPendingCounts reads a negative number as zero. The scripted objects sit on the test's stack
 * and are lent through borrowed(), so they have to outlive the task.
 */
#include "core/admin/admin_dashboard_service.h"
#include "core/admin/admin_operations_service.h"
#include "core/admin/admin_suggestion_repository.h"
#include "core/admin/remote_admin_suggestion_service.h"
#include "core/auth/access_token_store.h"
#include "core/forum/remote_forum_repository.h"
#include "platform/credentials/credential_store.h"
#include "core/suggestions/in_memory_suggestion_repository.h"
#include "features/admin/admin_components.h"
#include "features/admin/admin_dashboard.h"
#include "features/admin/admin_sections.h"
#include "support/fake_http_server.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QTest>
#include <QtCore/qfloat16.h>

using namespace zyv;
using zyv::test::runTask;

namespace {

class ScriptedDashboard final : public AdminDashboardService {
public:
    std::optional<AdminDashboardSummary> answer;
    int calls = 0;
    QCoro::Task<AdminDashboardSummary> summary() override
    {
        ++calls;
        // Thrown inside a coroutine, so the exception is kept in the task and reaches the caller
        // when it awaits the result.
        if (!answer)
            throw AdminDashboardException(QStringLiteral("Admin dashboard unavailable: HTTP 500"));
        co_return *answer;
    }
};

class ScriptedOperations final : public AdminOperationsService {
public:
    // Both numbers enter one fallback count: 2 missing and 1 mismatched give operations 3.
    int64_t missing = 0;
    int64_t mismatched = 0;
    QCoro::Task<AdminOperationsStatus> status() override
    {
        AdminOperationsStatus s;
        s.resources.missingFiles = missing;
        s.resources.mismatchedSizes = mismatched;
        co_return s;
    }
    QCoro::Task<AdminOperationRunResult> operationRun(QString) override { co_return AdminOperationRunResult{}; }
};

// One topic as the moderation endpoint sends it. Put twice into one answer it makes a queue of
// two, so a count of 0 there cannot come from an empty list.
const char* const kModerationTopic = R"({"id":"t1","categoryId":"c","title":"T","authorName":"A",
"createdAt":"2026-06-01T00:00:00Z","openReportCount":1})";

AdminPendingCounts adminCountsOf(std::initializer_list<std::pair<const char*, int64_t>> pairs)
{
    AdminPendingCounts counts;
    for (const auto& [id, n] : pairs)
        counts.set(QString::fromLatin1(id), n);
    return counts;
}

QStringList chipTitles(const AdminDashboardView& view)
{
    QStringList out;
    // Joins title and target, as in "Users: 6>users", so one list comparison covers wording,
    // target and order.
    for (const auto& chip : view.chips)
        out << chip.title + QLatin1Char('>') + chip.sectionId;
    return out;
}

// Lends a stack object to code that wants a shared_ptr. The deleter does nothing, since deleting
// an object that was not made with new is undefined behaviour; the object must outlive every copy
// of the pointer.
template <typename T>
std::shared_ptr<T> borrowed(T* object)
{
    return std::shared_ptr<T>(object, [](T*) {});
}

} // namespace

class TestAdminSections : public QObject {
    Q_OBJECT
private slots:
    void search_data();
    void search();
    void headerCounts();
    void dashboard_data();
    void dashboard();
    void dashboardCountsAreStored();
    void fallbacksInOrder();
    void labels();
};

void TestAdminSections::search_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("section");
    QTest::newRow("sync opens Users first") << "sync" << "users";
    QTest::newRow("status opens Users") << "status" << "users";
    QTest::newRow("forum") << "forum" << "discuss_moderation";
    QTest::newRow("audit padded in capitals") << " AUDIT " << "audit_log";
    // The words come from two separate keywords, so the match must not need both inside a single
    // one.
    QTest::newRow("across two keywords") << "approve deny" << "suggestion_review";
    QTest::newRow("title") << "operations st" << "operations";
    QTest::newRow("no match") << "zebra" << "";
    // Spaces alone must match nothing. A plain substring test would find the trimmed, empty query
    // in every section.
    QTest::newRow("blank") << "   " << "";
}

void TestAdminSections::search()
{
    QFETCH(QString, query);
    QFETCH(QString, section);
    const int index = adminSectionForQuery(query);
    // A negative index means no match and must be caught before at(), which needs a valid index.
    // The null QString used instead compares equal to the empty string in the table.
    QCOMPARE(index < 0 ? QString() : adminSections().at(index).id, section);
}

void TestAdminSections::headerCounts()
{
    // Three cases: a positive count, a negative one, and a count for a section whose title does
    // not show it.
    const auto counts = adminCountsOf({{"suggestion_review", 3}, {"discuss_moderation", -4}, {"operations", 7}});
    const auto& s = adminSections();
    // Sections are picked by position: 1 is the suggestion review, 3 operations, 4 moderation. A
    // new order in adminSections() needs new indexes here.
    QCOMPARE(adminSectionTitle(s[1], counts), QStringLiteral("Suggestion Review (3)"));
    QCOMPARE(counts.count(QStringLiteral("discuss_moderation")), 0);
    QCOMPARE(adminSectionTitle(s[4], counts), QStringLiteral("Discuss Moderation"));
    QCOMPARE(adminSectionTitle(s[3], counts), QStringLiteral("Operations Status"));
    AdminPendingCounts same = counts;
    // set() tells whether the stored value changed, and 3 over 3 does not.
    QVERIFY(!same.set(QStringLiteral("suggestion_review"), 3));
    QVERIFY(same.set(QStringLiteral("users"), 0));   // a missing entry differs from every number
}

void TestAdminSections::dashboard_data()
{
    QTest::addColumn<QString>("counts");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QStringList>("chips");
    QTest::newRow("nothing") << "" << "No open queues" << QStringList{};
    QTest::newRow("all zero") << "users=0,operations=0" << "No open queues" << QStringList{};
    // The total is 1 + 2 = 3. Chips follow the order of the sections, not that of the input, and
    // the two fixed ones come first once a queue is open.
    QTest::newRow("review and moderation")
        << "discuss_moderation=1,suggestion_review=2" << "3 open"
        << QStringList{"Open Operations>operations", "Open Audit>audit_log", "Suggestion Review: 2>suggestion_review",
                       "Discuss Moderation: 1>discuss_moderation"};
    // The operations count yields two chips with the same number but enters the total once.
    QTest::newRow("operations only")
        << "operations=4" << "4 open"
        << QStringList{"Open Operations>operations", "Open Audit>audit_log", "Operations Status: 4>operations",
                       "Resource issues: 4>operations"};
    // 6 + 1 = 7: beta names no section, so its 9 is neither added nor shown.
    QTest::newRow("users from the server first, unknown ids ignored")
        << "suggestion_review=1,users=6,beta=9" << "7 open"
        << QStringList{"Open Operations>operations", "Open Audit>audit_log", "Users: 6>users",
                       "Suggestion Review: 1>suggestion_review"};
}

void TestAdminSections::dashboard()
{
    QFETCH(QString, counts);
    QFETCH(QString, total);
    QFETCH(QStringList, chips);
    AdminPendingCounts pending;
    // Splits "users=6,beta=9" at the commas and each part at its equals sign. SkipEmptyParts makes
    // the empty string yield no pairs instead of one with an empty id.
    for (const QString& pair : counts.split(QLatin1Char(','), Qt::SkipEmptyParts))
        pending.set(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1).toLongLong());
    const auto view = adminDashboardView(adminSections(), pending);
    QCOMPARE(view.totalLabel, total);
    QCOMPARE(chipTitles(view), chips);
}

void TestAdminSections::dashboardCountsAreStored()
{
    // The dashboard answers, so its pairs come back in its own order and with -4 left negative. If
    // the fallback ran, the three missing files would turn up as operations 3. The two null
    // sources are not needed on this path.
    ScriptedDashboard dashboard;
    dashboard.answer = AdminDashboardSummary{{{QStringLiteral("users"), 6}, {QStringLiteral("operations"), -4}}};
    ScriptedOperations operations;
    operations.missing = 3;
    const auto pairs = runTask(loadAdminPendingCounts(AdminCountSources{borrowed(&dashboard), borrowed(&operations), nullptr, nullptr}));
    QCOMPARE(pairs, (std::vector<std::pair<QString, int64_t>>{{QStringLiteral("users"), 6}, {QStringLiteral("operations"), -4}}));
}

void TestAdminSections::fallbacksInOrder()
{
    // A fresh in-memory store replaces the shared one, so the token comes from this test and not
    // from the machine's own credentials.
    CredentialStore::setShared(std::make_unique<InMemoryCredentialStore>());
    runTask(CredentialStore::shared().write(QString::fromLatin1(AccessTokenStore::kKey), QStringLiteral("admin-token")));
    test::FakeHttpServer server;
    // The topic queue answers; the post queue cannot be read.
    server.respond(QStringLiteral("GET"), QStringLiteral("/api/v1/forum/admin/moderation"), 200,
                   QByteArray("{\"topics\":[") + kModerationTopic + "," + kModerationTopic + "],\"posts\":\"x\"}");
    // No answer is set, so summary() throws and each count has to come from its own source.
    ScriptedDashboard dashboard;
    ScriptedOperations operations;
    operations.missing = 2;
    operations.mismatched = 1;
    auto local = std::make_shared<InMemorySuggestionRepository>();
    UserSuggestion open;
    open.id = QStringLiteral("s1");
    open.status = SuggestionStatus::submitted;
    open.targetAppLink = QStringLiteral("zyv://verse/GEN/1/1");
    runTask(local->saveSuggestion(open));
    // The remote side refuses the connection, so the one submitted suggestion in the local
    // repository supplies the count of 1.
    AdminSuggestionRepository suggestions(
        local, std::make_shared<RemoteAdminSuggestionService>(ZYVApiConfig::forBaseUrl(test::FakeHttpServer::refusedBaseUrl())));
    RemoteForumRepository forum(ZYVApiConfig::forBaseUrl(server.baseUrl()));

    const auto pairs = runTask(loadAdminPendingCounts(AdminCountSources{borrowed(&dashboard), borrowed(&operations), borrowed(&suggestions), borrowed(&forum)}));
    QCOMPARE(dashboard.calls, 1);
    // Two topics are readable but "posts" is a string, so the moderation count is 0 and not 2:
    // half a queue is not passed off as a whole one. The order of the pairs is part of the check.
    QCOMPARE(pairs, (std::vector<std::pair<QString, int64_t>>{{QStringLiteral("suggestion_review"), 1},
                                                              {QStringLiteral("discuss_moderation"), 0},
                                                              {QStringLiteral("operations"), 3}}));
    // With a readable post queue, one topic and no posts give 1. Position 1 is the moderation pair
    // in the order checked above.
    test::FakeHttpServer readable;
    readable.respond(QStringLiteral("GET"), QStringLiteral("/api/v1/forum/admin/moderation"), 200,
                     QByteArray("{\"topics\":[") + kModerationTopic + "],\"posts\":[]}");
    RemoteForumRepository readableForum(ZYVApiConfig::forBaseUrl(readable.baseUrl()));
    QCOMPARE(runTask(loadAdminPendingCounts(AdminCountSources{borrowed(&dashboard), borrowed(&operations), borrowed(&suggestions), borrowed(&readableForum)}))
                 .at(1)
                 .second,
             1);
}

void TestAdminSections::labels()
{
    QCOMPARE(labelForId(QStringLiteral("missing_files")), QStringLiteral("Missing Files"));
    // Leading, trailing and doubled underscores leave no extra spaces.
    QCOMPARE(labelForId(QStringLiteral("_user__data_")), QStringLiteral("User Data"));
    QCOMPARE(optionalDateLabel(std::nullopt), QStringLiteral("No activity"));
    // A year below 1000 shows the padding to four digits. The time starts out local and goes
    // through UTC and back, so the expected text does not depend on the machine's zone.
    const QDateTime local(QDate(987, 3, 4), QTime(5, 6), Qt::LocalTime);
    QCOMPARE(dateTimeLabel(UtcTime::fromDateTime(local)), QStringLiteral("0987-03-04 05:06"));
}

// A Q_OBJECT class defined in a source file needs its generated moc code included after the class,
// which is why the include stands at the end.
ZYV_TEST_MAIN(TestAdminSections)
#include "tst_admin_sections.moc"
