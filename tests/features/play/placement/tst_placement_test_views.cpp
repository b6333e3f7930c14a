// The placement test's views built from their inputs alone: the setup choices, the prompt's script
// and direction, the option states, and the texts of the segment result and the completion.
#include "features/play/placement/placement_metatypes.h"
#include "features/play/placement/placement_test_views.h"
#include "shared/widgets/app_button.h"
#include "support/test_main.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace zyv;

namespace {

PlacementRound roundIn(BiblicalLanguage language, const QString& prompt)
{
    StudyScopePoolItem item;
    item.id = QStringLiteral("word-1");
    item.language = language;
    item.prompt = prompt;
    item.answer = QStringLiteral("one");
    StudyScopePoolResult pool;
    pool.items = {item};
    // The snapshot is captured from a pool holding just this item and a default scope. It is then
    // moved into the evidence, so nothing after that line may read it.
    auto snapshot = ScoringSelectionSnapshot::capture(StudyScope{}, pool);
    PlacementEvidence evidence(item, language, 2, prompt, std::move(snapshot), LanguageSkill::vocabulary);
    // The fields are set by position, so a new or reordered member of PlacementRound has to be
    // matched here.
    return PlacementRound{prompt, QStringLiteral("one"), {QStringLiteral("one"), QStringLiteral("two"),
                                                          QStringLiteral("I don't know"), QStringLiteral("three")},
                          std::nullopt, QStringLiteral("Choose the gloss."), std::move(evidence)};
}

// Collects the texts of all labels below the view that carry this object name. A null QString
// makes findChildren match any name, so texts(view, QString()) returns the text of every QLabel in
// the view. An absent label gives an empty list, not a failure.
QStringList texts(QWidget* view, const QString& name)
{
    QStringList out;
    for (auto* label : view->findChildren<QLabel*>(name))
        out << label->text();
    return out;
}

// The counts stay fixed at 5 of 14, which is where the "5/14 correct" in the expected subtitles
// comes from. Only the score varies.
PlacementSegmentResult result(int score)
{
    PlacementSegmentResult r;
    r.skill = LanguageSkill::vocabulary;
    r.score = score;
    r.correctCount = 5;
    r.questionCount = 14;
    return r;
}

// A stored Greek vocabulary score, used as the row before or after a placement. The expected tile
// title "Greek Vocabulary" follows from this language and skill.
UserLanguageSkill row(int score)
{
    UserLanguageSkill skill;
    skill.language = BiblicalLanguage::greek;
    skill.skill = LanguageSkill::vocabulary;
    skill.score = score;
    return skill;
}

} // namespace

// Each case hands a view its whole state as arguments and then inspects the widget tree through
// object names. The views are built without a parent, so the case owns them through a unique_ptr.
// Renaming an object in a view breaks the lookups here.
class TestPlacementTestViews : public QObject {
    Q_OBJECT

private slots:
    // The comprehension chip needs both the policy and Hebrew, while the note needs the policy
    // alone. The first row has Hebrew chosen but no policy and expects neither. The second has the
    // policy without Hebrew and expects the note but no chip.
    void setupChoices_data()
    {
        QTest::addColumn<bool>("policy");
        QTest::addColumn<bool>("hebrew");
        QTest::addColumn<bool>("chip");
        QTest::addColumn<bool>("note");
        QTest::addColumn<QString>("intro");
        const QString provisional = QStringLiteral(
            "Reading, Vocabulary and Morphology answers update provisional scores as you go. Only eligible, unassisted answers count.");
        const QString legacy = QStringLiteral(
            "Select the languages and segments to place. Unfinished tests do not change your displayed scores.");
        QTest::newRow("no policy") << false << true << false << false << legacy;
        QTest::newRow("policy, Hebrew unchosen") << true << false << false << true << provisional;
        QTest::newRow("policy and Hebrew") << true << true << true << true << provisional;
    }

