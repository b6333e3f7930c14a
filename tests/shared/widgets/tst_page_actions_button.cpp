// The page actions button and its sheet: which targets show, the buttons of a tile, what each does,
// and the message a stored suggestion is confirmed with.
#include "core/links/app_link_route_target.h"
#include "core/links/link_route_args.h"
#include "core/suggestions/suggestion_repository.h"
#include "shared/widgets/page_actions_button.h"
#include "shared/widgets/page_actions_sheet.h"
#include "shared/widgets/suggestion_form_sheet.h"
#include "support/frame_harness.h"
#include "support/test_home.h"
#include "ui/service_entries.h"

#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace tst_page_actions_button {

namespace {

// Stores by answering with a fixed status.
class FakeStore final : public SuggestionRepository {
public:
    // Status put on the suggestion handed back. Set it before the form is submitted, since
    // createSuggestion reads it at that moment.
    SuggestionStatus answer = SuggestionStatus::pendingLocal;
    std::vector<UserSuggestion> created;
    QCoro::Task<UserSuggestion> createSuggestion(UserSuggestion s) override
    {
        // Records the suggestion before its status is overwritten, so created holds what the form
        // sent and not the fake's answer.
        created.push_back(s);
        s.status = answer;
        co_return s;
    }
    // Hands the suggestion back unchanged and records nothing. A form that stored through this
    // path would leave created empty and fail the size check in suggestionMessages.
    QCoro::Task<UserSuggestion> createSuggestionGuarded(UserSuggestion s, UserDataGuard) override
    {
        co_return s;
    }
    QCoro::Task<void> saveSuggestion(UserSuggestion) override { co_return; }
    void saveSuggestionGuarded(const UserSuggestion&, const UserDataGuard&) override {}
    // Both filters are ignored: the result is everything recorded so far.
    std::vector<UserSuggestion> suggestions(const std::vector<SuggestionStatus>&,
                                            const std::vector<SuggestionType>&) override
    {
        return created;
    }
    SuggestionMergeCounts mergeSuggestionsGuarded(const std::vector<UserSuggestion>&, const std::vector<UserSuggestion>&,
                                                  const UserDataGuard&) override
    {
        return {};
    }
};

// Without a store this is an empty std::function, so nothing is registered under the repository
// entry. That is the state in which a tile shows Suggest disabled.
std::function<void(ServiceContainer&)> withStore(bool store)
{
    if (!store)
        return {};
    return [](ServiceContainer& c) {
        c.addCreated<SuggestionRepository>(entries::kSuggestionRepository, [](ServiceContainer&) -> std::shared_ptr<SuggestionRepository> {
            return std::make_shared<FakeStore>();
        });
    };
}

// The fixed suggestion type is the one suggestionMessages later expects to find on the form, so
// change both together.
PageActionTarget target(QString label, QString link)
{
    PageActionTarget t;
    t.label = std::move(label);
    t.appLink = std::move(link);
    t.suggestionType = SuggestionType::lexiconAssociation;
    return t;
}

PageActionCopyOption::Resolver yields(std::optional<QString> text)
{
    // The inner lambda takes the text as a parameter instead of capturing it. Coroutine parameters
    // are copied into the coroutine frame, while captures stay in the lambda object, which here is
    // a temporary that is gone when the return statement ends.
    return [text] { return [](std::optional<QString> t) -> QCoro::Task<std::optional<QString>> { co_return t; }(text); };
}

struct Fixture {
    FrameHarness h;
    PageActionsButton* button = nullptr;
    // Counts runs of the callback given to the button; three actions in copyAndOpen must bring it
    // to 3.
    int before = 0;

    Fixture(std::vector<PageActionTarget> targets, bool allowSuggestions = true, bool store = true,
            bool displaySettings = false)
        : h(withStore(store), QSize(900, 700), displaySettings)
    {
        // The button needs a page to sit on. With this page alone the navigator's depth is 1, and
        // a sheet or another page on top makes it 2; the depth checks below count from here.
        h.push(QStringLiteral("/settings"));
        // The callback captures this, so a Fixture must stay where it was built: a copied or moved
        // one would leave the button counting in the old object.
        button = new PageActionsButton(std::move(targets), std::nullopt, allowSuggestions, [this] { ++before; }, h.top());
        button->move(20, 80);
        QCoreApplication::processEvents();
    }

