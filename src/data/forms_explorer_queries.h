#pragma once

#include "data/study_scope_filter.h"
#include "data/study_scope_sql.h"
#include "models/strongs_records.h"

#include <optional>

namespace zyv {

namespace sql {
class Database;
}

// Every attested form of one Strong's family or of a morphology pattern, narrowed by the rest of
// a study-scope filter, with the first verses of each form. None when the corpus lacks
// `strongs_summary` or `verse_words`, or when no form matches. Runs as one job on the corpus
// worker.
std::optional<FormsExplorerDetails> formsExplorerDetails(sql::Database& db, const StudyScopeFilter& filter);

namespace forms_explorer_sql {

// At most this many form groups unless the request is a plain family request; one more row is
// read to tell that the list was cut.
constexpr int kMaxFormGroups = 160;
constexpr int kRefsBatch = 150;
constexpr int kRefsPerForm = 20;

// The forms statement over its candidate and morphology conditions; its last `?` is the row limit.
// `keyed`: the candidates are narrowed by Strong's keys, whose index then drives the word rows.
QString formsStatement(const SqlConditions& candidates, const SqlConditions& morphology, bool keyed = false);
// The whole forms statement of a filter whose keys are already the effective keys (the family's
// when there is one); `plainFamily` lifts the row limit.
SqlStatementText formsStatementFor(const StudyScopeFilter& filter, bool plainFamily);
// The forms statement for candidates decided by the word's Strong's key, written form and code
// alone (no morphology conditions, no book range) with a positive row limit: the groups are first
// ranked by (key, form, code) through the form index, and only the words of the leading ones are
// read from the table. Its rows carry `rank_floor`; they are the exact answer when the floor is 0
// or the last of `limit` rows has a frequency of at least the floor (see formsExplorerDetails).
SqlStatementText rankedFormsStatementFor(const StudyScopeFilter& filter, int limit);
// The references statement for `formCount` forms (four values each) and the book conditions.
QString referencesStatement(int formCount, const SqlConditions& books);
// The references of every (key, form, code) of the filter's keys at once, with the book
// conditions: rows as the references statement's, keyed by `strongs_key`, `form_text` and
// `morphology` instead of a form id, in verse order.
SqlStatementText keyedReferencesStatement(const StudyScopeFilter& filter, const SqlConditions& books);
// The family rows of one family key.
QString familyStatement();

} // namespace forms_explorer_sql
} // namespace zyv
