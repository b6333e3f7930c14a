/*
 * Holds the corpus database's schema as SQL text and applies it to a database. A new corpus is
 * made in a fixed order: tables first, then the data, then the indexes and the full-text rebuild,
 * both of which work from the filled tables. The full-text tables keep no text of their own and
 * depend on the content tables for column names and row ids. The list of table names is parsed
 * from the same SQL, so it follows a change of the schema without a second edit.
 */
#include "data/corpus_schema.h"

#include "platform/sqlite/database.h"

#include <QRegularExpression>

namespace zyv::corpus_schema {

namespace {

// Twelve morphology dimensions, each a code and a label column of morph_code_interpreter.
const char* const kMorphDimensions[] = {
    "language", "part_of_speech", "stem", "tense_form", "voice", "mood",
    "person", "gender", "number", "case", "state", "proper_type",
};

// Writes two nullable text columns for each dimension, so "voice" gives voice_code and
// voice_label, and the twelve dimensions give 24 columns. Each line ends in a comma, so the result
// must be followed by another column, as is_compound does in the table statement.
QString morphDimensionColumns()
{
    QString out;
    for (const char* dim : kMorphDimensions)
        out += QStringLiteral("  %1_code TEXT,\n  %1_label TEXT,\n").arg(QLatin1String(dim));
    return out;
}

} // namespace

QString tablesSql()
{
    // No foreign keys are declared, so SQLite does not check the links between tables, and they
    // can be filled in any order. The statements have no IF NOT EXISTS, so a second run on the
    // same database fails. verse_id and word_id must stay INTEGER PRIMARY KEY: that makes them the
    // rowid, which the full-text tables use to find their content rows.
    QString sql = QStringLiteral(R"SQL(
CREATE TABLE languages (
  language_code TEXT PRIMARY KEY,
  label TEXT NOT NULL,
  label_color TEXT,
  direction TEXT,
  sort_order INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE text_versions (
  version_id TEXT PRIMARY KEY,
  label TEXT NOT NULL,
  short_label TEXT NOT NULL,
  primary_language_code TEXT NOT NULL,
  canon_scope TEXT NOT NULL,
  direction TEXT NOT NULL,
  morphology_system TEXT,
  default_color TEXT,
  label_color TEXT,
  sort_order INTEGER NOT NULL DEFAULT 0,
  source_credit TEXT,
  license TEXT
);
CREATE TABLE corpus_text_versions (
  version_id TEXT NOT NULL,
  corpus_id INTEGER NOT NULL,
  PRIMARY KEY (version_id, corpus_id)
);
CREATE TABLE books (
  book_id INTEGER PRIMARY KEY,
  corpus_id INTEGER NOT NULL,
  name_en TEXT NOT NULL,
  name_original TEXT,
  abbrev TEXT NOT NULL,
  osis_code TEXT,
  sort_order INTEGER NOT NULL,
  chapter_count INTEGER
);
CREATE TABLE verse_words (
  word_id INTEGER PRIMARY KEY,
  corpus_id INTEGER NOT NULL,
  book_id INTEGER NOT NULL,
  chapter INTEGER NOT NULL,
  verse INTEGER NOT NULL,
  word_num INTEGER NOT NULL,
  original_word TEXT NOT NULL,
  web_fragment TEXT,
  kjv_fragment TEXT,
  ketiv TEXT,
  transliteration TEXT,
  ketiv_transliteration TEXT,
  notes TEXT,
  strongs_key TEXT,
  lemma TEXT,
  gloss TEXT,
  morphology TEXT,
  english_ref TEXT,
  source_word_id TEXT,
  normalized_original TEXT,
  normalized_ketiv TEXT,
  normalized_gloss TEXT,
  normalized_morphology TEXT
);
CREATE TABLE bible_verses (
  verse_id INTEGER PRIMARY KEY,
  corpus_id INTEGER NOT NULL,
  book_id INTEGER NOT NULL,
  chapter INTEGER NOT NULL,
  verse INTEGER NOT NULL,
  english_ref TEXT,
  web_text TEXT,
  kjv_text TEXT,
  original_text TEXT,
  normalized_web TEXT,
  normalized_kjv TEXT,
  normalized_original TEXT
);
CREATE TABLE lexicon_entries (
  lexicon_id INTEGER PRIMARY KEY,
  corpus_id INTEGER NOT NULL,
  dstr TEXT NOT NULL,
  dstr_freq INTEGER,
  e_strong TEXT,
  dstrong TEXT,
  ustrong TEXT,
  lemma TEXT,
  transliteration TEXT,
  morphology TEXT,
  gloss TEXT,
  entry_html TEXT,
  root TEXT,
  syn_pattern TEXT,
  dia_pattern TEXT,
  lxx TEXT,
  root_register_status TEXT,
  root_register_latin TEXT,
  root_analysis_kind TEXT,
  root_analysis_display TEXT,
  normalized_lemma TEXT,
  normalized_gloss TEXT
);
CREATE TABLE lexicon_search_terms (
  lexicon_id INTEGER NOT NULL,
  corpus_id INTEGER NOT NULL,
  field TEXT NOT NULL,
  term TEXT NOT NULL
);
CREATE TABLE strongs_summary (
  strongs_key TEXT PRIMARY KEY,
  corpus_id INTEGER NOT NULL,
  total_frequency INTEGER NOT NULL,
  lexicon_id INTEGER,
  lemma TEXT,
  transliteration TEXT,
  gloss TEXT
);
CREATE TABLE strongs_forms (
  form_id INTEGER PRIMARY KEY,
  strongs_key TEXT NOT NULL,
  form_text TEXT NOT NULL,
  transliteration TEXT,
  morphology TEXT,
  frequency INTEGER NOT NULL,
  sort_order INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE strongs_form_refs (
  form_id INTEGER NOT NULL,
  book_id INTEGER NOT NULL,
  chapter INTEGER NOT NULL,
  verse INTEGER NOT NULL,
  ref_text TEXT NOT NULL,
  occurrence_count_in_verse INTEGER NOT NULL,
  PRIMARY KEY (form_id, book_id, chapter, verse)
) WITHOUT ROWID;
CREATE TABLE morph_code_interpreter (
  id INTEGER PRIMARY KEY,
  source_system TEXT NOT NULL,
  raw_code TEXT NOT NULL,
  normalized_code TEXT NOT NULL,
  occurrence_count INTEGER NOT NULL DEFAULT 0,
@DIMENSIONS@  is_compound INTEGER,
  is_proper_name INTEGER,
  is_location INTEGER,
  is_person INTEGER,
  display_label TEXT,
  sort_order INTEGER NOT NULL,
  UNIQUE (source_system, raw_code)
);
CREATE TABLE version_sources (
  version_id TEXT PRIMARY KEY,
  label TEXT NOT NULL,
  short_label TEXT NOT NULL,
  language_code TEXT NOT NULL,
  direction TEXT NOT NULL,
  sort_order INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE version_source_verses (
  source_verse_id INTEGER PRIMARY KEY,
  version_id TEXT NOT NULL,
  source_reference TEXT NOT NULL,
  verse_text TEXT NOT NULL
);
CREATE TABLE version_verse_mappings (
  version_id TEXT NOT NULL,
  source_verse_id INTEGER NOT NULL,
  app_book_id INTEGER NOT NULL,
  app_chapter INTEGER NOT NULL,
  app_verse INTEGER NOT NULL,
  mapping_note TEXT,
  display_order INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE version_source_tokens (
  source_token_id INTEGER PRIMARY KEY,
  source_verse_id INTEGER NOT NULL,
  token_order INTEGER NOT NULL,
  surface TEXT NOT NULL,
  strongs_key TEXT,
  morphology TEXT,
  lemma TEXT
);
CREATE TABLE versification_mappings (
  eng_book_id INTEGER NOT NULL,
  eng_chapter INTEGER NOT NULL,
  eng_verse INTEGER NOT NULL,
  heb_book_id INTEGER NOT NULL,
  heb_chapter INTEGER NOT NULL,
  heb_verse INTEGER NOT NULL,
  mapping_type TEXT
);
)SQL");
    // The marker stands in the text once, inside morph_code_interpreter; left in place, it would
    // make that statement invalid SQL.
    sql.replace(QStringLiteral("@DIMENSIONS@"), morphDimensionColumns());
    return sql;
}

// FTS5 reads an external content table by column name, so a column listed here must exist under
// the same name in bible_verses or verse_words. No triggers keep the index in step: rows added to
// those tables are not found by a full-text match until rebuildFullText has run.
QString fullTextSql()
{
    // unicode61 without diacritic removal: the columns are folded already, and a second fold
    // by the tokenizer would make index and query disagree on Hebrew and Greek.
    return QStringLiteral(R"SQL(
CREATE VIRTUAL TABLE bible_verse_fts USING fts5(
  verse_id UNINDEXED, normalized_web, normalized_kjv, normalized_original,
  content='bible_verses', content_rowid='verse_id', tokenize='unicode61 remove_diacritics 0');
CREATE VIRTUAL TABLE verse_word_fts USING fts5(
  word_id UNINDEXED, normalized_original, normalized_ketiv, normalized_gloss, normalized_morphology,
  content='verse_words', content_rowid='word_id', tokenize='unicode61 remove_diacritics 0');
)SQL");
}

QString indexesSql()
{
    // The two family indexes reduce a key to its first letter and its bare number: "H0430G" loses
    // the trailing "G", then the leading zero, and gives "H430". SQLite uses such an index only
    // for a query that writes the same expression, so the two must change together. The name
    // idx_verse_words_form matters as well: the Forms Explorer looks it up in sqlite_master and
    // names it in INDEXED BY, and takes another statement when it is absent. IF NOT EXISTS
    // compares names alone, so a changed definition does not replace an index already in the file.
    return QStringLiteral(R"SQL(
CREATE INDEX IF NOT EXISTS idx_verse_words_ref ON verse_words(book_id, chapter, verse, word_num);
CREATE INDEX IF NOT EXISTS idx_verse_words_strongs ON verse_words(strongs_key);
CREATE INDEX IF NOT EXISTS idx_verse_words_strongs_ref ON verse_words(strongs_key, book_id, chapter, verse, word_num);
CREATE INDEX IF NOT EXISTS idx_verse_words_morph ON verse_words(morphology, corpus_id);
CREATE INDEX IF NOT EXISTS idx_verse_words_english_ref ON verse_words(book_id, english_ref);
CREATE INDEX IF NOT EXISTS idx_verse_words_form ON verse_words(strongs_key, original_word, morphology);
CREATE INDEX IF NOT EXISTS idx_bible_verses_ref ON bible_verses(book_id, chapter, verse);
CREATE INDEX IF NOT EXISTS idx_lexicon_dstr ON lexicon_entries(dstr);
CREATE INDEX IF NOT EXISTS idx_lexicon_dstr_upper ON lexicon_entries(UPPER(dstr));
CREATE INDEX IF NOT EXISTS idx_lexicon_estrong_upper ON lexicon_entries(UPPER(e_strong));
CREATE INDEX IF NOT EXISTS idx_lexicon_family ON lexicon_entries(
  SUBSTR(UPPER(dstr),1,1)||LTRIM(RTRIM(SUBSTR(UPPER(dstr),2),'ABCDEFGHIJKLMNOPQRSTUVWXYZ'),'0'));
CREATE INDEX IF NOT EXISTS idx_lexicon_corpus ON lexicon_entries(corpus_id, dstr);
CREATE INDEX IF NOT EXISTS idx_lexicon_search_terms ON lexicon_search_terms(term, field);
CREATE INDEX IF NOT EXISTS idx_lexicon_search_terms_entry ON lexicon_search_terms(lexicon_id);
CREATE INDEX IF NOT EXISTS idx_strongs_summary_family ON strongs_summary(
  SUBSTR(UPPER(strongs_key),1,1)||LTRIM(RTRIM(SUBSTR(UPPER(strongs_key),2),'ABCDEFGHIJKLMNOPQRSTUVWXYZ'),'0'));
CREATE INDEX IF NOT EXISTS idx_strongs_forms_key ON strongs_forms(strongs_key, frequency);
CREATE INDEX IF NOT EXISTS idx_morph_interpreter_raw ON morph_code_interpreter(raw_code, source_system);
CREATE INDEX IF NOT EXISTS idx_morph_interpreter_system ON morph_code_interpreter(source_system, sort_order);
CREATE INDEX IF NOT EXISTS idx_version_mappings_app ON version_verse_mappings(app_book_id, app_chapter, app_verse);
CREATE INDEX IF NOT EXISTS idx_version_tokens_verse ON version_source_tokens(source_verse_id, token_order);
CREATE INDEX IF NOT EXISTS idx_versification_eng ON versification_mappings(eng_book_id, eng_chapter, eng_verse);
)SQL");
}

QStringList tableNames()
{
    QStringList names;
    // Matches the exact spelling used above: "CREATE TABLE books (" gives "books", and "CREATE
    // VIRTUAL TABLE verse_word_fts" gives "verse_word_fts". An added IF NOT EXISTS would make it
    // capture "IF" as the name. CREATE INDEX statements do not match, and the shadow tables that
    // FTS5 makes for itself are not listed.
    static const QRegularExpression re(QStringLiteral("CREATE (?:VIRTUAL )?TABLE (\\w+)"));
    // Plain tables come before full-text ones, the order in which createTables runs the two
    // scripts.
    for (const QString& sql : {tablesSql(), fullTextSql()}) {
        auto it = re.globalMatch(sql);
        while (it.hasNext())
            names << it.next().captured(1);
    }
    return names;
}

void createTables(sql::Database& db)
{
    // The version is written last, so a script that throws leaves user_version as it was, and the
    // number stands only on a database that got all its tables.
    db.execScript(tablesSql());
    db.execScript(fullTextSql());
    db.setUserVersion(kSchemaVersion);
}

void createIndexes(sql::Database& db)
{
    // Run after the bulk inserts, this builds each index in one pass instead of updating it for
    // every inserted row.
    db.execScript(indexesSql());
}

void rebuildFullText(sql::Database& db)
{
    // Inserting into the column named after the table is how FTS5 takes commands; no row is
    // stored. 'rebuild' drops the present index and reads the content table anew, so the
    // normalized columns must be filled before this.
    db.exec(QStringLiteral("INSERT INTO bible_verse_fts(bible_verse_fts) VALUES('rebuild')"));
    db.exec(QStringLiteral("INSERT INTO verse_word_fts(verse_word_fts) VALUES('rebuild')"));
    // A rebuild leaves one segment for each time its buffer filled; the corpus is never written
    // again, so each index is merged into one, and a prefix term is looked up in one b-tree, not
    // in every segment.
    db.exec(QStringLiteral("INSERT INTO bible_verse_fts(bible_verse_fts) VALUES('optimize')"));
    db.exec(QStringLiteral("INSERT INTO verse_word_fts(verse_word_fts) VALUES('optimize')"));
}

} // namespace zyv::corpus_schema
