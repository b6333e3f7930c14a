/*
 * Drives the audit log section against a local fake server and reads the outcome from its widgets
 * by object name. AuditFixture sets up credentials, server, repository and page in that order, and
 * its constructor returns after the first load has ended. Tests then change the filters or the
 * sign-in state, call waitForLoad() and check either the query of the last request or the labels
 * shown.
 */
#include "core/admin/admin_content_patch_repository.h"
#include "core/auth/access_token_store.h"
#include "features/admin/audit_log_section.h"
#include "platform/credentials/credential_store.h"
#include "support/fake_http_server.h"
#include "support/frame_harness.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace zyv;
using zyv::test::FakeHttpServer;
using zyv::test::waitUntil;

namespace {

const QString kAuditPath = QStringLiteral("/api/v1/admin/content-patches/audit");

// Builds a JSON array of records that differ only in auditId (a0, a1 and so on) and share one
// domain. A count of 0 gives an empty array.
QByteArray auditRecords(int count, const char* domain)
{
    QByteArray out = "[";
    for (int i = 0; i < count; ++i)
        out += QByteArray(i ? "," : "") + R"({"auditId":"a)" + QByteArray::number(i) + R"(","actorUserId":"u-admin",)" +
               R"("timestamp":"2026-06-01T10:00:00Z","action":"patch.create","domain":")" + domain +
               R"(","targetId":"GEN:1:1"})";
    return out + "]";
}

// Members are destroyed in reverse order, so the harness and its widgets go before the repository
// and the server they use. The service container holds a plain pointer to the repository; keep
// harness declared after patches.
struct AuditFixture {
    test::TestHome home;
    FakeHttpServer server;
    std::shared_ptr<RemoteAdminContentPatchRepository> patches;
    std::unique_ptr<test::FrameHarness> harness;
    AuditLogSection* section = nullptr;

    explicit AuditFixture(const QByteArray& answer, bool signedIn = true)
    {
        // The store must be ready before the section is built further down, since building it
        // starts the first load. With signedIn false the store stays empty.
        CredentialStore::setShared(std::make_unique<InMemoryCredentialStore>());
        if (signedIn)
            test::runTask(CredentialStore::shared().write(QString::fromLatin1(AccessTokenStore::kKey), QStringLiteral("t")));
        server.respond(QStringLiteral("GET"), kAuditPath, 200, answer);
        patches = std::make_shared<RemoteAdminContentPatchRepository>(ZYVApiConfig::forBaseUrl(server.baseUrl()));
        harness = std::make_unique<test::FrameHarness>([this](ServiceContainer& services) {
            services.addValue<AdminContentPatchRepository>(entries::kAdminContentPatchRepository, patches.get());
        });
        harness->push(QStringLiteral("admin"));
        auto* page = harness->top();
        auto* layout = new QVBoxLayout(page);
        // The page owns the section as its Qt parent, so the plain pointer kept here is valid no
        // longer than the harness.
        section = new AuditLogSection(harness->services, page);
        layout->addWidget(section);
        waitForLoad();
    }

    // Waits for the search started last to be shown.
    void waitForLoad() const { QVERIFY(waitUntil([&] { return !section->isLoading(); })); }

    // Chip 0 is the number of records, chip 1 the number of distinct domains.
    QString chip(int index) const
    {
        return section->findChildren<QLabel*>(QStringLiteral("admin.metricChip.value")).at(index)->text();
    }
    QStringList subtitles() const
    {
        QStringList out;
        // Takes the full text, because what the label displays may be clamped to its space.
        for (auto* label : section->findChildren<AdminClampedText*>(QStringLiteral("admin.audit.subtitle")))
            out << label->fullText();
        return out;
    }
};

} // namespace

class TestAuditLogSection : public QObject {
    Q_OBJECT
private slots:
    void searchesAndClears();
    void recordLines();
    void countsRecordsAndDomains();
    void failureAndEmpty();
};

