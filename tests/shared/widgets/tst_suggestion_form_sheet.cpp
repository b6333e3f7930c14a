// The suggestion form: the payload it writes for what was typed, its labels and ids, the controls
// while a save runs, a failing store and a form closed while saving.
#include "ui/snack_bar.h"
#include "platform/errors/user_facing_error.h"
#include "shared/widgets/suggestion_form_sheet.h"
#include "support/frame_harness.h"
#include "support/test_home.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoroTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTest>

using namespace zyv;
using namespace zyv::test;
using namespace std::chrono_literals;

namespace tst_suggestion_form_sheet {

namespace {

// What a submit received, and how it answers: at once, late, or with an error.
struct Store {
    std::vector<UserSuggestion> received;
    std::chrono::milliseconds delay{0};
    // When set, the submit throws this text after the delay and gives no suggestion back.
    std::optional<QString> failure;
    // The status put on the returned suggestion, whatever status the form asked for. This lets a
    // test tell the two apart.
    SuggestionStatus answer = SuggestionStatus::pendingLocal;

    SuggestionFormSheet::Submit submit()
    {
        return [this](UserSuggestion s) -> QCoro::Task<UserSuggestion> {
            return run(this, std::move(s));
        };
    }
    // Takes the store and the suggestion as parameters so that they live in the coroutine's own
    // frame. Captures would belong to the lambda, which may be gone by the time the delay ends.
    // The store itself must outlive the save.
    static QCoro::Task<UserSuggestion> run(Store* store, UserSuggestion s)
    {
        // Recorded before the delay and the failure, so failed and abandoned saves are counted
        // too, and the copy keeps the status the form sent.
        store->received.push_back(s);
        if (store->delay.count() > 0)
            co_await QCoro::sleepFor(store->delay);
        if (store->failure)
            throw UserFacingError(*store->failure);
        s.status = store->answer;
        co_return s;
    }
};

// The result of one opened form. The done flag tells a form closed without a status from one that
// is still open, as status is empty in both cases.
struct Opened {
    bool done = false;
    std::optional<SuggestionStatus> status;
};

// Opens the form in a spawned task and returns while it is still up; the task fills in the result
// when the form closes. The result is shared, so a caller may drop its copy without leaving the
// task a dangling pointer.
std::shared_ptr<Opened> openForm(FrameHarness& h, Store& store, SuggestionType type = SuggestionType::other)
{
    auto opened = std::make_shared<Opened>();
    spawn([](QPointer<Navigator> nav, SuggestionFormSheet::Submit submit, SuggestionType t,
             std::shared_ptr<Opened> out) -> QCoro::Task<> {
        out->status = co_await SuggestionFormSheet::open(nav, QStringLiteral("zyv://maps/place/haran"),
                                                         QStringLiteral("Haran"), t, std::move(submit));
        out->done = true;
    }(&h.navigator(), store.submit(), type, opened));
    // Lets the pushed form settle before a test looks for it on top.
    QCoreApplication::processEvents();
    return opened;
}

// Gives null when something other than the form is on top.
SuggestionFormSheet* form(FrameHarness& h) { return qobject_cast<SuggestionFormSheet*>(h.top()); }

template <typename T>
T* child(QWidget* root, const char* name)
{
    auto* w = root->findChild<T*>(QString::fromLatin1(name));
    // A missing widget ends the whole run, since QVERIFY cannot return from a function that has a
    // result, and callers use the pointer unchecked.
    if (!w)
        qFatal("no child %s", name);
    return w;
}

} // namespace

class TestSuggestionFormSheet : public QObject {
    Q_OBJECT
private slots:
    void payload_data();
    void payload();
    void labelsAndIds();
    void startingType();
    void controlsDisabledWhileSaving();
    void failureKeepsFields();
    void closedWhileSaving();
    void closeButtonGivesNothing();
    void shots();
};

// Each row gives what is chosen and typed, then what must be stored. The typed texts are matched
// to fields by position, and a short list leaves the remaining fields untouched.
void TestSuggestionFormSheet::payload_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("relation");
    QTest::addColumn<QStringList>("typed");   // link, evidence, value, source, provenance, confidence, viewpoint, precision
    QTest::addColumn<bool>("defaultClaim");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("payload");
    QTest::addColumn<QString>("proposed");   // "-" for none
    QTest::addColumn<QString>("note");       // "-" for none

