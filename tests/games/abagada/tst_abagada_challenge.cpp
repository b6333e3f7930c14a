/*
 * Checks how rounds are built from a deck and how a session scores the answers given to them. Each
 * round offers three different choices, and the engine must either find two distractors that
 * cannot be mistaken for the answer, ask the card from its script instead, or fail. Most tests
 * hand in a seeded generator, so that shuffled results repeat from run to run. A session moves to
 * its next round only on a right answer, and once the last one is answered it reports that it is
 * complete.
 */
#include "games/abagada/abagada_challenge.h"
#include "support/test_home.h"

#include <QTest>

#include <algorithm>

using namespace zyv;

namespace {

// Sets the fields directly and leaves soundIdentity alone, so two cards made here sound alike when
// their transliterations are equal. The mode is the card's own default, which a session uses when
// it is given no mode for that id.
AbagadaCard abagadaTestCard(int64_t id, const QString& display, const QString& sound,
                            const QString& mode = AbagadaPromptMode::originalToSound)
{
    AbagadaCard card;
    card.id = id;
    card.displayText = display;
    card.transliteration = sound;
    card.language = AbagadaCardLanguage::hebrew;
    card.kind = AbagadaCardKind::consonantWithStaticVowel;
    card.defaultPromptMode = mode;
    card.audio = QStringLiteral("audio/%1.mp3").arg(id);
    return card;
}

AbagadaDeck deckOf(std::vector<AbagadaCard> cards)
{
    return AbagadaDeck{std::move(cards)};
}

// Choices come in shuffled order, so tests that know the whole set sort both sides before
// comparing.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

class TestAbagadaChallenge : public QObject {
    Q_OBJECT
private slots:
    void sessionRounds_data();
    void sessionRounds();
    void failures_data();
    void failures();
    void audioDistractorsNeverSoundAlike();
    void tooFewWrittenFormsAsksBySound();
    void answering();
    void completeSession();
};

void TestAbagadaChallenge::sessionRounds_data()
{
    // The maximum column is the limit passed to createSession(), rounds is the number expected
    // back, and roundMode is the mode each round must end up with.
    QTest::addColumn<QStringList>("displays");
    QTest::addColumn<QStringList>("sounds");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("rounds");
    QTest::addColumn<QString>("roundMode");
    QTest::newRow("three sounds") << QStringList{"בַ", "בִ", "בֻ"} << QStringList{"ba", "bi", "bu"} << "originalToSound" << 7 << 3
                                  << "originalToSound";
    // Four distinct sounds would allow four rounds, so here it is the maximum that cuts the
    // session to two.
    QTest::newRow("maximum below deck") << QStringList{"בַ", "בִ", "בֻ", "בֶ"} << QStringList{"ba", "bi", "bu", "be"}
                                        << "originalToSound" << 2 << 2 << "originalToSound";
    // Four cards with a maximum of 7 still give three rounds, because the two cards that read "ba"
    // count as one question.
    QTest::newRow("same sound asked once") << QStringList{"בַ", "בָ", "בִ", "בֻ"} << QStringList{"ba", "ba", "bi", "bu"}
                                           << "originalToSound" << 7 << 3 << "originalToSound";
    // A mode the engine does not know is passed through unchanged, and its choices are
    // transliterations, as they are when asking from the script.
    QTest::newRow("unknown mode kept") << QStringList{"בַ", "בִ", "בֻ"} << QStringList{"ba", "bi", "bu"} << "listen" << 7 << 3
                                       << "listen";
    QTest::newRow("audio same sound once") << QStringList{"בַ", "בָ", "בִ", "בֻ"} << QStringList{"ba", "ba", "bi", "bu"}
                                           << "audioToOriginal" << 7 << 3 << "audioToOriginal";
}

void TestAbagadaChallenge::sessionRounds()
{
    QFETCH(QStringList, displays);
    QFETCH(QStringList, sounds);
    QFETCH(QString, mode);
    QFETCH(int, maximum);
    QFETCH(int, rounds);
    QFETCH(QString, roundMode);
    std::vector<AbagadaCard> cards;
    for (int i = 0; i < displays.size(); ++i)
        cards.push_back(abagadaTestCard(101 + i, displays[i], sounds[i], mode));
    // Twenty fixed seeds vary the card order and the distractors while keeping a failing case
    // repeatable. Each seed starts a new generator, so the cases do not depend on one another.
    for (unsigned seed = 1; seed <= 20; ++seed) {
        std::mt19937 random(seed);
        // The empty map gives no mode for any card, so the mode set on the cards decides.
        const auto session = AbagadaChallengeEngine{}.createSession(deckOf(cards), {}, maximum, &random);
        QCOMPARE(int(session.rounds().size()), rounds);
        QSet<QString> asked;
        for (const auto& round : session.rounds()) {
            QCOMPARE(round.promptMode, roundMode);
            QCOMPARE(round.choices.size(), 3);
            QVERIFY(round.choices.contains(round.correctAnswer()));
            // Together with the size check above, this proves that the three choices are all
            // different.
            QCOMPARE(QSet<QString>(round.choices.begin(), round.choices.end()).size(), 3);
            QVERIFY2(!asked.contains(round.card.transliteration), "a sound asked twice");
            asked.insert(round.card.transliteration);
            // With only three sounds in the deck the choices are fully determined: the answer and
            // both others. With four cards the distractors may vary, and when asking by sound the
            // choices are written forms, so neither case can be compared with the sounds.
            if (displays.size() == 3 && roundMode != AbagadaPromptMode::audioToOriginal)
                QCOMPARE(sorted(round.choices), sorted(sounds));
        }
    }
}

void TestAbagadaChallenge::failures_data()
{
    QTest::addColumn<QStringList>("sounds");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty deck") << QStringList{} << "ABAGADA challenge deck is empty.";
    // Three cards are not enough by themselves: "ba" occurs twice, which leaves two unique
    // answers.
    QTest::newRow("two sounds") << QStringList{"ba", "ba", "bi"} << "ABAGADA challenge needs at least three unique answers.";
}

void TestAbagadaChallenge::failures()
{
    QFETCH(QStringList, sounds);
    QFETCH(QString, message);
    std::vector<AbagadaCard> cards;
    // The written forms are numbered and so all differ, which leaves the sounds as the only thing
    // that can run short.
    for (int i = 0; i < sounds.size(); ++i)
        cards.push_back(abagadaTestCard(101 + i, QStringLiteral("ב%1").arg(i), sounds[i]));
    try {
        AbagadaChallengeEngine{}.createSession(deckOf(cards), {}, 7);
        // QFAIL records the failure and returns from the test without throwing, so the handler
        // below does not catch it.
        QFAIL("no failure");
    } catch (const AbagadaChallengeException& e) {
        QCOMPARE(e.message(), message);
    }
    // A round asked of a deck without three answers fails for its card.
    if (!cards.empty()) {
        try {
            // For the row with two sounds neither way of asking works. By sound, card 102 also
            // reads "ba" and drops out, leaving card 103 as the only distractor; from the script
            // there are only "ba" and "bi". The message names the card here, unlike the one for a
            // whole session.
            AbagadaChallengeEngine{}.createRoundForPrompt(deckOf(cards), cards[0], AbagadaPromptMode::audioToOriginal);
            QFAIL("no failure");
        } catch (const AbagadaChallengeException& e) {
            QCOMPARE(e.message(), QStringLiteral("ABAGADA challenge card 101 needs at least three unique answers."));
        }
    }
}

void TestAbagadaChallenge::audioDistractorsNeverSoundAlike()
{
    // Two written forms of "ba": in a round asking for "ba" by sound, the other one is no distractor.
    const std::vector<AbagadaCard> cards{abagadaTestCard(101, "בַ", "ba"), abagadaTestCard(102, "בָ", "ba"),
                                         abagadaTestCard(103, "בִ", "bi"), abagadaTestCard(104, "בֻ", "bu")};
    for (unsigned seed = 1; seed <= 20; ++seed) {
        std::mt19937 random(seed);
        const auto round = AbagadaChallengeEngine{}.createRoundForPrompt(deckOf(cards), cards[0],
                                                                        AbagadaPromptMode::audioToOriginal, &random);
        QCOMPARE(round.promptMode, AbagadaPromptMode::audioToOriginal);
        // Card 102 must be absent. With it excluded exactly two distractors remain, so the set is
        // the same for every seed and only the order may change.
        QCOMPARE(sorted(round.choices), sorted({"בַ", "בִ", "בֻ"}));
        QVERIFY(round.choicesAreOriginal());
        QVERIFY(!round.promptShowsTransliteration());
    }
    // Two transliterations the voice reads alike ship one sound (the same file digest, or the
    // pack's sound id): by sound they are one answer, and neither is the other's distractor.
    std::vector<AbagadaCard> alike{abagadaTestCard(201, "טַ", "ṭa"), abagadaTestCard(202, "תַ", "ta"),
                                   abagadaTestCard(203, "בִ", "bi"), abagadaTestCard(204, "בֻ", "bu")};
    // The transliterations differ, so comparing them would not reveal the clash; only the equal
    // soundIdentity does.
    alike[0].soundIdentity = QStringLiteral("sha256:same");
    alike[1].soundIdentity = QStringLiteral("sha256:same");
    // The other two cards get identities of their own, which keeps them usable as the two
    // distractors.
    alike[2].soundIdentity = QStringLiteral("sha256:bi");
    alike[3].soundIdentity = QStringLiteral("sha256:bu");
    for (unsigned seed = 1; seed <= 20; ++seed) {
        std::mt19937 random(seed);
        // Each of the two cards is asked in turn, so the exclusion has to hold in both directions.
        for (int prompt : {0, 1}) {
            const auto round = AbagadaChallengeEngine{}.createRoundForPrompt(deckOf(alike), alike[size_t(prompt)],
                                                                            AbagadaPromptMode::audioToOriginal, &random);
            QCOMPARE(round.promptMode, AbagadaPromptMode::audioToOriginal);
            QCOMPARE(sorted(round.choices), sorted({alike[size_t(prompt)].displayText, "בִ", "בֻ"}));
        }
    }
}

void TestAbagadaChallenge::tooFewWrittenFormsAsksBySound()
{
    // Three sounds, but the other two share one written form: by sound there is one distractor only,
    // so the round is asked from the script instead.
    const std::vector<AbagadaCard> cards{abagadaTestCard(101, "בַ", "ba"), abagadaTestCard(102, "בּ", "bi"),
                                         abagadaTestCard(103, "בּ", "bu")};
    std::mt19937 random(3);
    const auto round = AbagadaChallengeEngine{}.createRoundForPrompt(deckOf(cards), cards[0],
                                                                    AbagadaPromptMode::audioToOriginal, &random);
    // The requested mode is not kept. By sound only two written forms exist, so the round falls
    // back to asking for the sound, where "ba", "bi" and "bu" give three answers.
    QCOMPARE(round.promptMode, AbagadaPromptMode::originalToSound);
    QCOMPARE(sorted(round.choices), sorted({"ba", "bi", "bu"}));
    std::mt19937 sessionRandom(4);
    // These modes, keyed by card id, override the cards' default of originalToSound, so the
    // session is asked for the mode that this deck cannot serve. Cards 102 and 103 share a written
    // form, so each of them, like card 101, has just one distractor by sound.
    QHash<int64_t, QString> modes{{101, AbagadaPromptMode::audioToOriginal}, {102, AbagadaPromptMode::audioToOriginal},
                                  {103, AbagadaPromptMode::audioToOriginal}};
    const auto session = AbagadaChallengeEngine{}.createSession(deckOf(cards), modes, 7, &sessionRandom);
    // Only two written forms exist, so three different choices are possible only if the session
    // makes the same switch for each card.
    for (const auto& r : session.rounds())
        QCOMPARE(QSet<QString>(r.choices.begin(), r.choices.end()).size(), 3);
}

void TestAbagadaChallenge::answering()
{
    const std::vector<AbagadaCard> cards{abagadaTestCard(101, "בַ", "ba"), abagadaTestCard(102, "בִ", "bi"),
                                         abagadaTestCard(103, "בֻ", "bu")};
    std::mt19937 random(7);
    auto session = AbagadaChallengeEngine{}.createSession(deckOf(cards), {}, 7, &random);
    QCOMPARE(int(session.rounds().size()), 3);

    // Round 1: a time-out, two wrong answers and a right one earn nothing.
    const QString answer1 = session.currentRound().correctAnswer();
    QString wrong1;
    // Any choice but the answer will do; the loop simply ends up with the last one.
    for (const auto& c : session.currentRound().choices)
        if (c != answer1)
            wrong1 = c;
    // A time-out is recorded but does not close the round, which still takes answers afterwards.
    QCOMPARE(session.timeout().outcome, AbagadaChallengeOutcome::timeout);
    QCOMPARE(session.answer(wrong1).outcome, AbagadaChallengeOutcome::incorrect);
    const auto secondWrong = session.answer(wrong1);
    QCOMPARE(secondWrong.outcome, AbagadaChallengeOutcome::incorrect);
    // After the second wrong try the result gives the right answer away. The round stays open all
    // the same and waits for it to be entered.
    QCOMPARE(secondWrong.correctAnswer.value_or(QString()), answer1);
    const auto right = session.answer(answer1);
    QCOMPARE(right.outcome, AbagadaChallengeOutcome::correct);
    // The answer counts as correct even when it earns no points, and it moves the session on to
    // round 2.
    QCOMPARE(right.points, 0);
    QCOMPARE(session.timeoutCount(), 1);
    QCOMPARE(session.incorrectAttemptCount(), 2);

    // Round 2: one wrong try costs 20; blanks around the answer still count.
    const QString answer2 = session.currentRound().correctAnswer();
    QString wrong2;
    for (const auto& c : session.currentRound().choices)
        if (c != answer2)
            wrong2 = c;
    session.answer(wrong2);
    // The stray blanks are trimmed before comparing. One wrong try takes 20 from the full 100,
    // which leaves 80.
    QCOMPARE(session.answer(QStringLiteral("  ") + answer2 + QStringLiteral(" ")).points, 80);

    // Round 3: first try within time earns 100; replacing it after the answer changes nothing.
    const auto lastCard = session.currentRound().card;
    QCOMPARE(session.answer(session.currentRound().correctAnswer()).points, 100);
    // The sum over the three rounds is 0 + 80 + 100.
    QCOMPARE(session.score(), 180);
    QVERIFY(session.isComplete());
    session.replaceCurrentRound(AbagadaChallengeEngine{}.createRoundForPrompt(deckOf(cards), lastCard,
                                                                              AbagadaPromptMode::audioToOriginal));
    // The replacement asked by sound, so a last round still in originalToSound shows that the call
    // was ignored, without an exception.
    QCOMPARE(session.rounds().back().promptMode, AbagadaPromptMode::originalToSound);
    // Counts rounds answered correctly and not attempts: five tries were made in all.
    QCOMPARE(session.answeredCount(), 3);
}

void TestAbagadaChallenge::completeSession()
{
    const std::vector<AbagadaCard> cards{abagadaTestCard(101, "בַ", "ba"), abagadaTestCard(102, "בִ", "bi"),
                                         abagadaTestCard(103, "בֻ", "bu")};
    // The maximum limits the rounds and not the choices: the two cards that are not asked still
    // serve as distractors. No generator is passed, so which card comes up is left open and
    // nothing below may depend on it.
    auto session = AbagadaChallengeEngine{}.createSession(deckOf(cards), {}, 1);
    QCOMPARE(int(session.rounds().size()), 1);
    // An open round can be asked another way; its state stays.
    session.timeout();
    const auto card = session.currentRound().card;
    session.replaceCurrentRound(AbagadaChallengeEngine{}.createRoundForPrompt(deckOf(cards), card,
                                                                              AbagadaPromptMode::audioToOriginal));
    QCOMPARE(session.currentRound().promptMode, AbagadaPromptMode::audioToOriginal);
    // The time-out was recorded before the replacement, so the state belongs to the place in the
    // session and not to the round object.
    QVERIFY(session.currentState().timedOut);
    session.answer(session.currentRound().correctAnswer());
    // The only round is already answered, so whether "ba" would have been right no longer matters.
    // The result is complete, with no points and no answer to show.
    const auto after = session.answer(QStringLiteral("ba"));
    QCOMPARE(after.outcome, AbagadaChallengeOutcome::complete);
    QCOMPARE(after.points, 0);
    QVERIFY(!after.correctAnswer);
    QCOMPARE(session.timeout().outcome, AbagadaChallengeOutcome::complete);
    // Calls that answer or time out report completion quietly, but asking for the current round or
    // its state after the end is an error by the caller and throws.
    QVERIFY_THROWS_EXCEPTION(AbagadaChallengeStateError, session.currentRound());
    QVERIFY_THROWS_EXCEPTION(AbagadaChallengeStateError, session.currentState());
}

ZYV_TEST_MAIN(TestAbagadaChallenge)
#include "tst_abagada_challenge.moc"
