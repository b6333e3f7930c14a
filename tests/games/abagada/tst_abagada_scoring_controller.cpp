/*
 * Feeds hand-built rounds to the Abagada scoring controller and checks what it records for each
 * prompt shown. A test calls observe with a position and a round to open a presentation, then
 * submit, assistance or expire, and reads the result through current. Question keys join the
 * controller's prefix to that position, so prefix abagada:3 at position 0 gives abagada:3:0. The
 * tests rely on the order of calls: a card has to be exposed before it is observed to count as
 * seen, and help has to come before the answer to count against it.
 */
#include "games/abagada/abagada_scoring_controller.h"
#include "support/test_home.h"

#include <QTest>

// QTest data columns carry values by their meta type, so a whole round can be a column only once
// its type is declared here.
Q_DECLARE_METATYPE(zyv::AbagadaChallengeRound)

using namespace zyv;

namespace {

// The kind and default prompt mode are the same for each card built here. The mode that a test
// really uses comes from the round, not from the card.
AbagadaCard card(int64_t id, const QString& text, const QString& sound, const QString& language = QStringLiteral("hebrew"))
{
    AbagadaCard c;
    c.id = id;
    c.displayText = text;
    c.transliteration = sound;
    c.language = language;
    c.kind = AbagadaCardKind::consonantWithStaticVowel;
    c.defaultPromptMode = AbagadaPromptMode::audioToOriginal;
    return c;
}

// The round's mode is set apart from the card's default: a card from the helper above says
// audioToOriginal, while a round built without a mode asks originalToSound.
AbagadaChallengeRound round(AbagadaCard c, QStringList choices, QString mode = AbagadaPromptMode::originalToSound)
{
    return {std::move(c), std::move(choices), std::move(mode)};
}

// The baseline that qualifies: three distinct choices, with the answer "ba" among them. Each call
// builds a new, equal round, so a test may change its copy freely.
AbagadaChallengeRound plainRound()
{
    return round(card(104, QStringLiteral("בַ"), QStringLiteral("ba")), {"ba", "ga", "da"});
}

} // namespace

class TestAbagadaScoringController : public QObject {
    Q_OBJECT

private slots:
    // The first three rows qualify. The others spoil one thing each, so a failing row points to
    // the rule that moved.
    void qualification_data()
    {
        QTest::addColumn<AbagadaChallengeRound>("shown");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("qualifies");
        const AbagadaCard ba = card(104, QStringLiteral("בַ"), QStringLiteral("ba"));
        QTest::newRow("three clean choices") << plainRound() << "abagada:0:0" << true;
        // This mode asks for the written form, so the choices hold the card's display text and
        // "ba" is not among them.
        QTest::newRow("audio prompt, original choices")
            << round(ba, {"גַ", "בַ", "דַ"}, AbagadaPromptMode::audioToOriginal) << "abagada:0:0" << true;
        QTest::newRow("without transliteration")
            << round(ba, {"ba", "ga"}, AbagadaPromptMode::originalWithoutTransliteration) << "abagada:0:0" << true;
        // One choice is too few, while the two in the row above are enough.
        QTest::newRow("single choice") << round(ba, {"ba"}) << "abagada:0:0" << false;
        // "ba" and "BA" are different strings, yet the row must fail: choices have to stay
        // distinct when case is ignored.
        QTest::newRow("choices differ by case") << round(ba, {"ba", "BA", "ga"}) << "abagada:0:0" << false;
        QTest::newRow("trailing space") << round(ba, {"ba", "ga "}) << "abagada:0:0" << false;
        QTest::newRow("empty choice") << round(ba, {"ba", ""}) << "abagada:0:0" << false;
        QTest::newRow("answer not offered") << round(ba, {"ga", "da"}) << "abagada:0:0" << false;
        QTest::newRow("card id 0") << round(card(0, QStringLiteral("בַ"), "ba"), {"ba", "ga"}) << "abagada:0:0" << false;
        QTest::newRow("blank transliteration") << round(card(104, QStringLiteral("בַ"), "  "), {"ba", "ga"})
                                               << "abagada:0:0" << false;
        QTest::newRow("blank display") << round(card(104, " ", "ba"), {"ba", "ga"}) << "abagada:0:0" << false;
        QTest::newRow("unknown language") << round(card(104, QStringLiteral("בַ"), "ba", "latin"), {"ba", "ga"})
                                          << "abagada:0:0" << false;
        QTest::newRow("unknown mode") << round(ba, {"ba", "ga"}, "spoken") << "abagada:0:0" << false;
        // The round itself is the good one, so only the key of blanks can make this row fail.
        QTest::newRow("blank key") << plainRound() << "  " << false;
    }

