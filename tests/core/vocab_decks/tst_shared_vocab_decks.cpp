/*
 * Drives sharing of decks against a fake HTTP server and a temporary user database. Tests store a
 * deck or prepare a server answer, run one call of the service, then look at both sides: the
 * request the server received and what the repository holds afterwards. Sign-in state is a token
 * in an in-memory credential store, and it decides whether a copy is requested from the server or
 * built locally. Failing calls are checked for their message or exception type and for leaving
 * local decks as they were.
 */
#include "platform/http/zyv_http_client.h"
#include "core/auth/access_token_store.h"
#include "core/user_data/user_database.h"
#include "core/user_data/vocab_deck_repository.h"
#include "core/vocab_decks/shared_vocab_deck_service.h"
#include "platform/credentials/credential_store.h"
#include "platform/json/json.h"
#include "platform/sqlite/database.h"
#include "support/fake_http_server.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <httplib.h>

#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace {

// Both paths contain d1, the id that SharedFixture::deck() gives its deck.
const QString kPublish = QStringLiteral("/api/v1/vocab-decks/d1/publish");
const QString kUnpublish = QStringLiteral("/api/v1/vocab-decks/d1/unpublish");

// The server is declared before the service because the service's configuration needs its base
// URL. Both clock lambdas read now at each call, so a test can move time between storing a deck
// and publishing it.
struct SharedFixture {
    TestHome home;
    std::unique_ptr<UserDatabase> database = UserDatabase::openAt(home.file(QStringLiteral("user.sqlite")));
    UtcTime now = *UtcTime::parse(QStringLiteral("2024-04-01T12:00:00.000Z"));
    SqliteVocabDeckRepository decks{*database, [this] { return now; }};
    FakeHttpServer server;
    SharedVocabDeckService service{decks, HttpSharedVocabDeckTransport(ZYVApiConfig::forBaseUrl(server.baseUrl())), {},
                                   [this] { return now; }};

    // The credential store is shared by the whole process. A new empty one for each fixture means
    // every test starts signed out, whatever an earlier one stored.
    SharedFixture() { CredentialStore::setShared(std::make_unique<InMemoryCredentialStore>()); }

    void signIn(const QString& token = QStringLiteral("tok-1"))
    {
        runTask(CredentialStore::shared().write(QString::fromLatin1(AccessTokenStore::kKey), token));
    }

    // Stores a deck with H1 live and H2 removed, so that publishing has one card to send and one
    // to leave out.
    VocabDeck deck(VocabDeckVisibility visibility, std::optional<QString> slug)
    {
        VocabDeck d;
        d.deckId = QStringLiteral("d1");
        d.name = QStringLiteral("Psalms");
        d.visibility = visibility;
        d.shareSlug = slug;
        d.createdAt = now;
        d.updatedAt = now;
        decks.saveDeck(d);
        for (const char* key : {"H1", "H2"}) {
            VocabDeckItem i;
            i.itemId = QString::fromLatin1(key);
            i.deckId = d.deckId;
            i.strongsKey = QString::fromLatin1(key);
            i.createdAt = now;
            i.updatedAt = now;
            decks.saveItem(i);
        }
        decks.removeItem(d.deckId, QStringLiteral("H2"));
        return d;
    }

    json bodyOf(const QString& path) { return jsonutil::parse(server.lastRequest(path).body); }
};

// Catches SharedVocabDeckException alone; any other exception passes through and fails the test.
// The fixed text for a call that succeeds differs from the expected messages, so a missing error
// is noticed too.
QString messageOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const SharedVocabDeckException& e) {
        return e.message();
    }
    return QStringLiteral("(no error)");
}

// The items hold three special cases: a lower-case key, a bare number that is not a card and has
// to be skipped, and a card without a sort order, which counts as 0. Two cards remain of three
// entries.
const char* kSharedDeck = R"({"sharedDeckId":"s-9","name":"Shared Psalms","description":"Songs","language":"hebrew",
  "defaultFormSource":"context","studyOrderMode":"curriculum","itemCount":2,"copiedCount":4,
  "items":[{"strongsKey":"h7225","gloss":"beginning","sortOrder":3,"notes":"n"},7,{"strongsKey":"G3056"}]})";

} // namespace

