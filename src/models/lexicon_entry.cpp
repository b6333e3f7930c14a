#include "models/lexicon_entry.h"

#include "models/corpus_row.h"

namespace zyv {

LexiconEntry LexiconEntry::fromMap(const sql::Row& row)
{
    using namespace corpusrow;
    constexpr const char* r = "lexicon_entries";
    LexiconEntry e;
    e.lexiconId = requireInteger(row, r, "lexicon_id");
    e.corpusId = static_cast<int>(requireInteger(row, r, "corpus_id"));
    e.dstrFreq = optionalInteger(row, r, "dstr_freq");
    e.dstr = requireText(row, r, "dstr");
    e.eStrong = optionalText(row, r, "e_strong");
    e.lemma = optionalText(row, r, "lemma");
    e.transliteration = optionalText(row, r, "transliteration");
    e.morphology = optionalText(row, r, "morphology");
    e.gloss = optionalText(row, r, "gloss");
    e.entryHtml = optionalText(row, r, "entry_html");
    e.root = optionalText(row, r, "root");
    e.synPattern = optionalText(row, r, "syn_pattern");
    e.diaPattern = optionalText(row, r, "dia_pattern");
    e.lxx = optionalText(row, r, "lxx");
    e.rootRegisterStatus = optionalText(row, r, "root_register_status");
    e.rootAnalysisDisplay = optionalText(row, r, "root_analysis_display");
    checkOptionalText(row, r, "root_register_latin");
    checkOptionalText(row, r, "root_analysis_kind");
    return e;
}

} // namespace zyv
