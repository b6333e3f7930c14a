#include "models/strongs_records.h"

#include "models/corpus_row.h"

#include <QHash>

#include <algorithm>
#include <map>
#include <tuple>

namespace zyv {

StrongsSummary StrongsSummary::fromMap(const sql::Row& row)
{
    using namespace corpusrow;
    constexpr const char* r = "strongs_summary";
    StrongsSummary s;
    s.strongsKey = requireText(row, r, "strongs_key");
    s.corpusId = static_cast<int>(requireInteger(row, r, "corpus_id"));
    s.totalFrequency = requireInteger(row, r, "total_frequency");
    checkOptionalInteger(row, r, "lexicon_id");
    s.lemma = optionalText(row, r, "lemma");
    s.transliteration = optionalText(row, r, "transliteration");
    s.gloss = optionalText(row, r, "gloss");
    s.root = optionalText(row, r, "root");
    s.synPattern = optionalText(row, r, "syn_pattern");
    s.diaPattern = optionalText(row, r, "dia_pattern");
    return s;
}

StrongsFormRef StrongsFormRef::fromMap(const sql::Row& row)
{
    using namespace corpusrow;
    constexpr const char* r = "strongs_form_refs";
    StrongsFormRef ref;
    ref.bookId = static_cast<int>(requireInteger(row, r, "book_id"));
    ref.chapter = static_cast<int>(requireInteger(row, r, "chapter"));
    ref.verse = static_cast<int>(requireInteger(row, r, "verse"));
    ref.refText = requireText(row, r, "ref_text");
    ref.occurrenceCountInVerse = requireInteger(row, r, "occurrence_count_in_verse");
    return ref;
}

VerseReference StrongsFormRef::reference() const
{
    return VerseReference{bookId, chapter, verse, refText, std::nullopt, std::nullopt};
}

StrongsForm StrongsForm::fromMap(const sql::Row& row, std::vector<StrongsFormRef> refs)
{
    using namespace corpusrow;
    constexpr const char* r = "strongs_forms";
    StrongsForm f;
    f.formId = requireInteger(row, r, "form_id");
    f.formText = requireText(row, r, "form_text");
    f.transliteration = optionalText(row, r, "transliteration");
    f.morphology = optionalText(row, r, "morphology");
    f.frequency = requireInteger(row, r, "frequency");
    checkOptionalText(row, r, "strongs_key");
    f.refs = std::move(refs);
    return f;
}

QString withoutCantillation(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() < 0x0591 || c.unicode() > 0x05AF)
            out.append(c);
    }
    return out;
}

std::vector<StrongsForm> pooledStrongsForms(const std::vector<StrongsForm>& forms)
{
    // Groups in order of their first member; NUL separates text and code (it occurs in neither).
    std::vector<std::vector<const StrongsForm*>> groups;
    QHash<QString, size_t> groupOf;
    for (const auto& form : forms) {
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
        std::stable_sort(members.begin(), members.end(),
                         [](const StrongsForm* a, const StrongsForm* b) { return a->frequency > b->frequency; });
        const StrongsForm& leader = *members.front();
        std::map<std::tuple<int, int, int>, StrongsFormRef> merged;
        int64_t frequency = 0;
        for (const StrongsForm* member : members) {
            frequency += member->frequency;
            for (const auto& ref : member->refs) {
                auto [it, inserted] = merged.try_emplace(std::make_tuple(ref.bookId, ref.chapter, ref.verse), ref);
                if (!inserted) {
                    it->second.occurrenceCountInVerse += ref.occurrenceCountInVerse;
                    it->second.refText = ref.refText;
                }
            }
        }
        StrongsForm out;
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
    std::stable_sort(pooled.begin(), pooled.end(),
                     [](const StrongsForm& a, const StrongsForm& b) { return a.frequency > b.frequency; });
    return pooled;
}

} // namespace zyv
