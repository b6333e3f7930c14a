/*
 * Answers the lexicon side of the corpus queries: it finds entries by id or Strong's key, gathers
 * summaries and the details of a key's family, and serves the lists and frequency tables. A key is
 * first turned into candidate spellings, which become bound parameters of a SELECT. Placeholders
 * are positional, so the order in which parameters are appended must follow the order of the
 * question marks in the SQL. The probe of the key columns and the colour entries are kept behind
 * shared pointers that the jobs capture, so they are filled on the worker and do not depend on the
 * repository object staying alive.
 */
#include "data/bible_repository.h"

#include "utils/strongs_keys.h"
#include "platform/records/row_fields.h"
#include "utils/text_lists.h"

#include <QMap>

namespace zyv {

namespace {

// Appends to what is already there; a list that the SQL uses twice has to be appended twice.
void appendAll(std::vector<sql::Value>& params, const QStringList& values)
{
    for (const auto& v : values)
        params.emplace_back(v);
}

// Prepares values for comparison with UPPER(column), which a lower-case value could never equal.
QStringList upperAll(const QStringList& values)
{
    QStringList out;
    out.reserve(values.size());
    for (const auto& v : values)
        out << v.toUpper();
    return out;
}

std::vector<LexiconEntry> readEntries(sql::Database& db, const QString& sql, const std::vector<sql::Value>& params)
{
    std::vector<LexiconEntry> out;
    auto stmt = db.prepare(sql);
    stmt.bindAll(params);
    while (auto row = stmt.next())
        out.push_back(LexiconEntry::fromMap(*row));
    return out;
}

std::optional<LexiconEntry> readEntry(sql::Database& db, const QString& sql, const std::vector<sql::Value>& params)
{
    if (auto row = db.queryOne(sql, params))
        return LexiconEntry::fromMap(*row);
    return std::nullopt;
}

using KeyColumnCache = std::shared_ptr<std::optional<QStringList>>;

// The Strong's key columns this copy of the corpus has, in ranking order. `dstrong` and `ustrong`
// have no index: a column that exists but holds no value anywhere can match nothing, and leaving
// it out spares a scan of the whole lexicon on every lookup. Which of the two hold values is read
// once per connection; the rest is checked on each call.
QStringList keyColumns(sql::Database& db, const KeyColumnCache& cache)
{
    const auto columns = BibleRepository::tableColumns(db, QStringLiteral("lexicon_entries"));
    // An unset optional means the columns were not probed yet, while an empty list means neither
    // holds a value. Keeping the two apart stops a corpus without such values from being scanned
    // again on each lookup.
    if (!cache->has_value()) {
        QStringList populated;
        for (const char* name : {"dstrong", "ustrong"}) {
            const QString column = QLatin1String(name);
            // The schema check comes first, so the query never names a missing column. One
            // non-null value anywhere is enough to keep the column.
            if (columns.contains(column)
                && db.queryOne(QStringLiteral("SELECT 1 FROM lexicon_entries WHERE %1 IS NOT NULL LIMIT 1")
                                   .arg(sql::quoteIdentifier(column))))
                populated << column;
        }
        *cache = populated;
    }
    QStringList kept;
    for (const char* name : {"dstr", "e_strong", "dstrong", "ustrong"}) {
        const QString column = QLatin1String(name);
        const bool optional = column == QLatin1String("dstrong") || column == QLatin1String("ustrong");
        if (columns.contains(column) && (!optional || (*cache)->contains(column)))
            kept << column;
    }
    return kept;
}

// Works in two passes: first the candidate spellings against dstr, then the base key against dstr
// and e_strong ignoring case. The last field of the result is false only when the first pass finds
// an entry whose key normalises to the same text as the one asked for.
std::optional<LexiconLookup> lookupByDstr(sql::Database& db, const QString& key)
{
    const QString trimmed = key.trimmed();
    // A key that yields no candidates is still tried as its trimmed text, which also keeps the IN
    // list from being empty.
    QStringList candidates = strongKeyCandidates(key);
    if (candidates.isEmpty())
        candidates = {trimmed};

    // Ranks the rows by the position of their spelling in the candidate list. Two candidates give
    // "CASE dstr WHEN ? THEN 0 WHEN ? THEN 1 ELSE 2 END", so the first spelling beats the second
    // whatever their ids.
    QString order = QStringLiteral("CASE dstr");
    for (qsizetype i = 0; i < candidates.size(); ++i)
        order += QStringLiteral(" WHEN ? THEN %1").arg(i);
    order += QStringLiteral(" ELSE %1 END").arg(candidates.size());
    std::vector<sql::Value> params;
    // One copy fills the IN list and the other the CASE: candidates a and b are bound as a, b, a,
    // b.
    appendAll(params, candidates);
    appendAll(params, candidates);
    if (auto entry = readEntry(db,
                               QStringLiteral("SELECT * FROM lexicon_entries WHERE dstr IN (%1) ORDER BY %2, lexicon_id LIMIT 1")
                                   .arg(sql::placeholders(candidates.size()), order),
                               params)) {
        // Both sides are normalised before they are compared, so spellings that normalise alike
        // count as exact; text that cannot be normalised is compared as it stands. This has to
        // happen before the entry is moved into the result.
        const QString entryNormal = normalizeStrongKeyQuery(entry->dstr).value_or(entry->dstr);
        const QString keyNormal = normalizeStrongKeyQuery(key).value_or(trimmed);
        const bool exact = entryNormal == keyNormal;
        return LexiconLookup{std::move(*entry), key, !exact};
    }

    // Sense letter stored in another case, or only the bare number stored: look for the base.
    const auto base = baseStrongKey(key);
    // Without a base, or with a base equal to the key itself, there is nothing broader to look
    // for.
    if (!base || *base == key)
        return std::nullopt;
    const QStringList baseCandidates = strongKeyCandidates(*base);
    QStringList b;
    if (baseCandidates.isEmpty()) {
        b = {*base};
    } else {
        // The upper-case base leads the list, and the check below keeps an equal candidate from
        // being bound a second time.
        b << base->toUpper();
        for (const auto& c : baseCandidates) {
            if (!b.contains(c))
                b << c;
        }
    }
    // The parameters of the first pass must go. The new list is appended twice because the single
    // placeholder text is inserted into both IN lists.
    params.clear();
    appendAll(params, b);
    appendAll(params, b);
    // Several entries can share a base. One with a non-blank root comes first, then the higher
    // dstr_freq, then the lower id: an entry with a root and frequency 3 beats one without a root
    // at 90. A match here is always marked as inexact.
    if (auto entry = readEntry(
            db,
            QStringLiteral("SELECT * FROM lexicon_entries WHERE UPPER(dstr) IN (%1) OR UPPER(e_strong) IN (%1) "
                           "ORDER BY CASE WHEN root IS NOT NULL AND TRIM(root) <> '' THEN 0 ELSE 1 END, "
                           "COALESCE(dstr_freq, 0) DESC, lexicon_id LIMIT 1")
                .arg(sql::placeholders(b.size())),
            params))
        return LexiconLookup{std::move(*entry), key, true};
    return std::nullopt;
}

} // namespace

// Built on the first call and kept until the program ends, so the returned reference stays valid.
// The words are lower case, like the lowered gloss they are matched against.
const QStringList& BibleRepository::colourWords()
{
    static const QStringList words{
        QStringLiteral("red"),     QStringLiteral("redden"),   QStringLiteral("reddish"),      QStringLiteral("sorrel"),
        QStringLiteral("darkened"), QStringLiteral("ruddy"),   QStringLiteral("scarlet"),      QStringLiteral("crimson"),
        QStringLiteral("vermilion"), QStringLiteral("carmine"), QStringLiteral("purple"),      QStringLiteral("amethyst"),
        QStringLiteral("blue"),    QStringLiteral("hyacinth"), QStringLiteral("green"),        QStringLiteral("greenish"),
        QStringLiteral("emerald"), QStringLiteral("leek colored"), QStringLiteral("white"),    QStringLiteral("whiten"),
        QStringLiteral("black"),   QStringLiteral("blackish"), QStringLiteral("brown"),        QStringLiteral("bronze"),
        QStringLiteral("amber"),   QStringLiteral("yellow"),   QStringLiteral("yellowish"),    QStringLiteral("pale"),
        QStringLiteral("gray"),    QStringLiteral("grey"),
    };
    return words;
}

// Batches follow the order of the cleaned list, and the last may be shorter: 1700 distinct keys
// give 800, 800 and 100. No usable keys give no batches.
std::vector<QStringList> BibleRepository::summaryKeyBatches(const QStringList& keys)
{
    const QStringList unique = trimmedDistinct(keys);
    std::vector<QStringList> batches;
    for (qsizetype i = 0; i < unique.size(); i += kSummaryBatchSize)
        batches.push_back(unique.mid(i, kSummaryBatchSize));
    return batches;
}

QCoro::Task<std::optional<LexiconEntry>> BibleRepository::lexiconEntryById(int64_t lexiconId)
{
    return runOnCorpus([lexiconId](sql::Database& db) {
        return readEntry(db, QStringLiteral("SELECT * FROM lexicon_entries WHERE lexicon_id=? LIMIT 1"),
                         {QVariant::fromValue<qlonglong>(lexiconId)});
    });
}

QCoro::Task<std::optional<LexiconLookup>> BibleRepository::lexiconByDstr(QString key)
{
    return runOnCorpus([key = std::move(key)](sql::Database& db) { return lookupByDstr(db, key); });
}

QCoro::Task<std::optional<LexiconEntry>> BibleRepository::lexiconEntryForStrong(QString key)
{
    // The job captures the shared pointer rather than this repository, so the cache stays alive
    // until the job has finished with it.
    return runOnCorpus([key = std::move(key), cache = m_populatedKeyColumns](sql::Database& db) -> std::optional<LexiconEntry> {
        // An inexact match is accepted here as well; the mark that tells them apart is dropped
        // with the rest of the lookup.
        if (auto lookup = lookupByDstr(db, key))
            return std::move(lookup->entry);
        const QStringList columns = keyColumns(db, cache);
        if (columns.isEmpty())
            return std::nullopt;
        QStringList conditions;
        std::vector<sql::Value> params;
        // Every column adds one condition and one copy of the key, so the number of parameters
        // always equals the number of question marks. The key is compared exactly as given,
        // without candidates or case folding.
        for (const auto& column : columns) {
            conditions << sql::quoteIdentifier(column) + QStringLiteral("=?");
            params.emplace_back(key);
        }
        return readEntry(db,
                         QStringLiteral("SELECT * FROM lexicon_entries WHERE %1 ORDER BY lexicon_id LIMIT 1")
                             .arg(conditions.join(QStringLiteral(" OR "))),
                         params);
    });
}

// Returns up to 20 entries that match any candidate in any of the key columns, the closest first.
QCoro::Task<std::vector<LexiconEntry>> BibleRepository::lexiconEntriesForStrongKey(QString key)
{
    return runOnCorpus([key = std::move(key), cache = m_populatedKeyColumns](sql::Database& db) {
        const QStringList candidates = strongKeyCandidates(key);
        // Unlike lookupByDstr, this does not fall back to the raw text: a key without candidates
        // gives an empty list.
        if (candidates.isEmpty())
            return std::vector<LexiconEntry>{};
        const QStringList columns = keyColumns(db, cache);
        if (columns.isEmpty())
            return std::vector<LexiconEntry>{};
        const QString q = sql::placeholders(candidates.size());
        const QStringList upper = upperAll(candidates);
        QStringList conditions;
        std::vector<sql::Value> params;
        for (const auto& column : columns) {
            conditions << QStringLiteral("UPPER(%1) IN (%2)").arg(sql::quoteIdentifier(column), q);
            appendAll(params, upper);
        }
        // The rest follows the ORDER BY: the normalised key for rank 0, the candidates for ranks 1
        // and 2, then the limit. With two columns and three candidates that makes 6 + 1 + 3 + 3 +
        // 1 = 14 parameters.
        params.emplace_back(normalizeStrongKeyQuery(key).value_or(key.trimmed()));
        appendAll(params, upper);
        appendAll(params, upper);
        params.emplace_back(20);
        // Rank 0 compares dstr without the zeros after its first letter, so "H0430" is compared as
        // "H430". Entries matched only through dstrong or ustrong get rank 3; within a rank the
        // more frequent come first.
        return readEntries(
            db,
            QStringLiteral("SELECT * FROM lexicon_entries WHERE %1 ORDER BY CASE "
                           "WHEN UPPER(SUBSTR(dstr,1,1))||LTRIM(SUBSTR(dstr,2),'0') = ? THEN 0 "
                           "WHEN UPPER(dstr) IN (%2) THEN 1 WHEN UPPER(e_strong) IN (%2) THEN 2 ELSE 3 END, "
                           "COALESCE(dstr_freq, 0) DESC, dstr, lexicon_id LIMIT ?")
                .arg(conditions.join(QStringLiteral(" OR ")), q),
            params);
    });
}

QCoro::Task<QHash<QString, StrongsSummary>> BibleRepository::strongsSummariesFor(QStringList keys)
{
    // All the keys as one JSON array: one statement, prepared once for any number of keys, and
    // the rows read in place.
    json array = json::array();
    for (const QString& key : trimmedDistinct(keys))
        array.push_back(key.toStdString());
    // Just the serialised text and the count travel to the worker. The count serves to skip the
    // query when there are no keys and to size the hash.
    return runOnCorpus([keys = QString::fromStdString(array.dump()), count = array.size()](sql::Database& db) {
        QHash<QString, StrongsSummary> out;
        // No keys or no summary table give an empty hash. Keys without a summary row are simply
        // absent from the result, so callers must look each one up.
        if (count == 0 || !db.hasTable(QStringLiteral("strongs_summary")))
            return out;
        out.reserve(qsizetype(count));
        // The LEFT JOIN keeps summaries that have no lexicon entry; their root and patterns are
        // then null.
        auto stmt = db.cached("strongs_summary.for_keys", [] {
            return QStringLiteral(
                "SELECT ss.strongs_key, ss.corpus_id, ss.total_frequency, ss.lexicon_id, ss.lemma, "
                "ss.transliteration, ss.gloss, le.root, le.syn_pattern, le.dia_pattern "
                "FROM strongs_summary ss LEFT JOIN lexicon_entries le ON le.lexicon_id = ss.lexicon_id "
                "WHERE ss.strongs_key IN (SELECT value FROM json_each(?))");
        });
        stmt->bind(1, keys);
        while (stmt->step()) {
            StrongsSummary summary = StrongsSummary::fromSummaryStatement(*stmt);
            // The key is copied out first because the summary it belongs to is moved in the next
            // call.
            const QString k = summary.strongsKey;
            out.insert(k, std::move(summary));
        }
        return out;
    });
}

// Collects every summary of the key's family, then the forms of all members with their references,
// and presents them as one record.
QCoro::Task<std::optional<StrongsDetails>> BibleRepository::strongsDetails(QString key)
{
    return runOnCorpus([key = std::move(key)](sql::Database& db) -> std::optional<StrongsDetails> {
        const QStringList names = db.tableNames();
        // All three tables are checked before any query names them; with one missing there are no
        // details at all.
        for (const char* table : {"strongs_summary", "strongs_forms", "strongs_form_refs"}) {
            if (!names.contains(QLatin1String(table)))
                return std::nullopt;
        }
        // A key for which no family can be derived is compared as it is. The SQL expression below
        // derives the family of each stored key, and the two must agree for a row to match.
        const QString family = strongsFamilyKey(key).value_or(key);
        const auto familyRows =
            db.query(QStringLiteral("SELECT * FROM strongs_summary WHERE %1 = ? ORDER BY total_frequency DESC, strongs_key")
                         .arg(strongsFamilySql(QStringLiteral("strongs_key"))),
                     {family});
        if (familyRows.empty())
            return std::nullopt;

        std::vector<StrongsSummary> members;
        QStringList memberKeys;
        int64_t total = 0;
        for (const auto& row : familyRows) {
            members.push_back(StrongsSummary::fromMap(row));
            memberKeys << members.back().strongsKey;
            total += members.back().totalFrequency;
        }
        // The early return above guarantees at least one member, so this list is never empty.
        const QString q = sql::placeholders(memberKeys.size());
        std::vector<sql::Value> params;
        appendAll(params, memberKeys);

        // The references of all forms are read in one query and grouped by form_id, which spares a
        // query per form. Rows are appended as they arrive, so each group keeps the order of book,
        // chapter and verse.
        QHash<int64_t, std::vector<StrongsFormRef>> refsByForm;
        {
            auto stmt = db.prepare(QStringLiteral("SELECT r.* FROM strongs_form_refs r JOIN strongs_forms f ON "
                                                  "f.form_id = r.form_id WHERE f.strongs_key IN (%1) "
                                                  "ORDER BY r.book_id, r.chapter, r.verse")
                                       .arg(q));
            stmt.bindAll(params);
            while (auto row = stmt.next())
                refsByForm[rowfields::requireInteger(*row, "form_id", "strongs_form_refs")].push_back(
                    StrongsFormRef::fromMap(*row));
        }
        StrongsDetails details;
        {
            auto stmt = db.prepare(QStringLiteral("SELECT * FROM strongs_forms WHERE strongs_key IN (%1) "
                                                  "ORDER BY frequency DESC, sort_order, form_text")
                                       .arg(q));
            stmt.bindAll(params);
            while (auto row = stmt.next()) {
                // Taking the group moves it out of the hash without a copy; a form without
                // references receives an empty list.
                const int64_t formId = rowfields::requireInteger(*row, "form_id", "strongs_forms");
                details.forms.push_back(StrongsForm::fromMap(*row, refsByForm.take(formId)));
            }
        }
        // The family speaks for the key the caller asked; the patterns come only from
        // summary columns (the family query joins nothing in).
        details.summary = members.front();
        // The other fields stay those of the most frequent member, which the query sorted to the
        // front. Members with totals of 40 and 2 are reported as 42.
        details.summary.strongsKey = key;
        details.summary.totalFrequency = total;
        return details;
    });
}

QCoro::Task<std::vector<LexiconEntry>> BibleRepository::lxxLexiconEntries(int limit)
{
    return runOnCorpus([limit](sql::Database& db) {
        // Blank lxx or lemma texts are excluded like null ones. In SQLite a limit of 0 returns
        // nothing and a negative limit means no limit.
        return readEntries(db,
                           QStringLiteral("SELECT * FROM lexicon_entries WHERE lxx IS NOT NULL AND TRIM(lxx) <> '' "
                                          "AND lemma IS NOT NULL AND TRIM(lemma) <> '' "
                                          "ORDER BY COALESCE(dstr_freq, 0) DESC, lexicon_id LIMIT ?"),
                           {limit});
    });
}

// An entry's frequency is the summary total stored under its dstr, failing that its own dstr_freq,
// failing that 0; the list runs from the most frequent down.
QCoro::Task<std::vector<LexiconEntry>> BibleRepository::rizuzColorLexiconEntries()
{
    return runOnCorpus([cache = m_colourEntries](sql::Database& db) {
        if (*cache)
            return **cache;
        QStringList conditions;
        std::vector<sql::Value> params;
        // Each word may match anywhere in the gloss, so "red" also selects "reddish". An entry
        // matching several words still appears once, as the conditions are joined with OR.
        for (const auto& word : colourWords()) {
            conditions << QStringLiteral("LOWER(COALESCE(le.gloss, '')) LIKE ?");
            params.emplace_back(QLatin1Char('%') + word + QLatin1Char('%'));
        }
        *cache = readEntries(
            db,
            QStringLiteral("SELECT le.lexicon_id, le.corpus_id, le.dstr, COALESCE(ss.total_frequency, le.dstr_freq, 0) "
                           "AS dstr_freq, le.e_strong, le.lemma, le.transliteration, le.morphology, le.gloss, "
                           "le.entry_html, le.root, le.syn_pattern, le.dia_pattern, le.lxx FROM lexicon_entries le "
                           "LEFT JOIN strongs_summary ss ON ss.strongs_key = le.dstr WHERE (%1) "
                           "AND le.lemma IS NOT NULL AND TRIM(le.lemma) <> '' AND le.gloss IS NOT NULL "
                           "AND TRIM(le.gloss) <> '' ORDER BY COALESCE(ss.total_frequency, le.dstr_freq, 0) DESC, "
                           "le.corpus_id, le.lexicon_id")
                .arg(conditions.join(QStringLiteral(" OR "))),
            params);
        // Hands out a copy, so a caller may change its list without touching the cached one.
        return **cache;
    });
}

QCoro::Task<ReaderLexicalFrequencies> BibleRepository::readerLexicalFrequencies()
{
    return runOnCorpus([](sql::Database& db) {
        // The reader waits for this before its first chapter: two reads in table order and a
        // lookup here cost a third of joining each summary row to its entry in the database.
        // Each entry's language (its morphology's first letter, for the three biblical ones) as a
        // number, in the order of the ids (the table's own order: no sorting).
        std::vector<std::pair<int64_t, char16_t>> entryLanguages;
        // Only an initial capacity; a larger lexicon makes the vector grow.
        entryLanguages.reserve(16384);
        // The first two characters must be one of the three letters and a colon, so unicode()
        // returns the code of H, A or G here, 72 for H. The ordering by id is required by the
        // binary search below.
        auto entries = db.prepare(QStringLiteral("SELECT lexicon_id, unicode(morphology) FROM lexicon_entries "
                                                 "WHERE substr(morphology, 1, 2) IN ('H:', 'A:', 'G:') ORDER BY lexicon_id"));
        while (entries.step())
            entryLanguages.emplace_back(entries.columnInteger(0), char16_t(entries.columnInteger(1)));
        // One shared text per language rather than one a key.
        const QString hebrew = QStringLiteral("H"), aramaic = QStringLiteral("A"), greek = QStringLiteral("G");
        ReaderLexicalFrequencies out;
        out.counts.reserve(qsizetype(entryLanguages.size()));
        out.languages.reserve(qsizetype(entryLanguages.size()));
        auto summaries = db.prepare(QStringLiteral("SELECT strongs_key, total_frequency, lexicon_id FROM strongs_summary "
                                                   "WHERE lexicon_id IS NOT NULL"));
        while (summaries.step()) {
            const int64_t id = summaries.columnInteger(2);
            // Finds the first id not below the wanted one, which need not be equal. Among ids 3, 7
            // and 9 a search for 8 lands on 9, and the comparison below then skips that summary.
            const auto entry = std::lower_bound(entryLanguages.cbegin(), entryLanguages.cend(), id,
                                                [](const auto& e, int64_t wanted) { return e.first < wanted; });
            if (entry == entryLanguages.cend() || entry->first != id)
                continue;
            const QString key = summaries.columnText(0);
            out.counts.insert(key, summaries.columnInteger(1));
            // Anything that is neither H nor A must be G, since the first query lets only these
            // three through. Both hashes receive the same keys.
            out.languages.insert(key, entry->second == u'H' ? hebrew : entry->second == u'A' ? aramaic : greek);
        }
        return out;
    });
}

} // namespace zyv
