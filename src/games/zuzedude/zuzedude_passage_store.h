#pragma once

#include "platform/json/json.h"

#include <QString>
#include <QList>

#include <cstdint>
#include <optional>

#include "core/audio/zuzedude_practice_state.h"

namespace zyv {

class Preferences;
struct UserAccessProfile;

// One verse of a practised passage, with the audio id it had when the passage was built.
struct ZuzedudeVerseRef {
    int bookId = 0;
    QString bookAbbrev;
    int chapter = 0;
    int verse = 0;
    QString audioId;

    static std::optional<ZuzedudeVerseRef> tryFromJson(const json& value);
    json toJson() const;
    QString label() const;   // "Gen 1:3"

    bool operator==(const ZuzedudeVerseRef&) const = default;
};

// A run of verses of one chapter and where practice resumes in its audio laid end to end.
struct ZuzedudePassage {
    int bookId = 0;
    QString bookName;
    QString bookAbbrev;
    int chapter = 0;
    int startVerse = 0;
    int endVerse = 0;
    QList<ZuzedudeVerseRef> verses;
    int64_t positionMs = 0;

    // Never throws; unreadable verse entries are dropped, and a passage left without any is none.
    static std::optional<ZuzedudePassage> tryDecode(const QString& text);
    json toJson() const;
    QString encode() const;
    QString label() const;   // "Gen 1:1-4", or "Gen 1:1" for one verse
    ZuzedudePassage copyWith(int64_t newPositionMs) const;

    bool operator==(const ZuzedudePassage&) const = default;
};

QString zuzedudePracticeStateKey(const UserAccessProfile& profile);
QString zuzedudeLastPassageKey(const UserAccessProfile& profile);

// What one save of the practice page adds to the stored totals.
struct ZuzedudeProgressStep {
    QString referenceLabel;   // the current verse
    int64_t elapsedMs = 0;    // practice time since the last save
    int64_t recordIncrement = 0;
    bool completed = false;
    UtcTime now;
    int64_t replayIncrement = 0;   // a listen-back heard to its end
};

// The totals after a step: a previous state that is absent or unreadable counts as nothing.
ZuzedudePracticeState zuzedudeNextPracticeState(const std::optional<ZuzedudePracticeState>& previous,
                                                const ZuzedudePassage& passage, const ZuzedudeProgressStep& step);

// Reads the stored totals and writes passage and totals in one save, with nothing between the read
// and the write, so that an older save can never land over a newer one. Returns the new totals.
ZuzedudePracticeState saveZuzedudeProgress(Preferences& preferences, const QString& lastPassageKey,
                                           const QString& practiceStateKey, const ZuzedudePassage& passage,
                                           const ZuzedudeProgressStep& step);

} // namespace zyv
