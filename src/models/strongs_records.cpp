/*
 * Decodes Strong's summaries, forms and verse references from database rows, and pools forms that
 * differ only in cantillation. A form's references are decoded separately and handed to
 * StrongsForm::fromMap, so they have to be read first. Pooling then works on finished forms: it
 * groups them, merges each group under its most frequent member, and sorts the merged forms by
 * their summed frequency.
 */
#include "models/strongs_records.h"

#include "platform/records/row_fields.h"

#include <QHash>

#include <algorithm>
#include <map>
#include <tuple>

namespace zyv {

StrongsSummary StrongsSummary::fromMap(const sql::Row& row)
{
    using namespace rowfields;
    constexpr const char* r = "strongs_summary";
    StrongsSummary s;
    s.strongsKey = requireText(row, "strongs_key", r);
    s.corpusId = static_cast<int>(requireInteger(row, "corpus_id", r));
    s.totalFrequency = requireInteger(row, "total_frequency", r);
    (void)optionalInteger(row, "lexicon_id", r);
    s.lemma = optionalText(row, "lemma", r);
    s.transliteration = optionalText(row, "transliteration", r);
    s.gloss = optionalText(row, "gloss", r);
    s.root = optionalText(row, "root", r);
    s.synPattern = optionalText(row, "syn_pattern", r);
    s.diaPattern = optionalText(row, "dia_pattern", r);
    return s;
}

StrongsSummary StrongsSummary::fromSummaryStatement(const sql::Statement& stmt)
{
    using namespace rowfields;
    constexpr const char* r = "strongs_summary";
    StrongsSummary s;
    // Columns are read by position, so a column added or moved in the query shifts the numbers
    // here; the list must stay in step with the order given in the header.
    s.strongsKey = requireText(stmt, 0, "strongs_key", r);
    s.corpusId = static_cast<int>(requireInteger(stmt, 1, "corpus_id", r));
    s.totalFrequency = requireInteger(stmt, 2, "total_frequency", r);
    // A null lexicon id is accepted; only a value that is present has to pass the integer check.
    if (stmt.columnType(3) != sql::ColumnType::null)
        (void)requireInteger(stmt, 3, "lexicon_id", r);
    s.lemma = optionalText(stmt, 4, "lemma", r);
    s.transliteration = optionalText(stmt, 5, "transliteration", r);
    s.gloss = optionalText(stmt, 6, "gloss", r);
    s.root = optionalText(stmt, 7, "root", r);
    s.synPattern = optionalText(stmt, 8, "syn_pattern", r);
    s.diaPattern = optionalText(stmt, 9, "dia_pattern", r);
    return s;
}

StrongsFormRef StrongsFormRef::fromMap(const sql::Row& row)
{
    using namespace rowfields;
    constexpr const char* r = "strongs_form_refs";
    StrongsFormRef ref;
    ref.bookId = static_cast<int>(requireInteger(row, "book_id", r));
    ref.chapter = static_cast<int>(requireInteger(row, "chapter", r));
    ref.verse = static_cast<int>(requireInteger(row, "verse", r));
    ref.refText = requireText(row, "ref_text", r);
    ref.occurrenceCountInVerse = requireInteger(row, "occurrence_count_in_verse", r);
    return ref;
}

VerseReference StrongsFormRef::reference() const
{
    // The label is the stored reference text, not one rebuilt from the numbers.
    return VerseReference{bookId, chapter, verse, refText, std::nullopt, std::nullopt};
}

StrongsForm StrongsForm::fromMap(const sql::Row& row, std::vector<StrongsFormRef> refs)
{
    using namespace rowfields;
    constexpr const char* r = "strongs_forms";
    StrongsForm f;
    f.formId = requireInteger(row, "form_id", r);
    f.formText = requireText(row, "form_text", r);
    f.transliteration = optionalText(row, "transliteration", r);
    f.morphology = optionalText(row, "morphology", r);
    // Taken from the row as it stands, not recounted from the references passed in.
    f.frequency = requireInteger(row, "frequency", r);
    (void)optionalText(row, "strongs_key", r);
    f.refs = std::move(refs);
    return f;
}

QString withoutCantillation(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // Vowel points start at U+05B0, just past this range, and so are kept. Testing single
        // UTF-16 units is enough, because surrogates lie far outside the range and pairs pass
        // through whole.
        if (c.unicode() < 0x0591 || c.unicode() > 0x05AF)
            out.append(c);
    }
    return out;
}

std::vector<StrongsForm> pooledStrongsForms(const std::vector<StrongsForm>& forms)
{
    // Groups in order of their first member; NUL separates text and code (it occurs in neither).
    std::vector<std::vector<const StrongsForm*>> groups;
    // Maps a key to an index into groups rather than to a pointer, because groups may reallocate
    // as it grows.
    QHash<QString, size_t> groupOf;
    for (const auto& form : forms) {
        // A missing morphology code and an empty one give the same key, so such forms are pooled
        // together.
        const QString key = withoutCantillation(form.formText) + QChar(0) + form.morphology.value_or(QString());
        auto it = groupOf.constFind(key);
        if (it == groupOf.constEnd()) {
            groupOf.insert(key, groups.size());
            groups.push_back({&form});
        } else {
            groups[*it].push_back(&form);
        }
    }

    std::vector<StrongsForm> pooled;
    pooled.reserve(groups.size());
    for (auto& members : groups) {
        // The first member after sorting is the leader. Stability matters for ties: of two members
        // with equal frequency, the one that came first in the input leads.
        std::stable_sort(members.begin(), members.end(),
                         [](const StrongsForm* a, const StrongsForm* b) { return a->frequency > b->frequency; });
        const StrongsForm& leader = *members.front();
        // Keyed by book, chapter and verse, so the merged references come out in that numeric
        // order whatever order the members held them in.
        std::map<std::tuple<int, int, int>, StrongsFormRef> merged;
        int64_t frequency = 0;
        for (const StrongsForm* member : members) {
            frequency += member->frequency;
            for (const auto& ref : member->refs) {
                // Inserts a copy for a verse not yet seen; otherwise the existing entry is left
                // alone and added to below. Members with frequencies 5 and 3 that occur 2 times
                // and once in the same verse give a frequency of 8 and one reference with a count
                // of 3.
                auto [it, inserted] = merged.try_emplace(std::make_tuple(ref.bookId, ref.chapter, ref.verse), ref);
                if (!inserted) {
                    it->second.occurrenceCountInVerse += ref.occurrenceCountInVerse;
                    // The last member visited sets the text, which is the least frequent one
                    // containing this verse.
                    it->second.refText = ref.refText;
                }
            }
        }
        StrongsForm out;
        // Id, transliteration and morphology come from the leader alone; a transliteration it
        // lacks is not filled in from another member. The text is stripped even when the group has
        // a single member.
        out.formId = leader.formId;
        out.formText = withoutCantillation(leader.formText);
        out.transliteration = leader.transliteration;
        out.morphology = leader.morphology;
        out.frequency = frequency;
        out.refs.reserve(merged.size());
        for (auto& [key, ref] : merged)
            out.refs.push_back(std::move(ref));
        pooled.push_back(std::move(out));
    }
    // Summing can change the ranking, so the groups need sorting again: 5 and 3 pooled to 8
    // overtake a lone form with 6.
    std::stable_sort(pooled.begin(), pooled.end(),
                     [](const StrongsForm& a, const StrongsForm& b) { return a.frequency > b.frequency; });
    return pooled;
}

} // namespace zyv