    // Tries each row twice: straight through begin, then through a controller that makes its own
    // key.
    void qualification()
    {
        QFETCH(AbagadaChallengeRound, shown);
        QFETCH(QString, key);
        QFETCH(bool, qualifies);
        QCOMPARE(AbagadaScoringQuestion::begin(key, false, shown).has_value(), qualifies);
        // The controller builds its key from prefix and position and never sees the row's key. For
        // the blank key row it would accept the good round, against the expected false, so that
        // row stops here.
        if (key.trimmed().isEmpty())
            return;
        // A round that does not qualify is finished at once as not answered, and takes no answer.
        AbagadaScoringController controller(QStringLiteral("abagada:0"));
        controller.observe(0, shown);
        AbagadaScoringPresentation* p = controller.current();
        QVERIFY(p);
        // Just after observe exactly one of the two is set: an open question without a sample, or
        // no question and a sample that is already finished.
        QCOMPARE(p->question.has_value(), qualifies);
        QCOMPARE(p->timingSample.has_value(), !qualifies);
        if (!qualifies) {
            QVERIFY(p->timingSample->reasons.contains(QStringLiteral("interrupted")));
            QVERIFY(!controller.submit(shown.correctAnswer(), shown));
        } else {
            QCOMPARE(p->question->questionKey(), QStringLiteral("abagada:0:0"));
            QVERIFY(controller.submit(shown.correctAnswer(), shown));
        }
    }

    // Follows two prompts in one controller: the first accepted answer fixes the timing, and
    // leaving a prompt closes it.
    void answersAndTimings()
    {
        AbagadaScoringController controller(QStringLiteral("abagada:3"));
        const AbagadaChallengeRound first = plainRound();
        controller.observe(0, first);
        // This pointer is used again after a second prompt is added and is compared at the end, so
        // presentations must keep their address while the controller grows.
        AbagadaScoringPresentation* p = controller.current();
        QCOMPARE(p->question->questionKey(), QStringLiteral("abagada:3:0"));
        // Not one of the choices: nothing, and the prompt stays open.
        QVERIFY(!controller.submit(QStringLiteral("za"), first));
        QVERIFY(!p->timingSample);
        // A wrong choice is still the first accepted answer.
        QVERIFY(controller.submit(QStringLiteral("ga"), first));
        QVERIFY(p->timingSample);
        // A copy, because p leads to the live sample. Comparing the live one with itself would not
        // show whether the second answer changed it.
        const ScoringTimingSample sample = *p->timingSample;
        // A later correct choice is still accepted, but the sample stays the one that "ga"
        // produced.
        QVERIFY(controller.submit(QStringLiteral("ba"), first));
        QCOMPARE(*p->timingSample, sample);

        // Moving on finishes an open prompt as not answered; coming back reuses it.
        const AbagadaChallengeRound second = round(card(105, QStringLiteral("גַ"), "ga"), {"ga", "ba", "da"});
        controller.observe(1, second);
        AbagadaScoringPresentation* q = controller.current();
        QVERIFY(!q->timingSample);
        controller.observe(0, first);
        QVERIFY(q->timingSample);
        QVERIFY(q->timingSample->reasons.contains(QStringLiteral("interrupted")));
        // Three calls to observe leave two presentations, as the return to position 0 with the
        // same round finds the first one again.
        QCOMPARE(controller.presentations().size(), size_t(2));
        QCOMPARE(controller.current(), p);
    }

