// Map search and the Strong's key target.
#include "core/maps/sqlite_historical_map_query_repository.h"

#include "utils/search_text.h"
#include "utils/strongs_keys.h"

#include <QRegularExpression>

namespace zyv {

namespace {

// Splits the query into runs of ASCII letters, digits and underscores and of characters from the
// Greek and Hebrew blocks. Anything else separates terms, so "Beth-el" gives "Beth" and "el", and
// a query of punctuation alone gives an empty list.
QStringList mapSearchRawTerms(const QString& query)
{
    static const QRegularExpression term(QStringLiteral("[A-Za-z0-9_\\x{0370}-\\x{03FF}\\x{0590}-\\x{05FF}]+"));
    QStringList out;
    auto it = term.globalMatch(query);
    while (it.hasNext())
        out << it.next().captured(0);
    return out;
}

// LIKE reads % and _ as wildcards; the learner's text means them literally.
QString likeEscaped(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // The backslash is escaped too, since it is the escape character itself: "a_b%" becomes
        // "a\_b\%". The result means this only in a LIKE that carries the ESCAPE clause.
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

// Keeps a null year as no value, so it can't be mistaken for year 0.
std::optional<int> mapRowYear(const sql::Row& row, const QString& column)
{
    const auto v = row.optInteger(column);
    return v ? std::optional<int>(static_cast<int>(*v)) : std::nullopt;
}

// Reads by column name, so each query behind it must select the names listed in hitColumns,
// descriptor included.
HistoricalMapSearchHit mapSearchHitFromRow(const sql::Row& row)
{
    HistoricalMapSearchHit hit;
    hit.entityId = row.text(QStringLiteral("entity_id"));
    hit.entityType = row.text(QStringLiteral("entity_type"));
    hit.label = row.text(QStringLiteral("label"));
    hit.summary = row.optText(QStringLiteral("summary"));
    hit.descriptor = row.optText(QStringLiteral("descriptor"));
    hit.startYear = mapRowYear(row, QStringLiteral("start_year"));
    hit.endYear = mapRowYear(row, QStringLiteral("end_year"));
    hit.representativeYear = mapRowYear(row, QStringLiteral("representative_year"));
    return hit;
}

// Tells a database without full text, where the module or the table is missing, from other
// failures by SQLite's message text. Only the former may lead to the LIKE search; the callers
// rethrow the rest.
bool isFtsUnavailableError(const sql::SqliteError& e)
{
    const QString text = e.message().toLower();
    return text.contains(QLatin1String("no such module: fts")) || text.contains(QLatin1String("no such module: fts5"))
           || text.contains(QLatin1String("no such table: map_search_fts"));
}

using Probe = SqliteHistoricalMapQueryRepository::Probe;

// Runs the question only while the probe holds neither an answer nor an error. The error is looked
// at first, so a failed probe throws again without another query.
bool askMapProbe(Probe& probe, const std::function<bool()>& run)
{
    if (probe.error)
        std::rethrow_exception(probe.error);
    if (probe.value)
        return *probe.value;
    try {
        probe.value = run();
    } catch (...) {
        probe.error = std::current_exception();
        throw;
    }
    return *probe.value;
}

// Looks the table up in the schema, so an empty descriptor table still counts as present.
bool descriptorsExist(sql::Database& db, Probe& probe)
{
    return askMapProbe(probe, [&db] {
        return db
            .queryOne(QStringLiteral("SELECT name FROM sqlite_master WHERE type = ? AND name = ? LIMIT 1"),
                      {QStringLiteral("table"), QStringLiteral("map_entity_descriptors")})
            .has_value();
    });
}

bool fullTextAvailable(sql::Database& db, Probe& probe)
{
    return askMapProbe(probe, [&db] {
        try {
            // Reading one row shows that both the module and the table work; no rows is still a
            // yes. A missing module or table becomes a kept "false", while another error leaves
            // through the probe, which keeps it and throws it again at later asks.
            db.query(QStringLiteral("SELECT entity_id FROM map_search_fts LIMIT 1"));
            return true;
        } catch (const sql::SqliteError& e) {
            if (isFtsUnavailableError(e))
                return false;
            throw;
        }
    });
}

// Without the descriptor table the column is still selected as NULL under the same name, so the
// row reader needs no second form. The flag must match the one given to descriptorJoin, or d would
// be unknown to the query.
QString hitColumns(bool descriptors)
{
    return QStringLiteral("e.entity_id, e.entity_type, e.label, e.summary, %1, e.start_year, e.end_year, "
                          "e.representative_year")
        .arg(descriptors ? QStringLiteral("d.descriptor") : QStringLiteral("NULL AS descriptor"));
}

// A left join, so entities without a descriptor stay in the results.
QString descriptorJoin(bool descriptors)
{
    return descriptors ? QStringLiteral(" LEFT JOIN map_entity_descriptors d ON d.entity_id = e.entity_id") : QString();
}

std::vector<HistoricalMapSearchHit> mapHits(const std::vector<sql::Row>& rows)
{
    std::vector<HistoricalMapSearchHit> out;
    out.reserve(rows.size());
    for (const auto& row : rows)
        out.push_back(mapSearchHitFromRow(row));
    return out;
}

// Matches the key as a whole, so it must already be in the form the table stores. Hits come in the
// stored sort order, then by type and label.
std::vector<HistoricalMapSearchHit> searchExactStrongKey(sql::Database& db, bool descriptors, const QString& key,
                                                         int limit)
{
    const QString sql = QStringLiteral("SELECT ") + hitColumns(descriptors)
                        + QStringLiteral(" FROM map_entity_strongs s JOIN map_entities e ON e.entity_id = s.entity_id")
                        + descriptorJoin(descriptors)
                        + QStringLiteral(" WHERE s.strongs_key = ? ORDER BY s.sort_order, e.entity_type, e.label LIMIT ?");
    return mapHits(db.query(sql, {key, limit}));
}

// The search for databases without full text. Each term must occur somewhere in the entity, but
// different terms may match in different fields: one in the label, another in an alias. Text is
// matched anywhere inside a word, not just at its start.
std::vector<HistoricalMapSearchHit> searchWithoutFts(sql::Database& db, bool descriptors, const QString& query,
                                                     int limit)
{
    const QStringList terms = SqliteHistoricalMapQueryRepository::plainSearchTerms(query);
    if (terms.isEmpty())
        return {};
    const QString like = QStringLiteral(" LIKE ? ESCAPE '\\'");
    QString clause = QStringLiteral("(lower(e.label)") + like + QStringLiteral(" OR lower(COALESCE(e.summary, ''))") + like;
    if (descriptors)
        clause += QStringLiteral(" OR lower(COALESCE(d.descriptor, ''))") + like;
    clause += QStringLiteral(" OR EXISTS (SELECT 1 FROM map_entity_aliases a WHERE a.entity_id = e.entity_id AND "
                             "lower(a.alias)") + like + QStringLiteral(")")
              + QStringLiteral(" OR EXISTS (SELECT 1 FROM map_entity_strongs s WHERE s.entity_id = e.entity_id AND "
                               "lower(s.strongs_key)") + like + QStringLiteral(")")
              + QStringLiteral(" OR EXISTS (SELECT 1 FROM map_entity_references r WHERE r.entity_id = e.entity_id AND "
                               "(lower(COALESCE(r.display_reference, ''))") + like
              + QStringLiteral(" OR lower(r.app_link)") + like + QStringLiteral(")))");
    // Must equal the number of placeholders in the clause: label, summary, alias, Strong's key,
    // display reference and link make six, and the descriptor makes seven. A field added to the
    // clause needs this count raised, or the later values shift. Two terms with descriptors bind
    // 14 values, and the three below bring the total to 17.
    const int perClause = descriptors ? 7 : 6;
    QStringList clauses;
    std::vector<sql::Value> params;
    for (const auto& term : terms) {
        clauses << clause;
        const QString wrapped = QLatin1Char('%') + likeEscaped(term) + QLatin1Char('%');
        for (int i = 0; i < perClause; ++i)
            params.emplace_back(wrapped);
    }
    const QString lowered = query.trimmed().toLower();
    // These follow the terms' values because ORDER BY and LIMIT stand last. The first is compared
    // with "=" and stays unescaped; the second is a LIKE prefix and has to be escaped.
    params.emplace_back(lowered);
    params.emplace_back(likeEscaped(lowered) + QLatin1Char('%'));
    params.emplace_back(limit);
    const QString sql = QStringLiteral("SELECT ") + hitColumns(descriptors) + QStringLiteral(" FROM map_entities e")
                        + descriptorJoin(descriptors) + QStringLiteral(" WHERE ") + clauses.join(QStringLiteral(" AND "))
                        + QStringLiteral(" ORDER BY CASE WHEN lower(e.label) = ? THEN 0 WHEN lower(e.label) LIKE ? "
                                         "ESCAPE '\\' THEN 1 ELSE 2 END, e.label LIMIT ?");
    return mapHits(db.query(sql, params));
}

// bm25 weighs a hit by the length of the entity's whole row, so a much-cited place with hundreds
// of references would sink below any short entry: among labels that begin with the query the
// shorter, closer label comes first ("jeru": Jerusalem before Jerusalem Temple), then bm25.
std::vector<HistoricalMapSearchHit> searchWithFts(sql::Database& db, bool descriptors, const QString& ftsQuery,
                                                  const QString& query, int limit)
{
    // Ranks an exact label first, then labels that begin with the query, then the rest. The second
    // CASE gives the length for prefix matches, 9 for "Jerusalem" against 16 for "Jerusalem
    // Temple", and 0 for all others, which leaves those to bm25. SQLite's bm25 is lower for better
    // matches, so ascending order is right.
    const QString sql =
        QStringLiteral("SELECT ") + hitColumns(descriptors)
        + QStringLiteral(" FROM map_search_fts f JOIN map_entities e ON e.entity_id = f.entity_id")
        + descriptorJoin(descriptors)
        + QStringLiteral(" WHERE map_search_fts MATCH ? ORDER BY CASE WHEN lower(e.label) = lower(?) THEN 0 "
                         "WHEN lower(e.label) LIKE lower(?) ESCAPE '\\' THEN 1 ELSE 2 END, "
                         "CASE WHEN lower(e.label) LIKE lower(?) ESCAPE '\\' THEN length(e.label) ELSE 0 END, "
                         "bm25(map_search_fts), "
                         "e.label LIMIT ?");
    // Bound twice, once for the rank and once for the length. The raw query is used here because
    // it is compared with labels, while the MATCH gets the folded one.
    const QString prefix = likeEscaped(query) + QLatin1Char('%');
    return mapHits(db.query(sql, {ftsQuery, query, prefix, prefix, limit}));
}

} // namespace

std::optional<QString> SqliteHistoricalMapQueryRepository::normalizedSearchStrongKey(const QString& query)
{
    return paddedStrongsKey(query);
}

QString SqliteHistoricalMapQueryRepository::ftsQuery(const QString& query)
{
    QStringList parts;
    // Folding can turn one raw term into several words or into none, hence the inner split; each
    // word becomes its own quoted prefix. An empty result means there is nothing to search for,
    // and search relies on that to stop early.
    for (const auto& raw : mapSearchRawTerms(query)) {
        // Folded as the index is (no points, no accents); quoted so that OR, AND, NOT and NEAR
        // are words, never operators.
        for (const auto& term : normalizeSearchText(raw).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            QString quoted = term;
            // Inside an FTS5 string a quote is written twice; a single one would end the string.
            quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
            parts << QLatin1Char('"') + quoted + QStringLiteral("\"*");
        }
    }
    return parts.join(QStringLiteral(" AND "));
}

// Lower-cases without the index's folding, since the LIKE search compares with the stored text and
// not with the folded index.
QStringList SqliteHistoricalMapQueryRepository::plainSearchTerms(const QString& query)
{
    QStringList out;
    for (const auto& raw : mapSearchRawTerms(query)) {
        const QString t = raw.trimmed().toLower();
        if (!t.isEmpty())
            out << t;
    }
    return out;
}

QCoro::Task<std::vector<HistoricalMapSearchHit>> SqliteHistoricalMapQueryRepository::search(QString query, int limit)
{
    const QString trimmed = query.trimmed();
    const auto key = normalizedSearchStrongKey(trimmed);
    // A query that reads as a Strong's key is looked up only as a key, so no full-text form is
    // built for it. Otherwise an empty form ends the search before a job is queued.
    const QString fts = key ? QString() : ftsQuery(trimmed);
    if (!key && fts.isEmpty())
        co_return std::vector<HistoricalMapSearchHit>{};
    // The job holds its own share of the probes, so they stay alive for it without the lambda
    // capturing this.
    auto probes = m_probes;
    co_return co_await m_connection->run([probes, key, fts, trimmed, limit](sql::Database& db) {
        const bool descriptors = descriptorsExist(db, probes->descriptors);
        // No fall back to text here: a key that matches no entity gives an empty result.
        if (key)
            return searchExactStrongKey(db, descriptors, *key, limit);
        if (!fullTextAvailable(db, probes->fullText))
            return searchWithoutFts(db, descriptors, trimmed, limit);
        try {
            return searchWithFts(db, descriptors, fts, trimmed, limit);
        } catch (const sql::SqliteError& e) {
            // The probe's answer may be older than the state of the table. If full text turns out
            // to be missing now, this search is answered by LIKE; a different error goes on to the
            // caller.
            if (!isFtsUnavailableError(e))
                throw;
            // Replaces the kept answer, so later searches go straight to LIKE without failing
            // first. The error stays null, as askMapProbe would otherwise throw instead of reading
            // the value.
            probes->fullText = Probe{false, nullptr};
            return searchWithoutFts(db, descriptors, trimmed, limit);
        }
    });
}

QCoro::Task<std::optional<HistoricalMapStrongTarget>>
SqliteHistoricalMapQueryRepository::targetForStrongsKeys(QStringList keys)
{
    QStringList wanted;
    for (const auto& key : keys) {
        // Trimmed and upper-cased before the comparison, so " h0430" and "H0430" count once. Blank
        // keys are dropped, and if none remain there is no target.
        const QString k = key.trimmed().toUpper();
        if (!k.isEmpty() && !wanted.contains(k))
            wanted << k;
    }
    if (wanted.isEmpty())
        co_return std::nullopt;
    co_return co_await m_connection->run([wanted](sql::Database& db) -> std::optional<HistoricalMapStrongTarget> {
        // Picks one entity for all the keys together; the order of the keys has no influence. Type
        // decides first, then whether it has coordinates, a geometry or neither, then sort_order
        // and label. A place without coordinates therefore still wins over an event that has them.
        const QString sql =
            QStringLiteral("SELECT e.entity_id, e.entity_type FROM map_entity_strongs s JOIN map_entities e "
                           "ON e.entity_id = s.entity_id WHERE s.strongs_key IN (")
            + sql::placeholders(wanted.size())
            + QStringLiteral(") ORDER BY CASE e.entity_type WHEN 'place' THEN 0 WHEN 'region' THEN 1 WHEN 'event' "
                             "THEN 2 WHEN 'person' THEN 3 WHEN 'period' THEN 4 WHEN 'route' THEN 5 ELSE 6 END, "
                             "CASE WHEN e.latitude IS NOT NULL AND e.longitude IS NOT NULL THEN 0 "
                             "WHEN e.geometry_id IS NOT NULL THEN 1 ELSE 2 END, s.sort_order, e.label LIMIT 1");
        std::vector<sql::Value> params(wanted.begin(), wanted.end());
        const auto row = db.queryOne(sql, params);
        if (!row)
            return std::nullopt;
        return HistoricalMapStrongTarget{row->text(QStringLiteral("entity_id")), row->text(QStringLiteral("entity_type"))};
    });
}

} // namespace zyv