    // The three keys present even for an empty form. The closing brace is left off so that rows
    // can append their own keys.
    const QString base = R"({"targetLabel":"Haran","relation":"mentions","graphSuggestion":"general")";
    QTest::newRow("empty form") << "other" << "mentions" << QStringList() << false << "saveDraftButton"
                                << base + "}" << "-" << "-";
    // All eight fields hold only spaces, which are trimmed to nothing, so their keys are left out
    // and not written as empty strings.
    QTest::newRow("blanks only") << "other" << "mentions" << QStringList(8, QStringLiteral("  ")) << false
                                 << "submitButton" << base + "}" << "-" << "-";
    // Evidence is trimmed at both ends and stored in two places, the payload and the user note.
    // The empty first text is the link, which stays absent.
    QTest::newRow("evidence twice") << "other" << "mentions"
                                    << QStringList{"", "  Seen in Gen 11:31 \n"} << false << "submitButton"
                                    << base + R"(,"evidence":"Seen in Gen 11:31"})" << "-" << "Seen in Gen 11:31";
    // The key appears only when the box is ticked; the rows above show that an unticked box writes
    // nothing, not false.
    QTest::newRow("default claim") << "historical_note" << "mentions" << QStringList() << true << "submitButton"
                                   << base + R"(,"isDefaultClaim":true})" << "-" << "-";
    // Fixes the order of the keys: evidence is the second field typed but the last key written.
    // The link is trimmed and appears both in the payload and as the proposed link, and this type
    // changes graphSuggestion from general to person_fact.
    QTest::newRow("all twelve keys in order")
        << "mapper_person_fact" << "born"
        << QStringList{" zyv://maps/place/ur ", "why", "c. 1000 BC", "src", "trad", "low", "alt", "approx"} << true
        << "submitButton"
        << R"({"targetLabel":"Haran","relation":"born","graphSuggestion":"person_fact","proposedAppLink":"zyv://maps/place/ur",)"
           R"("proposedValue":"c. 1000 BC","source":"src","provenance":"trad","confidence":"low","viewpoint":"alt",)"
           R"("precision":"approx","isDefaultClaim":true,"evidence":"why"})"
        << "zyv://maps/place/ur" << "why";
}

void TestSuggestionFormSheet::payload()
{
    QFETCH(QString, type);
    QFETCH(QString, relation);
    QFETCH(QStringList, typed);
    QFETCH(bool, defaultClaim);
    QFETCH(QString, button);
    QFETCH(QString, payload);
    QFETCH(QString, proposed);
    QFETCH(QString, note);

    FrameHarness h;
    Store store;
    auto opened = openForm(h, store);
    SuggestionFormSheet* f = form(h);
    QVERIFY(f);
    auto* types = child<QComboBox>(f, "suggestionTypeBox");
    // The boxes show labels, so the wire id is turned into its label to find the entry.
    types->setCurrentIndex(types->findText(labelForWireId(type)));
    auto* relations = child<QComboBox>(f, "relationBox");
    relations->setCurrentIndex(relations->findText(labelForWireId(relation)));
    f->setStructuredSectionOpen(true);
    const char* names[] = {"proposedAppLinkField", "evidenceField", "proposedValueField", "sourceField",
                           "provenanceField", "confidenceField", "viewpointField", "precisionField"};
    for (int i = 0; i < typed.size(); ++i) {
        // Fetched as a plain widget because the evidence field is a multi-line edit and the others
        // are line edits.
        QWidget* field = child<QWidget>(f, names[i]);
        if (auto* line = qobject_cast<QLineEdit*>(field))
            line->setText(typed[i]);
        else
            qobject_cast<QPlainTextEdit*>(field)->setPlainText(typed[i]);
    }
    child<QCheckBox>(f, "defaultClaimBox")->setChecked(defaultClaim);
    // Taken before the click, to serve as the lower bound for the creation time.
    const UtcTime before = UtcTime::now();
    QTest::mouseClick(child<QPushButton>(f, button.toLatin1().constData()), Qt::LeftButton);
    QTRY_VERIFY(opened->done);

    QCOMPARE(store.received.size(), size_t(1));
    const UserSuggestion& s = store.received.front();
    // Compared as text, so key order and spacing count as well as the values.
    QCOMPARE(s.payloadJson.value_or(QString()), payload);
    // The dash replaces a missing value only, so an empty string stored by mistake would fail
    // here.
    QCOMPARE(s.proposedAppLink.value_or("-"), proposed);
    QCOMPARE(s.userNote.value_or("-"), note);
    QCOMPARE(toWireId(s.type), type);
    // The button alone decides the status: a draft from one, pending from the other. The sync
    // state must repeat it as a wire id.
    const auto status = button == "saveDraftButton" ? SuggestionStatus::draft : SuggestionStatus::pendingLocal;
    QCOMPARE(s.status, status);
    QCOMPARE(s.syncState, toWireId(status));
    QCOMPARE(s.targetAppLink, QStringLiteral("zyv://maps/place/haran"));
    QVERIFY(s.createdAt.micros() >= before.micros());
    QCOMPARE(s.updatedAt, s.createdAt);
    // The id is derived from the creation time, so both must come from one reading of the clock.
    QCOMPARE(s.id, localSuggestionId(s.createdAt));
    QVERIFY(!s.remoteId && !s.sourceAppLink && !s.originalPayloadJson && !s.reviewedAt);
    // The form closes with the store's status, not the one it asked for.
    QCOMPARE(opened->status, std::optional(SuggestionStatus::pendingLocal));
    QVERIFY(!h.navigator().canPop());
}