void TestAuditLogSection::searchesAndClears()
{
    AuditFixture f(auditRecords(1, "strongs"));
    // Unset filters are left out of the query rather than sent blank, so just the limit remains.
    QCOMPARE(f.server.lastRequest(kAuditPath).target, kAuditPath + QStringLiteral("?limit=100"));

    // The text is in place before the domain changes, so the search that follows carries both.
    // Spaces around it are trimmed: " patch " is sent as q=patch.
    f.section->searchField()->setText(QStringLiteral(" patch "));
    f.section->setDomain(AdminContentDomain::bibleWord);
    f.waitForLoad();
    QCOMPARE(f.server.lastRequest(kAuditPath).target, kAuditPath + QStringLiteral("?domain=bible_word&q=patch&limit=100"));
    auto* menu = f.section->findChild<QComboBox*>(QStringLiteral("admin.audit.domain"));
    QCOMPARE(menu->currentText(), QStringLiteral("Bible Word"));
    QCOMPARE(menu->itemText(menu->count() - 1), QStringLiteral("User Data"));

    // Clear resets the text and the domain together and searches again without a further submit.
    f.section->findChild<QPushButton*>(QStringLiteral("admin.audit.clear"))->click();
    f.waitForLoad();
    QCOMPARE(f.server.lastRequest(kAuditPath).target, kAuditPath + QStringLiteral("?limit=100"));
    QCOMPARE(menu->currentText(), QStringLiteral("All domains"));
    QVERIFY(f.section->searchField()->text().isEmpty());

    // Submitting the field searches again.
    QTest::keyClicks(f.section->searchField(), QStringLiteral("ada"));
    // The text was typed into the field that Clear emptied, so q=ada on its own shows that neither
    // the old text nor the old domain is left.
    QTest::keyClick(f.section->searchField(), Qt::Key_Return);
    f.waitForLoad();
    QCOMPARE(f.server.lastRequest(kAuditPath).target, kAuditPath + QStringLiteral("?q=ada&limit=100"));
}

void TestAuditLogSection::recordLines()
{
    // The first record has each optional part. The second lacks patch, batch and summary and names
    // a domain the client does not know.
    AuditFixture f(R"([{"auditId":"a1","actorUserId":"u-admin","timestamp":"2026-06-01T10:00:00Z","action":"patch.create",
"domain":"bible_word","targetId":"GEN:1:1","patchId":"p-1","publishBatchId":"b-2","summary":"gloss fixed"},
{"auditId":"a2","actorUserId":"u-ada","timestamp":"2026-06-01T10:00:00Z","action":"support.repair","domain":"lexicon",
"targetId":"u-ruth"}])");
    // Formatted through the shared helper, so the expected text follows the time zone of the
    // machine.
    const QString when = dateTimeLabel(*UtcTime::parse(QStringLiteral("2026-06-01T10:00:00Z")));
    // A missing part drops out together with its separator, and a missing summary drops the third
    // line.
    QCOMPARE(f.subtitles(),
             QStringList({"Bible Word - GEN:1:1 - p-1 - b-2\nActor u-admin - " + when + "\ngloss fixed",
                          "User Data - u-ruth\nActor u-ada - " + when}));
    QStringList actions;
    for (auto* label : f.section->findChildren<QLabel*>(QStringLiteral("admin.audit.action")))
        actions << label->text();
    QCOMPARE(actions, QStringList({"patch.create", "support.repair"}));
    QCOMPARE(f.chip(1), QStringLiteral("2"));   // an unknown domain counts as user data
}

void TestAuditLogSection::countsRecordsAndDomains()
{
    // Twenty records of one domain tell the two chips apart: 20 records, 1 domain.
    AuditFixture f(auditRecords(20, "map_data"));
    QCOMPARE(f.chip(0), QStringLiteral("20"));
    QCOMPARE(f.chip(1), QStringLiteral("1"));
}

void TestAuditLogSection::failureAndEmpty()
{
    // The server would answer with an empty list, but without a token the section must show the
    // sign-in message and send nothing.
    AuditFixture f("[]", /*signedIn=*/false);
    auto* message = f.section->findChild<QLabel*>(QStringLiteral("admin.error.message"));
    QVERIFY(message);
    QCOMPARE(message->text(), QStringLiteral("Sign in as an admin first."));
    QCOMPARE(f.server.requestCount(), 0);

    // The token is stored after the section was built, so the retry works only if the load looks
    // it up anew.
    test::runTask(CredentialStore::shared().write(QString::fromLatin1(AccessTokenStore::kKey), QStringLiteral("t")));
    f.section->findChild<QPushButton*>(QStringLiteral("admin.error.retry"))->click();
    f.waitForLoad();
    // The message widget must have left the widget tree. If it were merely hidden, findChild would
    // still return it.
    QVERIFY(!f.section->findChild<QLabel*>(QStringLiteral("admin.error.message")));
    QStringList lines;
    for (auto* label : f.section->findChildren<QLabel*>(QStringLiteral("admin.emptyLine")))
        lines << label->text();
    // The page may hold other empty lines, so the text is searched for in the list, and a failure
    // prints the lines found.
    QVERIFY2(lines.contains(QStringLiteral("No audit records match.")), qPrintable(lines.join(QLatin1Char('|'))));
}

ZYV_TEST_MAIN(TestAuditLogSection)
#include "tst_audit_log_section.moc"
