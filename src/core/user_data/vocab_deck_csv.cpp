/*
 * Turns a deck into CSV text and CSV text back into a deck with its cards. The parser splits text
 * into rows of cells that remember their line. An import maps the header names to columns, takes
 * the deck's own fields from the first data row, and sends each row through the key check and the
 * awaited lexicon lookup. Rows that pass are collected first, and one transaction then writes the
 * deck, the removals and the cards. Export writes the same columns, repeating the deck's fields on
 * each card's row, so an exported file can be imported again.
 */
#include "core/user_data/vocab_deck_csv.h"

#include "platform/errors/invalid_argument_error.h"
#include "core/user_data/vocab_deck_cards.h"
#include "core/user_data/vocab_deck_keys.h"
#include "core/user_data/vocab_deck_lexicon_lookup.h"
#include "core/user_data/vocab_deck_repository.h"
#include "platform/crypto/crypto.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace zyv {

namespace {

// The header of an exported file, in this order. The row built in exportDeck lists its values by
// position, so a column added or moved here must be added or moved there too. Import finds columns
// by name and does not depend on the order.
const QStringList kColumns = {
    QStringLiteral("deck_name"),  QStringLiteral("description"),     QStringLiteral("study_order_mode"),
    QStringLiteral("visibility"), QStringLiteral("sort_order"),      QStringLiteral("strongs_key"),
    QStringLiteral("language"),   QStringLiteral("lemma"),           QStringLiteral("original_word"),
    QStringLiteral("gloss"),      QStringLiteral("morphology"),      QStringLiteral("transliteration"),
    QStringLiteral("sample_reference"), QStringLiteral("notes")};

const QChar kQuote = QLatin1Char('"');
const QChar kByteOrderMark = QChar(0xFEFF);

// Rows are split at LF alone, so a row ending in CR LF leaves its CR on the last field. Without
// this, the last header name would carry the CR. Just one CR is taken off.
void stripTrailingCr(QString& field)
{
    if (field.endsWith(QLatin1Char('\r')))
        field.chop(1);
}

// Cells of spaces count as blank, so a spreadsheet's leftover ",,," line is a blank row, as is a
// row with no cells.
bool isBlankRow(const QStringList& cells)
{
    for (const QString& cell : cells) {
        if (!cell.trimmed().isEmpty())
            return false;
    }
    return true;
}

using ColumnMap = QHash<QString, qsizetype>;

// The trimmed text under a column name, looked up in lower case as the header map stores it. It is
// empty when there is no data row (null cells), when the header lacks the column, or when the row
// is shorter than the header, so callers need no checks of their own.
QString cell(const QStringList* cells, const ColumnMap& columns, const QString& name)
{
    if (!cells)
        return {};
    const auto it = columns.constFind(name);
    if (it == columns.constEnd() || *it >= cells->size())
        return {};
    return cells->at(*it).trimmed();
}

// A note line such as "# checked against BDB": its first cell starts with # and it holds no valid
// key. A card row whose deck name starts with # still imports, because its key is valid.
bool isCommentRow(const QStringList& cells, const ColumnMap& columns)
{
    if (cells.isEmpty() || !cells.front().trimmed().startsWith(QLatin1Char('#')))
        return false;
    return !normalizeVocabStrongsKey(cell(&cells, columns, QStringLiteral("strongs_key")));
}

// As cell, but a missing column and a blank cell both become none, which lets the lexicon's detail
// or the deck's present value stand.
std::optional<QString> optionalCell(const QStringList* cells, const ColumnMap& columns, const QString& name)
{
    return blankToNull(cell(cells, columns, name));
}

// An unknown or blank name is none and not an error, so a card row falls back to the deck's
// language.
std::optional<BiblicalLanguage> languageFromId(const QString& text)
{
    const QString id = text.trimmed().toLower();
    if (id == QLatin1String("hebrew"))
        return BiblicalLanguage::hebrew;
    if (id == QLatin1String("aramaic"))
        return BiblicalLanguage::aramaic;
    if (id == QLatin1String("greek"))
        return BiblicalLanguage::greek;
    return std::nullopt;
}

// Digits with an optional sign, or none. "12.5" fails the shape; "99999999999999999999" passes it
// but does not fit 64 bits, so ok is false and the caller falls back to the row's position.
std::optional<int64_t> wholeNumber(const QString& text)
{
    static const QRegularExpression shape(QStringLiteral("^[+-]?[0-9]+$"));
    if (!shape.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    return ok ? std::optional<int64_t>(value) : std::nullopt;
}

// A data row that passed the key check and the lexicon, waiting for the write.
struct PreparedRow {
    QString rowKey;   // the file's key form: the counters follow it
    VocabDeckCandidate enriched;
    std::optional<QString> notes;
    int64_t sortOrder = 0;
};

} // namespace

// One pass over the text with a single state, inside quotes or outside. Inside, commas and line
// breaks are plain text; outside, they end a cell or a row. A quote may also open in the middle of
// a cell: ab"c,d"e gives the one cell abc,de.
std::vector<VocabDeckCsvRow> parseVocabDeckCsv(const QString& input)
{
    // A spreadsheet's UTF-8 export starts with a byte-order mark; kept, it would hide the first
    // header name.
    const QStringView text = input.startsWith(kByteOrderMark) ? QStringView(input).mid(1) : QStringView(input);
    std::vector<VocabDeckCsvRow> rows;
    QStringList row;
    QString field;
    bool inQuotes = false;
    int line = 1;
    int rowLine = 1;
    int quoteLine = 1;
    qsizetype rowStart = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // No deck row comes near this; a file that does is not a deck, and its row is not copied.
        if (i - rowStart >= kMaxCsvRowLength)
            throw VocabDeckCsvException(QStringLiteral("Line %1 is longer than 1 MB.").arg(rowLine));
        const QChar c = text[i];
        if (inQuotes) {
            if (c == kQuote) {
                // A doubled quote stands for one quote and does not close the field; the extra
                // step skips its second half. So "say ""hi""" reads as say "hi".
                if (i + 1 < text.size() && text[i + 1] == kQuote) {
                    field += kQuote;
                    ++i;
                } else {
                    inQuotes = false;
                }
            } else {
                // A break inside quotes still counts as a line of the file, or the line numbers of
                // all later rows would be too low.
                if (c == QLatin1Char('\n'))
                    ++line;
                field += c;
            }
            continue;
        }
        if (c == kQuote) {
            inQuotes = true;
            quoteLine = line;
        } else if (c == QLatin1Char(',')) {
            row << field;
            field.clear();
        } else if (c == QLatin1Char('\n')) {
            stripTrailingCr(field);
            row << field;
            field.clear();
            rows.push_back({row, rowLine});
            row.clear();
            ++line;
            rowLine = line;
            rowStart = i + 1;
        } else {
            field += c;
        }
    }
    if (inQuotes)
        throw VocabDeckCsvException(QStringLiteral("Line %1: a quoted field is not closed.").arg(quoteLine));
    // The last row may lack a line break. After "a,b\n" both field and row are empty and nothing
    // is added; after "a,b" the cell b is still pending and is added here; "a," gives a and an
    // empty second cell. Empty text gives no rows at all.
    if (!(field.isEmpty() && row.isEmpty() && !text.endsWith(QLatin1Char(',')))) {
        stripTrailingCr(field);
        row << field;
        rows.push_back({row, rowLine});
    }
    return rows;
}

