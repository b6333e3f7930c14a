/*
 * Gives deck tests their storage, time and lexicon without a running application. DeckFixture
 * opens the database, builds both repositories on it and offers short helpers that save decks,
 * cards and progress rows stamped with the current value of its clock. TableLexiconLookup stands
 * in for the lexicon and keeps a log of the keys it was asked for. The members of DeckFixture
 * depend on their order: home, database, clock, then the repositories that use them.
 */
#pragma once

// Shared by the deck tests: a real user database in a fresh temporary home, the deck stores over
// it, a settable clock, and a lexicon lookup that answers from a table (and can be told to fail).

#include "core/user_data/user_database.h"
#include "core/user_data/vocab_deck_keys.h"
#include "core/user_data/vocab_deck_lexicon_lookup.h"
#include "core/user_data/vocab_deck_repository.h"
#include "core/user_data/vocab_mastery_repository.h"
#include "platform/sqlite/database.h"
#include "support/test_home.h"

#include <QHash>

#include <memory>
#include <stdexcept>

namespace zyv::test {

// The parse result is dereferenced unchecked, so the text has to be a valid time.
inline UtcTime at(const char* iso) { return *UtcTime::parse(QString::fromLatin1(iso)); }

// Knows the keys it was given, in the lexicon's own form (H0001 answers only to "H0001").
class TableLexiconLookup final : public VocabDeckLexiconLookup {
public:
    QHash<QString, VocabDeckCandidate> entries;
    QStringList asked;
    int failAtCall = 0;   // the n-th lookup throws (0: never)

    void add(const QString& key, const QString& gloss, const QString& lemma = QStringLiteral("lemma"))
    {
        VocabDeckCandidate c;
        c.strongsKey = key;
        c.language = languageForVocabStrongsKey(key);
        c.gloss = gloss;
        c.lemma = lemma;
        entries.insert(key, c);
    }

    QCoro::Task<std::optional<VocabDeckCandidate>> candidateForStrong(QString key, VocabDeckCandidateSource source) override
    {
        // The current call is not logged yet, hence the + 1. With failAtCall = 2 the first call
        // passes, the second throws and the third passes again; the failed key is logged too.
        if (failAtCall > 0 && asked.size() + 1 == failAtCall) {
            asked << key;
            throw std::runtime_error("lexicon unavailable");
        }
        asked << key;
        // Forms are tried in the order given and the first one in the table wins. The hit is
        // copied before its source is set, so the table entry keeps its own.
        for (const QString& form : vocabStrongsLookupCandidates(key)) {
            if (entries.contains(form)) {
                VocabDeckCandidate c = entries.value(form);
                c.source = source;
                co_return c;
            }
        }
        co_return std::nullopt;
    }
};

struct DeckFixture {
    TestHome home;
    std::unique_ptr<UserDatabase> database = UserDatabase::openAt(home.file(QStringLiteral("user.sqlite")));
    UtcTime now = at("2024-03-01T10:00:00.000Z");
    // Reads the member at each call, so a test moves time by assigning now. The captured pointer
    // ties the clock to this object, which must stay where it was built.
    Clock clock = [this] { return now; };
    SqliteVocabDeckRepository decks{*database, clock};
    SqliteVocabMasteryRepository mastery{*database};

    sql::Database& db() { return database->database(); }

    int64_t count(const QString& sqlText, const std::vector<sql::Value>& params = {})
    {
        // Expects a query that returns at least one row, such as a COUNT.
        return db().queryOne(sqlText, params)->at(0).toLongLong();
    }

    VocabDeck deck(const QString& id, VocabDeckStudyOrderMode mode = VocabDeckStudyOrderMode::randomMastery)
    {
        VocabDeck d;
        d.deckId = id;
        d.name = QStringLiteral("Deck ") + id;
        d.studyOrderMode = mode;
        d.createdAt = now;
        d.updatedAt = now;
        decks.saveDeck(d);
        return d;
    }

    VocabDeckItem item(const QString& deckId, const QString& key, int64_t sortOrder = 0, const QString& itemId = {})
    {
        VocabDeckItem i;
        // Without an explicit id, card H1 of deck d becomes "d-H1", which keeps ids apart between
        // decks.
        i.itemId = itemId.isEmpty() ? deckId + QLatin1Char('-') + key : itemId;
        i.deckId = deckId;
        i.strongsKey = key;
        i.sortOrder = sortOrder;
        i.createdAt = now;
        i.updatedAt = now;
        decks.saveItem(i);
        return i;
    }

    // A lexical vocabulary progress row of a card.
    void progress(const QString& deckId, const QString& key, bool mastered, int64_t exposure = 1,
                  const QString& skill = QStringLiteral("vocabulary"))
    {
        // The row id joins deck, key and skill, so one card can have separate rows for vocabulary
        // and reading. Status text and mastered flag are set from the same argument and cannot
        // disagree.
        db().exec(QStringLiteral("INSERT INTO vocab_deck_item_progress (progress_id, deck_id, strongs_key, prompt_mode, "
                                 "status, exposure_count, mastered, updated_at, skill) VALUES (?,?,?,?,?,?,?,?,?)"),
                  {deckId + key + skill, deckId, key, QStringLiteral("lexical"),
                   mastered ? QStringLiteral("mastered") : QStringLiteral("learning"), qlonglong(exposure),
                   qlonglong(mastered ? 1 : 0), now.toIso(), skill});
    }
};

} // namespace zyv::test
