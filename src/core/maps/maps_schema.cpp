/*
 * Builds an empty maps database: one script creates the fixed tables with their indexes, then two
 * optional tables follow according to the options. The fixed tables are the ones that hasMapSchema
 * in maps_database.cpp looks for, so a table removed or renamed here must change there as well. No
 * rows are written, so the result is not yet usable in the eyes of MapsDatabase: map_metadata
 * still needs schema_version "1" and a content_revision that is not empty.
 */
#include "core/maps/maps_schema.h"

#include "platform/sqlite/database.h"

namespace zyv::maps_schema {

// Expects a database without these tables: the statements have no IF NOT EXISTS, so a second run
// fails at the first CREATE TABLE. It opens no transaction of its own; a caller that wants all or
// nothing has to provide one.
void create(sql::Database& db, Options options)
{
    // The keys carry rules that the queries lean on. One timeline row and one details row per
    // entity keep the timeline joins from repeating an item, and one target per old id keeps a
    // redirect chain from branching. date_state is NOT NULL because a null would fail the test
    // against 'undated' and hide the row. No foreign keys are declared, so rows can be loaded in
    // any order and an id that names no entity is accepted. Relationship tables are indexed from
    // both ends because scores and context lookups search both.
    db.execScript(QStringLiteral(R"sql(
CREATE TABLE map_metadata (key TEXT PRIMARY KEY, value TEXT);
CREATE TABLE map_entities (
  entity_id TEXT PRIMARY KEY, entity_type TEXT NOT NULL, label TEXT NOT NULL, summary TEXT,
  start_year INTEGER, end_year INTEGER, representative_year INTEGER, date_label TEXT,
  approximate_date INTEGER NOT NULL DEFAULT 0, confidence TEXT, kind TEXT, svg_element_id TEXT,
  latitude REAL, longitude REAL, map_x REAL, map_y REAL, geometry_id TEXT, primary_place_id TEXT,
  region TEXT, precision TEXT, identification_note TEXT, renown_score REAL);
CREATE INDEX map_entities_type ON map_entities(entity_type, label);
CREATE TABLE map_entity_timeline (
  entity_id TEXT PRIMARY KEY, range_start_year INTEGER, range_end_year INTEGER,
  representative_year INTEGER, date_label TEXT, date_state TEXT NOT NULL);
CREATE INDEX map_entity_timeline_range ON map_entity_timeline(range_start_year, range_end_year);
CREATE TABLE map_entity_relationships (
  entity_id TEXT NOT NULL, related_entity_id TEXT NOT NULL, relationship_type TEXT NOT NULL,
  sort_order INTEGER NOT NULL DEFAULT 0);
CREATE INDEX map_entity_relationships_entity ON map_entity_relationships(entity_id, relationship_type);
CREATE INDEX map_entity_relationships_related ON map_entity_relationships(related_entity_id);
CREATE TABLE map_person_relationships (
  subject_person_id TEXT NOT NULL, object_person_id TEXT NOT NULL, relationship_type TEXT NOT NULL,
  sort_order INTEGER NOT NULL DEFAULT 0, confidence TEXT, source_id TEXT, note TEXT);
CREATE INDEX map_person_relationships_subject ON map_person_relationships(subject_person_id);
CREATE INDEX map_person_relationships_object ON map_person_relationships(object_person_id);
CREATE TABLE map_person_details (
  entity_id TEXT PRIMARY KEY, birth_year_start INTEGER, birth_year_end INTEGER,
  birth_approximate INTEGER NOT NULL DEFAULT 0, birth_date_label TEXT, death_year_start INTEGER,
  death_year_end INTEGER, death_approximate INTEGER NOT NULL DEFAULT 0, death_date_label TEXT,
  gender TEXT, notes TEXT, profile_summary TEXT);
CREATE TABLE map_event_participants (
  event_id TEXT NOT NULL, person_entity_id TEXT NOT NULL, role TEXT, sort_order INTEGER NOT NULL DEFAULT 0,
  confidence TEXT, source_id TEXT, note TEXT);
CREATE INDEX map_event_participants_event ON map_event_participants(event_id);
CREATE INDEX map_event_participants_person ON map_event_participants(person_entity_id);
CREATE TABLE map_entity_strongs (entity_id TEXT NOT NULL, strongs_key TEXT NOT NULL, sort_order INTEGER NOT NULL DEFAULT 0);
CREATE INDEX map_entity_strongs_key ON map_entity_strongs(strongs_key);
CREATE INDEX map_entity_strongs_entity ON map_entity_strongs(entity_id);
CREATE TABLE map_entity_aliases (entity_id TEXT NOT NULL, alias TEXT NOT NULL, sort_order INTEGER NOT NULL DEFAULT 0);
CREATE INDEX map_entity_aliases_entity ON map_entity_aliases(entity_id);
CREATE TABLE map_entity_references (
  reference_id TEXT PRIMARY KEY, entity_id TEXT NOT NULL, book_code TEXT NOT NULL, chapter INTEGER NOT NULL,
  verse INTEGER NOT NULL, display_reference TEXT, app_link TEXT NOT NULL, reference_kind TEXT,
  sort_order INTEGER NOT NULL DEFAULT 0);
CREATE INDEX map_entity_references_entity ON map_entity_references(entity_id);
CREATE TABLE map_entity_claims (
  claim_id TEXT PRIMARY KEY, entity_id TEXT NOT NULL, claim_type TEXT NOT NULL, viewpoint_id TEXT,
  text_value TEXT, structured_value TEXT, display_label TEXT, confidence TEXT,
  is_default INTEGER NOT NULL DEFAULT 0, sort_order INTEGER NOT NULL DEFAULT 0, source_id TEXT,
  provenance_id TEXT, note TEXT);
CREATE INDEX map_entity_claims_entity ON map_entity_claims(entity_id);
CREATE TABLE map_viewpoints (viewpoint_id TEXT PRIMARY KEY, label TEXT NOT NULL);
CREATE TABLE map_geometry (
  geometry_id TEXT PRIMARY KEY, geometry_type TEXT NOT NULL, geometry_ref TEXT, encoded_points TEXT);
CREATE TABLE map_entity_redirects (old_entity_id TEXT PRIMARY KEY, entity_id TEXT NOT NULL);
CREATE TABLE map_entity_links (
  link_id TEXT PRIMARY KEY, source_entity_id TEXT NOT NULL, target_app_link TEXT NOT NULL,
  sort_order INTEGER NOT NULL DEFAULT 0);
CREATE INDEX map_entity_links_source ON map_entity_links(source_entity_id);
CREATE TABLE map_entity_occurrences (entity_id TEXT NOT NULL, strongs_key TEXT, book_code TEXT, chapter INTEGER, verse INTEGER);
CREATE INDEX map_entity_occurrences_entity ON map_entity_occurrences(entity_id);
CREATE TABLE map_concordance (entity_id TEXT NOT NULL, strongs_key TEXT, occurrence_count INTEGER NOT NULL DEFAULT 0);
CREATE INDEX map_concordance_entity ON map_concordance(entity_id);
CREATE TABLE map_sources (source_id TEXT PRIMARY KEY, label TEXT NOT NULL, url TEXT, license TEXT, note TEXT);
CREATE TABLE map_record_sources (record_id TEXT NOT NULL, record_type TEXT NOT NULL, source_id TEXT NOT NULL);
CREATE INDEX map_record_sources_record ON map_record_sources(record_id);
CREATE TABLE map_record_provenance (record_id TEXT NOT NULL, record_type TEXT NOT NULL, provenance_id TEXT NOT NULL);
CREATE INDEX map_record_provenance_record ON map_record_provenance(record_id);
)sql"));
    // hasMapSchema does not ask for this table, so a database made without it is still accepted,
    // and a reader has to allow for its absence.
    if (options.descriptors)
        db.execScript(QStringLiteral(
            "CREATE TABLE map_entity_descriptors (entity_id TEXT PRIMARY KEY, descriptor TEXT NOT NULL);"));
    // Needs an SQLite built with FTS5, or the statement fails. The index holds its own copy of the
    // text and is not tied to map_entities, so whoever fills the entities must fill it too.
    // entity_id is stored to lead back to the entity but cannot be matched, and the tokenizer
    // drops diacritics, so a search for "e" also finds "é".
    if (options.fullText)
        db.execScript(QStringLiteral("CREATE VIRTUAL TABLE map_search_fts USING fts5("
                                     "entity_id UNINDEXED, label, aliases, summary, strongs, refs, "
                                     "tokenize = 'unicode61 remove_diacritics 2');"));
}

} // namespace zyv::maps_schema