QString writeVocabDeckCsvCell(const QString& cell)
{
    // A leading byte-order mark is quoted: at the start of a file the reader would take it for
    // the file's own mark and drop it.
    const bool quote = cell.contains(kQuote) || cell.contains(QLatin1Char(',')) || cell.contains(QLatin1Char('\r')) ||
                       cell.contains(QLatin1Char('\n')) || cell.startsWith(kByteOrderMark);
    if (!quote)
        return cell;
    // Quotes are doubled before the outer pair is added, so the outer pair stays single: say "hi"
    // becomes "say ""hi""".
    QString doubled = cell;
    doubled.replace(kQuote, QStringLiteral("\"\""));
    return kQuote + doubled + kQuote;
}

VocabDeckCsvService::VocabDeckCsvService(VocabDeckRepository& decks, VocabDeckLexiconLookup& lookup, Clock clock)
    : m_decks(decks), m_lookup(lookup), m_clock(std::move(clock))
{
}

QString VocabDeckCsvService::exportDeck(const QString& deckId)
{
    const auto deck = m_decks.deck(deckId);
    if (!deck || deck->isDeleted())
        throw InvalidArgumentError(QStringLiteral("deckId"), QStringLiteral("Deck not found."), deckId);
    // Each cell is quoted on its own before the join, so the only bare commas in a line are the
    // separators.
    const auto writeRow = [](const QStringList& cells) {
        QStringList written;
        written.reserve(cells.size());
        for (const QString& c : cells)
            written << writeVocabDeckCsvCell(c);
        return written.join(QLatin1Char(','));
    };
    QStringList lines{writeRow(kColumns)};
    // Cards hold no language of their own, so each row carries the deck's, or an empty cell when
    // the deck has none.
    const QString language = deck->language ? toWireId(*deck->language) : QString();
    for (const auto& item : m_decks.items(deckId)) {
        // The values follow kColumns one for one. The empty text after the lemma is original_word,
        // which a stored card does not have. A deck without live cards gives the header alone, and
        // with it none of the deck's own fields.
        lines << writeRow({deck->name, deck->description.value_or(QString()), toWireId(deck->studyOrderMode),
                           toWireId(deck->visibility), QString::number(item.sortOrder), item.strongsKey, language,
                           item.lemma.value_or(QString()), QString(), item.gloss.value_or(QString()),
                           item.morphology.value_or(QString()), item.transliteration.value_or(QString()),
                           item.sampleReference.value_or(QString()), item.notes.value_or(QString())});
    }
    // No line break follows the last row; the parser picks that row up at the end of the text.
    return lines.join(QStringLiteral("\r\n"));
}

