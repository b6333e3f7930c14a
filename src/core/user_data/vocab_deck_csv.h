#pragma once

#include "core/user_data/vocab_deck_records.h"
#include "platform/errors/user_facing_error.h"
#include "platform/time/utc_time.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace zyv {

class VocabDeckLexiconLookup;
class VocabDeckRepository;

// A deck CSV file that cannot be read at all (a quoted field left open).
class VocabDeckCsvException : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

// One parsed CSV row and the line it starts on (the header is line 1).
struct VocabDeckCsvRow {
    QStringList cells;
    int line = 1;
};

// Comma-separated, double quotes around cells that hold a quote, comma, CR or LF (quotes inside
// doubled); rows end with LF or CR LF. One leading byte-order mark is dropped. Throws
// VocabDeckCsvException when a quoted field is not closed or a row (its quoted line breaks
// included) is longer than kMaxCsvRowLength characters.
inline constexpr qsizetype kMaxCsvRowLength = 1024 * 1024;
std::vector<VocabDeckCsvRow> parseVocabDeckCsv(const QString& text);
QString writeVocabDeckCsvCell(const QString& cell);

// Decks as CSV text and back. An import is checked against the lexicon row by row first, then the
// deck, the removals and every card are written in one transaction: a file imports whole or not
// at all. Skipped rows are counted and listed with their line; blank rows and comment lines (first
// cell starting with #, no valid key) are passed over without a count.
class VocabDeckCsvService {
public:
    VocabDeckCsvService(VocabDeckRepository& decks, VocabDeckLexiconLookup& lookup, Clock clock = systemClock());

    // The header and one row per live card, CR LF between rows. Throws InvalidArgumentError
    // "Deck not found." for a missing or deleted deck.
    QString exportDeck(const QString& deckId);

    // Throws InvalidArgumentError for a missing target deck, VocabDeckCsvException for an open
    // quote; store and lexicon errors pass through. Nothing is written when it throws.
    QCoro::Task<VocabDeckCsvImportResult> importCsv(QString text, std::optional<QString> deckName,
                                                    VocabDeckCsvImportMode mode,
                                                    std::optional<QString> targetDeckId = std::nullopt);

private:
    VocabDeckRepository& m_decks;
    VocabDeckLexiconLookup& m_lookup;
    Clock m_clock;
};

} // namespace zyv