    // Null whenever something other than the page actions sheet is on top, so the tests also use
    // it to see that the sheet has closed.
    PageActionsSheet* sheet() { return qobject_cast<PageActionsSheet*>(h.top()); }
    // Goes through a real click on the button, so a hidden button or a sheet that fails to open
    // shows up as null here.
    PageActionsSheet* open()
    {
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::processEvents();
        return sheet();
    }
    // Dereferences sheet(), so the sheet must be open. The lookup goes by object name and also
    // finds tiles nested in inner containers.
    QList<QWidget*> tiles() { return sheet()->findChildren<QWidget*>(QStringLiteral("pageActionTargetTile")); }
    // Matches the full button text and gives null when no button has it. The tile index must be
    // below tiles().size().
    QAbstractButton* tileButton(int tile, const QString& text)
    {
        for (auto* b : tiles().at(tile)->findChildren<QAbstractButton*>()) {
            if (b->text() == text)
                return b;
        }
        return nullptr;
    }
    // The cast holds just for a fixture built with store = true, where the container was given a
    // FakeStore.
    FakeStore& store() { return static_cast<FakeStore&>(h.services.get<SuggestionRepository>()); }
};

} // namespace

class TestPageActionsButton : public QObject {
    Q_OBJECT
private slots:
    void visibleTargets();
    void noVisibleTargetNoButton();
    void tileButtons_data();
    void tileButtons();
    void copyAndOpen();
    void blankCopyKeepsSheet();
    void discuss();
    void suggestionMessages_data();
    void suggestionMessages();
    void closingFormShowsNothing();
    void shots();
};

void TestPageActionsButton::visibleTargets()
{
    // Three ways to get a link: "Empty" has a blank one and drops out, "Lesson" has a resolver
    // without a result and falls back on its own appLink, and "Video" has no appLink but a
    // resolver that gives one. Two of the three targets stay, in their given order.
    PageActionTarget resolverNone = target(QStringLiteral("Lesson"), QStringLiteral("zyv://lesson/c/l"));
    resolverNone.appLinkResolver = [] { return std::optional<QString>(); };
    PageActionTarget resolverLink = target(QStringLiteral("Video"), QString());
    resolverLink.appLinkResolver = [] { return std::optional<QString>(QStringLiteral("zyv://lesson/c/l?t=42")); };
    Fixture f({target(QStringLiteral("Empty"), QStringLiteral("  ")), resolverNone, resolverLink});
    const auto visible = f.button->visibleTargets();
    QCOMPARE(visible.size(), size_t(2));
    QCOMPARE(visible[0].resolveAppLink(), QStringLiteral("zyv://lesson/c/l"));
    QCOMPARE(visible[1].resolveAppLink(), QStringLiteral("zyv://lesson/c/l?t=42"));
    QVERIFY(f.button->isVisible());
    QCOMPARE(f.button->accessibleName(), QStringLiteral("Page actions"));
    QVERIFY(f.open());
    QCOMPARE(f.h.navigator().top()->kind(), RouteKind::sheet);
    QCOMPARE(f.tiles().size(), 2);
    QVERIFY(f.sheet()->findChild<QLabel*>(QStringLiteral("sheetTitle"))->text() == QStringLiteral("Page actions"));
}

void TestPageActionsButton::noVisibleTargetNoButton()
{
    Fixture f({target(QStringLiteral("Empty"), QString())});
    QVERIFY(!f.button->isVisible());
    // The hidden button must still report a valid size hint.
    QCOMPARE(f.button->sizeHint().isValid(), true);
    // Visibility follows setTargets in both directions on the same button: one usable link shows
    // it, an empty list hides it again.
    f.button->setTargets({target(QStringLiteral("Topic"), QStringLiteral("zyv://forum/topic/t1"))});
    QVERIFY(f.button->isVisible());
    f.button->setTargets({});
    QVERIFY(!f.button->isVisible());
}

void TestPageActionsButton::tileButtons_data()
{
    QTest::addColumn<bool>("allow");
    QTest::addColumn<bool>("store");
    QTest::addColumn<QStringList>("buttons");   // "!" marks a disabled one
    // The two settings act differently. With suggestions off the Suggest button is absent even
    // though a store exists; with them on and no store it is there but disabled.
    QTest::newRow("suggestions off") << false << true << QStringList{"Copy link", "Copy gloss", "!Copy empty", "Show", "Discuss"};
    QTest::newRow("no store") << true << false
                              << QStringList{"Copy link", "Copy gloss", "!Copy empty", "Show", "Discuss", "!Suggest"};
    QTest::newRow("with store") << true << true
                                << QStringList{"Copy link", "Copy gloss", "!Copy empty", "Show", "Discuss", "Suggest"};
}

