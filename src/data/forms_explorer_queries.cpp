#include "data/forms_explorer_queries.h"
#include "platform/records/text_presence.h"

#include "utils/strongs_keys.h"
#include "platform/sqlite/database.h"
#include "utils/text_lists.h"
#include "platform/records/row_fields.h"

#include <QSet>

#include <algorithm>
#include <tuple>

namespace zyv {

namespace {

// Nothing but keys: the family summary then stands for the whole request.
// The language code is not a further criterion: the Forms Explorer always sends the language of
// the word it was opened from, and the family's own summary (lemma, total) still heads it.
bool isOtherwiseUnfiltered(const StudyScopeFilter& f)
{
    for (MorphDimension dimension : allMorphDimensions)
        if (dimension != MorphDimension::language && !isBlank(f.code(dimension)))
            return false;
    return isBlank(f.morphologyPattern) && f.partOfSpeechCodes.isEmpty() && !f.excludeProperNouns
        && !f.minFrequency && !f.maxFrequency && f.frequencyRanges.empty() && f.corpusRanges.empty()
        && !f.startBook && !f.endBook;
}

// No interpreter condition and no book range: whether a word is a candidate then depends only on
// its Strong's key, written form and code, which the form index holds.
bool decidedByFormAlone(const StudyScopeFilter& f)
{
    SqlConditions morphology;
    study_scope_sql::addMorphFilterWhere(morphology, f);
    study_scope_sql::addExcludeProperNounsWhere(morphology, f);
    SqlConditions books;
    study_scope_sql::addCorpusWhere(books, f, QStringLiteral("vw"));
    return morphology.conditions.isEmpty() && books.conditions.isEmpty();
}

bool hasFormIndex(sql::Database& db)
{
    return db.queryOne(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = "
                                      "'idx_verse_words_form' AND tbl_name = 'verse_words'"))
        .has_value();
}

} // namespace