class TestSharedVocabDecks : public QObject {
    Q_OBJECT
private slots:
    void publishSendsDeckAndStoresAnswer_data();
    void publishSendsDeckAndStoresAnswer();
    void unpublishClearsSharing();
    void signedOutPublishSendsNothing();
    void errorTexts_data();
    void errorTexts();
    void malformedAnswersChangeNothing();
    void browseAndQuery();
    void copySignedOutBuildsLocally();
    void copySignedInAsksServer();
    void copyIsOneTransaction();
    void dotKeysSendNothing_data();
    void dotKeysSendNothing();
};

void TestSharedVocabDecks::publishSendsDeckAndStoresAnswer_data()
{
    QTest::addColumn<int>("visibility");
    QTest::addColumn<QString>("slug");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("sentVisibility");
    QTest::addColumn<QString>("sentSlug");   // "-": no key
    QTest::addColumn<int>("storedVisibility");
    QTest::addColumn<QString>("storedSlug");
    // Publishing a private deck asks for public visibility, since a shared deck cannot stay
    // private.
    QTest::newRow("private becomes public, slug trimmed")
        << int(VocabDeckVisibility::privateDeck) << "  psalms-1 " << R"({"sharedDeckId":"s-1","name":"P","visibility":"public","shareSlug":"psalms-1"})"
        << "public" << "psalms-1" << int(VocabDeckVisibility::publicDeck) << "psalms-1";
    // When the answer names no slug, the shared id s-1 is stored in its place, and the visibility
    // that was sent is kept.
    QTest::newRow("unlisted stays, answer without slug or visibility")
        << int(VocabDeckVisibility::unlisted) << "" << R"({"sharedDeckId":"s-1","name":"P"})" << "unlisted" << "-"
        << int(VocabDeckVisibility::unlisted) << "s-1";
    QTest::newRow("blank slug is not sent") << int(VocabDeckVisibility::publicDeck) << "   "
                                            << R"({"sharedDeckId":"s-2","name":"P","visibility":"public"})" << "public"
                                            << "-" << int(VocabDeckVisibility::publicDeck) << "s-2";
}

void TestSharedVocabDecks::publishSendsDeckAndStoresAnswer()
{
    QFETCH(int, visibility);
    QFETCH(QString, slug);
    QFETCH(QString, answer);
    SharedFixture f;
    f.signIn();
    f.server.respond("POST", kPublish, 200, answer.toUtf8());
    // An empty slug column means the deck has none, while a column of blanks is passed on as it
    // is, so that the service has to deal with it.
    const VocabDeck d = f.deck(VocabDeckVisibility(visibility), slug.isEmpty() ? std::nullopt : std::optional(slug));
    // The deck was saved 30 seconds earlier, so the update time checked below must come from
    // publishing.
    f.now = f.now.addSeconds(30);
    const VocabDeck published = runTask(f.service.publishDeck(d));

    const auto request = f.server.lastRequest(kPublish);
    QCOMPARE(request.header(QStringLiteral("authorization")), QStringLiteral("Bearer tok-1"));
    QCOMPARE(request.header(QStringLiteral("accept")), QStringLiteral("application/json"));
    const json body = jsonutil::parse(request.body);
    // The names are collected in the order they are met and compared as a list, so their order
    // counts as well. It is not alphabetical, which means the JSON type has to keep insertion
    // order.
    std::vector<std::string> keys;
    for (const auto& [key, value] : body.items())
        keys.push_back(key);
    QFETCH(QString, sentSlug);
    if (sentSlug == QLatin1String("-")) {
        QCOMPARE(keys, (std::vector<std::string>{"visibility", "deck", "items"}));
    } else {
        QCOMPARE(keys, (std::vector<std::string>{"visibility", "shareSlug", "deck", "items"}));
        QCOMPARE(QString::fromStdString(body["shareSlug"].get<std::string>()), sentSlug);
    }
    QTEST(QString::fromStdString(body["visibility"].get<std::string>()), "sentVisibility");
    QCOMPARE(body["deck"]["deck_id"].get<std::string>(), std::string("d1"));
    // Fixes the number of deck fields sent, so adding or dropping one in the request fails here.
    QCOMPARE(body["deck"].size(), size_t(13));
    QCOMPARE(body["items"].size(), size_t(1));   // live cards only
    QCOMPARE(body["items"][0]["strongs_key"].get<std::string>(), std::string("H1"));

    QTEST(int(published.visibility), "storedVisibility");
    QTEST(published.shareSlug.value_or(QString()), "storedSlug");
    QCOMPARE(published.updatedAt, f.now);
    // The returned deck and the stored one must be equal in full, not just in the fields checked
    // above.
    QCOMPARE(f.decks.deck(QStringLiteral("d1")), std::optional(published));
}