void TestPageActionsButton::tileButtons()
{
    QFETCH(bool, allow);
    QFETCH(bool, store);
    QFETCH(QStringList, buttons);
    PageActionTarget t = target(QStringLiteral("Haran"), QStringLiteral("zyv://maps/place/haran"));
    // The second option's text is a single space and it has no resolver, so there is nothing to
    // copy and its button is expected disabled.
    t.copyOptions = {{QStringLiteral("Copy gloss"), QStringLiteral("a city"), {}, QStringLiteral("translate")},
                     {QStringLiteral("Copy empty"), QStringLiteral(" "), {}, QStringLiteral("content_copy")}};
    t.onOpen = [] {};
    // Replaces the default label "Open", which copyAndOpen clicks on a target that sets none.
    t.openLabel = QStringLiteral("Show");
    Fixture f({t}, allow, store);
    QVERIFY(f.open());
    QStringList shown;
    // The lists are compared position by position, so the order of the buttons in the tile is
    // checked along with text and enabled state.
    for (auto* b : f.tiles().at(0)->findChildren<QAbstractButton*>())
        shown << (b->isEnabled() ? QString() : QStringLiteral("!")) + b->text();
    QCOMPARE(shown, buttons);
}

void TestPageActionsButton::copyAndOpen()
{
    int opened = 0;
    PageActionTarget t = target(QStringLiteral("H430"), QStringLiteral("zyv://strongs/H430"));
    // The fixed text is empty, but the resolver keeps the option usable. Its " God " must reach
    // the clipboard trimmed, as "God".
    t.copyOptions = {{QStringLiteral("Copy gloss"), QString(), yields(QStringLiteral(" God ")), QStringLiteral("translate")}};
    t.onOpen = [&opened] { ++opened; };
    Fixture f({t});

    QVERIFY(f.open());
    QTest::mouseClick(f.tileButton(0, QStringLiteral("Copy link")), Qt::LeftButton);
    // The action finishes through the event loop, so this polls until the sheet is no longer on
    // top. The clipboard and message checks rely on that.
    QTRY_VERIFY(!f.sheet());
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("zyv://strongs/H430"));
    QCOMPARE(f.h.snackText(), QStringLiteral("App link copied."));

    QVERIFY(f.open());
    QTest::mouseClick(f.tileButton(0, QStringLiteral("Copy gloss")), Qt::LeftButton);
    QTRY_VERIFY(!f.sheet());
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("God"));
    // The message is built from the option's label: "Copy gloss" gives "Copy gloss copied."
    QTRY_COMPARE_WITH_TIMEOUT(f.h.snackText(), QStringLiteral("Copy gloss copied."), 3000);   // after the one before

    QVERIFY(f.open());
    QTest::mouseClick(f.tileButton(0, QStringLiteral("Open")), Qt::LeftButton);
    QTRY_VERIFY(!f.sheet());
    QCOMPARE(opened, 1);
    QCOMPARE(f.before, 3);   // run before every action
}

void TestPageActionsButton::blankCopyKeepsSheet()
{
    PageActionTarget t = target(QStringLiteral("Pool"), QStringLiteral("zyv://game/zidiz"));
    // The option has a usable fixed text as well as a resolver that yields spaces. The resolver's
    // result counts even when blank, so "fallback" must not be copied either.
    t.copyOptions = {{QStringLiteral("Copy words"), QStringLiteral("fallback"), yields(QStringLiteral("   ")),
                      QStringLiteral("content_copy")}};
    Fixture f({t});
    // A known text on the clipboard makes an unwanted write visible, even a write of an empty
    // string.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QVERIFY(f.open());
    QTest::mouseClick(f.tileButton(0, QStringLiteral("Copy words")), Qt::LeftButton);
    // There is no event to wait for when nothing should happen, so the loop runs for 50 ms to give
    // a wrong copy, close or message time to appear.
    QTest::qWait(50);
    QVERIFY(f.sheet());
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    QVERIFY(f.h.snackText().isEmpty());
}

void TestPageActionsButton::discuss()
{
    PageActionTarget t = target(QStringLiteral("Lesson 1"), QString());
    // The link comes from the resolver alone, as appLink is empty. The forum page must therefore
    // receive the resolved link, with the target's label as title.
    t.appLinkResolver = [] { return std::optional<QString>(QStringLiteral("zyv://lesson/c1/l1")); };
    Fixture f({t});
    QVERIFY(f.open());
    QTest::mouseClick(f.tileButton(0, QStringLiteral("Discuss")), Qt::LeftButton);
    QTRY_COMPARE(f.h.navigator().top()->name(), QStringLiteral("/discuss"));
    const auto args = routeArgumentAs<ForumLinkedTopicRouteArgs>(f.h.navigator().top()->arguments());
    // The pointer is checked first because QVERIFY leaves the test on failure, before args is
    // dereferenced.
    QVERIFY(args);
    QCOMPARE(args->appLink, QStringLiteral("zyv://lesson/c1/l1"));
    QCOMPARE(args->title, QStringLiteral("Lesson 1"));
    QCOMPARE(f.h.navigator().depth(), 2);   // the sheet is gone
}

