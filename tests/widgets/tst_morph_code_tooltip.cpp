/*
 * Shows that clicking a morphology code opens an explanation after a delay, and that the data
 * behind the explanations is loaded once per source and shared. The widgets take their text from
 * `MorphCodeExplainer`, whose loader, resolver and failure are static, so each test is reset
 * before and after. `GatedLoader` holds a load back until the test opens it, which makes the state
 * in between visible. A default loader is set before the widgets are made, because making a widget
 * with a code can already start the load.
 */
#include "../utils/morph_fixtures.h"
#include "support/task_runner.h"
#include "support/test_home.h"
#include "utils/morph_label_resolver.h"
#include "widgets/morph_code_explainer.h"
#include "widgets/morph_code_tooltip.h"

#include <QApplication>
#include <QCoroSignal>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <stdexcept>

using namespace zyv;
using zyv::test::morphRow;
using zyv::test::runTask;
using zyv::test::waitUntil;

namespace {

// The only interpretation these loaders give. Its seven features become the seven lines after the
// code in `explained`, in the same order, with the letters spelled out ("q" as Qal), so a change
// here needs one there.
std::vector<MorphCodeInterpretation> rows()
{
    return {morphRow(QStringLiteral("OT_WORD"), QStringLiteral("HVqp3ms"),
                     {{"lang", "H"}, {"pos", "V"}, {"stem", "q"}, {"tense", "p"}, {"person", "3"},
                      {"gender", "m"}, {"number", "s"}})};
}

const QString explained = QStringLiteral(
    "HVqp3ms\nLanguage: Hebrew\nPart of speech: Verb\nStem / binyan: Qal\nTense / form: Perfect\n"
    "Person: Third person\nGender: Masculine\nNumber: Singular");

// Awaited through its own public signal: awaiting a private one such as QTimer::timeout binds the
// signal's null QPrivateSignal argument to a reference.
class Gate : public QObject {
    Q_OBJECT
signals:
    void opened();
};

// A loader that answers once `open` fires (from the event loop), counting its calls.
struct GatedLoader {
    Gate gate;
    int calls = 0;
    bool fail = false;

    // The closure and the running load hold a plain pointer to this object, so it has to stay
    // alive and in place until the load has ended.
    MorphCodeExplainer::InterpretationLoader loader()
    {
        return [this]() { return load(this); };
    }
    // Static, with the object passed as an argument: a coroutine copies its parameters into its
    // own frame, while a lambda's captures stay in the closure. The load therefore goes on working
    // after the closure that started it is gone.
    static QCoro::Task<std::vector<MorphCodeInterpretation>> load(GatedLoader* self)
    {
        // Counted before the wait, so a load still held at the gate is included.
        ++self->calls;
        // A signal is not stored: if `opened` fires before the coroutine reaches this line, the
        // load never goes on.
        co_await qCoro(&self->gate, &Gate::opened);
        // Thrown after the wait, so the failure arrives late, through the task, and not from the
        // call that started the load.
        if (self->fail)
            throw std::runtime_error("no corpus");
        co_return rows();
    }
    void open()
    {
        // A zero timer fires on the next turn of the event loop, so a test can call `open()` first
        // and then start waiting. With the gate as context, nothing is emitted once the gate is
        // gone.
        QTimer::singleShot(0, &gate, [this] { emit gate.opened(); });
    }
};

QString popupText(const MorphCodeTooltip& tooltip)
{
    // Without a popup or its label the text is empty, so this can be polled before the popup
    // exists.
    auto* label = tooltip.popup() ? tooltip.popup()->findChild<QLabel*>(QStringLiteral("morphCodeTooltipText")) : nullptr;
    return label ? label->text() : QString();
}

void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }

} // namespace

class TestMorphCodeTooltip : public QObject {
    Q_OBJECT
private slots:
    void init() { MorphCodeExplainer::resetForTests(); }
    void cleanup() { MorphCodeExplainer::resetForTests(); }

    void blankCodeShowsOnlyTheChild();
    void clickOpensAfterTheWaitAndHidesLater();
    void showsTheBareCodeUntilTheInterpretationsArrive();
    void unknownCodeShowsItselfAsPartOfSpeech();
    void failedLoadShowsTheCode();
    void tooltipsShareOneLoadPerSource();
    void otherSourceStartsANewLoad();
    void codeTextIsCentredPlainText();
};

