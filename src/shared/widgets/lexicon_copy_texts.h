#pragma once

#include "platform/records/text_presence.h"
#include "models/lexicon_entry.h"
#include "models/search_types.h"
#include "models/strongs_records.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace zyv {

class BibleRepository;

// One line per result: its non-blank parts joined by " | " (verses: reference and text).
QString lexiconRowCopyText(const LexiconEntry& entry);
QString bibleRowCopyText(const BibleSearchResult& result);
QString verseRowCopyText(const VerseSearchResult& result);
// Every loaded row's line, blank lines dropped, joined by newlines.
QString lexiconRowsCopyText(const std::vector<LexiconEntry>& rows);
QString bibleRowsCopyText(const std::vector<BibleSearchResult>& rows);
QString verseRowsCopyText(const std::vector<VerseSearchResult>& rows);

// An entry's fields, definition and (when the details are given) forms and references.
QString lexiconDetailsText(const LexiconEntry& entry, const std::optional<StrongsDetails>& details);
// The same, looking the details up; a failed lookup fails the text.
QCoro::Task<QString> lexiconDetailsText(std::shared_ptr<BibleRepository> repository, LexiconEntry entry);

// A form's references: the first 10 (with " (n)" for repeats in a verse), then ", ..." if more.
QString formReferencesText(const StrongsForm& form);

} // namespace zyv
