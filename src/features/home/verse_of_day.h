#pragma once

#include "data/study_scope_filter.h"
#include "models/verse_word.h"
#include "platform/time/utc_time.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <vector>

namespace zyv {

class BibleRepository;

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
// Whole days since 1 January 2024 UTC (absolute).
int64_t verseOfDayIndex(const UtcTime& now);

// Draws up to 64 words of the scope (context forms) in random order and takes the one at the
// day's position; never fails (any error gives the fallback verse).
// The corpus is held for the whole draw: the application may close while it runs.
QCoro::Task<VerseOfDay> loadVerseOfDay(std::shared_ptr<BibleRepository> corpus, StudyScopeFilter filter, UtcTime now);

} // namespace zyv