namespace forms_explorer_sql {

QString familyStatement()
{
    return QStringLiteral("SELECT le.dstr AS strongs_key, le.corpus_id, COALESCE(ss.total_frequency, 0) AS "
                          "total_frequency, le.lexicon_id, le.lemma, le.transliteration, le.gloss, le.root, "
                          "le.syn_pattern, le.dia_pattern FROM lexicon_entries le "
                          "LEFT JOIN strongs_summary ss ON ss.strongs_key = le.dstr WHERE ")
         + strongsFamilySql(QStringLiteral("le.dstr"))
         + QStringLiteral(" = ? ORDER BY total_frequency DESC, le.dstr");
}

QString formsStatement(const SqlConditions& candidates, const SqlConditions& morphology, bool keyed)
{
    const QString candidateColumns = QStringLiteral("vw.word_id, vw.corpus_id, vw.strongs_key, vw.original_word, "
                                                    "vw.transliteration, vw.morphology");
    const QString source = QStringLiteral(" FROM verse_words vw LEFT JOIN strongs_summary ss ON ss.strongs_key = "
                                          "vw.strongs_key WHERE ") + candidates.joined();
    // Each word stands once among the candidates (the summary joins on its primary key, and a
    // code passes once), so a plain count is the number of distinct words, without the sorted
    // set a distinct count opens for every group.
    const QString groups = QStringLiteral(
        "SELECT MIN(vw.word_id) AS form_id, vw.strongs_key AS strongs_key, vw.original_word AS form_text, "
        "vw.transliteration AS transliteration, vw.morphology AS morphology, COUNT(*) AS frequency "
        "FROM candidates vw WHERE ");
    const QString tailConditions = QStringLiteral(
        " AND vw.strongs_key IS NOT NULL AND TRIM(vw.strongs_key) <> '' AND vw.original_word IS NOT NULL AND "
        "TRIM(vw.original_word) <> '' GROUP BY vw.strongs_key, vw.original_word, vw.transliteration, vw.morphology "
        "ORDER BY frequency DESC, vw.strongs_key, vw.morphology, vw.original_word LIMIT ?");
    if (morphology.conditions.isEmpty()) {
        // Nothing to interpret: the segment tables are not built at all.
        return QStringLiteral("WITH candidates AS (SELECT ") + candidateColumns + source + QStringLiteral(") ")
             + groups + QStringLiteral("1 = 1") + tailConditions;
    }
    // One segment of a tail: up to its first "/", or the whole tail.
    const QString head = QStringLiteral("CASE WHEN INSTR(tail, '/') > 0 THEN SUBSTR(tail, 1, INSTR(tail, '/') - 1) "
                                        "ELSE tail END");
    const QString rest = QStringLiteral("CASE WHEN INSTR(tail, '/') > 0 THEN SUBSTR(tail, INSTR(tail, '/') + 1) "
                                        "ELSE '' END");
    // A run that starts after the first segment takes the language letter of its Hebrew or Aramaic
    // code, as the interpreter rows of continuation segments are written ("AC/Vqrmsa": "AVqrmsa").
    const QString lettered = QStringLiteral("CASE WHEN tail <> morphology AND SUBSTR(morphology, 1, 1) IN ('H', 'A') "
                                            "THEN SUBSTR(morphology, 1, 1) ELSE '' END || ")
                           + head;
    // A word passes when any run of consecutive segments of its code is an interpreted raw code
    // that meets the conditions. Whether a code passes depends on the code alone, so the codes
    // are judged first (a few thousand) and the words are then fetched through the morphology
    // index by the codes that passed, instead of judging every word of the corpus.
    return QStringLiteral("WITH RECURSIVE codes AS (SELECT DISTINCT vw.corpus_id, vw.morphology") + source
         + QStringLiteral("), suffixes(corpus_id, morphology, tail) AS (SELECT corpus_id, morphology, morphology "
                          "FROM codes UNION ALL SELECT corpus_id, morphology, SUBSTR(tail, INSTR(tail, '/') + 1) "
                          "FROM suffixes WHERE INSTR(tail, '/') > 0), "
                          "fragments(corpus_id, morphology, raw_code, tail) AS (SELECT corpus_id, morphology, ")
         + lettered + QStringLiteral(", ") + rest
         + QStringLiteral(" FROM suffixes UNION ALL SELECT corpus_id, morphology, raw_code || '/' || ") + head
         + QStringLiteral(", ") + rest
         + QStringLiteral(" FROM fragments WHERE tail <> ''), "
                          "passed AS (SELECT DISTINCT c.corpus_id, c.morphology FROM fragments c "
                          "JOIN morph_code_interpreter m ON m.raw_code = c.raw_code AND m.source_system = "
                          "CASE WHEN c.corpus_id = 1 THEN 'OT_WORD' ELSE 'NT_WORD' END WHERE ")
         + morphology.joined()
         + QStringLiteral("), candidates AS (SELECT ") + candidateColumns
         + (keyed
                // A few keys' words are fewer than all the words of the codes that passed (a
                // common verb code covers thousands): the key index drives.
                ? QStringLiteral(" FROM verse_words vw LEFT JOIN strongs_summary ss ON ss.strongs_key = "
                                 "vw.strongs_key WHERE (vw.corpus_id, vw.morphology) IN (SELECT corpus_id, "
                                 "morphology FROM passed) AND ")
                : QStringLiteral(" FROM passed p CROSS JOIN verse_words vw ON vw.morphology = p.morphology AND "
                                 "vw.corpus_id = p.corpus_id LEFT JOIN strongs_summary ss ON ss.strongs_key = "
                                 "vw.strongs_key WHERE "))
         + candidates.joined() + QStringLiteral(") ") + groups + QStringLiteral("1 = 1") + tailConditions;
}

SqlStatementText rankedFormsStatementFor(const StudyScopeFilter& filter, int limit)
{
    SqlConditions candidates;
    candidates.add(QStringLiteral("vw.morphology IS NOT NULL"));
    study_scope_sql::addMorphologyPatternWhere(candidates, filter);
    study_scope_sql::addStrongsKeysWhere(candidates, filter, QStringLiteral("vw.strongs_key"));
    const bool needsSummary = study_scope_sql::addSummaryFrequencyWhere(candidates, filter);

    const QString summary = needsSummary ? QStringLiteral(" LEFT JOIN strongs_summary ss ON ss.strongs_key = vw.strongs_key")
                                         : QString();
    const QString nonBlank = QStringLiteral(
        "vw.strongs_key IS NOT NULL AND TRIM(vw.strongs_key) <> '' AND vw.original_word IS NOT NULL AND "
        "TRIM(vw.original_word) <> ''");
    // The triples are read from the form index alone, in its order; left to itself the planner
    // takes the code index for a pattern and reads every matching word from the table.
    // A group of (key, form, transliteration, code) never has more words than its (key, form,
    // code) triple. So every group at least as frequent as the `limit`-th triple lies within the
    // triples that frequent, and when `limit` groups reach that floor, they are the leading ones.
    SqlStatementText out;
    out.sql = QStringLiteral("WITH triples AS MATERIALIZED (SELECT vw.strongs_key, vw.original_word, vw.morphology, "
                             "COUNT(*) AS n FROM verse_words vw INDEXED BY idx_verse_words_form")
            + summary + QStringLiteral(" WHERE ") + candidates.joined() + QStringLiteral(" AND ") + nonBlank
            + QStringLiteral(" GROUP BY vw.strongs_key, vw.original_word, vw.morphology), "
                             "cutoff(n) AS MATERIALIZED (SELECT COALESCE((SELECT n FROM triples ORDER BY n DESC "
                             "LIMIT 1 OFFSET ?), 0)), "
                             "candidates AS (SELECT vw.word_id, vw.corpus_id, vw.strongs_key, vw.original_word, "
                             "vw.transliteration, vw.morphology FROM triples t CROSS JOIN verse_words vw ON "
                             "vw.strongs_key = t.strongs_key AND vw.original_word = t.original_word AND "
                             "vw.morphology = t.morphology")
            + summary + QStringLiteral(" WHERE t.n >= (SELECT n FROM cutoff) AND ") + candidates.joined()
            + QStringLiteral(") SELECT MIN(vw.word_id) AS form_id, vw.strongs_key AS strongs_key, vw.original_word AS "
                             "form_text, vw.transliteration AS transliteration, vw.morphology AS morphology, "
                             "COUNT(*) AS frequency, (SELECT n FROM cutoff) AS rank_floor "
                             "FROM candidates vw WHERE ")
            + nonBlank
            + QStringLiteral(" GROUP BY vw.strongs_key, vw.original_word, vw.transliteration, vw.morphology "
                             "ORDER BY frequency DESC, vw.strongs_key, vw.morphology, vw.original_word LIMIT ?");
    out.params = candidates.params;
    out.params.emplace_back(limit - 1);
    out.params.insert(out.params.end(), candidates.params.begin(), candidates.params.end());
    out.params.emplace_back(limit);
    return out;
}

QString referencesStatement(int formCount, const SqlConditions& books)
{
    QStringList rows;
    for (int i = 0; i < formCount; ++i)
        rows << QStringLiteral("(?, ?, ?, ?)");
    return QStringLiteral("WITH selected(form_id, strongs_key, form_text, morphology) AS (VALUES ")
         + rows.join(QLatin1Char(','))
         + QStringLiteral("), grouped AS (SELECT s.form_id, vw.book_id, vw.chapter, vw.verse, "
                          "COALESCE(b.abbrev, '') || CASE WHEN b.abbrev IS NULL THEN '' ELSE ' ' END || "
                          "CAST(vw.chapter AS TEXT) || ':' || CAST(vw.verse AS TEXT) AS ref_text, "
                          "COUNT(*) AS occurrence_count_in_verse FROM selected s JOIN verse_words vw ON "
                          "vw.strongs_key = s.strongs_key AND vw.original_word = s.form_text AND "
                          "vw.morphology = s.morphology LEFT JOIN books b ON b.book_id = vw.book_id")
         + (books.conditions.isEmpty() ? QString() : QStringLiteral(" WHERE ") + books.joined())
         + QStringLiteral(" GROUP BY s.form_id, vw.book_id, vw.chapter, vw.verse), "
                          "ranked AS (SELECT *, ROW_NUMBER() OVER (PARTITION BY form_id ORDER BY book_id, chapter, "
                          "verse) AS ref_rank FROM grouped) "
                          "SELECT * FROM ranked WHERE ref_rank <= ")
         + QString::number(kRefsPerForm) + QStringLiteral(" ORDER BY form_id, book_id, chapter, verse");
}

SqlStatementText keyedReferencesStatement(const StudyScopeFilter& filter, const SqlConditions& books)
{
    SqlConditions where;
    study_scope_sql::addStrongsKeysWhere(where, filter, QStringLiteral("vw.strongs_key"));
    where.conditions << books.conditions;
    where.params.insert(where.params.end(), books.params.begin(), books.params.end());
    // One row a word: grouped per verse by the caller, since the database's sorter spends ten
    // times the reading of the rows on grouping their text columns.
    SqlStatementText out;
    out.sql = QStringLiteral("SELECT vw.strongs_key AS strongs_key, vw.original_word AS form_text, vw.morphology AS "
                             "morphology, vw.book_id, vw.chapter, vw.verse, b.abbrev AS abbrev FROM verse_words vw "
                             "LEFT JOIN books b ON b.book_id = vw.book_id WHERE ")
            + where.joined();
    out.params = std::move(where.params);
    return out;
}

SqlStatementText formsStatementFor(const StudyScopeFilter& filter, bool plainFamily)
{
    SqlConditions candidates;
    candidates.add(QStringLiteral("vw.morphology IS NOT NULL"));
    study_scope_sql::addMorphologyPatternWhere(candidates, filter);
    study_scope_sql::addCorpusWhere(candidates, filter, QStringLiteral("vw"));
    study_scope_sql::addStrongsKeysWhere(candidates, filter, QStringLiteral("vw.strongs_key"));
    study_scope_sql::addSummaryFrequencyWhere(candidates, filter);

    SqlConditions morphology;
    study_scope_sql::addMorphFilterWhere(morphology, filter);
    study_scope_sql::addExcludeProperNounsWhere(morphology, filter);

    SqlStatementText out;
    out.sql = formsStatement(candidates, morphology, !filter.strongsKeys.isEmpty());
    out.params = candidates.params;
    out.params.insert(out.params.end(), morphology.params.begin(), morphology.params.end());
    if (!morphology.conditions.isEmpty())   // the candidate conditions stand twice: codes and words
        out.params.insert(out.params.end(), candidates.params.begin(), candidates.params.end());
    out.params.emplace_back(plainFamily ? -1 : kMaxFormGroups + 1);
    return out;
}

} // namespace forms_explorer_sql