void TestPageActionsButton::suggestionMessages_data()
{
    // The status travels as an int and is cast back in the test, so the table does not depend on
    // the enum being usable as a test data type.
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::newRow("draft") << int(SuggestionStatus::draft) << "Suggestion draft saved.";
    QTest::newRow("submitted") << int(SuggestionStatus::submitted) << "Suggestion submitted.";
    QTest::newRow("pending local") << int(SuggestionStatus::pendingLocal) << "Suggestion saved locally for sync.";
    QTest::newRow("in review") << int(SuggestionStatus::inReview) << "Suggestion saved for review.";
}

void TestPageActionsButton::suggestionMessages()
{
    QFETCH(int, status);
    QFETCH(QString, message);
    Fixture f({target(QStringLiteral("H430"), QStringLiteral("zyv://strongs/H430"))});
    // Has to happen before the submit click. The message follows the status the store returns, so
    // each row changes the answer and nothing in the form.
    f.store().answer = static_cast<SuggestionStatus>(status);
    QVERIFY(f.open());
    QTest::mouseClick(f.tileButton(0, QStringLiteral("Suggest")), Qt::LeftButton);
    QTRY_VERIFY(qobject_cast<SuggestionFormSheet*>(f.h.top()));
    auto* form = qobject_cast<SuggestionFormSheet*>(f.h.top());
    QCOMPARE(f.h.navigator().depth(), 2);   // the page actions sheet closed first
    QCOMPARE(form->type(), SuggestionType::lexiconAssociation);
    // The test fills in no field: the form must be submittable as it opens, with type and link
    // already taken from the target.
    QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("submitButton")), Qt::LeftButton);
    QTRY_COMPARE(f.h.snackText(), message);
    QCOMPARE(f.h.navigator().depth(), 1);
    QCOMPARE(f.store().created.size(), size_t(1));
    // The target's link has to arrive on the stored suggestion; without it the record would not
    // say what it is about.
    QCOMPARE(f.store().created[0].targetAppLink, QStringLiteral("zyv://strongs/H430"));
}

void TestPageActionsButton::closingFormShowsNothing()
{
    Fixture f({target(QStringLiteral("H430"), QStringLiteral("zyv://strongs/H430"))});
    QVERIFY(f.open());
    QTest::mouseClick(f.tileButton(0, QStringLiteral("Suggest")), Qt::LeftButton);
    QTRY_VERIFY(qobject_cast<SuggestionFormSheet*>(f.h.top()));
    // Leaves the form without submitting. The store must then have recorded nothing and no message
    // may follow.
    QTest::mouseClick(f.h.top()->findChild<QToolButton*>(QStringLiteral("closeButton")), Qt::LeftButton);
    QTRY_COMPARE(f.h.navigator().depth(), 1);
    // The form is already gone at this point; the extra 50 ms would reveal a message that comes
    // late.
    QTest::qWait(50);
    QVERIFY(f.h.snackText().isEmpty());
    QVERIFY(f.store().created.empty());
}

void TestPageActionsButton::shots()
{
    // One tile with an icon, a copy option and an open action, and one with an icon alone, so the
    // pictures show a full tile beside a plain one.
    PageActionTarget lesson = target(QStringLiteral("Lesson 3: The construct state"), QStringLiteral("zyv://lesson/hebrew-1/l3"));
    lesson.icon = QStringLiteral("school");
    lesson.copyOptions = {{QStringLiteral("Copy title"), QStringLiteral("Lesson 3"), {}, QStringLiteral("content_copy")}};
    lesson.onOpen = [] {};
    PageActionTarget entry = target(QStringLiteral("H430"), QStringLiteral("zyv://strongs/H430"));
    entry.icon = QStringLiteral("menu_book");
    Fixture f({lesson, entry}, true, true, /*displaySettings=*/true);
    // The two callbacks open the sheet and pop it again, so the page is left as it was. This test
    // compares nothing itself.
    saveThemeShots(
        f.h, QStringLiteral("page-actions-sheet"), [&] { f.open(); }, [&] { f.h.navigator().pop(); });
}

ZYV_TEST_MAIN(TestPageActionsButton)
} // namespace tst_page_actions_button
#include "tst_page_actions_button.moc"
