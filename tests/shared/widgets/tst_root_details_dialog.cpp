// The root register's line and dialog: numeral and label texts, the four lookup states, what the
// details show, and the line's text and direction.
#include "support/frame_harness.h"
#include "shared/widgets/root_details_dialog.h"
#include "shared/widgets/root_register_line.h"
#include "support/test_home.h"
#include "support/test_metatypes.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace zyv;
using namespace zyv::test;
using namespace std::chrono_literals;

namespace tst_root_details_dialog {

namespace {

json radical(int position, const char* symbol, const char* status)
{
    return json{{"position", position}, {"symbol", symbol}, {"attestation_status", status}};
}

// A root that uses each part of a label: the unattested middle radical goes in brackets, the
// homonym number becomes a Roman numeral and the uncertainty adds a question mark, giving "ב(ו)ר
// II?".
json labelledRoot()
{
    return json{{"radicals", json::array({radical(1, "ב", "attested"), radical(2, "ו", "conjectural_unattested"),
                                          radical(3, "ר", "attested")})},
                {"number_in_display", true},
                {"homonym_number", 2},
                {"historical_assignment_uncertain", true}};
}

// Fills nearly every field the dialog can show, along with a few empty or competing ones that must
// leave no line. The list in detailsContent() follows this data item by item, so a change here
// needs the matching change there.
RootEntryDetails fullDetails()
{
    RootEntryDetails d;
    d.displayRoot = QStringLiteral("בור");
    d.latinRoot = QStringLiteral("bwr");
    d.analysis = json{{"status", "accepted"},
                      {"confidence", "high"},
                      {"note", "Hollow root."},
                      {"blank_reason", nullptr},
                      {"comparative_decision",
                       {{"root_eligibility", json::object()},
                        {"candidates_considered", json::array({{{"candidate", "בר"}, {"assessment", "Too short."}}})}}},
                      {"root_assignment_uncertain", true},
                      {"root_assignment_uncertainty_reason", "Two readings."}};
    json root = labelledRoot();
    root["root_sense"] = "to dig";
    root["historical_assignment_reason"] = "Late forms.";
    root["historical_level"] = "proto_semitic";
    root["normalization_kind"] = "hollow_root";
    root["confidence"] = "medium";
    root["radicals"][0]["note"] = "Stable.";
    // The json type reads a braced list of pairs that start with a string as an object. Building
    // the list through json::array keeps this single attestation an array of one.
    root["radicals"][0]["attestations"] = json::array({{{"form", "bʾr"}, {"language", "Ugaritic"}, {"alignment", "exact"}}});
    // The second root tests gaps: its empty sense gives no line and it has no number or
    // uncertainty flag, so its label is the bare radical.
    d.roots = {root, json{{"radicals", json::array({radical(1, "ב", "attested")})}, {"root_sense", ""}, {"confidence", "low"}}};
    // The first record has only a candidate root, which is shown. The second also has a normalized
    // display, which takes its place, so "x" must not appear.
    d.alternatives = {json{{"record_kind", "policy_note"}, {"detail", {{"candidate_root", "באר"}, {"note", "Spelling."}, {"authority", "HALOT"}}}},
                      json{{"record_kind", "alternative"}, {"detail", {{"normalized_root_display", "בר I"}, {"candidate_root", "x"}}}}};
    d.evidence = {json{{"source_id", "bdb"}, {"source_locator", "p. 91"}, {"pdf_pages", json::array({91, 92})},
                       {"claim", "Listed under בור."}, {"reading_basis", "direct_reading"}, {"limitation", "Old."}}};
    // The Base part has an empty Latin form, so its line ends after the Hebrew with no separator.
    d.presentation = json{{"hebrew", "בּוֹר"}, {"label", "Presentation"},
                          {"parts", json::array({{{"label", "Stem"}, {"hebrew", "בור"}, {"latin", "bwr"}},
                                                 {{"label", "Base"}, {"hebrew", "בר"}, {"latin", ""}}})}};
    return d;
}

RootDetailsDialog::Lookup answer(std::optional<RootEntryDetails> details, bool fail = false,
                                 std::chrono::milliseconds delay = 0ms)
{
    // A zero delay skips the timer altogether, so the answer does not wait for the event loop on
    // its own account.
    if (delay > 0ms)
        co_await QCoro::sleepFor(delay);
    if (fail)
        throw std::runtime_error("corpus gone");
    co_return details;
}

// Lets a lookup answer only when the test opens it, so that the loading state is seen however slowly
// the dialog is built.
class Gate : public QObject {
    Q_OBJECT
signals:
    void opened();
};

// The details are taken by value and so live in the coroutine while it waits. The gate is only
// pointed to and has to outlive the wait.
RootDetailsDialog::Lookup gatedAnswer(Gate* gate, std::optional<RootEntryDetails> details, bool fail)
{
    // Only an emission after this point wakes the lookup, so the test must start it before opening
    // the gate. Failure comes after the wait too, which lets the loading state be seen in each
    // case.
    co_await qCoro(gate, &Gate::opened);
    if (fail)
        throw std::runtime_error("corpus gone");
    co_return details;
}

LexiconEntry entry(int corpusId, std::optional<QString> display, std::optional<QString> root, QString status)
{
    LexiconEntry e;
    // The id that line() expects to reach the loader when the line is pressed.
    e.lexiconId = 42;
    e.corpusId = corpusId;
    e.rootAnalysisDisplay = std::move(display);
    e.root = std::move(root);
    e.rootRegisterStatus = std::move(status);
    return e;
}

// A page under the dialogs.
void pushPage(FrameHarness& harness)
{
    // The push is started without being awaited and the event loop is then run once for it. With
    // this page underneath, closing a dialog leaves a route of kind page on top, which the tests
    // look for.
    spawn(harness.navigator().push(
        std::make_unique<Route>(RouteSettings{QStringLiteral("/lexicon"), {}}, RouteKind::page, new QWidget)));
    QCoreApplication::processEvents();
}

RootDetailsDialog* topDialog(FrameHarness& harness)
{
    // The cast gives null when something else is on top, so the tests also use this to see that
    // the dialog has gone.
    return qobject_cast<RootDetailsDialog*>(harness.top());
}

} // namespace

class TestRootDetailsDialog : public QObject {
    Q_OBJECT
private slots:
    void roman_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("text");
        // Zero has no Roman numeral and gives an empty text.
        QTest::newRow("0") << 0 << "";
        QTest::newRow("3") << 3 << "III";
        QTest::newRow("4") << 4 << "IV";
        QTest::newRow("9") << 9 << "IX";
        QTest::newRow("14") << 14 << "XIV";
        QTest::newRow("40") << 40 << "XL";
        // Each subtractive pair is used once: M, CM, XC and IV make 1000 + 900 + 90 + 4.
        QTest::newRow("1994") << 1994 << "MCMXCIV";
    }
    void roman()
    {
        QFETCH(int, n);
        QFETCH(QString, text);
        QCOMPARE(root_details::roman(n), text);
    }