void TestSuggestionFormSheet::labelsAndIds()
{
    QCOMPARE(labelForWireId("located_at"), QStringLiteral("Located At"));
    QCOMPARE(labelForWireId("mapper_person_fact"), QStringLiteral("Mapper Person Fact"));
    // Leading, trailing and doubled underscores leave no empty words or extra spaces behind.
    QCOMPARE(labelForWireId("_a__b_"), QStringLiteral("A B"));
    QCOMPARE(localSuggestionId(UtcTime::fromMicros(1734567890123456)), QStringLiteral("local-1734567890123456"));

    FrameHarness h;
    Store store;
    openForm(h, store);
    auto* types = child<QComboBox>(form(h), "suggestionTypeBox");
    QCOMPARE(types->count(), 32);
    QCOMPARE(types->itemText(0), QStringLiteral("Add Link"));
    QCOMPARE(types->itemText(31), QStringLiteral("Other"));
    // This type exists but is not offered in the box; startingType shows what happens when a form
    // is opened with it.
    QCOMPARE(types->findText(QStringLiteral("Map Structured Edit")), -1);
    auto* relations = child<QComboBox>(form(h), "relationBox");
    QCOMPARE(relations->count(), 27);
    QCOMPARE(relations->currentText(), QStringLiteral("Mentions"));
    QCOMPARE(child<QLineEdit>(form(h), "proposedAppLinkField")->placeholderText(),
             QStringLiteral("zyv://maps/place/haran or zyv://forum/topic/..."));
}

void TestSuggestionFormSheet::startingType()
{
    // A type the box offers is selected as given. The structured edit is not in the box, so the
    // form starts on the simple suggestion instead.
    for (const auto& [given, shown] : {std::pair{SuggestionType::lexiconAssociation, "Lexicon Association"},
                                       std::pair{SuggestionType::mapStructuredEdit, "Map Simple Suggestion"}}) {
        FrameHarness h;
        Store store;
        openForm(h, store, given);
        QCOMPARE(child<QComboBox>(form(h), "suggestionTypeBox")->currentText(), QString::fromLatin1(shown));
    }
}

