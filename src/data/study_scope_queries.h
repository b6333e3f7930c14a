#pragma once

#include "data/study_scope_filter.h"
#include "models/morph_code_interpretation.h"
#include "platform/async/superseding_requests.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace zyv {

namespace sql {
class Database;
}

struct VerseWord;
struct LexiconEntry;

// The five pool operations over the corpus connection. Each runs as one job on the corpus worker;
// failures of the connection, a statement or a row conversion propagate unchanged.
std::vector<VerseWord> scopedVerseWords(sql::Database& db, const StudyScopeFilter& filter, int limit,
                                        bool randomize);
std::vector<LexiconEntry> lexicalEntriesForStudyScope(sql::Database& db, const StudyScopeFilter& filter,
                                                      int limit, bool randomize);
std::optional<std::vector<LexiconEntry>> completeLexicalEntriesForStudyScope(sql::Database& db,
                                                                             const StudyScopeFilter& filter);
// With `isStale`, a count overtaken by a newer request stops and throws QueryOvertaken.
int64_t scopedWordPoolCount(sql::Database& db, const StudyScopeFilter& filter, const StaleCheck& isStale = {});
std::vector<MorphFilterOption> morphFilterOptions(sql::Database& db, MorphDimension dimension,
                                                  const StudyScopeFilter& filter);

} // namespace zyv
