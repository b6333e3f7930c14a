#include "data/study_scope_queries.h"

#include "data/study_scope_rules.h"
#include "data/study_scope_sql.h"
#include "platform/records/row_fields.h"
#include "models/lexicon_entry.h"
#include "models/verse_word.h"
#include "platform/sqlite/stale_stop.h"

#include <QHash>
#include <QRandomGenerator>
#include <QSet>

#include <algorithm>

namespace zyv {

namespace {

using sql::StaleStop;

std::vector<sql::Row> runStatement(sql::Database& db, const SqlStatementText& statement)
{
    return db.query(statement.sql, statement.params);
}

bool hasLexiconTable(sql::Database& db)
{
    return db.hasTable(QStringLiteral("lexicon_entries"));
}

// The names the lexicon marks (Greek "G:N-P" by the corpus tool, Hebrew and Aramaic "Np", "Ng", the
// gentilic adjectives "Ag", "n-pr"), which word codes do not tell from common nouns; empty when
// the scope keeps names or the corpus has no lexicon. Read once per query and tested in memory: a
// test per word in SQL triples a pool's time.
QSet<QString> lexiconNameKeys(sql::Database& db, const StudyScopeFilter& filter)
{
    QSet<QString> keys;
    if (!filter.excludeProperNouns || !hasLexiconTable(db))
        return keys;
    // The lexicon's own marks, besides each word's code: a word the morphology tags a common noun
    // (Ophel, H6077, as "the mound" once) still names a place when its entry is a name.
    for (const auto& row : db.query(QStringLiteral(
             "SELECT dstr FROM lexicon_entries WHERE (corpus_id = 2 AND morphology = 'G:N-P') "
             "OR (corpus_id <> 2 AND (morphology GLOB '[HA]:N[pg]*' OR morphology GLOB '[HA]:Ag*' "
             "OR morphology LIKE '%n-pr%'))")))
        if (const auto key = row.optText(QStringLiteral("dstr")))
            keys.insert(*key);
    return keys;
}

bool proper(const sql::Row& row, const char* column)
{
    return isProperNameMorphology(row.optText(QString::fromLatin1(column)));
}

// Whether an entry's code keeps it in the scope. Thousands of entries share a few hundred codes:
// each code is judged once.
class LexicalCodeTest {
public:
    explicit LexicalCodeTest(const StudyScopeFilter& filter) : m_filter(filter), m_matcher(filter) {}

