/*
 * Maps each candidate source to the fixed text stored with a card; changing a text would leave
 * cards already saved under the old one.
 */
#include "core/user_data/vocab_deck_candidate.h"

namespace zyv {

QString toWireId(VocabDeckCandidateSource value)
{
    switch (value) {
    case VocabDeckCandidateSource::read: return QStringLiteral("read");
    case VocabDeckCandidateSource::lexicon: return QStringLiteral("lexicon");
    case VocabDeckCandidateSource::search: return QStringLiteral("search");
    case VocabDeckCandidateSource::studyScope: return QStringLiteral("study_scope");
    case VocabDeckCandidateSource::maps: return QStringLiteral("maps");
    case VocabDeckCandidateSource::game: return QStringLiteral("game");
    case VocabDeckCandidateSource::csvImport: return QStringLiteral("csv_import");
    }
    // Reached only for a value outside the enumeration.
    return {};
}

} // namespace zyv