    void setupChoices()
    {
        QFETCH(bool, policy);
        QFETCH(bool, hebrew);
        QFETCH(bool, chip);
        QFETCH(bool, note);
        QFETCH(QString, intro);
        // Greek is in the set for every row and Aramaic for none, which is why the chip checks
        // further down are constants and not columns.
        std::set<BiblicalLanguage> languages{BiblicalLanguage::greek};
        if (hebrew)
            languages.insert(BiblicalLanguage::hebrew);
        // Declared before the view because the begin callback holds a reference to it, so the flag
        // outlives the widget that may write to it.
        bool begun = false;
        // The row's policy value fills both boolean arguments, so the rows describe the view when
        // the two agree. The toggle callbacks do nothing, as no chip is clicked here.
        std::unique_ptr<QWidget> view(placementviews::setupView(
            languages, {LanguageSkill::reading}, policy, policy, [](BiblicalLanguage, bool) {}, [](LanguageSkill, bool) {},
            [&] { begun = true; }));
        // findChild returns null for a widget that was not built, so comparing with nullptr tests
        // whether the chip exists, not whether it is visible or enabled.
        QCOMPARE(view->findChild<QPushButton*>(QStringLiteral("chipComprehension")) != nullptr, chip);
        QCOMPARE(view->findChild<QLabel*>(QStringLiteral("comprehensionNote")) != nullptr, note);
        // The intro is searched for among all labels, so this holds whatever object name its label
        // has.
        QVERIFY(texts(view.get(), QString()).contains(intro));
        QCOMPARE(view->findChild<QPushButton*>(QStringLiteral("chipGreek"))->isChecked(), true);
        QCOMPARE(view->findChild<QPushButton*>(QStringLiteral("chipAramaic"))->isChecked(), false);
        // Begin carries its play icon and is enabled whatever is chosen.
        auto* begin = view->findChild<AppButton*>(QStringLiteral("beginPlacement"));
        QCOMPARE(begin->iconName(), QStringLiteral("play_arrow"));
        QVERIFY(begin->isEnabled());
        // A click runs its connected slots before it returns, so the flag can be read on the next
        // line without an event loop.
        begin->click();
        QVERIFY(begun);
    }

    void promptScript_data()
    {
        QTest::addColumn<BiblicalLanguage>("language");
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<bool>("rightToLeft");
        QTest::newRow("Hebrew") << BiblicalLanguage::hebrew << QStringLiteral("אֱלֹהִים") << true;
        QTest::newRow("Aramaic") << BiblicalLanguage::aramaic << QStringLiteral("מַלְכָּא") << true;
        QTest::newRow("Greek") << BiblicalLanguage::greek << QStringLiteral("λόγος") << false;
    }

