/*
 * Stands up the vocabulary deck services on real SQLite files in a temporary directory. The
 * constructor opens the corpus, wraps it in a repository and a lexicon lookup, and builds the add
 * and CSV services on that lookup and the deck store. Sharing uses the same store with an HTTP
 * transport. A test then registers the services in a container or creates decks directly.
 */
#pragma once

#include "core/user_data/user_database.h"
#include "core/user_data/vocab_deck_csv.h"
#include "core/user_data/vocab_deck_lexicon_lookup.h"
#include "core/user_data/vocab_deck_repository.h"
#include "core/vocab_decks/add_to_vocab_deck_service.h"
#include "core/vocab_decks/shared_vocab_deck_service.h"
#include "data/bible_repository.h"
#include "platform/http/zyv_api_config.h"
#include "platform/sqlite/database.h"
#include "support/fixture_corpus.h"
#include "ui/service_container.h"
#include "ui/service_entries.h"

#include <QTemporaryDir>

#include <memory>

namespace zyv::test {

// The deck services over a user database of their own and the fixture corpus's lexicon, for a
// container that screens read: the store, the add service, CSV and, given a server, sharing.
struct DeckServices {
    // The order of these members matters: the directory must exist before the database opens in
    // it, and the store binds to that database. Destruction runs in reverse, so the services go
    // first and the directory last.
    QTemporaryDir dir;
    std::unique_ptr<UserDatabase> database = UserDatabase::openAt(dir.filePath(QStringLiteral("decks.sqlite")));
    SqliteVocabDeckRepository store{*database};
    std::shared_ptr<BibleRepository> bible;
    std::unique_ptr<BibleVocabDeckLexiconLookup> lookup;
    std::unique_ptr<LexiconAddToVocabDeckService> adder;
    std::unique_ptr<VocabDeckCsvService> csv;
    std::unique_ptr<SharedVocabDeckService> shared;

    // Over the fixture corpus, or the corpus file given.
    explicit DeckServices(std::optional<QString> serverBaseUrl = std::nullopt, std::optional<QString> corpusFile = std::nullopt)
    {
        // An empty file name counts as none given, so the fixture corpus is written in both cases.
        QString corpus = corpusFile.value_or(QString());
        if (corpus.isEmpty()) {
            corpus = dir.filePath(QStringLiteral("corpus.sqlite"));
            writeFixtureCorpus(corpus, true);
        }
        auto worker = std::make_shared<DbWorker>(sql::Database::open(corpus, {sql::OpenMode::ReadOnly}));
        // The connection is ready as soon as it is awaited. The worker is passed as a parameter,
        // not captured, because a coroutine copies its parameters into its own frame, while
        // captures would go with the temporary lambda.
        bible = std::make_shared<BibleRepository>(
            PendingCorpusConnection([](CorpusConnection w) -> QCoro::Task<CorpusConnection> { co_return w; }(worker)));
        lookup = std::make_unique<BibleVocabDeckLexiconLookup>(bible);
        adder = std::make_unique<LexiconAddToVocabDeckService>(store, *lookup);
        csv = std::make_unique<VocabDeckCsvService>(store, *lookup);
        // Sharing is built without a server too; it then points at a local port where none is
        // expected.
        shared = std::make_unique<SharedVocabDeckService>(
            store, HttpSharedVocabDeckTransport(ZYVApiConfig::forBaseUrl(serverBaseUrl.value_or(QStringLiteral(
                       "http://127.0.0.1:9/api/v1")))));
    }

    // Registers the four services at their entries (as values: this fixture owns them).
    void registerIn(ServiceContainer& c)
    {
        // The container gets plain pointers, so this fixture must outlive every use of them.
        c.addValue<VocabDeckRepository>(entries::kVocabDeckRepository, &store);
        c.addValue<AddToVocabDeckService>(entries::kAddToVocabDeckService, adder.get());
        c.addValue<VocabDeckCsvService>(entries::kVocabDeckCsvService, csv.get());
        c.addValue<SharedVocabDeckService>(entries::kSharedVocabDeckService, shared.get());
    }

    VocabDeck deck(const QString& name, VocabDeckVisibility visibility = VocabDeckVisibility::privateDeck,
                   std::optional<QString> slug = std::nullopt)
    {
        VocabDeckSettings settings;
        settings.visibility = visibility;
        VocabDeck d = adder->createDeck(name, settings);
        // The slug is set after creation, so the deck is saved a second time to store it.
        if (slug) {
            d.shareSlug = slug;
            store.saveDeck(d);
        }
        return d;
    }
};

} // namespace zyv::test