void TestSuggestionFormSheet::controlsDisabledWhileSaving()
{
    FrameHarness h;
    Store store;
    // Holds the save open long enough to inspect the controls.
    store.delay = 200ms;
    auto opened = openForm(h, store);
    SuggestionFormSheet* f = form(h);
    f->setStructuredSectionOpen(true);
    QTest::mouseClick(child<QPushButton>(f, "submitButton"), Qt::LeftButton);
    // Checked without waiting: the form must be locked by the time the click returns, or a quick
    // second click could get through.
    QVERIFY(f->isSaving());
    const QList<QWidget*> controls = {
        child<QWidget>(f, "submitButton"),  child<QWidget>(f, "saveDraftButton"),   child<QWidget>(f, "closeButton"),
        child<QWidget>(f, "suggestionTypeBox"), child<QWidget>(f, "relationBox"), child<QWidget>(f, "evidenceField"),
        child<QWidget>(f, "proposedAppLinkField"), child<QWidget>(f, "sourceField"), child<QWidget>(f, "defaultClaimBox")};
    for (QWidget* control : controls)
        QVERIFY2(!control->isEnabled(), qPrintable(control->objectName()));
    // A second press cannot start a second save.
    QTest::mouseClick(child<QPushButton>(f, "saveDraftButton"), Qt::LeftButton);
    QTRY_VERIFY(opened->done);
    // The store records each submit on arrival, so a count of one proves that the draft button did
    // nothing.
    QCOMPARE(store.received.size(), size_t(1));
}

void TestSuggestionFormSheet::failureKeepsFields()
{
    FrameHarness h;
    Store store;
    store.failure = QStringLiteral("Disk full.");
    auto opened = openForm(h, store);
    SuggestionFormSheet* f = form(h);
    child<QPlainTextEdit>(f, "evidenceField")->setPlainText(QStringLiteral("my notes"));
    QTest::mouseClick(child<QPushButton>(f, "submitButton"), Qt::LeftButton);
    QTRY_COMPARE(h.snackText(), QStringLiteral("Suggestion could not be saved: Disk full."));
    QVERIFY(!opened->done);
    // The same form object is still on top, not a new one opened in its place.
    QCOMPARE(form(h), f);
    QVERIFY(!f->isSaving());
    QVERIFY(child<QWidget>(f, "submitButton")->isEnabled());
    QCOMPARE(child<QPlainTextEdit>(f, "evidenceField")->toPlainText(), QStringLiteral("my notes"));
    // Trying again works once the store does.
    store.failure.reset();
    QTest::mouseClick(child<QPushButton>(f, "submitButton"), Qt::LeftButton);
    QTRY_VERIFY(opened->done);
    // The failed attempt was recorded before it threw, so the retry makes two.
    QCOMPARE(store.received.size(), size_t(2));
}

void TestSuggestionFormSheet::closedWhileSaving()
{
    FrameHarness h;
    Store store;
    // The delay puts the failure after the pop below, when there is no longer a form to report it.
    store.delay = 100ms;
    store.failure = QStringLiteral("late failure");
    auto opened = openForm(h, store);
    QTest::mouseClick(child<QPushButton>(form(h), "submitButton"), Qt::LeftButton);
    h.navigator().pop();   // the page goes away under the save
    // Popping the page is enough to end the wait for the form, and it ends with no status.
    QTRY_VERIFY(opened->done);
    QVERIFY(!opened->status);
    // Twice the store's delay, so the failure has been thrown by now and would have shown its
    // message. The wait also keeps the store alive until the save has finished with it.
    QTest::qWait(200);
    QVERIFY(h.snackText().isEmpty());
}

// Closing by the button ends the wait with no status, as popping the page does, and nothing is
// submitted.
void TestSuggestionFormSheet::closeButtonGivesNothing()
{
    FrameHarness h;
    Store store;
    auto opened = openForm(h, store);
    QTest::mouseClick(child<QToolButton>(form(h), "closeButton"), Qt::LeftButton);
    QTRY_VERIFY(opened->done);
    QVERIFY(!opened->status);
    QVERIFY(store.received.empty());
}

void TestSuggestionFormSheet::shots()
{
    FrameHarness h({}, QSize(900, 900), /*displaySettings=*/true);
    Store store;
    // The first callback opens and fills the form and the second pops it again, so the two must
    // stay paired or forms would pile up on the navigator.
    saveThemeShots(
        h, QStringLiteral("suggestion-form"),
        [&] {
            openForm(h, store, SuggestionType::mapperPersonFact);
            form(h)->setStructuredSectionOpen(true);
            child<QPlainTextEdit>(form(h), "evidenceField")->setPlainText(QStringLiteral("Genesis 11:31 names it."));
        },
        [&] { h.navigator().pop(); });
}

ZYV_TEST_MAIN(TestSuggestionFormSheet)
} // namespace tst_suggestion_form_sheet
#include "tst_suggestion_form_sheet.moc"
