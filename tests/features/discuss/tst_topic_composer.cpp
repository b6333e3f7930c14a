/*
 * Drives the dialog for writing a new topic together with a real draft store. Each test gets a new
 * database in its own temporary home, and dialogs receive a ManualCountdown, so the autosave delay
 * passes when a test advances it and not with real time. Edits start that countdown; when it runs
 * out, on submit or when the dialog is destroyed, the draft goes into the store, where the tests
 * read it back. Submitting also hands the finished topic to onDone if title and body are long
 * enough.
 */
#include "features/discuss/topic_composer_dialog.h"

#include "core/user_data/user_database.h"
#include "platform/async/spawn.h"
#include "support/frame_harness.h"
#include "support/manual_countdown.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace zyv;
using zyv::test::ManualCountdown;

namespace {

using namespace std::chrono_literals;

ForumCategory category(const char* id, const char* title)
{
    return ForumCategory{QString::fromLatin1(id), QString::fromLatin1(title), QString(), 0};
}

// The order counts: the first entry is the fallback when no usable category is given, and
// autosaveAfterTheLastChange picks community by its index 1.
std::vector<ForumCategory> boardCategories()
{
    return {category("bible_language", "Bible & Language"), category("community", "Community"),
            category("technical", "Support")};
}

// Category and type differ from those a blank composer starts with, bible_language and discussion,
// so a test can tell a loaded draft from an untouched dialog.
ForumTopicLocalDraft storedDraft()
{
    ForumTopicLocalDraft d;
    d.categoryId = QStringLiteral("technical");
    d.title = QStringLiteral("Stored title");
    d.body = QStringLiteral("Stored body");
    d.topicType = ForumTopicType::question;
    d.linkTargets = {QStringLiteral("zyv://strongs/H7225")};
    d.sourceAppLink = QStringLiteral("zyv://strongs/H7225");
    d.updatedAt = *UtcTime::parse(QStringLiteral("2026-06-01T00:00:00Z"));
    return d;
}

// Several lists of this name can be in the widget tree, since one that was closed may not be
// deleted yet. The visible one is returned, or null when no list is open.
QListWidget* shownDraftList(QWidget& window)
{
    for (auto* list : window.findChildren<QListWidget*>(QStringLiteral("savedDraftList")))
        if (list->isVisible())
            return list;
    return nullptr;
}

} // namespace

class TestTopicComposer : public QObject {
    Q_OBJECT
private slots:
    // QTest calls this before each test function and each data row, so drafts stored by one row
    // cannot reach the next.
    void init()
    {
        m_home = std::make_unique<zyv::test::TestHome>();
        m_db = UserDatabase::openAt(m_home->file(QStringLiteral("user.sqlite")));
        m_store = std::make_shared<ForumTopicDraftStore>(*m_db);
    }
    void cleanup()
    {
        // Taken down in the reverse order of init: the store works on the database, and the
        // database file lies in the home directory.
        m_store.reset();
        m_db.reset();
        m_home.reset();
    }

    void openingCategory_data()
    {
        QTest::addColumn<QString>("initial");
        QTest::addColumn<bool>("withDraft");
        QTest::addColumn<QString>("expected");
        QTest::newRow("given") << "community" << false << "community";
        // An initial category that is not on the board is ignored and the first one is taken.
        // applyLocalDraft behaves differently and keeps such an id.
        QTest::newRow("not offered") << "elsewhere" << false << "bible_language";
        // The draft's category counts when no initial category is given.
        QTest::newRow("the draft's") << "" << true << "technical";
        QTest::newRow("the first") << "" << false << "bible_language";
    }
    void openingCategory()
    {
        QFETCH(QString, initial);
        QFETCH(bool, withDraft);
        QFETCH(QString, expected);
        TopicComposerProps props = propsWith();
        // An empty column leaves the optional unset, which is not the same as passing an empty id.
        if (!initial.isEmpty())
            props.initialCategoryId = initial;
        if (withDraft)
            props.initialDraft = storedDraft();
        TopicComposerDialog dialog(props, std::make_unique<ManualCountdown>());
        QCOMPARE(dialog.categoryId(), expected);
        QCOMPARE(dialog.categoryBox()->currentData().toString(), expected);
    }