    void rootLabel_data()
    {
        QTest::addColumn<QString>("changes");   // which flags to switch off
        QTest::addColumn<QString>("label");
        QTest::newRow("conjectural, numbered, uncertain") << "" << "ב(ו)ר II?";
        QTest::newRow("number not displayed") << "number" << "ב(ו)ר?";
        QTest::newRow("certain") << "uncertain" << "ב(ו)ר II";
    }
    void rootLabel()
    {
        QFETCH(QString, changes);
        QFETCH(QString, label);
        json root = labelledRoot();
        if (changes == QLatin1String("number"))
            root["number_in_display"] = false;
        // The flag is removed and not set to false, so a missing flag must count as certain.
        if (changes == QLatin1String("uncertain"))
            root.erase("historical_assignment_uncertain");
        QCOMPARE(root_details::rootLabel(root), label);
        // A missing value, passed as a null pointer, gives an empty text and not an error.
        QCOMPARE(root_details::words(nullptr), QString());
        const json level = "proto_semitic_level";
        QCOMPARE(root_details::words(&level), QStringLiteral("proto semitic level"));
    }

    void states_data()
    {
        QTest::addColumn<int>("kind");   // 0 none, 1 failed, 2 details
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing registered") << 0 << int(RootDetailsDialog::State::none)
                                            << "No registered analysis is available for this entry.";
        QTest::newRow("failed") << 1 << int(RootDetailsDialog::State::failed)
                                << "The root details could not be loaded. Close and try again.";
        // The first line is the pointed Hebrew of the presentation, not the unpointed displayRoot
        // that the details also carry.
        QTest::newRow("details") << 2 << int(RootDetailsDialog::State::details) << "בּוֹר";
    }
    void states()
    {
        QFETCH(int, kind);
        QFETCH(int, state);
        QFETCH(QString, text);
        // Declared before the harness, so it is destroyed after it; a lookup still waiting when a
        // check fails does not outlive the gate through the harness's own teardown.
        Gate gate;
        FrameHarness harness;
        pushPage(harness);
        // Only kind 2 carries details and only kind 1 throws. Kind 0 answers normally with
        // nothing, which must lead to a different text from a failure.
        spawn(showRootDetailsDialog(harness.frame->findChild<Navigator*>(),
                                    gatedAnswer(&gate, kind == 2 ? std::optional(fullDetails()) : std::nullopt, kind == 1)));
        QCoreApplication::processEvents();
        auto* dialog = topDialog(harness);
        QVERIFY(dialog);
        QCOMPARE(harness.navigator().top()->kind(), RouteKind::dialog);
        // The gate is still closed, so this state cannot have passed already, however long
        // building the dialog took.
        QCOMPARE(dialog->state(), RootDetailsDialog::State::loading);
        QVERIFY(dialog->findChild<QWidget*>(QStringLiteral("rootDetailsLoading")));
        emit gate.opened();
        QTRY_COMPARE(int(dialog->state()), state);
        // Taking the text with value(0) yields an empty string when there are no lines, so the
        // comparison fails without an out-of-range access.
        QCOMPARE(dialog->contentTexts().value(0), text);

        auto* close = dialog->findChild<QPushButton*>(QStringLiteral("dialogAction"));
        QCOMPARE(close->text(), QStringLiteral("Close"));
        QTest::mouseClick(close, Qt::LeftButton);
        QTRY_VERIFY(harness.navigator().top()->kind() == RouteKind::page);
    }