// The answer carries a shared id but no slug. Unlike publishing, unpublishing must not fall back
// to that id: the slug ends up empty.
void TestSharedVocabDecks::unpublishClearsSharing()
{
    SharedFixture f;
    f.signIn();
    f.server.respond("POST", kUnpublish, 200, R"({"sharedDeckId":"s-1","name":"P","visibility":"private"})");
    const VocabDeck d = f.deck(VocabDeckVisibility::publicDeck, QStringLiteral("psalms"));
    const VocabDeck after = runTask(f.service.unpublishDeck(d));
    QCOMPARE(after.visibility, VocabDeckVisibility::privateDeck);
    QVERIFY(!after.shareSlug);
    QCOMPARE(f.decks.deck(QStringLiteral("d1")), std::optional(after));
    QCOMPARE(f.server.lastRequest(kUnpublish).header(QStringLiteral("authorization")), QStringLiteral("Bearer tok-1"));
}

// Both calls have to stop before any request goes out, each with its own message, and the stored
// deck must stay as it was.
void TestSharedVocabDecks::signedOutPublishSendsNothing()
{
    SharedFixture f;
    f.signIn(QString());   // an empty token is signed out
    const VocabDeck d = f.deck(VocabDeckVisibility::privateDeck, std::nullopt);
    QCOMPARE(messageOf([&] { runTask(f.service.publishDeck(d)); }), QStringLiteral("Sign in before sharing a deck."));
    QCOMPARE(messageOf([&] { runTask(f.service.unpublishDeck(d)); }), QStringLiteral("Sign in before changing sharing."));
    QCOMPARE(f.server.requestCount(), 0);
    QCOMPARE(f.decks.deck(QStringLiteral("d1")), std::optional(d));
}

// The server's detail text is used when it has content after trimming. Blank detail or a body that
// is not JSON leads to the general message with the status number.
void TestSharedVocabDecks::errorTexts_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("message");
    QTest::newRow("detail trimmed") << 403 << R"({"detail":"  Deck is not yours. "})" << "Deck is not yours.";
    QTest::newRow("blank detail") << 409 << R"({"detail":"  "})" << "Shared deck request failed with status 409.";
    QTest::newRow("not JSON") << 500 << "<html>oops</html>" << "Shared deck request failed with status 500.";
}

void TestSharedVocabDecks::errorTexts()
{
    QFETCH(int, status);
    QFETCH(QString, body);
    QFETCH(QString, message);
    SharedFixture f;
    f.signIn();
    f.server.respond("POST", kPublish, status, body.toUtf8());
    const VocabDeck d = f.deck(VocabDeckVisibility::privateDeck, std::nullopt);
    QCOMPARE(messageOf([&] { runTask(f.service.publishDeck(d)); }), message);
    // A refused publish must not make the local deck public.
    QCOMPARE(f.decks.deck(QStringLiteral("d1")), std::optional(d));
}

// All four answers have status 200 but the wrong shape: an array for an object, a missing shared
// id, text for a number, a card without a key. Being signed in matters for the last one, because
// only then does copying use the POST request prepared for it.
void TestSharedVocabDecks::malformedAnswersChangeNothing()
{
    SharedFixture f;
    f.signIn();
    const VocabDeck d = f.deck(VocabDeckVisibility::publicDeck, QStringLiteral("p"));
    f.server.respond("POST", kPublish, 200, "[]");
    QVERIFY_THROWS_EXCEPTION(ZYVResponseFormatError, runTask(f.service.publishDeck(d)));
    f.server.respond("POST", kUnpublish, 200, R"({"name":"no id"})");
    QVERIFY_THROWS_EXCEPTION(ZYVResponseFormatError, runTask(f.service.unpublishDeck(d)));
    f.server.respond("GET", "/api/v1/vocab-decks/shared/k", 200, R"({"sharedDeckId":"s","name":"n","copiedCount":"many"})");
    QVERIFY_THROWS_EXCEPTION(ZYVResponseFormatError, runTask(f.service.sharedDeck(QStringLiteral("k"))));
    f.server.respond("POST", "/api/v1/vocab-decks/shared/k/copy", 200, R"({"deckId":"x","name":"n","items":[{"gloss":"no key"}]})");
    QVERIFY_THROWS_EXCEPTION(ZYVResponseFormatError, runTask(f.service.copySharedDeckToLocal(QStringLiteral("k"))));
    // Neither the published deck nor the number of decks may have changed, so the broken copy left
    // nothing behind.
    QCOMPARE(f.decks.deck(QStringLiteral("d1")), std::optional(d));
    QCOMPARE(f.decks.decks().size(), size_t(1));
}