    // Hebrew and Aramaic ask for their own face and read right to left; Greek keeps the theme's
    // font, left to right.
    void promptScript()
    {
        QFETCH(BiblicalLanguage, language);
        QFETCH(QString, prompt);
        QFETCH(bool, rightToLeft);
        // The view input keeps only a pointer to the round, so the round must be a named local
        // that lives as long as the input is used.
        const PlacementRound round = roundIn(language, prompt);
        placementviews::RoundViewInput input;
        input.segment = {language, LanguageSkill::vocabulary};
        input.round = &round;
        std::unique_ptr<QWidget> view(placementviews::roundView(input));
        auto* label = view->findChild<QLabel*>(QStringLiteral("roundPrompt"));
        QCOMPARE(label->text(), prompt);
        QCOMPARE(label->layoutDirection(), rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
        // The whole family list is compared and not just the first family, since the order decides
        // which font is tried first: SBL Hebrew, then Ezra SIL as the fallback.
        const QStringList families = label->font().families();
        if (rightToLeft) {
            QCOMPARE(families, (QStringList{"SBL Hebrew", "Ezra SIL"}));
        } else {
            QVERIFY(!families.contains(QStringLiteral("Ezra SIL")));
            // The instruction label serves as the reference for the theme's font, so the check
            // names no font and still holds when the theme changes.
            QCOMPARE(label->font().family(), view->findChild<QLabel*>(QStringLiteral("roundInstruction"))->font().family());
        }
    }

    // Builds two views from one input: the first with no choice made, the second after
    // selectedChoice is set. The state of the options is thus tested as a result of the input, not
    // of the click.
    void optionsCloseOnceChosen()
    {
        const PlacementRound round = roundIn(BiblicalLanguage::greek, QStringLiteral("λόγος"));
        QStringList answered;
        placementviews::RoundViewInput input;
        input.segment = {BiblicalLanguage::greek, LanguageSkill::vocabulary};
        input.round = &round;
        input.onAnswer = [&](const QString& choice) { answered << choice; };
        std::unique_ptr<QWidget> open(placementviews::roundView(input));
        const auto options = open->findChildren<QPushButton*>(QStringLiteral("placementChoice"));
        QCOMPARE(options.size(), 4);
        for (auto* option : options)
            QVERIFY(option->isEnabled());
        options.at(2)->click();
        // Comparing the whole list also proves that one click reports one answer and not several.
        QCOMPARE(answered, QStringList{"I don't know"});

        // With "two" chosen, all options are closed, the chosen one included, so no second answer
        // can be given from this view.
        input.selectedChoice = QStringLiteral("two");
        std::unique_ptr<QWidget> chosen(placementviews::roundView(input));
        for (auto* option : chosen->findChildren<QPushButton*>(QStringLiteral("placementChoice")))
            QVERIFY(!option->isEnabled());
    }

    // The legacy row turns score 700 into level 4, shown in the circle and the title. The
    // provisional row expects no circle at all, hence the empty list, and a subtitle that leaves
    // out the score.
    void segmentResult_data()
    {
        QTest::addColumn<bool>("provisional");
        QTest::addColumn<QStringList>("circle");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("legacy 700") << false << QStringList{"4"} << "Placed at Level 4" << "5/14 correct - score 700";
        QTest::newRow("provisional") << true << QStringList{} << "Segment complete"
                                     << "5/14 correct. Scores use your saved answers.";
    }

    void segmentResult()
    {
        QFETCH(bool, provisional);
        QFETCH(QStringList, circle);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        // Both rows pass the score 700. The provisional row thereby shows that the view withholds
        // a score it was given, not that none was there.
        const PlacementCompletedSegment completed{{BiblicalLanguage::greek, LanguageSkill::vocabulary}, result(700)};
        // The 2 and 6 appear again in the expected "Segment 2 of 6 complete". The three callbacks
        // are empty because this case clicks nothing.
        std::unique_ptr<QWidget> view(
            placementviews::segmentTransitionView(completed, {}, provisional, 2, 6, [] {}, [] {}, [] {}));
        QCOMPARE(texts(view.get(), QStringLiteral("levelCircle")), circle);
        QCOMPARE(texts(view.get(), QStringLiteral("tileTitle")), QStringList{title});
        QCOMPARE(texts(view.get(), QStringLiteral("tileSubtitle")), QStringList{subtitle});
        QVERIFY(texts(view.get(), QString()).contains(QStringLiteral("Segment 2 of 6 complete")));
        QVERIFY(texts(view.get(), QString()).contains(QStringLiteral("Greek Vocabulary")));
    }

    // The circle shows the level of the new score, not of the old one: going from 610 to 420 gives
    // level 2, and a first score of 700 gives level 4. The subtitle names both scores only when
    // there was an earlier row.
    void legacyCompletion_data()
    {
        QTest::addColumn<int>("previous");   // 0: the field had no row
        QTest::addColumn<int>("score");
        QTest::addColumn<QString>("circle");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("lowered") << 610 << 420 << "2" << "Score 610 to 420 - 5/14 correct";
        QTest::newRow("first score") << 0 << 700 << "4" << "New score 700 - 5/14 correct";
    }

    void legacyCompletion()
    {
        QFETCH(int, previous);
        QFETCH(int, score);
        QFETCH(QString, circle);
        QFETCH(QString, subtitle);
        PlacementScoreChange change;
        change.language = BiblicalLanguage::greek;
        // For 0 the optional stays unset. That is a field without a row, which the view words as
        // "New score", and not a row whose score is zero.
        if (previous)
            change.previous = row(previous);
        change.updated = row(score);
        change.correctCount = 5;
        change.questionCount = 14;
        // One change goes in, so the one-element lists compared below also prove that the view
        // draws exactly one tile for it.
        std::unique_ptr<QWidget> view(placementviews::completeView({change}, std::nullopt, std::nullopt, [] {}));
        QCOMPARE(texts(view.get(), QStringLiteral("levelCircle")), QStringList{circle});
        QCOMPARE(texts(view.get(), QStringLiteral("tileTitle")), QStringList{"Greek Vocabulary"});
        QCOMPARE(texts(view.get(), QStringLiteral("tileSubtitle")), QStringList{subtitle});
    }

    // With no changes and neither optional set, the view still has to confirm the save and offer a
    // way out through its done button.
    void emptyCompletion()
    {
        bool done = false;
        std::unique_ptr<QWidget> view(placementviews::completeView({}, std::nullopt, std::nullopt, [&] { done = true; }));
        // The null name gathers every label, so equality means that this text stands alone,
        // without an empty tile or heading.
        QCOMPARE(texts(view.get(), QString()), QStringList{"Placement saved"});
        // Counts all push buttons of the view whatever their names, so an extra action would fail
        // here even though the done button is present.
        QCOMPARE(view->findChildren<QPushButton*>().size(), 1);
        view->findChild<QPushButton*>(QStringLiteral("placementDone"))->click();
        QVERIFY(done);
    }
};

ZYV_QTEST_MAIN(TestPlacementTestViews)
#include "tst_placement_test_views.moc"