    void closedWhileLoading()
    {
        FrameHarness harness;
        pushPage(harness);
        // The answer comes after 80 ms, which leaves time to close the dialog while its lookup is
        // still waiting.
        spawn(showRootDetailsDialog(harness.frame->findChild<Navigator*>(), answer(fullDetails(), false, 80ms)));
        QCoreApplication::processEvents();
        // The guarded pointer becomes null when the dialog is deleted, so the wait below proves
        // that it is destroyed and not just hidden.
        QPointer<RootDetailsDialog> dialog = topDialog(harness);
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("dialogAction")), Qt::LeftButton);
        QTRY_VERIFY(!dialog);
        // Waiting 120 ms goes past the 80 ms of the lookup, so its answer arrives after the dialog
        // has gone and must do no harm.
        QTest::qWait(120);   // the late answer finds no dialog
        QCOMPARE(harness.navigator().top()->kind(), RouteKind::page);
    }

    void detailsContent()
    {
        RootDetailsDialog dialog(answer(fullDetails()));
        QTRY_COMPARE(dialog.state(), RootDetailsDialog::State::details);
        // The order is fixed: the entry's own heading, presentation and analysis, then each root
        // with its radicals, then the alternatives and last the evidence. Under a radical its note
        // comes before its attestations. Stored words lose their underscores, "bdb" is shown in
        // capitals, and the pages 91 and 92 share one line with the locator.
        const QStringList expected{
            "בּוֹר", "bwr", "Accepted pilot analysis · high confidence", "Presentation", "Stem: בור · bwr", "Base: בר",
            "Analysis: Hollow root.", "Source-proposed candidates", "בר: Too short.",
            "Assignment uncertainty: Two readings.",
            "ב(ו)ר II?", "Sense: to dig", "Assignment uncertainty: Late forms.", "Historical level: proto semitic",
            "Normalization: hollow root", "Root confidence: medium", "Radical 1: ב — attested", "Stable.",
            "bʾr (Ugaritic) — exact", "Radical 2: ו — conjectural unattested", "Radical 3: ר — attested",
            "ב", "Root confidence: low", "Radical 1: ב — attested",
            "Alternatives and notes", "Attestation policy note", "באר", "Spelling.", "Attribution: HALOT",
            "Alternative explanation", "בר I",
            "Source evidence", "BDB · p. 91 · PDF 91, 92", "Listed under בור.", "Review: direct reading", "Old."};
        QCOMPARE(dialog.contentTexts(), expected);
        for (auto* label : dialog.findChildren<QLabel*>(QStringLiteral("rootDetailsLine"))) {
            // The texts come from the corpus data, so markup in them must show as characters.
            QCOMPARE(label->textFormat(), Qt::PlainText);
            QVERIFY(label->textInteractionFlags() & Qt::TextSelectableByMouse);
        }
        auto* root = dialog.findChildren<QLabel*>(QStringLiteral("rootDetailsLine")).first();
        // The first line is Hebrew and so runs right to left. The font list gives its preferred
        // family first and the fallback second.
        QCOMPARE(root->layoutDirection(), Qt::RightToLeft);
        QCOMPARE(root->font().families().value(0), QStringLiteral("SBL Hebrew"));
        QCOMPARE(root->font().families().value(1), QStringLiteral("Ezra SIL"));
    }

    void originUnresolved()
    {
        // With no root and no display text the heading falls back to "Origin unresolved". The
        // evidence heading appears even without evidence, while the one for alternatives is left
        // out when there are none.
        RootEntryDetails bare;
        bare.analysis = json{{"status", "proposed"}, {"confidence", "low"}};
        RootDetailsDialog dialog(answer(bare));
        QTRY_COMPARE(dialog.state(), RootDetailsDialog::State::details);
        QCOMPARE(dialog.contentTexts(),
                 (QStringList{"Origin unresolved", "Proposed analysis · low confidence", "Source evidence"}));
    }

    void line_data()
    {
        QTest::addColumn<int>("corpus");
        QTest::addColumn<std::optional<QString>>("display");
        QTest::addColumn<std::optional<QString>>("root");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("rootText");
        QTest::addColumn<QString>("statusText");
        QTest::addColumn<bool>("rtl");
        // Both texts are present and differ, which shows that the register's display goes before
        // the plain root.
        QTest::newRow("display, accepted, Hebrew")
            << 1 << std::optional<QString>("בור II") << std::optional<QString>("בר") << "accepted" << "בור II"
            << "Accepted pilot analysis" << true;
        // Without a display the plain root is used, and the status changes only the wording below
        // it.
        QTest::newRow("root, proposed") << 1 << std::optional<QString>() << std::optional<QString>("בר") << "proposed"
                                        << "בר" << "Proposed analysis" << true;
        // An empty root counts as no root. The direction follows the corpus, so corpus 2 stays
        // left to right even for the fallback text.
        QTest::newRow("nothing, Greek left to right")
            << 2 << std::optional<QString>() << std::optional<QString>("") << "accepted" << "Origin unresolved"
            << "Accepted pilot analysis" << false;
    }
    void line()
    {
        QFETCH(int, corpus);
        QFETCH(std::optional<QString>, display);
        QFETCH(std::optional<QString>, root);
        QFETCH(QString, status);
        QFETCH(QString, rootText);
        QFETCH(QString, statusText);
        QFETCH(bool, rtl);
        FrameHarness harness;
        int loads = 0;
        auto* line = new RootRegisterLine(entry(corpus, display, root, status), [&loads](int64_t id) {
            ++loads;
            // Only the entry's own id, 42, gets the empty answer. Any other id would bring up the
            // details and fail the check of the state below, so this also tests which id the line
            // passes on.
            return answer(id == 42 ? std::nullopt : std::optional(fullDetails()));
        });
        spawn(harness.navigator().push(std::make_unique<Route>(RouteSettings{QStringLiteral("/lexicon"), {}}, RouteKind::page, line)));
        QCoreApplication::processEvents();
        QCOMPARE(line->rootLabel()->text(), rootText);
        QCOMPARE(line->statusLabel()->text(), statusText);
        QCOMPARE(line->rootLabel()->layoutDirection(), rtl ? Qt::RightToLeft : Qt::LeftToRight);
        QCOMPARE(line->rootLabel()->font().pixelSize(), 20);

        // No register attached: each press loads afresh and ends in the no-analysis text.
        for (int press = 1; press <= 2; ++press) {
            QTest::mouseClick(line, Qt::LeftButton);
            QTRY_VERIFY(topDialog(harness));
            QTRY_COMPARE(topDialog(harness)->state(), RootDetailsDialog::State::none);
            QCOMPARE(topDialog(harness)->contentTexts().value(0),
                     QStringLiteral("No registered analysis is available for this entry."));
            // The count rises with each press, so an empty answer is not remembered.
            QCOMPARE(loads, press);
            QTest::mouseClick(topDialog(harness)->findChild<QPushButton*>(QStringLiteral("dialogAction")), Qt::LeftButton);
            // The dialog must be gone before the next press, or the old one could be taken for the
            // new.
            QTRY_VERIFY(!topDialog(harness));
        }
    }

    void shots()
    {
        // The screenshots are made only on request, so an ordinary run skips this case.
        if (qEnvironmentVariable("ZYV_TEST_SHOTS").isEmpty())
            QSKIP("ZYV_TEST_SHOTS not set");
        FrameHarness harness(nullptr, QSize(900, 700), true);
        pushPage(harness);
        saveThemeShots(
            harness, QStringLiteral("root-details-dialog"),
            [&] {
                spawn(showRootDetailsDialog(harness.frame->findChild<Navigator*>(), answer(fullDetails())));
                // The picture has to wait for the details; otherwise it could catch the loading
                // state.
                QTRY_VERIFY(topDialog(harness) && topDialog(harness)->state() == RootDetailsDialog::State::details);
            },
            [&] {
                QTest::mouseClick(topDialog(harness)->findChild<QPushButton*>(QStringLiteral("dialogAction")), Qt::LeftButton);
                // Closing the dialog completely brings the page back before another one is opened.
                QTRY_VERIFY(!topDialog(harness));
            });
    }
};

ZYV_TEST_MAIN(TestRootDetailsDialog)
} // namespace tst_root_details_dialog
#include "tst_root_details_dialog.moc"