void TestMorphCodeTooltip::blankCodeShowsOnlyTheChild()
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* child = new QLabel(QStringLiteral("word"));
    // A code of spaces only counts as no code, as does the absent one at the end of this test.
    auto* tooltip = new MorphCodeTooltip(QStringLiteral("   "), child);
    layout->addWidget(tooltip);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QVERIFY(!tooltip->hasTooltip());
    QCOMPARE(tooltip->child(), child);
    QVERIFY(!MorphCodeExplainer::readyResolver() && !MorphCodeExplainer::isLoading());   // nothing was loaded
    click(child);
    // Twice the wait, 500 ms, so a popup due after the usual 250 ms would have appeared by now.
    QTest::qWait(int(MorphCodeTooltip::waitDuration.count()) * 2);
    QVERIFY(!tooltip->isTooltipVisible());
    QVERIFY(!tooltip->popup());
    QVERIFY(MorphCodeTooltip(std::nullopt, new QLabel).message().isEmpty());
}

void TestMorphCodeTooltip::clickOpensAfterTheWaitAndHidesLater()
{
    // This lambda is itself a coroutine and captures nothing, so it does not depend on how long
    // the closure lives.
    MorphCodeExplainer::setDefaultLoader([]() -> QCoro::Task<std::vector<MorphCodeInterpretation>> {
        co_return rows();
    });
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* child = new QLabel(QStringLiteral("HVqp3ms"));
    // The spaces around the code are dropped: the popup text below begins with the bare code.
    auto* tooltip = new MorphCodeTooltip(QStringLiteral(" HVqp3ms "), child);
    layout->addWidget(tooltip);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The resolver has to be ready before the click, or the popup could open with the bare code
    // alone.
    QVERIFY(waitUntil([] { return MorphCodeExplainer::readyResolver() != nullptr; }));

    QCOMPARE(MorphCodeTooltip::waitDuration.count(), 250);
    QCOMPARE(MorphCodeTooltip::showDuration.count(), 8000);
    click(child);
    QVERIFY(!tooltip->isTooltipVisible());   // not before the wait
    QVERIFY(waitUntil([&] { return tooltip->isTooltipVisible(); }));
    QCOMPARE(popupText(*tooltip), explained);
    auto* label = tooltip->popup()->findChild<QLabel*>(QStringLiteral("morphCodeTooltipText"));
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QVERIFY(label->alignment() & Qt::AlignLeft);
    // The popup is placed by the code, not over it.
    QVERIFY(tooltip->popup()->geometry().top() >= tooltip->mapToGlobal(QPoint(0, tooltip->height())).y()
            || tooltip->popup()->geometry().bottom() <= tooltip->mapToGlobal(QPoint(0, 0)).y());
    QVERIFY(child->toolTip().isEmpty());   // no accessible tooltip text on the child

    // The popup stays for 8 seconds, so the limit has to be well above that; a change to
    // `showDuration` affects it.
    QVERIFY(waitUntil([&] { return !tooltip->isTooltipVisible(); }, std::chrono::seconds(15)));
}

void TestMorphCodeTooltip::showsTheBareCodeUntilTheInterpretationsArrive()
{
    // Declared before the window, so it is destroyed after the widgets that use its load.
    GatedLoader source;
    MorphCodeExplainer::setDefaultLoader(source.loader());
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* tooltip = new MorphCodeTooltip(QStringLiteral("HVqp3ms"), new QLabel(QStringLiteral("x")));
    layout->addWidget(tooltip);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // The load has begun but waits at the gate, so until `open()` the message can only be the code
    // itself.
    QVERIFY(MorphCodeExplainer::isLoading());
    QCOMPARE(tooltip->message(), QStringLiteral("HVqp3ms"));
    click(tooltip->child());
    QVERIFY(waitUntil([&] { return tooltip->isTooltipVisible(); }));
    QCOMPARE(popupText(*tooltip), QStringLiteral("HVqp3ms"));

    source.open();
    QVERIFY(waitUntil([&] { return popupText(*tooltip) == explained; }));   // the open popup updates
    QCOMPARE(tooltip->message(), explained);
    // The first message, the popup and its update were all served by one load.
    QCOMPARE(source.calls, 1);
}

void TestMorphCodeTooltip::unknownCodeShowsItselfAsPartOfSpeech()
{
    MorphCodeExplainer::setDefaultLoader([]() -> QCoro::Task<std::vector<MorphCodeInterpretation>> {
        co_return rows();
    });
    // Never shown or put in a layout: constructing the widget is enough to start the load.
    MorphCodeText text(QStringLiteral("QQ9"));
    QVERIFY(waitUntil([] { return MorphCodeExplainer::readyResolver() != nullptr; }));
    // No row matches this code, so the text falls back to the code as its own part of speech.
    QCOMPARE(text.message(), QStringLiteral("QQ9\nPart of speech: QQ9"));
}

