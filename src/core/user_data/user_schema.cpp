/*
 * Creates the tables and indexes of the user database from SQL scripts held as string constants.
 * `createSchema` runs them all for a complete file, while the narrower functions run one script
 * each, so a single group can be added to an existing file. Both routes share the same constants,
 * which keeps a new file and an extended one from drifting apart. The statements skip whatever
 * already exists by name, so editing a CREATE TABLE here does not add a column to a table already
 * on disk; that takes a separate ALTER TABLE.
 */
#include "core/user_data/user_schema.h"

#include "platform/sqlite/database.h"

namespace zyv {

namespace {

// Tables 1 to 4: notes, bookmarks, lessons and game scores.
const char* const kCoreTables = R"SQL(
CREATE TABLE IF NOT EXISTS word_notes (
  word_id INTEGER PRIMARY KEY,
  corpus_id INTEGER NOT NULL,
  book_id INTEGER NOT NULL,
  chapter INTEGER NOT NULL,
  verse INTEGER NOT NULL,
  word_num INTEGER NOT NULL,
  note TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_word_notes_reference ON word_notes (book_id, chapter, verse, word_num);

CREATE TABLE IF NOT EXISTS bookmarks (
  bookmark_id INTEGER PRIMARY KEY AUTOINCREMENT,
  book_id INTEGER NOT NULL,
  chapter INTEGER NOT NULL,
  verse INTEGER NOT NULL,
  label TEXT,
  note TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  UNIQUE(book_id, chapter, verse)
);
CREATE INDEX IF NOT EXISTS idx_bookmarks_reference ON bookmarks (book_id, chapter, verse);

CREATE TABLE IF NOT EXISTS lesson_progress (
  lesson_id TEXT PRIMARY KEY,
  course_id TEXT NOT NULL,
  status TEXT NOT NULL,
  started_at TEXT,
  completed_at TEXT,
  updated_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_lesson_progress_course ON lesson_progress (course_id);

CREATE TABLE IF NOT EXISTS game_scores (
  score_id INTEGER PRIMARY KEY AUTOINCREMENT,
  game_id TEXT NOT NULL,
  score INTEGER NOT NULL,
  correct_count INTEGER NOT NULL,
  total_count INTEGER NOT NULL,
  elapsed_seconds INTEGER NOT NULL,
  played_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_game_scores_game ON game_scores (game_id, score DESC, played_at DESC);
)SQL";

// Table 5, kept in a script of its own so that it can be created without its neighbours. `card_id`
// is the SQLite rowid itself, which gives one progress row per card. The counters and the
// `mastered` flag start at 0 when an insert leaves them out, but `band` and `updated_at` have no
// default and must be supplied. The index starts with `band`, so it serves a search by band alone
// as well as by band and mastered state.
const char* const kAbagadaTable = R"SQL(
CREATE TABLE IF NOT EXISTS abagada_card_progress (
  card_id INTEGER PRIMARY KEY,
  band INTEGER NOT NULL,
  exposure_count INTEGER NOT NULL DEFAULT 0,
  correct_count INTEGER NOT NULL DEFAULT 0,
  miss_count INTEGER NOT NULL DEFAULT 0,
  no_transliteration_correct_count INTEGER NOT NULL DEFAULT 0,
  audio_to_original_correct_count INTEGER NOT NULL DEFAULT 0,
  confidence REAL NOT NULL DEFAULT 0,
  review_due INTEGER NOT NULL DEFAULT 0,
  correct_streak INTEGER NOT NULL DEFAULT 0,
  mastered INTEGER NOT NULL DEFAULT 0,
  last_practiced_at TEXT,
  updated_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_abagada_card_progress_band ON abagada_card_progress (band, mastered);
)SQL";

// Tables 6 to 12: progression, resources, the account cache and suggestions.
const char* const kProgressionTables = R"SQL(
CREATE TABLE IF NOT EXISTS achievements (
  achievement_id TEXT PRIMARY KEY,
  title TEXT NOT NULL,
  description TEXT,
  unlocked_at TEXT,
  updated_at TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS language_skills (
  language TEXT NOT NULL,
  skill TEXT NOT NULL,
  score INTEGER NOT NULL,
  confidence REAL NOT NULL,
  sample_count INTEGER NOT NULL,
  last_session_id TEXT,
  updated_at TEXT NOT NULL,
  PRIMARY KEY(language, skill)
);
CREATE INDEX IF NOT EXISTS idx_language_skills_language ON language_skills (language);

CREATE TABLE IF NOT EXISTS context_progress (
  profile_id TEXT PRIMARY KEY CHECK (profile_id = 'default'),
  xp_total INTEGER NOT NULL,
  level INTEGER NOT NULL,
  current_streak INTEGER NOT NULL,
  best_streak INTEGER NOT NULL,
  explored_map_elements INTEGER NOT NULL,
  explored_timeline_events INTEGER NOT NULL,
  completed_context_games INTEGER NOT NULL,
  approved_suggestions INTEGER NOT NULL,
  approved_resources INTEGER NOT NULL,
  updated_at TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS context_achievements (
  achievement_id TEXT PRIMARY KEY,
  type TEXT NOT NULL,
  title TEXT NOT NULL,
  description TEXT,
  earned_at TEXT NOT NULL,
  metadata_json TEXT,
  updated_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_context_achievements_type ON context_achievements (type);

CREATE TABLE IF NOT EXISTS resource_versions (
  resource_id TEXT PRIMARY KEY,
  resource_type TEXT NOT NULL,
  version TEXT NOT NULL,
  checksum TEXT NOT NULL,
  local_path TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_resource_versions_type ON resource_versions (resource_type);

CREATE TABLE IF NOT EXISTS cached_account_profile (
  profile_id TEXT PRIMARY KEY CHECK (profile_id = 'default'),
  status TEXT NOT NULL,
  is_admin INTEGER NOT NULL DEFAULT 0,
  discuss_status TEXT NOT NULL DEFAULT 'clear',
  user_id TEXT,
  username TEXT,
  email TEXT,
  phone TEXT,
  display_name TEXT NOT NULL DEFAULT '',
  avatar_config_json TEXT,
  avatar_png_path TEXT,
  avatar_png_sha256 TEXT,
  social_links_json TEXT,
  profile_visibility TEXT NOT NULL DEFAULT 'public',
  profile_updated_at TEXT,
  updated_at TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS user_suggestions (
  id TEXT PRIMARY KEY,
  remote_id TEXT,
  type TEXT NOT NULL,
  status TEXT NOT NULL,
  target_app_link TEXT NOT NULL,
  source_app_link TEXT,
  proposed_app_link TEXT,
  payload_json TEXT,
  user_note TEXT,
  original_target_app_link TEXT,
  original_source_app_link TEXT,
  original_proposed_app_link TEXT,
  original_payload_json TEXT,
  original_user_note TEXT,
  admin_edit_note TEXT,
  edited_by_admin_id TEXT,
  edited_at TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  submitted_at TEXT,
  reviewed_at TEXT,
  reviewer_id TEXT,
  review_note TEXT,
  sync_state TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_user_suggestions_status ON user_suggestions (status, updated_at DESC);
CREATE INDEX IF NOT EXISTS idx_user_suggestions_type ON user_suggestions (type, updated_at DESC);
CREATE INDEX IF NOT EXISTS idx_user_suggestions_target ON user_suggestions (target_app_link);
)SQL";

// Table 13, which keeps one row per applied map edit. `suggestion_id` may be null, so a revision
// can exist without a suggestion behind it, and `revert_payload_json` may be null too.
// `is_revert_safe` becomes 0 when an insert omits it, so a revision counts as revertible only if
// the writer says so. The first index lists the revisions of one target with the newest
// `applied_at` first, and the second finds those that came from a given suggestion.
const char* const kMapEditRevisionTable = R"SQL(
CREATE TABLE IF NOT EXISTS map_edit_revisions (
  revision_id TEXT PRIMARY KEY,
  suggestion_id TEXT,
  target_app_link TEXT NOT NULL,
  entity_kind TEXT NOT NULL,
  patch_json TEXT NOT NULL,
  revert_payload_json TEXT,
  is_revert_safe INTEGER NOT NULL DEFAULT 0,
  applied_by_user_id TEXT NOT NULL,
  applied_at TEXT NOT NULL,
  review_note TEXT,
  status TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_map_edit_revisions_target ON map_edit_revisions (target_app_link, applied_at DESC);
CREATE INDEX IF NOT EXISTS idx_map_edit_revisions_suggestion ON map_edit_revisions (suggestion_id);
)SQL";

// Tables 14 to 18: the forum's caches and drafts.
const char* const kForumTables = R"SQL(
CREATE TABLE IF NOT EXISTS cached_forum_categories (
  category_id TEXT PRIMARY KEY,
  title TEXT NOT NULL,
  description TEXT NOT NULL,
  topic_count INTEGER NOT NULL,
  cached_at TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS cached_forum_topics (
  topic_id TEXT PRIMARY KEY,
  category_id TEXT NOT NULL,
  title TEXT NOT NULL,
  topic_type TEXT NOT NULL DEFAULT 'discussion',
  author_user_id TEXT,
  author_name TEXT NOT NULL,
  reply_count INTEGER NOT NULL,
  vote_count INTEGER NOT NULL DEFAULT 0,
  flag_count INTEGER NOT NULL DEFAULT 0,
  is_unread INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL,
  updated_at TEXT,
  last_activity_at TEXT,
  status TEXT NOT NULL,
  accepted_post_id TEXT,
  link_targets TEXT NOT NULL,
  is_pinned INTEGER NOT NULL DEFAULT 0,
  pinned_at TEXT,
  pinned_by_user_id TEXT,
  cached_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_cached_forum_topics_category ON cached_forum_topics (category_id);

CREATE TABLE IF NOT EXISTS cached_forum_posts (
  post_id TEXT PRIMARY KEY,
  topic_id TEXT NOT NULL,
  parent_post_id TEXT,
  author_user_id TEXT,
  author_is_admin INTEGER NOT NULL DEFAULT 0,
  author_post_count INTEGER NOT NULL DEFAULT 0,
  author_received_upvotes INTEGER NOT NULL DEFAULT 0,
  author_name TEXT NOT NULL,
  body TEXT NOT NULL,
  created_at TEXT NOT NULL,
  status TEXT NOT NULL,
  is_unread INTEGER NOT NULL DEFAULT 0,
  flag_count INTEGER NOT NULL,
  vote_count INTEGER NOT NULL DEFAULT 0,
  helpful_count INTEGER NOT NULL DEFAULT 0,
  report_count INTEGER NOT NULL DEFAULT 0,
  is_accepted INTEGER NOT NULL DEFAULT 0,
  hidden_reason TEXT,
  link_targets TEXT NOT NULL,
  is_pinned INTEGER NOT NULL DEFAULT 0,
  pinned_at TEXT,
  pinned_by_user_id TEXT,
  reaction_summary_json TEXT,
  cached_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_cached_forum_posts_topic ON cached_forum_posts (topic_id, created_at);

CREATE TABLE IF NOT EXISTS forum_topic_current_draft (
  draft_id TEXT PRIMARY KEY CHECK (draft_id = 'current'),
  category_id TEXT NOT NULL,
  title TEXT NOT NULL,
  body TEXT NOT NULL,
  topic_type TEXT NOT NULL DEFAULT 'discussion',
  link_targets TEXT NOT NULL,
  source_app_link TEXT,
  updated_at TEXT NOT NULL,
  saved_at TEXT
);

CREATE TABLE IF NOT EXISTS forum_topic_saved_drafts (
  draft_id TEXT PRIMARY KEY,
  category_id TEXT NOT NULL,
  title TEXT NOT NULL,
  body TEXT NOT NULL,
  topic_type TEXT NOT NULL DEFAULT 'discussion',
  link_targets TEXT NOT NULL,
  source_app_link TEXT,
  updated_at TEXT NOT NULL,
  saved_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_forum_topic_saved_drafts_saved ON forum_topic_saved_drafts (saved_at DESC);
)SQL";

// Tables 19 to 22: decks, their cards, mastery and progress within a deck. UNIQUE(deck_id,
// strongs_key) allows a word once per deck, and a row with `deleted_at` set still occupies its
// pair, so adding that word again has to reuse the row. Mastery has no deck column and is
// therefore shared by every deck holding the word. Progress is separate for each deck, word,
// prompt mode and skill; a row inserted without a skill gets 'legacy' and can stand beside rows
// for named skills. No foreign keys are declared, so deleting a deck row leaves its cards and
// progress behind.
const char* const kVocabDeckTables = R"SQL(
CREATE TABLE IF NOT EXISTS vocab_decks (
  deck_id TEXT PRIMARY KEY,
  owner_user_id TEXT,
  name TEXT NOT NULL,
  description TEXT,
  language TEXT,
  default_form_source TEXT NOT NULL,
  study_order_mode TEXT NOT NULL,
  visibility TEXT NOT NULL DEFAULT 'private',
  share_slug TEXT,
  source_deck_id TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  deleted_at TEXT
);
CREATE INDEX IF NOT EXISTS idx_vocab_decks_updated ON vocab_decks (updated_at DESC);
CREATE INDEX IF NOT EXISTS idx_vocab_decks_visibility ON vocab_decks (visibility, updated_at DESC);

CREATE TABLE IF NOT EXISTS vocab_deck_items (
  item_id TEXT PRIMARY KEY,
  deck_id TEXT NOT NULL,
  strongs_key TEXT NOT NULL,
  lemma TEXT,
  gloss TEXT,
  morphology TEXT,
  transliteration TEXT,
  sample_word_id INTEGER,
  sample_reference TEXT,
  notes TEXT,
  sort_order INTEGER NOT NULL DEFAULT 0,
  added_from TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  deleted_at TEXT,
  UNIQUE(deck_id, strongs_key)
);
CREATE INDEX IF NOT EXISTS idx_vocab_deck_items_deck_order ON vocab_deck_items (deck_id, sort_order);
CREATE INDEX IF NOT EXISTS idx_vocab_deck_items_strongs ON vocab_deck_items (strongs_key);

CREATE TABLE IF NOT EXISTS vocab_item_mastery (
  mastery_id TEXT PRIMARY KEY,
  strongs_key TEXT NOT NULL,
  language TEXT NOT NULL,
  skill TEXT NOT NULL,
  prompt_mode TEXT NOT NULL,
  seen_count INTEGER NOT NULL DEFAULT 0,
  correct_count INTEGER NOT NULL DEFAULT 0,
  miss_count INTEGER NOT NULL DEFAULT 0,
  current_streak INTEGER NOT NULL DEFAULT 0,
  best_streak INTEGER NOT NULL DEFAULT 0,
  confidence REAL NOT NULL DEFAULT 0,
  mastered INTEGER NOT NULL DEFAULT 0,
  last_seen_at TEXT,
  updated_at TEXT NOT NULL,
  UNIQUE(strongs_key, skill, prompt_mode)
);
CREATE INDEX IF NOT EXISTS idx_vocab_item_mastery_strongs ON vocab_item_mastery (strongs_key);
CREATE INDEX IF NOT EXISTS idx_vocab_item_mastery_skill ON vocab_item_mastery (language, skill, mastered);

CREATE TABLE IF NOT EXISTS vocab_deck_item_progress (
  progress_id TEXT PRIMARY KEY,
  deck_id TEXT NOT NULL,
  strongs_key TEXT NOT NULL,
  prompt_mode TEXT NOT NULL,
  status TEXT NOT NULL,
  exposure_count INTEGER NOT NULL DEFAULT 0,
  correct_count INTEGER NOT NULL DEFAULT 0,
  miss_count INTEGER NOT NULL DEFAULT 0,
  current_streak INTEGER NOT NULL DEFAULT 0,
  best_streak INTEGER NOT NULL DEFAULT 0,
  confidence REAL NOT NULL DEFAULT 0,
  mastered INTEGER NOT NULL DEFAULT 0,
  due_at TEXT,
  last_seen_at TEXT,
  updated_at TEXT NOT NULL,
  skill TEXT NOT NULL DEFAULT 'legacy',
  qualifying_successes INTEGER NOT NULL DEFAULT 0,
  UNIQUE(deck_id, strongs_key, prompt_mode, skill)
);
CREATE INDEX IF NOT EXISTS idx_vocab_deck_item_progress_deck_status ON vocab_deck_item_progress (deck_id, status, due_at);
CREATE INDEX IF NOT EXISTS idx_vocab_deck_item_progress_strongs ON vocab_deck_item_progress (strongs_key);
)SQL";

// Scoring evidence: times here are INTEGER milliseconds, and no column has a default.
const char* const kScoringV2Tables = R"SQL(
CREATE TABLE IF NOT EXISTS scoring_attempts (
  attempt_id TEXT PRIMARY KEY,
  question_id TEXT NOT NULL UNIQUE,
  session_id TEXT NOT NULL,
  payload TEXT NOT NULL,
  source_payload TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  evaluated INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS scoring_outbox (
  attempt_id TEXT PRIMARY KEY,
  status TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS scoring_receipts (
  attempt_id TEXT PRIMARY KEY,
  status TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS mastery_state_v2 (
  unit_id TEXT PRIMARY KEY,
  language TEXT NOT NULL,
  field TEXT NOT NULL,
  payload TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS scoring_checkpoints (
  checkpoint_id TEXT PRIMARY KEY,
  payload TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS grading_schedule_versions (
  schedule_id TEXT PRIMARY KEY,
  payload TEXT NOT NULL,
  checksum TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_scoring_outbox_status ON scoring_outbox (status, created_at);
CREATE INDEX IF NOT EXISTS idx_scoring_attempts_order ON scoring_attempts (created_at, attempt_id);
CREATE INDEX IF NOT EXISTS idx_mastery_v2_field ON mastery_state_v2 (language, field);
)SQL";

// Table 29. The primary key lets an operation id be stored once, so a plain insert of the same id
// fails instead of adding a second row. Fingerprint and payload are both required.
const char* const kPlayResultOperationsTable = R"SQL(
CREATE TABLE IF NOT EXISTS play_result_operations (
  operation_id TEXT PRIMARY KEY,
  fingerprint TEXT NOT NULL,
  payload TEXT NOT NULL
);
)SQL";

// Passes a whole multi-statement script to the database as one text. The constants are plain C
// strings, so reading stops at the first null character. No transaction is opened here.
void run(sql::Database& db, const char* script) { db.execScript(QString::fromUtf8(script)); }

} // namespace

// Builds the full set of tables, in the order in which the scripts' comments number them. No table
// refers to another through a foreign key, so the order is for the reader and not a requirement of
// SQLite; within a script, though, a table must come before its indexes. Nothing here stores
// `kUserSchemaVersion` in the file or wraps the scripts in a transaction, so a caller that needs
// either must see to it.
void createSchema(sql::Database& db)
{
    // Bookmarks are unique by book, chapter and verse, so a second plain insert for 1, 1, 1 fails
    // and a change has to update the first row. Scores get their key from AUTOINCREMENT, which
    // does not hand out the key of a deleted row again; `UserGameScore::toMap` relies on this by
    // leaving `score_id` out. The score index keeps each game's best results first and, among
    // equal scores, the latest.
    run(db, kCoreTables);
    run(db, kAbagadaTable);
    // The key of `language_skills` is the pair of language and skill, so Hebrew reading and Hebrew
    // listening would be two rows, but Hebrew reading cannot appear twice. The CHECK on
    // `profile_id` in `context_progress` and `cached_account_profile` refuses any text but
    // 'default', which is also the default in `UserContextProgress`; a second named profile would
    // need a changed table, not just another row.
    run(db, kProgressionTables);
    createMapEditRevisionSchema(db);
    // The draft being written and the saved drafts live in separate tables. The CHECK on
    // `draft_id` accepts only the text 'current', so saving the open draft replaces one row, while
    // saved drafts have ids of their own and must carry a `saved_at`. Posts are indexed by topic
    // and then creation time, which lets one topic be read in the order it was written.
    run(db, kForumTables);
    createVocabDeckSchema(db);
    // `question_id` is unique besides the attempt's own key, so one question cannot gain a second
    // attempt under a new id. Outbox and receipts repeat `attempt_id` without a foreign key; the
    // writer has to keep them in step with the attempts.
    createScoringV2Schema(db);
    run(db, kPlayResultOperationsTable);
}

// Shares its script with `createSchema`, so a change to the table reaches both callers at once.
void createMapEditRevisionSchema(sql::Database& db) { run(db, kMapEditRevisionTable); }
// Creates the deck tables together with their indexes. On a file where one of these tables exists
// in an older shape, an index over a column it lacks fails, so such columns must be added before
// this runs.
void createVocabDeckSchema(sql::Database& db) { run(db, kVocabDeckTables); }
// Adds the scoring tables beside the older ones. It copies no data, so they start empty on an
// existing file.
void createScoringV2Schema(sql::Database& db) { run(db, kScoringV2Tables); }
// Runs the script that `createSchema` also uses. After both have run on one file there is still a
// single table, with its rows intact.
void createAbagadaCardProgressSchema(sql::Database& db) { run(db, kAbagadaTable); }

} // namespace zyv
