/*
 * Reads the text versions, the per-version texts of a verse and the morphology code
 * interpretations from the corpus database. The methods that return a task are not coroutines:
 * they pass a lambda to runOnCorpus and return its task directly, so the lambdas hold their
 * arguments by value. The version tables are looked up first, and a fallback list or an empty
 * result stands in when one is absent; the interpreter table is queried without such a check.
 */
#include "data/bible_repository.h"

#include "platform/records/row_fields.h"

namespace zyv {

QSet<QString> BibleRepository::tableColumns(sql::Database& db, const QString& table)
{
    const auto columns = db.tableColumns(table);   // pragma_table_info(?), bound
    return QSet<QString>(columns.begin(), columns.end());
}

QStringList BibleRepository::defaultMorphSourceSystems()
{
    // These are source_system values of morph_code_interpreter; the Forms Explorer statement joins
    // the first for corpus 1 and the second for other corpora.
    return {QStringLiteral("OT_WORD"), QStringLiteral("NT_WORD")};
}

QCoro::Task<std::vector<TextVersion>> BibleRepository::availableTextVersions()
{
    return runOnCorpus([](sql::Database& db) {
        const QStringList names = db.tableNames();
        // One missing table is enough for the fallback list, since the statement below names all
        // three.
        for (const char* table : {"text_versions", "languages", "corpus_text_versions"}) {
            if (!names.contains(QLatin1String(table)))
                return TextVersion::fallbackVersions();
        }
        std::vector<TextVersion> out;
        // The left joins keep a version that has no language row or no corpus link, with nulls in
        // those columns. A version linked to corpora 1 and 2 comes back twice, once with each
        // corpus_id.
        auto stmt = db.prepare(QStringLiteral(
            "SELECT tv.*, l.label AS primary_language_label, l.label_color AS primary_language_color, ctv.corpus_id "
            "FROM text_versions tv LEFT JOIN languages l ON l.language_code = tv.primary_language_code "
            "LEFT JOIN corpus_text_versions ctv ON ctv.version_id = tv.version_id ORDER BY tv.sort_order, tv.label"));
        while (auto row = stmt.next())
            out.push_back(TextVersion::fromMap(*row));
        return out;
    });
}

QCoro::Task<std::vector<VerseVersionText>> BibleRepository::versionTextsForVerse(int bookId, int chapter, int verse)
{
    return runOnCorpus([bookId, chapter, verse](sql::Database& db) {
        std::vector<VerseVersionText> out;
        for (const char* table : {"version_sources", "version_source_verses", "version_verse_mappings"}) {
            if (!db.hasTable(QLatin1String(table)))
                return out;
        }
        // A verse can map to several source verses, even within one version, and each joined row
        // becomes a VerseVersionText of its own. The version's sort_order ranks them first;
        // display_order, then the source verse id, settle ties.
        const auto rows = db.query(
            QStringLiteral("SELECT vs.version_id, vs.label, vs.short_label, vs.language_code, vs.direction, "
                           "vsv.source_verse_id, vsv.source_reference, vsv.verse_text, vvm.mapping_note, "
                           "vvm.display_order, vs.sort_order FROM version_verse_mappings vvm "
                           "JOIN version_source_verses vsv ON vsv.source_verse_id = vvm.source_verse_id "
                           "JOIN version_sources vs ON vs.version_id = vvm.version_id "
                           "WHERE vvm.app_book_id = ? AND vvm.app_chapter = ? AND vvm.app_verse = ? "
                           "ORDER BY vs.sort_order, vvm.display_order, vsv.source_verse_id"),
            {bookId, chapter, verse});
        if (rows.empty())
            return out;
        const bool hasTokens = db.hasTable(QStringLiteral("version_source_tokens"));
        std::optional<sql::Statement> tokens;
        // Prepared once and bound again for each row; without the token table the texts keep empty
        // token lists.
        if (hasTokens)
            tokens.emplace(db.prepare(
                QStringLiteral("SELECT * FROM version_source_tokens WHERE source_verse_id=? ORDER BY token_order")));
        constexpr const char* r = "version_verse_mappings";
        for (const auto& row : rows) {
            using namespace rowfields;
            VerseVersionText text;
            text.versionId = requireText(row, "version_id", r);
            text.shortLabel = requireText(row, "short_label", r);
            text.languageCode = requireText(row, "language_code", r);
            text.direction = requireText(row, "direction", r);
            text.text = requireText(row, "verse_text", r);
            (void)requireText(row, "label", r);
            (void)requireText(row, "source_reference", r);
            (void)optionalText(row, "mapping_note", r);
            if (tokens) {
                // SQLite refuses a new binding on a statement that has been stepped and not reset,
                // so the reset must come before the bind.
                tokens->reset();
                tokens->bind(1, row.value(QStringLiteral("source_verse_id")));
                while (auto token = tokens->next())
                    text.tokens.push_back(VerseVersionToken::fromMap(*token));
            }
            out.push_back(std::move(text));
        }
        return out;
    });
}

QCoro::Task<std::vector<MorphCodeInterpretation>> BibleRepository::morphInterpretations(QStringList sourceSystems)
{
    return runOnCorpus([systems = std::move(sourceSystems)](sql::Database& db) {
        std::vector<MorphCodeInterpretation> out;
        if (systems.isEmpty())
            return out;
        std::vector<sql::Value> params;
        for (const auto& s : systems)
            params.emplace_back(s);
        // Only the placeholders go into the SQL text, one for each system; the names are bound
        // below in the same order.
        auto stmt = db.prepare(QStringLiteral("SELECT * FROM morph_code_interpreter WHERE source_system IN (%1) "
                                              "ORDER BY source_system, sort_order")
                                   .arg(sql::placeholders(systems.size())));
        stmt.bindAll(params);
        while (auto row = stmt.next())
            out.push_back(MorphCodeInterpretation::fromMap(*row));
        return out;
    });
}

} // namespace zyv
