#pragma once

#include "data/study_scope_filter.h"
#include "models/verse_word.h"
#include "platform/time/utc_time.h"

#include <QCoroTask>
#include <QDate>
#include <QString>

#include <memory>
#include <vector>

namespace zyv {

class BibleRepository;
class Preferences;

// One verse in its original language, drawn from the learner's study scope.
struct VerseOfDay {
    VerseReference reference;
    QString text;

    // Genesis 1:1, shown until a verse is drawn and whenever none can be.
    static VerseOfDay fallback();
};

// The words' original text, trimmed and joined by spaces; a line inviting to open the verse when
// none has text.
QString originalVerseText(const std::vector<VerseWord>& words);
// Whole calendar days from 1 January 2024 to `today` (absolute).
int64_t verseOfDayIndex(QDate today);

// The verse chosen on a day for a scope, kept so that the day shows one verse however often Home
// loads and whenever the application starts again ("2026-12-19|<scope digest>|1|2|8").
inline const QString kVerseOfDayKey = QStringLiteral("home.verseOfDay");

// The verse kept for `today` (the learner's calendar date) and the same scope (`scopeKey`, any
// text that changes with it) when there is one; otherwise draws up to 64 words of the scope
// (context forms) in random order, takes the one at the day's position and keeps its verse for
// the rest of the day. Never fails (any error gives the fallback verse).
// The corpus is held for the whole draw: the application may close while it runs.
QCoro::Task<VerseOfDay> loadVerseOfDay(std::shared_ptr<BibleRepository> corpus, StudyScopeFilter filter, QDate today,
                                       Preferences* prefs, QString scopeKey = {});

} // namespace zyv
