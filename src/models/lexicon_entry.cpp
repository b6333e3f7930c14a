/*
 * Builds a LexiconEntry from one row, where lexicon_id, corpus_id and dstr are required and the
 * other columns may be null.
 */
#include "models/lexicon_entry.h"

#include "platform/records/row_fields.h"

namespace zyv {

LexiconEntry LexiconEntry::fromMap(const sql::Row& row)
{
    using namespace rowfields;
    constexpr const char* r = "lexicon_entries";
    LexiconEntry e;
    e.lexiconId = requireInteger(row, "lexicon_id", r);
    e.corpusId = static_cast<int>(requireInteger(row, "corpus_id", r));
    // Kept optional, so an absent frequency stays distinct from a frequency of 0.
    e.dstrFreq = optionalInteger(row, "dstr_freq", r);
    e.dstr = requireText(row, "dstr", r);
    e.eStrong = optionalText(row, "e_strong", r);
    e.lemma = optionalText(row, "lemma", r);
    e.transliteration = optionalText(row, "transliteration", r);
    e.morphology = optionalText(row, "morphology", r);
    e.gloss = optionalText(row, "gloss", r);
    e.entryHtml = optionalText(row, "entry_html", r);
    e.root = optionalText(row, "root", r);
    e.synPattern = optionalText(row, "syn_pattern", r);
    e.diaPattern = optionalText(row, "dia_pattern", r);
    e.lxx = optionalText(row, "lxx", r);
    e.rootRegisterStatus = optionalText(row, "root_register_status", r);
    e.rootAnalysisDisplay = optionalText(row, "root_analysis_display", r);
    (void)optionalText(row, "root_register_latin", r);
    (void)optionalText(row, "root_analysis_kind", r);
    // Reached only when every column has passed, the two that are not kept included, so a caller
    // does not get a half-filled entry.
    return e;
}

} // namespace zyv
