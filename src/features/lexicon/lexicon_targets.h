#pragma once

#include "models/lexicon_entry.h"
#include "models/search_types.h"
#include "shared/widgets/content_action_target.h"

#include <functional>
#include <memory>

namespace zyv {

class BibleRepository;

// What the context menu of a result row acts on. `allResults` is the list's "Copy All Results"
// text, built once per list.
ContentActionTarget lexiconEntryContextTarget(const LexiconEntry& entry, const QString& allResults,
                                              std::function<void()> open, std::shared_ptr<BibleRepository> repository);
ContentActionTarget bibleResultContextTarget(const BibleSearchResult& result, const QString& allResults);
ContentActionTarget verseSearchResultContextTarget(const VerseSearchResult& result, const QString& allResults);

} // namespace zyv