    // A question is tied to the card and choices it was opened with. When either changes at the
    // same position, it expires and takes no more answers.
    void changedCardExpires()
    {
        AbagadaScoringController controller(QStringLiteral("abagada:0"));
        const AbagadaChallengeRound shown = plainRound();
        controller.observe(0, shown);
        AbagadaChallengeRound replaced = shown;
        // The id stays 104 and only the text differs, so comparing ids would not notice this
        // change.
        replaced.card.displayText = QStringLiteral("בּ");
        controller.observe(0, replaced);
        QVERIFY(controller.current()->question->expired());
        QVERIFY(controller.current()->timingSample);
        // Passing the original round again does not revive the question; expiry is final.
        QVERIFY(!controller.submit(QStringLiteral("ba"), shown));
        // A choice list that lost a frozen choice spoils it too.
        AbagadaScoringController other(QStringLiteral("abagada:1"));
        other.observe(0, shown);
        AbagadaChallengeRound fewer = shown;
        // "da" gives way to "za", so there are still three choices and "ba" is still offered.
        // Comparing the count, or looking only for the answer, would let this through.
        fewer.choices = QStringList{"ba", "ga", "za"};
        QVERIFY(!other.submit(QStringLiteral("ba"), fewer));
        QVERIFY(other.current()->question->expired());
    }

    // Help before the answer marks the question and its timing, and its name ends up among the
    // sample's reasons. Help after the answer must leave both untouched.
    void assistance()
    {
        AbagadaScoringController controller(QStringLiteral("abagada:0"));
        const AbagadaChallengeRound shown = plainRound();
        controller.observe(0, shown);
        controller.assistance(QStringLiteral("audio_replay"));
        QVERIFY(controller.current()->question->assisted());
        QVERIFY(controller.current()->timing->assisted());
        QVERIFY(controller.submit(QStringLiteral("ba"), shown));
        QVERIFY(controller.current()->timingSample->reasons.contains(QStringLiteral("audio_replay")));

        AbagadaScoringController after(QStringLiteral("abagada:1"));
        after.observe(0, shown);
        QVERIFY(after.submit(QStringLiteral("ba"), shown));
        // The sample was finished by the submit above, so this late help has nothing left to mark.
        after.assistance(QStringLiteral("review_sounds"));
        QVERIFY(!after.current()->question->assisted());
        QVERIFY(!after.current()->timingSample->assisted);
        QVERIFY(!after.current()->timingSample->reasons.contains(QStringLiteral("review_sounds")));
    }

    void exposureAndKeys()
    {
        AbagadaScoringController controller(QStringLiteral("abagada:0"));
        // The short code and the full name give one key, so a card seen as "heb" is recognised
        // when it returns as "hebrew".
        QCOMPARE(AbagadaScoringController::key(card(104, "x", "y", "heb")), QStringLiteral("hebrew:104"));
        QCOMPARE(AbagadaScoringController::key(card(104, "x", "y", "hebrew")), QStringLiteral("hebrew:104"));
        QCOMPARE(AbagadaScoringController::key(card(501, "x", "y", "grc")), QStringLiteral("greek:501"));
        // Text and sound differ from those of the round observed next; only language and id agree.
        // The match therefore rests on the key hebrew:104. The call has to come before observe,
        // which decides whether the question counts as previously exposed.
        controller.expose(card(104, "x", "y", "heb"));
        // A card already shown in the loop makes its question previously exposed.
        controller.observe(0, plainRound());
        QVERIFY(controller.current()->question->previouslyExposed());
        // The exposed card and the observed one share a key, so the set holds one entry and not
        // two.
        QCOMPARE(controller.exposedCards().size(), 1);
        // Without an inventory no lexical source is known.
        QVERIFY(controller.exposedLexicalSources().isEmpty());
        // An expired presentation finishes once.
        controller.expire();
        // Copied before the second expire, so that a sample written anew would show up as a
        // difference.
        const auto sample = controller.current()->timingSample;
        controller.expire();
        QCOMPARE(controller.current()->timingSample, sample);
    }
};

ZYV_TEST_MAIN(TestAbagadaScoringController)
#include "tst_abagada_scoring_controller.moc"
