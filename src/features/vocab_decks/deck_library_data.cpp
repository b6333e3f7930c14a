/*
 * Reads the deck library from the store and turns decks and cards into the short texts of the
 * list. loadDeckLibrary fills one DeckLibraryData and keys both maps by deck id, so each deck it
 * lists has an entry in both. The text functions work on the values passed in and never touch the
 * store.
 */
#include "features/vocab_decks/deck_library_data.h"

#include "core/user_data/vocab_deck_repository.h"

#include <QStringList>

#include <cmath>

namespace zyv {

namespace {

QString trimmedOrEmpty(const std::optional<QString>& text) { return text ? text->trimmed() : QString(); }

} // namespace

std::optional<VocabDeck> DeckLibraryData::deckById(const std::optional<QString>& deckId) const
{
    if (!deckId)
        return std::nullopt;
    for (const auto& deck : decks) {
        // The result is a copy, so it stays valid when the library is loaded again.
        if (deck.deckId == *deckId)
            return deck;
    }
    return std::nullopt;
}

DeckLibraryData loadDeckLibrary(VocabDeckRepository& store)
{
    DeckLibraryData data;
    data.decks = store.decks();
    for (const auto& deck : data.decks) {
        data.progress[deck.deckId] = store.deckProgress(deck.deckId);
        data.items[deck.deckId] = store.items(deck.deckId);
    }
    return data;
}

QString deckSubtitle(const VocabDeck& deck, const std::optional<VocabDeckProgressSummary>& summary)
{
    QStringList parts{label(deck.studyOrderMode), label(deck.visibility)};
    if (deck.language)
        parts << label(*deck.language);
    if (summary)
        parts << QStringLiteral("%1/%2").arg(summary->masteredItems).arg(summary->totalItems);
    return parts.join(QStringLiteral("  "));
}

QString masteredPercentLabel(const VocabDeckProgressSummary& summary)
{
    // std::round rounds halves away from zero.
    const auto percent = static_cast<long long>(std::round(summary.masteryRatio() * 100.0));
    // A ratio of 0.125 gives 12.5 and is shown as 13%.
    return QStringLiteral("%1% mastered").arg(percent);
}

QString deckItemTitle(const VocabDeckItem& item)
{
    // A lemma of blanks counts as missing, so the title is then the key alone, without leading
    // spaces.
    const QString lemma = trimmedOrEmpty(item.lemma);
    return lemma.isEmpty() ? item.strongsKey : lemma + QStringLiteral("  ") + item.strongsKey;
}

QString deckItemSubtitle(const VocabDeckItem& item)
{
    QStringList lines;
    for (const auto& part : {item.gloss, item.sampleReference}) {
        const QString text = trimmedOrEmpty(part);
        // Missing or blank parts are left out, so no empty line appears.
        if (!text.isEmpty())
            lines << text;
    }
    return lines.join(u'\n');
}

} // namespace zyv