void TestMorphCodeTooltip::failedLoadShowsTheCode()
{
    GatedLoader source;
    source.fail = true;
    MorphCodeExplainer::setDefaultLoader(source.loader());
    MorphCodeText text(QStringLiteral("HVqp3ms"));
    // Only queues the signal; the load fails while `waitUntil` below runs the event loop.
    source.open();
    QVERIFY(waitUntil([] { return MorphCodeExplainer::hasFailed(); }));
    QCOMPARE(text.message(), QStringLiteral("HVqp3ms"));
    // It stays failed for that source: a later tooltip does not load again.
    MorphCodeText later(QStringLiteral("HVqp3ms"));
    QCOMPARE(later.message(), QStringLiteral("HVqp3ms"));
    QCOMPARE(source.calls, 1);
    // The failure is kept as an exception. Whoever awaits the resolver gets it thrown, while the
    // widgets above fall back to the code.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, runTask(MorphCodeExplainer::resolver().get()));
}

void TestMorphCodeTooltip::tooltipsShareOneLoadPerSource()
{
    GatedLoader source;
    MorphCodeExplainer::setDefaultLoader(source.loader());
    MorphCodeText first(QStringLiteral("HVqp3ms"));
    MorphCodeText second(QStringLiteral("HNcmsa"));
    source.open();
    // Joins the load the two widgets began and waits for its end; the count below stays at 1.
    auto resolver = runTask(MorphCodeExplainer::resolver().get());
    QVERIFY(resolver);
    QCOMPARE(resolver, MorphCodeExplainer::readyResolver());
    QCOMPARE(resolver->interpretations().size(), size_t(1));
    // Made after the load has ended, so it has the full text at once, without a wait.
    MorphCodeText third(QStringLiteral("HVqp3ms"));
    QCOMPARE(third.message(), explained);
    QCOMPARE(source.calls, 1);

    // A named repository is remembered: asking again with it, or with none, reuses its load.
    int repository = 0;
    GatedLoader named;
    // The address of an int is enough to identify a source. This result is kept to be awaited; the
    // two calls below drop theirs, and the load goes on regardless.
    auto task = MorphCodeExplainer::resolver(&repository, named.loader());
    MorphCodeExplainer::resolver(&repository, named.loader());
    MorphCodeExplainer::resolver();
    named.open();
    QVERIFY(runTask(task.get()));
    QCOMPARE(named.calls, 1);
}

void TestMorphCodeTooltip::otherSourceStartsANewLoad()
{
    int firstRepository = 0, secondRepository = 0;
    GatedLoader first, second;
    // Both loads are under way at once, and the later request makes its source the current one.
    // The second gate is opened first, so the replaced load ends last.
    auto slow = MorphCodeExplainer::resolver(&firstRepository, first.loader());
    auto fast = MorphCodeExplainer::resolver(&secondRepository, second.loader());
    second.open();
    auto current = runTask(fast.get());
    first.open();
    // The replaced load still completes for whoever holds its task.
    QVERIFY(runTask(slow.get()));
    // The replaced load's late end does not take over.
    QCOMPARE(MorphCodeExplainer::readyResolver(), current);
    QCOMPARE(first.calls + second.calls, 2);
}

void TestMorphCodeTooltip::codeTextIsCentredPlainText()
{
    QFont font;
    font.setPointSize(17);
    // Tags in a code must show as typed, so the label has to be plain text; with rich text they
    // would vanish into bold type.
    MorphCodeText text(QStringLiteral("<b>HVqp3ms</b>"), font);
    QCOMPARE(text.textLabel()->text(), QStringLiteral("<b>HVqp3ms</b>"));
    QCOMPARE(text.textLabel()->textFormat(), Qt::PlainText);
    QVERIFY(text.textLabel()->alignment() & Qt::AlignHCenter);
    QCOMPARE(text.textLabel()->font().pointSize(), 17);
    // Here the label with the code is also the child that the tooltip wraps.
    QCOMPARE(text.child(), text.textLabel());
    QCOMPARE(text.code().value_or(QString()), QStringLiteral("<b>HVqp3ms</b>"));
    // Without any loader the resolver has only its built-in tables.
    QVERIFY(waitUntil([] { return MorphCodeExplainer::readyResolver() != nullptr; }));
    QVERIFY(MorphCodeExplainer::readyResolver()->interpretations().empty());
}

ZYV_TEST_MAIN(TestMorphCodeTooltip)
#include "tst_morph_code_tooltip.moc"
