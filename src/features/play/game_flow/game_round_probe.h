#pragma once

#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <vector>

namespace zyv {

class GameSession;

// One answer a game offers on screen: what the learner taps, what it reads, and whether the
// game's own answer rule takes it as right.
struct GameProbeChoice {
    QPointer<QWidget> widget;
    QString label;
    bool correct = false;
    // Where within `widget` the answer is drawn, for answers painted on a board; empty: all of it.
    QRect area;

    QRect tapArea() const { return area.isEmpty() && widget ? widget->rect() : area; }
};

// What a game screen that is not built on the round frame tells of its round in progress, so that
// its road can be walked from outside as a learner walks it (the fresh-home checks, a run's log):
// the prompt, the answers open to a tap, and the session that records them. The round frame
// tells the same through its controller; a game implements this in a few lines.
class GameRoundProbe {
public:
    // How the game's answers are given: one right choice among those offered (the common case),
    // several right at once (every word of a kind), or not by choosing at all (an order put
    // together, a recording), where only the prompt and the leg's end can be seen from outside.
    enum class Answers { oneRight, severalRight, notChosen };

    virtual ~GameRoundProbe() = default;

    virtual Answers probeAnswers() const { return Answers::oneRight; }

    // The session that records the answers of the running leg; none before it starts.
    virtual const GameSession* probeSession() const = 0;
    // The prompt of the round on screen; none between rounds or before the first.
    virtual QWidget* probePrompt() const = 0;
    // The answers open to a tap now; empty while none can be taken (feedback, a pause, between
    // rounds) and in a game whose answers are not chosen.
    virtual std::vector<GameProbeChoice> probeChoices() const = 0;
    // Gets past a step that stands before the first round (a language or passage choice, a page of
    // sounds to review) as a learner's first pick would; false when there is none to pass now.
    virtual bool probeBeginPlay() { return false; }
    // Ends the running leg as the game's own end or quit would, storing its result; false for a
    // game whose legs end only by being played to their end.
    virtual bool probeEndLeg() { return false; }

    // The probe of `game`: the widget itself or the first of its children that offers one.
    static GameRoundProbe* of(QWidget* game);
};

} // namespace zyv