std::optional<FormsExplorerDetails> formsExplorerDetails(sql::Database& db, const StudyScopeFilter& filter)
{
    using namespace forms_explorer_sql;
    const QStringList tables = db.tableNames();
    if (!tables.contains(QStringLiteral("strongs_summary")) || !tables.contains(QStringLiteral("verse_words")))
        return std::nullopt;

    const QStringList keys = trimmedDistinct(filter.strongsKeys);
    std::optional<QString> singleKey;
    std::optional<QString> familyKey;
    if (keys.size() == 1) {
        singleKey = keys.front();
        familyKey = strongsFamilyKey(singleKey);
    }

    std::vector<StrongsSummary> familySummaries;
    if (familyKey)
        for (const auto& row : db.query(familyStatement(), {*familyKey}))
            familySummaries.push_back(StrongsSummary::fromMap(row));

    QStringList effectiveKeys = keys;
    if (!familySummaries.empty()) {
        effectiveKeys.clear();
        for (const auto& s : familySummaries)
            effectiveKeys << s.strongsKey;
    }

    std::optional<StrongsSummary> summary;
    if (!familySummaries.empty() && isOtherwiseUnfiltered(filter)) {
        summary = familySummaries.front();
        summary->strongsKey = *singleKey;
        summary->totalFrequency = 0;
        for (const auto& s : familySummaries)
            summary->totalFrequency += s.totalFrequency;
    }

    const bool plainFamily = familyKey && isBlank(filter.morphologyPattern);
    const StudyScopeFilter scoped = filter.withStrongsKeys(effectiveKeys);
    std::vector<sql::Row> rows;
    bool ranked = false;
    if (!plainFamily && decidedByFormAlone(scoped) && hasFormIndex(db)) {
        const SqlStatementText forms = rankedFormsStatementFor(scoped, kMaxFormGroups + 1);
        rows = db.query(forms.sql, forms.params);
        const int64_t cutoff = rows.empty() ? 0 : rows.front().integer(QStringLiteral("rank_floor"));
        ranked = cutoff == 0
              || (rows.size() == static_cast<size_t>(kMaxFormGroups + 1)
                  && rows.back().integer(QStringLiteral("frequency")) >= cutoff);
    }
    if (!ranked) {
        const SqlStatementText forms = formsStatementFor(scoped, plainFamily);
        rows = db.query(forms.sql, forms.params);
    }
    if (rows.empty())
        return std::nullopt;

    const bool truncated = !plainFamily && rows.size() > static_cast<size_t>(kMaxFormGroups);
    if (truncated)
        rows.resize(kMaxFormGroups);

    SqlConditions books;
    study_scope_sql::addCorpusRangesWhere(books, filter, QStringLiteral("vw"));
    QHash<int64_t, std::vector<StrongsFormRef>> refs;
    const bool keyedRefs = !truncated && !study_scope_sql::strongsKeyList(scoped).isEmpty();
    if (keyedRefs) {
        // Every form is one (key, form, code) of the keys' words: the verses of all of them in one
        // pass over those words, instead of a statement of a few hundred values for each batch.
        const auto formKey = [](const sql::Row& row) {
            return row.value(QStringLiteral("strongs_key")).toString() + QChar(0)
                 + row.value(QStringLiteral("form_text")).toString() + QChar(0)
                 + row.value(QStringLiteral("morphology")).toString();
        };
        const SqlStatementText keyed = keyedReferencesStatement(scoped, books);
        const std::vector<sql::Row> words = db.query(keyed.sql, keyed.params);
        // A word of a form in a verse; the words of one (form, verse) make one reference. A null
        // code is a group of its own beside an empty one, as in a GROUP BY, but lists with it.
        struct Occurrence {
            int64_t book, chapter, verse;
            int form;
            bool nullCode;
            size_t word;
        };
        QHash<QString, int> formOf;
        std::vector<Occurrence> occurrences;
        occurrences.reserve(words.size());
        for (size_t i = 0; i < words.size(); ++i) {
            const auto& row = words[i];
            const QString key = formKey(row);
            auto found = formOf.find(key);
            if (found == formOf.end())
                found = formOf.insert(key, int(formOf.size()));
            occurrences.push_back({rowfields::requireInteger(row, "book_id", "strongs_form_refs"),
                                   rowfields::requireInteger(row, "chapter", "strongs_form_refs"),
                                   rowfields::requireInteger(row, "verse", "strongs_form_refs"), *found,
                                   row.value(QStringLiteral("morphology")).isNull(), i});
        }
        const auto groupOrder = [](const Occurrence& a, const Occurrence& b) {
            return std::tie(a.book, a.chapter, a.verse, a.form, a.nullCode)
                 < std::tie(b.book, b.chapter, b.verse, b.form, b.nullCode);
        };
        std::sort(occurrences.begin(), occurrences.end(), groupOrder);
        std::vector<std::vector<StrongsFormRef>> byForm(size_t(formOf.size()));
        for (size_t i = 0; i < occurrences.size();) {
            size_t end = i + 1;
            while (end < occurrences.size() && !groupOrder(occurrences[i], occurrences[end]))
                ++end;
            const Occurrence& first = occurrences[i];
            auto& list = byForm[size_t(first.form)];
            if (list.size() < static_cast<size_t>(kRefsPerForm)) {
                const QVariant abbrev = words[first.word].value(QStringLiteral("abbrev"));
                StrongsFormRef ref;
                ref.bookId = static_cast<int>(first.book);
                ref.chapter = static_cast<int>(first.chapter);
                ref.verse = static_cast<int>(first.verse);
                ref.refText = (abbrev.isNull() ? QString() : abbrev.toString() + u' ') + QString::number(first.chapter)
                            + u':' + QString::number(first.verse);
                ref.occurrenceCountInVerse = static_cast<int64_t>(end - i);
                list.push_back(std::move(ref));
            }
            i = end;
        }
        for (const auto& row : rows) {
            const auto form = formOf.constFind(formKey(row));
            refs.insert(row.integer(QStringLiteral("form_id")),
                        form == formOf.cend() ? std::vector<StrongsFormRef>() : byForm[size_t(*form)]);
        }
    }
    for (size_t start = 0; !keyedRefs && start < rows.size(); start += kRefsBatch) {
        const size_t end = std::min(rows.size(), start + kRefsBatch);
        std::vector<sql::Value> batch;
        for (size_t i = start; i < end; ++i) {
            const auto& r = rows[i];
            batch.push_back(r.value(QStringLiteral("form_id")));
            batch.push_back(r.value(QStringLiteral("strongs_key")));
            batch.push_back(r.value(QStringLiteral("form_text")));
            batch.push_back(r.value(QStringLiteral("morphology")));
        }
        batch.insert(batch.end(), books.params.begin(), books.params.end());
        for (const auto& row : db.query(referencesStatement(static_cast<int>(end - start), books), batch))
            refs[row.integer(QStringLiteral("form_id"))].push_back(StrongsFormRef::fromMap(row));
    }

    FormsExplorerDetails details;
    details.truncated = truncated;
    details.familySummaries = std::move(familySummaries);
    int64_t total = 0;
    for (const auto& row : rows) {
        const int64_t formId = row.integer(QStringLiteral("form_id"));
        details.forms.push_back(StrongsForm::fromMap(row, refs.value(formId)));
        total += details.forms.back().frequency;
    }

    std::optional<QString> title;
    if (familyKey)
        title = singleKey;
    else if (filter.morphologyPattern)
        title = filter.morphologyPattern->trimmed();

    if (summary) {
        details.summary = *summary;
    } else {
        int corpusId = 1;
        const auto firstMorphology = rows.front().optText(QStringLiteral("morphology"));
        if (filter.languageCode == QStringLiteral("G") || filter.languageCodes.contains(QStringLiteral("G"))
            || (firstMorphology && firstMorphology->startsWith(QLatin1Char('G'))))
            corpusId = 2;
        StrongsSummary s;
        s.strongsKey = (title && !title->isEmpty()) ? *title : QStringLiteral("Forms Explorer");
        s.corpusId = corpusId;
        s.totalFrequency = total;
        if (title && !title->isEmpty())
            s.lemma = title;
        if (truncated)
            s.gloss = QStringLiteral("Showing first 160 form groups");
        details.summary = std::move(s);
    }
    return details;
}

} // namespace zyv