void TestSharedVocabDecks::browseAndQuery()
{
    SharedFixture f;
    f.server.respond("GET", "/api/v1/vocab-decks/shared", 200,
                     QByteArray(R"({"decks":[)") + kSharedDeck + R"(,"skip me",{"sharedDeckId":"s-2","name":"Two"}]})");
    // A search text of blanks counts as no search, so the request goes out without a query.
    const auto all = runTask(f.service.sharedDecks(QStringLiteral("   ")));
    QVERIFY(f.server.lastRequest().query.isEmpty());
    // Three entries were sent, and the plain string among them is skipped instead of spoiling the
    // list.
    QCOMPARE(all.size(), size_t(2));
    QCOMPARE(all[0].name, QStringLiteral("Shared Psalms"));
    QCOMPARE(all[0].defaultFormSource, VocabPromptMode::context);
    QCOMPARE(all[0].items.size(), size_t(2));
    QCOMPARE(all[0].items[0].sortOrder, int64_t(3));
    // The second deck was sent with no more than an id and a name, so these are the defaults for
    // the rest.
    QCOMPARE(all[1].visibility, QStringLiteral("unlisted"));
    QVERIFY(all[1].items.empty());
    runTask(f.service.sharedDecks(QStringLiteral(" psalms ")));
    QCOMPARE(f.server.lastRequest().query.value(QStringLiteral("q")), QStringLiteral("psalms"));
    QVERIFY(f.server.lastRequest().header(QStringLiteral("authorization")).isEmpty());
    // A share key is one path segment.
    f.server.respond("GET", "/api/v1/vocab-decks/shared/a/b c", 200, kSharedDeck);
    // The key is trimmed first, then its slash becomes %2F and its space %20. Left as it was, the
    // slash would split the key into two path segments. The answer is registered under the decoded
    // path, while target shows what was really sent.
    QCOMPARE(runTask(f.service.sharedDeck(QStringLiteral(" a/b c "))).sharedDeckId, QStringLiteral("s-9"));
    QCOMPARE(f.server.lastRequest().target, QStringLiteral("/api/v1/vocab-decks/shared/a%2Fb%20c"));
}

// Without a token, one GET fetches the shared deck and the copy is made here: a new deck id, s-9
// kept as the source, and private visibility with no slug, so the copy is not shared itself.
void TestSharedVocabDecks::copySignedOutBuildsLocally()
{
    SharedFixture f;
    f.server.respond("GET", "/api/v1/vocab-decks/shared/psalms", 200, kSharedDeck);
    const VocabDeck copy = runTask(f.service.copySharedDeckToLocal(QStringLiteral("psalms")));
    QCOMPARE(f.server.requestCount(), 1);
    QVERIFY(f.server.lastRequest().header(QStringLiteral("authorization")).isEmpty());
    QVERIFY(copy.deckId != QStringLiteral("s-9"));
    QCOMPARE(copy.sourceDeckId, std::optional<QString>(QStringLiteral("s-9")));
    QCOMPARE(copy.name, QStringLiteral("Shared Psalms"));
    QCOMPARE(copy.language, std::optional(BiblicalLanguage::hebrew));
    QCOMPARE(copy.defaultPromptMode, VocabPromptMode::context);
    QCOMPARE(copy.studyOrderMode, VocabDeckStudyOrderMode::curriculum);
    QCOMPARE(copy.visibility, VocabDeckVisibility::privateDeck);
    QVERIFY(!copy.shareSlug);
    // Read back from the repository, because the returned deck carries no cards. They arrive by
    // sort order, not in the order of the answer.
    const auto cards = f.decks.items(copy.deckId);
    QCOMPARE(cards.size(), size_t(2));
    QCOMPARE(cards[0].strongsKey, QStringLiteral("G3056"));   // sort order 0 first
    QCOMPARE(cards[1].strongsKey, QStringLiteral("H7225"));   // stored upper-cased
    QCOMPARE(cards[1].notes, std::optional<QString>(QStringLiteral("n")));
    for (const auto& card : cards) {
        QCOMPARE(card.addedFrom, std::optional<QString>(QStringLiteral("shared_deck_copy")));
        QCOMPARE(card.createdAt, f.now);
    }
    QVERIFY(cards[0].itemId != cards[1].itemId);
}

