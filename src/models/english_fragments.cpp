/*
 * Builds a verse's English from its words in two steps: gather the fragments that are set, then
 * join them while dropping immediate repeats.
 */
#include "models/english_fragments.h"

#include "models/verse_word.h"

namespace zyv {

QString joinedEnglishFragments(const QStringList& fragments)
{
    QString out;
    QString previous;
    for (const QString& fragment : fragments) {
        const QString piece = fragment.simplified();
        // Blank pieces leave previous alone, so "the sky", "", "the sky" gives one "the sky".
        if (piece.isEmpty() || piece == previous)
            continue;
        if (!out.isEmpty())
            out += QLatin1Char(' ');
        out += piece;
        previous = piece;
    }
    return out;
}

QString joinedWebFragments(const std::vector<VerseWord>& words)
{
    QStringList fragments;
    fragments.reserve(static_cast<qsizetype>(words.size()));
    for (const VerseWord& word : words)
        if (word.webFragment)
            fragments << *word.webFragment;
    return joinedEnglishFragments(fragments);
}

} // namespace zyv