// The parameters are taken by value because the coroutine suspends during the lookups and must own
// them. The service, its repository and its lookup must outlive the task, since they are used
// again after each wait.
QCoro::Task<VocabDeckCsvImportResult> VocabDeckCsvService::importCsv(QString text, std::optional<QString> deckName,
                                                                     VocabDeckCsvImportMode mode,
                                                                     std::optional<QString> targetDeckId)
{
    VocabDeckCsvImportResult result;
    result.deckId = targetDeckId.value_or(QString());
    const std::vector<VocabDeckCsvRow> rows = parseVocabDeckCsv(text);
    if (rows.empty()) {
        result.invalidCount = 1;
        result.problems << QStringLiteral("Line 1: the file is empty.");
        co_return result;
    }
    // Header names are trimmed and lower-cased, so " Strongs_Key" is found. When a name appears
    // twice, the later column replaces the earlier.
    ColumnMap columns;
    for (qsizetype i = 0; i < rows.front().cells.size(); ++i)
        columns.insert(rows.front().cells[i].trimmed().toLower(), i);
    const QString keyColumn = QStringLiteral("strongs_key");
    if (!columns.contains(keyColumn)) {
        // Every data row is refused; the header and comment lines are not rows of the deck.
        for (size_t i = 1; i < rows.size(); ++i) {
            if (!isBlankRow(rows[i].cells) && !isCommentRow(rows[i].cells, columns))
                ++result.invalidCount;
        }
        // A spreadsheet set to another list separator writes the whole header into one cell.
        const QString header = rows.front().cells.join(QLatin1Char(','));
        result.problems << (header.contains(QLatin1Char(';')) || header.contains(QLatin1Char('\t'))
                                ? QStringLiteral("Line 1: the header has no strongs_key column (fields are separated by commas).")
                                : QStringLiteral("Line 1: the header has no strongs_key column."));
        co_return result;
    }

    // The first data row speaks for the whole deck. It points into rows, which does not change
    // afterwards, and stays null when the file has only a header; the deck's fields then take
    // their defaults.
    const QStringList* first = nullptr;
    for (size_t i = 1; i < rows.size() && !first; ++i) {
        if (!isBlankRow(rows[i].cells) && !isCommentRow(rows[i].cells, columns))
            first = &rows[i].cells;
    }

    // The deck as the import leaves it; written with the cards below.
    const UtcTime now = m_clock();
    const auto givenName = blankToNull(deckName);
    VocabDeck deck;
    if (mode == VocabDeckCsvImportMode::createDeck) {
        deck.deckId = crypto::uuidV4();
        // The caller's name comes first, then the file's deck_name, then a fixed name. A blank one
        // counts as not given.
        deck.name = givenName.value_or(optionalCell(first, columns, QStringLiteral("deck_name")).value_or(QStringLiteral("Imported Deck")));
        deck.description = optionalCell(first, columns, QStringLiteral("description"));
        deck.language = languageFromId(cell(first, columns, QStringLiteral("language")));
        deck.studyOrderMode = vocabDeckStudyOrderModeFromId(cell(first, columns, QStringLiteral("study_order_mode")));
        deck.visibility = vocabDeckVisibilityFromId(cell(first, columns, QStringLiteral("visibility")));
        deck.createdAt = now;
        deck.updatedAt = now;
    } else {
        // Every mode but createDeck needs a live target deck. This is checked before any lookup,
        // so a wrong id fails at once.
        const QString target = targetDeckId.value_or(QString()).trimmed();
        if (target.isEmpty())
            throw InvalidArgumentError(QStringLiteral("targetDeckId"), QStringLiteral("Must not be null"), std::nullopt);
        const auto existing = m_decks.deck(target);
        if (!existing || existing->isDeleted())
            throw InvalidArgumentError(QStringLiteral("targetDeckId"), QStringLiteral("Deck not found."), target);
        // The name and description change only when given. Visibility and study order are always
        // set, so a file without those columns puts the deck on their fallbacks. The deck keeps
        // its language, whatever the file says.
        VocabDeck::Changes changes;
        changes.updatedAt = now;
        changes.visibility = vocabDeckVisibilityFromId(cell(first, columns, QStringLiteral("visibility")));
        changes.name = givenName ? givenName : optionalCell(first, columns, QStringLiteral("deck_name"));
        changes.description = optionalCell(first, columns, QStringLiteral("description"));
        changes.studyOrderMode = vocabDeckStudyOrderModeFromId(cell(first, columns, QStringLiteral("study_order_mode")));
        deck = existing->copyWith(changes);
    }
    result.deckId = deck.deckId;

    // Every row is checked and completed first; the lookups are awaited here, outside any
    // transaction, and an error now leaves the store untouched.
    std::vector<PreparedRow> prepared;
    QSet<QString> seenKeys;
    for (size_t i = 1; i < rows.size(); ++i) {
        const QStringList* cells = &rows[i].cells;
        const int line = rows[i].line;
        // The order of a card without a usable sort_order. It counts all lines after the header
        // row, skipped ones too: with a blank row first, the first card gets 1, not 0.
        const auto position = static_cast<int64_t>(i - 1);
        if (isBlankRow(*cells) || isCommentRow(*cells, columns))
            continue;
        const QString rawKey = cell(cells, columns, keyColumn);
        const auto key = normalizeVocabStrongsKey(rawKey);
        if (!key) {
            ++result.invalidCount;
            result.problems << QStringLiteral("Line %1: invalid Strong's key \"%2\"").arg(line).arg(rawKey);
            continue;
        }
        // A repeated key is counted but its row is kept; the rows are written in file order, so
        // the later one is written over the earlier. Keys are compared as the file gives them, so
        // H1 and H0001 are not duplicates here.
        if (seenKeys.contains(*key))
            ++result.duplicateCount;
        seenKeys.insert(*key);
        VocabDeckCandidate candidate;
        candidate.strongsKey = *key;
        const auto rowLanguage = languageFromId(cell(cells, columns, QStringLiteral("language")));
        candidate.language = rowLanguage ? rowLanguage : deck.language;
        candidate.lemma = optionalCell(cells, columns, QStringLiteral("lemma"));
        candidate.originalWord = optionalCell(cells, columns, QStringLiteral("original_word"));
        candidate.gloss = optionalCell(cells, columns, QStringLiteral("gloss"));
        candidate.morphology = optionalCell(cells, columns, QStringLiteral("morphology"));
        candidate.transliteration = optionalCell(cells, columns, QStringLiteral("transliteration"));
        candidate.sampleReference = optionalCell(cells, columns, QStringLiteral("sample_reference"));
        candidate.source = VocabDeckCandidateSource::csvImport;
        auto enriched = co_await enrichVocabCandidate(&m_lookup, candidate);
        // An unknown word costs only its own row, while an error thrown by the lookup ends the
        // whole import.
        if (!enriched) {
            ++result.failedCount;
            result.problems << QStringLiteral("Line %1: %2 is not in the lexicon").arg(line).arg(*key);
            continue;
        }
        prepared.push_back({*key, std::move(*enriched), optionalCell(cells, columns, QStringLiteral("notes")),
                            wholeNumber(cell(cells, columns, QStringLiteral("sort_order"))).value_or(position)});
    }

    VocabDeckRepository& decks = m_decks;
    const VocabDeckCsvImportMode importMode = mode;
    int added = 0;
    int updated = 0;
    // The deck is saved first, then old cards are removed, then the new ones are written. Removing
    // after the writes would take the imported cards away as well.
    decks.transaction([&] {
        decks.saveDeck(deck);
        if (importMode == VocabDeckCsvImportMode::replaceActiveItems) {
            for (const auto& item : decks.items(deck.deckId))
                decks.removeItem(deck.deckId, item.strongsKey);
        }
        for (const auto& row : prepared) {
            // The card as it was before this row, by the file's key form.
            const auto before = decks.itemByStrong(deck.deckId, row.rowKey);
            writeVocabDeckCard(decks, deck.deckId, row.enriched, row.notes, row.sortOrder, now);
            // Because removal came first, in replaceActiveItems mode a card that was live before
            // the import counts as added. A second row with the same key finds the card just
            // written and counts as updated.
            if (!before || before->isDeleted())
                ++added;
            else
                ++updated;
        }
    });
    // The counts reach the result only once the transaction has returned without an error.
    result.addedCount = added;
    result.updatedCount = updated;
    co_return result;
}

} // namespace zyv