    void openingFillsWithoutAnAutosave()
    {
        TopicComposerProps props = propsWith();
        props.initialDraft = storedDraft();
        // The draft already holds the first of these links. The field must show it once, followed
        // by the new one, with one link on each line.
        props.initialLinkTargets = {QStringLiteral("zyv://strongs/H7225"), QStringLiteral("zyv://verse/GEN/1/1")};
        TopicComposerDialog dialog(props, std::make_unique<ManualCountdown>());
        QCOMPARE(dialog.linksField()->toPlainText(), QStringLiteral("zyv://strongs/H7225\nzyv://verse/GEN/1/1"));
        QCOMPARE(dialog.titleField()->text(), QStringLiteral("Stored title"));
        QVERIFY(dialog.typeButton(ForumTopicType::question)->isChecked());
        // A value of -1 means that no countdown is running. Filling the fields on opening must not
        // pass for typing, or merely opening the dialog would store a draft.
        QCOMPARE(dialog.autosave().remaining().count(), -1);
        // Stored title has 12 characters, so the counter has to follow text set on opening too.
        QCOMPARE(dialog.titleCounter()->text(), QStringLiteral("12/160"));
    }

    void validation_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("titleError");
        QTest::addColumn<QString>("bodyError");
        // After trimming, the title has 5 characters and the body 2, each one short of its
        // minimum. Both errors must appear at once rather than one after the other.
        QTest::newRow("five and two") << " abcde " << " ab " << "Enter a title." << "Enter a post.";
        QTest::newRow("six and three") << "abcdef" << "abc" << "" << "";
    }
    void validation()
    {
        QFETCH(QString, title);
        QFETCH(QString, body);
        QFETCH(QString, titleError);
        QFETCH(QString, bodyError);
        TopicComposerDialog dialog(propsWith(), std::make_unique<ManualCountdown>());
        std::optional<ForumTopicDraft> posted;
        dialog.onDone = [&](std::optional<ForumTopicDraft> d) { posted = d; };
        dialog.titleField()->setText(title);
        dialog.bodyField()->setPlainText(body);
        dialog.submit();
        // A hidden error is read as an empty string, so text left in a hidden label does not
        // matter. The dialog is not shown, which is why isHidden is used.
        QCOMPARE(dialog.titleError()->isHidden() ? QString() : dialog.titleError()->text(), titleError);
        QCOMPARE(dialog.bodyError()->isHidden() ? QString() : dialog.bodyError()->text(), bodyError);
        // onDone is called when both fields pass, and not at all otherwise.
        QCOMPARE(posted.has_value(), titleError.isEmpty() && bodyError.isEmpty());
    }

    void formatting_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("caret");
        // Positions 4 to 11 select the word created. The caret ends up behind the closing marks: 4
        // + 2 + 7 + 2 = 15.
        QTest::newRow("bold word") << "God created the heavens" << 4 << 11 << "**" << "**"
                                   << "God **created** the heavens" << 15;
        // A start of -1 leaves the caret where setPlainText put it. With nothing selected the two
        // marks are inserted side by side.
        QTest::newRow("italic empty") << "" << -1 << -1 << "_" << "_" << "__" << 2;
        // Equal start and end give a caret without a selection. It ends behind the closing tag: 1
        // + 3 + 4 = 8.
        QTest::newRow("underline at caret") << "ab" << 1 << 1 << "<u>" << "</u>" << "a<u></u>b" << 8;
    }
    void formatting()
    {
        QFETCH(QString, text);
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(QString, prefix);
        QFETCH(QString, suffix);
        QFETCH(QString, expected);
        QFETCH(int, caret);
        TopicComposerDialog dialog(propsWith(), std::make_unique<ManualCountdown>());
        dialog.bodyField()->setPlainText(text);
        if (start >= 0) {
            QTextCursor cursor = dialog.bodyField()->textCursor();
            cursor.setPosition(start);
            cursor.setPosition(end, QTextCursor::KeepAnchor);
            // textCursor returns a copy, so the selection takes effect once it is set back on the
            // field.
            dialog.bodyField()->setTextCursor(cursor);
        }
        // Setting the text is not an edit that the undo button covers; the wrap that follows is.
        QVERIFY(!dialog.undoButton()->isEnabled());
        dialog.wrapBodySelection(prefix, suffix);
        QCOMPARE(dialog.bodyField()->toPlainText(), expected);
        QCOMPARE(dialog.bodyField()->textCursor().position(), caret);
        QVERIFY(!dialog.bodyField()->textCursor().hasSelection());
        // One level of undo: back to the text before, then nothing more to undo.
        QVERIFY(dialog.undoButton()->isEnabled());
        dialog.undoBodyEdit();
        QCOMPARE(dialog.bodyField()->toPlainText(), text);
        QVERIFY(!dialog.undoButton()->isEnabled());
    }

    void autosaveAfterTheLastChange()
    {
        auto countdown = std::make_unique<ManualCountdown>();
        // Taken before the move. The dialog owns the countdown from then on, so this pointer is
        // good for as long as the dialog exists.
        ManualCountdown* clock = countdown.get();
        TopicComposerDialog dialog(propsWith(), std::move(countdown));
        // A category alone stores nothing.
        dialog.categoryBox()->setCurrentIndex(1);
        // Changing the index from code does not emit activated, the signal Qt sends for a choice
        // made by the user, so the test emits it itself.
        emit dialog.categoryBox()->activated(1);
        clock->advance(1000ms);
        QVERIFY(!m_store->currentDraft());
        // The kind starts the countdown; 450 ms later the draft holds the category too.
        dialog.typeButton(ForumTopicType::question)->click();
        // One millisecond short of the delay nothing may be stored; the next step completes 449 +
        // 1 = 450 and the draft has to be there at once.
        clock->advance(449ms);
        QVERIFY(!m_store->currentDraft());
        clock->advance(1ms);
        const auto stored = m_store->currentDraft();
        QVERIFY(stored);
        QCOMPARE(stored->categoryId, QStringLiteral("community"));
        QCOMPARE(stored->topicType, ForumTopicType::question);
    }

    void savedDraftsLoadAndClear()
    {
        TopicComposerProps props = propsWith();
        props.initialLinkTargets = {QStringLiteral("zyv://verse/GEN/1/1")};
        TopicComposerDialog dialog(props, std::make_unique<ManualCountdown>());
        dialog.titleField()->setText(QStringLiteral("First idea"));
        dialog.saveDraftFile();
        dialog.saveDraftFile();
        // Saving twice without a change still adds two entries: a saved draft is not merged with
        // an equal one.
        QCOMPARE(m_store->savedDrafts().size(), size_t(2));
        // Saving to the list also updates the current draft and stops the pending countdown, so no
        // second write follows.
        QCOMPARE(m_store->currentDraft()->title, QStringLiteral("First idea"));
        QCOMPARE(dialog.autosave().remaining().count(), -1);

        ForumTopicLocalDraft other = storedDraft();
        // An id that the board does not offer. Loading must keep it instead of quietly moving the
        // draft to another category.
        other.categoryId = QStringLiteral("not-offered");
        dialog.applyLocalDraft(other);
        QCOMPARE(dialog.categoryId(), QStringLiteral("not-offered"));
        QCOMPARE(dialog.bodyField()->toPlainText(), QStringLiteral("Stored body"));
        // The draft's links replace those in the field, so the verse link given on opening is gone
        // here.
        QCOMPARE(dialog.linksField()->toPlainText(), QStringLiteral("zyv://strongs/H7225"));

        dialog.clearDraft();
        QVERIFY(!m_store->currentDraft());
        QCOMPARE(dialog.titleField()->text(), QString());
        // Clearing returns to the state on opening and not to a blank form: the initial link comes
        // back, and category and type return to their defaults.
        QCOMPARE(dialog.linksField()->toPlainText(), QStringLiteral("zyv://verse/GEN/1/1"));
        QCOMPARE(dialog.categoryId(), QStringLiteral("bible_language"));
        QCOMPARE(dialog.topicType(), ForumTopicType::discussion);
    }

    // "Load Draft" lists the saved drafts newest first, a blank title as "Untitled draft"; picking one
    // fills the composer and makes it the current draft; Cancel changes nothing.
    void loadDraftList()
    {
        zyv::test::FrameHarness frame;
        // Kept as a raw pointer because the dialog is handed to the route below; the test uses it
        // while the frame is alive.
        auto* dialog = new TopicComposerDialog(propsWith(), std::make_unique<ManualCountdown>());
        spawn(frame.navigator().push(std::make_unique<Route>(RouteSettings{QStringLiteral("composer"), {}},
                                                             RouteKind::page, dialog)));
        QCoreApplication::processEvents();
        // Loading is asynchronous and spawn does not wait for it, so outcomes are polled with
        // waitUntil. With nothing saved a message appears in place of a list.
        spawn(dialog->loadDraftFile());
        QVERIFY(zyv::test::waitUntil([&] { return frame.snackText() == QStringLiteral("No saved drafts yet."); }));

        ForumTopicLocalDraft older = storedDraft();
        // The save times are passed in and lie a day apart, so the newest-first order is certain
        // and the blank draft lands at index 0.
        m_store->saveDraftFile(older, *UtcTime::parse(QStringLiteral("2026-06-01T10:00:00Z")));
        ForumTopicLocalDraft blank = storedDraft();
        blank.title = QStringLiteral("   ");
        blank.body = QStringLiteral("First line\nsecond line");
        blank.categoryId = QStringLiteral("community");
        m_store->saveDraftFile(blank, *UtcTime::parse(QStringLiteral("2026-06-02T10:00:00Z")));
        dialog->titleField()->setText(QStringLiteral("Typed here"));

        // QVERIFY returns without a value and so cannot be used in a lambda that returns a
        // pointer. If no list appears in time the result is null, and the caller checks it.
        auto openList = [&]() -> QListWidget* {
            spawn(dialog->loadDraftFile());
            QListWidget* list = nullptr;
            zyv::test::waitUntil([&] { return (list = shownDraftList(frame.window)) != nullptr; });
            return list;
        };
        QListWidget* list = openList();
        QVERIFY(list);
        QCOMPARE(list->count(), 2);
        // An entry is the title and then the first line of the body; the second line of this body
        // is left out.
        QCOMPARE(list->item(0)->text(), QStringLiteral("Untitled draft\nFirst line"));
        QCOMPARE(list->item(1)->text(), QStringLiteral("Stored title\nStored body"));
        for (auto* cancel : frame.window.findChildren<QPushButton*>(QStringLiteral("loadDraftCancel")))
            if (cancel->isVisible())
                cancel->click();
        // Wait for the old list to disappear, or the next openList could find it instead of a new
        // one.
        QVERIFY(zyv::test::waitUntil([&] { return !shownDraftList(frame.window); }));
        QCOMPARE(dialog->titleField()->text(), QStringLiteral("Typed here"));

        list = openList();
        QVERIFY(list);
        // Emits the signal in place of a mouse click. Item 1 is the older draft, whose category
        // technical differs from that of the blank one.
        emit list->itemClicked(list->item(1));
        QVERIFY(zyv::test::waitUntil([&] { return dialog->titleField()->text() == QStringLiteral("Stored title"); }));
        QCOMPARE(dialog->categoryId(), QStringLiteral("technical"));
        QCOMPARE(dialog->topicType(), ForumTopicType::question);
        QCOMPARE(dialog->linksField()->toPlainText(), QStringLiteral("zyv://strongs/H7225"));
        QCOMPARE(m_store->currentDraft()->title, QStringLiteral("Stored title"));
    }

    void postReturnsTrimmedTextsAndParsedLinks()
    {
        TopicComposerDialog dialog(propsWith(), std::make_unique<ManualCountdown>());
        std::optional<ForumTopicDraft> posted;
        dialog.onDone = [&](std::optional<ForumTopicDraft> d) { posted = d; };
        dialog.titleField()->setText(QStringLiteral("  In the beginning  "));
        dialog.bodyField()->setPlainText(QStringLiteral("\n  What is bara?  \n"));
        dialog.linksField()->setPlainText(
            QStringLiteral("zyv://verse/GEN/1/1, https://example.org zyv://verse/GEN/1/1\nzyv://strongs/H1254"));
        dialog.submit();
        QVERIFY(posted);
        QCOMPARE(posted->title, QStringLiteral("In the beginning"));
        QCOMPARE(posted->body, QStringLiteral("What is bara?"));
        QCOMPARE(posted->categoryId, QStringLiteral("bible_language"));
        // The targets are copied into a QStringList so that QCOMPARE can print both sides if they
        // differ.
        QCOMPARE(QStringList(posted->linkTargets.begin(), posted->linkTargets.end()),
                 (QStringList{"zyv://verse/GEN/1/1", "zyv://strongs/H1254"}));
    }

    // What was typed within 450 ms of Post or of closing is stored, not dropped.
    void postAndCloseKeepThePendingDraft()
    {
        {
            TopicComposerDialog dialog(propsWith(), std::make_unique<ManualCountdown>());
            dialog.onDone = [](std::optional<ForumTopicDraft>) {};
            dialog.titleField()->setText(QStringLiteral("Typed just now"));
            dialog.bodyField()->setPlainText(QStringLiteral("and posted at once"));
            dialog.submit();
            // The countdown was never advanced, so this draft can only have been stored by submit.
            QCOMPARE(m_store->currentDraft()->title, QStringLiteral("Typed just now"));
            QCOMPARE(dialog.autosave().remaining().count(), -1);
        }
        // Removes the first dialog's draft, so that what is read at the end must come from the
        // second one.
        m_store->clearCurrentDraft();
        {
            TopicComposerDialog dialog(propsWith(), std::make_unique<ManualCountdown>());
            // No button is pressed here: the end of the block destroys the dialog with its
            // countdown still running, and that has to store the text.
            dialog.bodyField()->setPlainText(QStringLiteral("closed before the countdown ran out"));
        }
        QCOMPARE(m_store->currentDraft()->body, QStringLiteral("closed before the countdown ran out"));
    }

private:
    // The smallest props the dialog needs here: the board's categories and a share in the test's
    // store. Tests add an initial category, draft or links to the copy they get.
    TopicComposerProps propsWith()
    {
        TopicComposerProps props;
        props.categories = boardCategories();
        props.draftStore = m_store;
        return props;
    }

    // Declared in the order they are built, so that default destruction also runs from the store
    // to the database to the home directory.
    std::unique_ptr<zyv::test::TestHome> m_home;
    std::unique_ptr<UserDatabase> m_db;
    std::shared_ptr<ForumTopicDraftStore> m_store;
};

ZYV_TEST_MAIN(TestTopicComposer)
#include "tst_topic_composer.moc"
