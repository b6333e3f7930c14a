#include "models/text_version.h"

#include "models/corpus_row.h"

namespace zyv {

TextVersion TextVersion::fromMap(const sql::Row& row)
{
    using namespace corpusrow;
    constexpr const char* r = "text_versions";
    TextVersion v;
    v.versionId = requireText(row, r, "version_id");
    v.label = requireText(row, r, "label");
    v.shortLabel = requireText(row, r, "short_label");
    v.primaryLanguageCode = requireText(row, r, "primary_language_code");
    v.primaryLanguageLabel = optionalText(row, r, "primary_language_label").value_or(v.primaryLanguageCode);
    v.canonScope = requireText(row, r, "canon_scope");
    v.direction = requireText(row, r, "direction");
    v.morphologySystem = optionalText(row, r, "morphology_system");
    v.defaultColor = optionalText(row, r, "default_color");
    v.labelColor = optionalText(row, r, "label_color");
    v.primaryLanguageColor = optionalText(row, r, "primary_language_color");
    v.sortOrder = static_cast<int>(optionalInteger(row, r, "sort_order").value_or(0));
    if (auto corpus = optionalInteger(row, r, "corpus_id"))
        v.corpusId = static_cast<int>(*corpus);
    return v;
}

std::vector<TextVersion> TextVersion::fallbackVersions()
{
    auto make = [](const char* id, const char* label, const char* shortLabel, const char* code,
                   const char* language, const char* canon, const char* direction, const char* system,
                   const char* colour, int order) {
        TextVersion v;
        v.versionId = QLatin1String(id);
        v.label = QLatin1String(label);
        v.shortLabel = QLatin1String(shortLabel);
        v.primaryLanguageCode = QLatin1String(code);
        v.primaryLanguageLabel = QLatin1String(language);
        v.canonScope = QLatin1String(canon);
        v.direction = QLatin1String(direction);
        v.morphologySystem = QString::fromLatin1(system);
        v.defaultColor = QString::fromLatin1(colour);
        v.labelColor = QString::fromLatin1(colour);
        v.primaryLanguageColor = QString::fromLatin1(colour);
        v.sortOrder = order;
        v.corpusId = order;
        return v;
    };
    return {
        make("mt", "Hebrew Bible", "MT", "heb", "Hebrew", "old_testament", "rtl", "STEPBible Hebrew/Aramaic",
             "#0b2f6b", 1),
        make("gnt", "Greek New Testament", "GNT", "grc", "Greek", "new_testament", "ltr", "STEPBible Greek",
             "#8b1024", 2),
    };
}

VerseVersionToken VerseVersionToken::fromMap(const sql::Row& row)
{
    using namespace corpusrow;
    constexpr const char* r = "version_source_tokens";
    VerseVersionToken t;
    t.surface = requireText(row, r, "surface");
    t.strongsKey = optionalText(row, r, "strongs_key");
    t.morphology = optionalText(row, r, "morphology");
    t.lemma = optionalText(row, r, "lemma");
    (void)requireInteger(row, r, "source_token_id");
    (void)requireInteger(row, r, "token_order");
    return t;
}

} // namespace zyv
