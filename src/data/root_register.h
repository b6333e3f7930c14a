#pragma once

#include "data/app_database.h"
#include "platform/json/json.h"

#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace zyv {

// A register whose tables do not hold together: a missing root or evidence row, several analyses
// for one entry, or a record that is not a JSON object.
class RootRegisterError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The register's account of one lexicon entry's root. Records are kept as stored.
struct RootEntryDetails {
    QString displayRoot;
    QString latinRoot;
    json analysis;
    std::vector<json> roots;          // components' roots, then the display's alternative roots
    std::vector<json> alternatives;   // by alternative_id
    std::vector<json> evidence;       // each read once, in the order first named
    std::optional<json> presentation; // the display record, older alternative displays rebuilt
};

// One search term row: "hebrew_alias" or "historical_exact", the term and its entry.
struct RootSearchTerm {
    QString termKind;
    QString term;
    int64_t lexiconId = 0;
};

// The reviewed root register of one open corpus connection. It holds its connection weakly and is
// dropped once the connection is gone; the application attaches none.
class RootRegister {
public:
    RootRegister(const CorpusConnection& connection, std::vector<RootSearchTerm> terms);

    // Makes (or replaces) the register of a connection.
    static std::shared_ptr<RootRegister> attach(const CorpusConnection& connection, std::vector<RootSearchTerm> terms);
    // The register attached to that connection, or none.
    static std::shared_ptr<RootRegister> forDatabase(const CorpusConnection& connection);

    // The entries whose term of the search's kind folds to the query's key, first found first.
    std::vector<int64_t> search(const QString& query, bool alias) const;
    // One job on the corpus worker; none when the entry has no analysis (or the connection is gone).
    QCoro::Task<std::optional<RootEntryDetails>> details(int64_t lexiconId) const;

    // The folded comparison key of a term: alias keys drop Hebrew points and accents, exact keys
    // compose the transliteration letters written with combining marks.
    static QString rootSearchKey(const QString& text, bool alias);
    // "root-exact: term" or "root-alias: term" (any case) as (alias flag, term); else none.
    static std::optional<std::pair<bool, QString>> parseRootRegisterQuery(const QString& query);

    // The whole lookup on an open connection (what `details` runs on the worker).
    static std::optional<RootEntryDetails> readDetails(sql::Database& db, int64_t lexiconId);

private:
    struct FoldedTerm {
        bool alias = false;
        QString key;
        int64_t lexiconId = 0;
    };

    std::weak_ptr<DbWorker> m_connection;
    std::vector<FoldedTerm> m_terms;
};

} // namespace zyv