void TestSharedVocabDecks::copySignedInAsksServer()
{
    SharedFixture f;
    f.signIn();
    // The entries test the defaults: the first lacks an update time, the second lacks an id and a
    // creation time and has an unreadable update time, and the null is skipped.
    f.server.respond("POST", "/api/v1/vocab-decks/shared/psalms/copy", 200, R"({"deckId":"srv-1","ownerUserId":"u1",
        "name":"Psalms","sourceDeckId":"s-9","createdAt":"2024-01-01T00:00:00Z","visibility":"public",
        "items":[{"itemId":"i1","strongsKey":"H1","createdAt":"2024-01-02T00:00:00.000Z"},
                 {"strongsKey":"h2","addedFrom":"read","sortOrder":1,"updatedAt":"bad"},null]})");
    const VocabDeck copy = runTask(f.service.copySharedDeckToLocal(QStringLiteral("psalms")));
    QCOMPARE(f.server.lastRequest().header(QStringLiteral("authorization")), QStringLiteral("Bearer tok-1"));
    // Here the deck id comes from the server, unlike in the signed-out copy.
    QCOMPARE(copy.deckId, QStringLiteral("srv-1"));
    QCOMPARE(copy.ownerUserId, std::optional<QString>(QStringLiteral("u1")));
    // The answer says public, yet a copy is stored as private.
    QCOMPARE(copy.visibility, VocabDeckVisibility::privateDeck);
    // The answer has no update time for the deck, so the creation time takes its place; the first
    // card follows the same rule.
    QCOMPARE(copy.updatedAt, copy.createdAt);
    const auto cards = f.decks.items(QStringLiteral("srv-1"));
    QCOMPARE(cards.size(), size_t(2));
    QCOMPARE(cards[0].itemId, QStringLiteral("i1"));
    QCOMPARE(cards[0].addedFrom, std::optional<QString>(QStringLiteral("shared_deck_copy")));
    QCOMPARE(cards[0].updatedAt, cards[0].createdAt);
    QCOMPARE(cards[1].strongsKey, QStringLiteral("H2"));
    QCOMPARE(cards[1].addedFrom, std::optional<QString>(QStringLiteral("read")));
    // With no creation time in the answer, the service's clock supplies it.
    QCOMPARE(cards[1].createdAt, f.now);
}

void TestSharedVocabDecks::copyIsOneTransaction()
{
    SharedFixture f;
    // The trigger makes the database refuse G3056, the second card of kSharedDeck. Were deck and
    // cards saved in separate transactions, the deck would already be stored when the error comes.
    f.database->database().execScript(QStringLiteral(
        "CREATE TRIGGER refuse_card BEFORE INSERT ON vocab_deck_items WHEN NEW.strongs_key = 'G3056' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    f.server.respond("GET", "/api/v1/vocab-decks/shared/psalms", 200, kSharedDeck);
    QVERIFY_THROWS_EXCEPTION(sql::SqliteError, runTask(f.service.copySharedDeckToLocal(QStringLiteral("psalms"))));
    QVERIFY(f.decks.decks().empty());
}

// After trimming, these keys are empty, "." or "..". As path segments, the dots stand for the
// current and the parent level, so the address could end up at another endpoint.
void TestSharedVocabDecks::dotKeysSendNothing_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("blank") << "   ";
    QTest::newRow("dot") << " . ";
    QTest::newRow("dot dot") << "..";
}

void TestSharedVocabDecks::dotKeysSendNothing()
{
    QFETCH(QString, key);
    SharedFixture f;
    // Signed in, so that publish and unpublish are refused because of the key and not for a
    // missing token.
    f.signIn();
    QCOMPARE(messageOf([&] { runTask(f.service.sharedDeck(key)); }), QStringLiteral("Shared deck not found."));
    QCOMPARE(messageOf([&] { runTask(f.service.copySharedDeckToLocal(key)); }), QStringLiteral("Shared deck not found."));
    VocabDeck d = f.deck(VocabDeckVisibility::privateDeck, std::nullopt);
    // Only the copy in memory gets the odd id; the stored deck stays d1, which is why one deck is
    // still counted at the end.
    d.deckId = key;
    QCOMPARE(messageOf([&] { runTask(f.service.publishDeck(d)); }), QStringLiteral("Shared deck not found."));
    QCOMPARE(messageOf([&] { runTask(f.service.unpublishDeck(d)); }), QStringLiteral("Shared deck not found."));
    QCOMPARE(f.server.requestCount(), 0);
    QCOMPARE(f.decks.decks().size(), size_t(1));
}

ZYV_TEST_MAIN(TestSharedVocabDecks)
#include "tst_shared_vocab_decks.moc"