    bool passes(const QString& code)
    {
        const auto found = m_verdicts.constFind(code);
        if (found != m_verdicts.constEnd())
            return *found;
        const bool pass =
            m_matcher.matches(code) && !(m_filter.excludeProperNouns && isProperNameMorphology(code));
        m_verdicts.insert(code, pass);
        return pass;
    }

private:
    const StudyScopeFilter& m_filter;
    const LexicalMorphologyMatcher m_matcher;
    QHash<QString, bool> m_verdicts;
};

// Rows by their id, for ids[begin, end) bound into one statement: one statement, and one read lock
// of the file, for each chunk of ids rather than for each row.
constexpr size_t kStudyScopeIdChunk = 500;

template <typename Statement>
QHash<int64_t, sql::Row> rowsByIdChunk(sql::Database& db, Statement statement, const char* idColumn,
                                       const std::vector<int64_t>& ids, size_t begin, size_t end)
{
    std::vector<sql::Value> params;
    params.reserve(end - begin);
    for (size_t i = begin; i < end; ++i)
        params.emplace_back(static_cast<qlonglong>(ids[i]));
    QHash<int64_t, sql::Row> out;
    for (auto& row : db.query(statement(qsizetype(end - begin)), params)) {
        const int64_t id = rowfields::requireInteger(row, idColumn);
        out.insert(id, std::move(row));
    }
    return out;
}

// The entries of `ids`, in that order, with their HTML text when asked.
std::vector<LexiconEntry> lexicalEntriesById(sql::Database& db, const std::vector<int64_t>& ids, bool withHtml)
{
    std::vector<LexiconEntry> entries;
    entries.reserve(ids.size());
    const auto statement = [withHtml](qsizetype count) {
        return study_scope_sql::lexicalEntriesByIdStatement(count, withHtml);
    };
    for (size_t begin = 0; begin < ids.size(); begin += kStudyScopeIdChunk) {
        const size_t end = std::min(ids.size(), begin + kStudyScopeIdChunk);
        const auto rows = rowsByIdChunk(db, statement, "lexicon_id", ids, begin, end);
        for (size_t i = begin; i < end; ++i)
            if (const auto it = rows.constFind(ids[i]); it != rows.constEnd())
                entries.push_back(LexiconEntry::fromMap(*it));
    }
    return entries;
}

// Kept entries of the lexical pool, or none when a complete list was asked for and the scope is
// too large for one. The candidates are chosen and tested by their ids and codes; only the entries
// kept are read whole.
std::optional<std::vector<LexiconEntry>> readLexicalStudyScope(sql::Database& db, const StudyScopeFilter& filter,
                                                               int limit, bool randomize, bool requireComplete)
{
    if (!hasLexiconTable(db)) {
        if (requireComplete)
            return std::nullopt;
        return std::vector<LexiconEntry>{};
    }
    const int64_t rowLimit = requireComplete ? 1501 : 6 * static_cast<int64_t>(limit);
    struct Candidate {
        int64_t id = 0;
        QString morphology;
    };
    std::vector<Candidate> candidates;
    const SqlStatementText statement = study_scope_sql::lexicalCandidatesStatement(filter, rowLimit, randomize);
    {
        // Read in place: a scope can have every entry of the lexicon as its candidates.
        auto rows = db.prepare(statement.sql);
        rows.bindAll(statement.params);
        constexpr const char* r = "lexicon_entries";
        while (rows.step())
            candidates.push_back({rowfields::requireInteger(rows, 0, "lexicon_id", r),
                                  rowfields::optionalText(rows, 1, "morphology", r).value_or(QString())});
    }
    if (randomize) {
        // A uniform draw of `rowLimit` candidates, as ORDER BY RANDOM() LIMIT would make.
        std::shuffle(candidates.begin(), candidates.end(), *QRandomGenerator::global());
        if (candidates.size() > static_cast<size_t>(rowLimit))
            candidates.resize(static_cast<size_t>(rowLimit));
    }
    LexicalCodeTest test(filter);
    std::vector<int64_t> kept;
    size_t rowCount = 0;
    for (const Candidate& candidate : candidates) {
        // A complete list counts every row; otherwise the rows after the last one kept would be cut.
        if (!requireComplete && kept.size() >= static_cast<size_t>(limit))
            break;
        ++rowCount;
        if (test.passes(candidate.morphology.trimmed()))
            kept.push_back(candidate.id);
    }
    if (requireComplete && (rowCount > 1500 || kept.size() > static_cast<size_t>(limit)))
        return std::nullopt;
    if (kept.size() > static_cast<size_t>(limit))
        kept.resize(static_cast<size_t>(limit));
    return lexicalEntriesById(db, kept, !requireComplete);
}

std::optional<int64_t> scopedLexicalEntryCount(sql::Database& db, const StudyScopeFilter& filter, const StaleStop& stop)
{
    if (!stop.run([&] { return hasLexiconTable(db); }))
        return std::nullopt;
    const auto rows = stop.run([&] { return runStatement(db, study_scope_sql::lexicalCountStatement(filter)); });
    LexicalCodeTest test(filter);
    QSet<QString> keys;
    for (const auto& row : rows) {
        if (!test.passes(row.optText(QStringLiteral("morphology")).value_or(QString())))
            continue;
        if (const auto key = row.optText(QStringLiteral("dstr")))
            keys.insert(*key);
    }
    return keys.size();
}

// The verse-word count of a scope in which whether a word counts depends on its code and corpus,
// its Strong's key and its form, never on where it stands. Each code is judged once (interpreter
// conditions in SQL, the proper-name test here) and the items are then counted over the codes that
// passed. None when the scope has a book range, or when some code passes in one corpus and fails
// in the other (the per-word path then decides).
std::optional<int64_t> countByCodes(sql::Database& db, const StudyScopeFilter& filter, const StaleStop& stop)
{
    SqlConditions books;
    study_scope_sql::addCorpusWhere(books, filter, QStringLiteral("vw"));
    if (!books.conditions.isEmpty())
        return std::nullopt;
    const bool properOnly = filter.properTypeCode && *filter.properTypeCode == kStudyScopeStar;
    // A code alone cannot tell a word whose entry the lexicon marks a name: count word by word.
    if (filter.excludeProperNouns && !stop.run([&] { return lexiconNameKeys(db, filter); }).isEmpty())
        return std::nullopt;

    const auto pairKey = [](const sql::Row& row) {
        return row.value(QStringLiteral("morphology")).toString() + QChar(0)
             + row.value(QStringLiteral("corpus_id")).toString();
    };
    QSet<QString> passingPairs;
    for (const auto& row : stop.run([&] { return runStatement(db, study_scope_sql::passingCodePairsStatement(filter)); }))
        passingPairs.insert(pairKey(row));

    enum class Verdict { pass, fail, mixed };
    QHash<QString, Verdict> verdicts;
    QStringList order;   // first-seen order keeps the bound lists stable
    for (const auto& row : stop.run([&] { return runStatement(db, study_scope_sql::codePairsStatement()); })) {
        const sql::Value& value = row.value(QStringLiteral("morphology"));
        if (value.typeId() != QMetaType::QString)
            return std::nullopt;   // only text codes compare the same way in both forms of the count
        const QString code = value.toString();
        bool passes = passingPairs.contains(pairKey(row));
        if (passes && (filter.excludeProperNouns || properOnly)) {
            const bool isProper = isProperNameMorphology(code);
            passes = !(filter.excludeProperNouns && isProper) && !(properOnly && !isProper);
        }
        const Verdict verdict = passes ? Verdict::pass : Verdict::fail;
        const auto it = verdicts.find(code);
        if (it == verdicts.end()) {
            verdicts.insert(code, verdict);
            order << code;
        } else if (*it != verdict) {
            return std::nullopt;
        }
    }
    QStringList passing;
    QStringList failing;
    for (const QString& code : order)
        (verdicts.value(code) == Verdict::pass ? passing : failing) << code;
    if (passing.isEmpty())
        return 0;
    const bool listPassing = passing.size() <= failing.size();
    const auto statement = study_scope_sql::codeCountStatement(filter, listPassing ? passing : failing, listPassing);
    const auto rows = stop.run([&] { return runStatement(db, statement); });
    return rows.empty() ? 0 : rowfields::requireInteger(rows.front(), "count", "count");
}

} // namespace

std::vector<VerseWord> scopedVerseWords(sql::Database& db, const StudyScopeFilter& filter, int limit, bool randomize)
{
    const int64_t wanted = std::max(limit, 0);
    const bool properOnly = filter.properTypeCode && *filter.properTypeCode == kStudyScopeStar;
    const int64_t fetch = (filter.excludeProperNouns || properOnly) ? 4 * wanted : wanted;
    std::vector<VerseWord> out;
    const QSet<QString> lexiconNames = lexiconNameKeys(db, filter);
    // The choice sorts word ids only; the words kept are then read whole by their ids.
    std::vector<int64_t> ids;
    for (const auto& row : runStatement(db, study_scope_sql::scopedVerseWordIdsStatement(filter, fetch, randomize)))
        ids.push_back(rowfields::requireInteger(row, "word_id", "verse_words"));
    for (size_t begin = 0; begin < ids.size() && static_cast<int64_t>(out.size()) < wanted;
         begin += kStudyScopeIdChunk) {
        const size_t end = std::min(ids.size(), begin + kStudyScopeIdChunk);
        const auto rows = rowsByIdChunk(db, &study_scope_sql::verseWordsByIdStatement, "word_id", ids, begin, end);
        for (size_t i = begin; i < end; ++i) {
            const auto it = rows.constFind(ids[i]);
            if (it == rows.constEnd())
                continue;
            VerseWord word = VerseWord::fromMap(*it);
            if (word.strongsKey && lexiconNames.contains(word.strongsKey->trimmed()))
                continue;
            const bool isProper = isProperNameMorphology(word.morphology);
            if ((filter.excludeProperNouns && isProper) || (properOnly && !isProper))
                continue;
            if (static_cast<int64_t>(out.size()) >= wanted)
                break;
            out.push_back(std::move(word));
        }
    }
    return out;
}

std::vector<LexiconEntry> lexicalEntriesForStudyScope(sql::Database& db, const StudyScopeFilter& filter, int limit,
                                                      bool randomize)
{
    return readLexicalStudyScope(db, filter, std::max(limit, 0), randomize, false).value_or(std::vector<LexiconEntry>{});
}

std::optional<std::vector<LexiconEntry>> completeLexicalEntriesForStudyScope(sql::Database& db,
                                                                             const StudyScopeFilter& filter)
{
    if (filter.useContextForms)
        return std::nullopt;
    for (const auto* code : {&filter.stemCode, &filter.tenseFormCode, &filter.voiceCode, &filter.moodCode,
                             &filter.personCode, &filter.genderCode, &filter.numberCode, &filter.caseCode,
                             &filter.stateCode})
        if (*code && !(*code)->isEmpty())
            return std::nullopt;   // "*" counts as present: inflections need the context path
    const auto& properType = filter.properTypeCode;
    if (properType && !properType->isEmpty() && *properType != kStudyScopeStar)
        return std::nullopt;
    return readLexicalStudyScope(db, filter, 240, false, true);
}

int64_t scopedWordPoolCount(sql::Database& db, const StudyScopeFilter& filter, const StaleCheck& isStale)
{
    const StaleStop stop(db, isStale, [] { throw QueryOvertaken(); });
    if (!filter.useContextForms) {
        const auto lexical = scopedLexicalEntryCount(db, filter, stop);
        if (lexical && *lexical > 0)
            return *lexical;
        if (lexical && *lexical == 0 && shouldKeepZeroLexicalCount(filter))
            return 0;
    }
    if (const auto byCodes = countByCodes(db, filter, stop))
        return *byCodes;
    const auto statement = study_scope_sql::verseWordCountStatement(filter);
    const auto rows = stop.run([&] { return runStatement(db, statement); });
    const bool properOnly = filter.properTypeCode && *filter.properTypeCode == kStudyScopeStar;
    if (!filter.excludeProperNouns && !properOnly)
        return rows.empty() ? 0 : rowfields::requireInteger(rows.front(), "count", "count");
    const QSet<QString> lexiconNames = stop.run([&] { return lexiconNameKeys(db, filter); });
    QSet<QString> keys;
    for (const auto& row : rows) {
        if (const auto key = row.optText(QStringLiteral("strongs_key")); key && lexiconNames.contains(*key))
            continue;
        const bool isProper = proper(row, "morphology");
        if ((filter.excludeProperNouns && isProper) || (properOnly && !isProper))
            continue;
        if (const auto key = row.optText(QStringLiteral("item_key")))
            keys.insert(*key);
    }
    return keys.size();
}

std::vector<MorphFilterOption> morphFilterOptions(sql::Database& db, MorphDimension dimension,
                                                  const StudyScopeFilter& filter)
{
    std::vector<MorphFilterOption> out;
    for (const auto& row : runStatement(db, study_scope_sql::morphFilterOptionsStatement(dimension, filter))) {
        rowfields::requireInteger(row, "count", "MorphFilterOption");   // a group of null counts fails
        const QString code = rowfields::requireText(row, "code", "MorphFilterOption");
        const auto label = row.optText(QStringLiteral("label"));
        out.push_back({code, label.value_or(code)});
    }
    return out;
}

} // namespace zyv
