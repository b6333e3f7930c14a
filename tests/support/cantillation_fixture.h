/*
 * Gives the cantillation tests accented Hebrew words, a builder that turns such texts into verse
 * words, and timers under the test's control. The game arms one-shots, a countdown and flashes
 * through the timer interface, and these are only stored. The test then runs them by hand with
 * fire, tick and fireFlashes, so no real time passes.
 */
#pragma once

// Verse words of Genesis as the corpus stores them, for the cantillation games' tests.
#include "games/diveve/diveve_timers.h"
#include "models/verse_word.h"

#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

namespace zyv::test {

// Words of Genesis as the corpus stores them.
inline const QString kTifcha = QStringLiteral("\u05D1\u05BC\u05B0\u05E8\u05B5\u05D0\u05E9\u05C1\u05B4\u0596\u05D9\u05EA");
inline const QString kMunach = QStringLiteral("\u05D1\u05BC\u05B8\u05E8\u05B8\u05A3\u05D0");
inline const QString kEtnachta = QStringLiteral("\u05D0\u05B1\u05DC\u05B9\u05D4\u05B4\u0591\u05D9\u05DD");
inline const QString kMercha = QStringLiteral("\u05D0\u05B5\u05A5\u05EA");
// Has no accent from U+0591 to U+05AE; the closing U+05C3 is what marks the end of the verse.
inline const QString kSof = QStringLiteral("\u05D4\u05B8\u05D0\u05B8\u05BD\u05E8\u05B6\u05E5\u05C3");
inline const QString kZakef = QStringLiteral("\u05DC\u05B8\u05E8\u05B8\u05E7\u05B4\u0594\u05D9\u05E2\u05B7");
inline const QString kRevia = QStringLiteral("\u05D5\u05B7\u05D9\u05BC\u05B7\u05D1\u05B0\u05D3\u05BC\u05B5\u0597\u05DC");
inline const QString kEt = QStringLiteral("\u05D0\u05B6\u05EA\u05BE");   // joined to the next word

// Gen 1:2 word by word.
inline const QStringList kGen1v2 = {
    QStringLiteral("\u05D5\u05B0\u05D4\u05B8\u05D0\u05B8\u0597\u05E8\u05B6\u05E5"),
    QStringLiteral("\u05D4\u05B8\u05D9\u05B0\u05EA\u05B8\u05A5\u05D4"),
    QStringLiteral("\u05EA\u05B9\u05A8\u05D4\u05D5\u05BC\u0599"),
    QStringLiteral("\u05D5\u05B8\u05D1\u05B9\u0594\u05D4\u05D5\u05BC"),
    QStringLiteral("\u05D5\u05B0\u05D7\u05B9\u0596\u05E9\u05C1\u05B6\u05DA\u05B0"),
    QStringLiteral("\u05E2\u05B7\u05DC\u05BE"),
    QStringLiteral("\u05E4\u05BC\u05B0\u05E0\u05B5\u05A3\u05D9"),
    QStringLiteral("\u05EA\u05B0\u05D4\u0591\u05D5\u05B9\u05DD"),
    QStringLiteral("\u05D5\u05B0\u05E8\u05A3\u05D5\u05BC\u05D7\u05B7"),
    QStringLiteral("\u05D0\u05B1\u05DC\u05B9\u05D4\u05B4\u0594\u05D9\u05DD"),
    QStringLiteral("\u05DE\u05B0\u05E8\u05B7\u05D7\u05B6\u0596\u05E4\u05B6\u05EA"),
    QStringLiteral("\u05E2\u05B7\u05DC\u05BE"),
    QStringLiteral("\u05E4\u05BC\u05B0\u05E0\u05B5\u05A5\u05D9"),
    QStringLiteral("\u05D4\u05B7\u05DE\u05BC\u05B8\u05BD\u05D9\u05B4\u05DD\u05C3"),
};

// Numbers the words by their position. The 14 texts of Gen 1:2 get ids 100 to 113, word numbers 1
// to 14 and keys "H430" to "H443", which are distinct but are not the words' own lexicon keys.
// Verses used together need a different `firstId`, or their ids overlap.
inline std::vector<VerseWord> verse(const QStringList& texts, int book = 1, int chapter = 1, int verseNumber = 2,
                             int64_t firstId = 100)
{
    std::vector<VerseWord> out;
    for (int i = 0; i < texts.size(); ++i) {
        VerseWord w;
        w.wordId = firstId + i;
        w.corpusId = 1;
        w.bookId = book;
        w.chapter = chapter;
        w.verse = verseNumber;
        w.wordNum = i + 1;
        w.originalWord = texts.at(i);
        w.strongsKey = QStringLiteral("H%1").arg(430 + i);
        out.push_back(w);
    }
    return out;
}

// Timers that run only when the test fires them.
class ManualTimers final : public DiveveTimers {
public:
    struct Pending {
        std::chrono::milliseconds delay;
        std::function<void()> action;
    };
    std::map<OneShot, Pending> oneShots;
    std::function<void()> tickAction;
    std::vector<std::function<void()>> flashes;

    void arm(OneShot slot, std::chrono::milliseconds delay, std::function<void()> action) override
    {
        // Arming a slot again replaces its delay and action, so a slot holds at most one pending
        // action.
        oneShots[slot] = {delay, std::move(action)};
    }
    void cancel(OneShot slot) override { oneShots.erase(slot); }
    bool armed(OneShot slot) const override { return oneShots.count(slot) > 0; }
    void startCountdown(std::function<void()> tick) override { tickAction = std::move(tick); }
    void stopCountdown() override { tickAction = nullptr; }
    // The stored tick doubles as the running flag, so stopping has to clear it.
    bool countdownRunning() const override { return bool(tickAction); }
    // The duration is dropped, and flashes queue up in order instead of replacing each other.
    void flash(std::chrono::milliseconds, std::function<void()> action) override { flashes.push_back(std::move(action)); }

    std::optional<std::chrono::milliseconds> delayOf(OneShot slot) const
    {
        auto it = oneShots.find(slot);
        return it == oneShots.end() ? std::nullopt : std::optional(it->second.delay);
    }
    bool fire(OneShot slot)
    {
        auto it = oneShots.find(slot);
        if (it == oneShots.end())
            return false;
        auto action = std::move(it->second.action);
        // Leaves the map before it runs, so the action sees its slot as free and may arm it again.
        // Erasing afterwards would throw that new timer away.
        oneShots.erase(it);
        action();
        return true;
    }
    void tick()
    {
        if (tickAction) {
            // Runs a copy because the tick may stop the countdown, which would destroy the stored
            // function in the middle of its own call.
            auto copy = tickAction;
            copy();
        }
    }
    void fireFlashes()
    {
        // Takes the list out first: a flash that asks for another one appends to the emptied
        // member, not to the vector being looped over, and the new one waits for the next call.
        auto pending = std::move(flashes);
        flashes.clear();
        for (auto& f : pending)
            f();
    }
};

} // namespace zyv::test
