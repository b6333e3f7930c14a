/*
 * Decodes text versions and their word tokens from database rows, and supplies a built-in pair of
 * versions, one Hebrew and one Greek, that needs no database. Both routes yield the same
 * TextVersion type, so callers can treat them alike.
 */
#include "models/text_version.h"

#include "platform/records/row_fields.h"

namespace zyv {

TextVersion TextVersion::fromMap(const sql::Row& row)
{
    using namespace rowfields;
    constexpr const char* r = "text_versions";
    TextVersion v;
    v.versionId = requireText(row, "version_id", r);
    v.label = requireText(row, "label", r);
    v.shortLabel = requireText(row, "short_label", r);
    v.primaryLanguageCode = requireText(row, "primary_language_code", r);
    // Without a label the language code is shown instead, so the code has to be read before this
    // line.
    v.primaryLanguageLabel = optionalText(row, "primary_language_label", r).value_or(v.primaryLanguageCode);
    v.canonScope = requireText(row, "canon_scope", r);
    v.direction = requireText(row, "direction", r);
    v.morphologySystem = optionalText(row, "morphology_system", r);
    v.defaultColor = optionalText(row, "default_color", r);
    v.labelColor = optionalText(row, "label_color", r);
    v.primaryLanguageColor = optionalText(row, "primary_language_color", r);
    // A missing order reads as 0, which sorts ahead of the built-in versions' 1 and 2.
    v.sortOrder = static_cast<int>(optionalInteger(row, "sort_order", r).value_or(0));
    // On null the field keeps its initial value instead of becoming 0.
    if (auto corpus = optionalInteger(row, "corpus_id", r))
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
        // One colour serves the default, the label and the primary language alike.
        v.labelColor = QString::fromLatin1(colour);
        v.primaryLanguageColor = QString::fromLatin1(colour);
        v.sortOrder = order;
        // The sort order doubles as the corpus id, 1 for the Old Testament and 2 for the New.
        // Reordering these versions would therefore also point them at the wrong corpus, unless
        // the two values are first separated.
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

// The token's id and order must be present as integers but are then dropped, so a token does not
// know its own position; its place in the verse survives only in the sequence in which the caller
// keeps the rows.
VerseVersionToken VerseVersionToken::fromMap(const sql::Row& row)
{
    using namespace rowfields;
    constexpr const char* r = "version_source_tokens";
    VerseVersionToken t;
    t.surface = requireText(row, "surface", r);
    t.strongsKey = optionalText(row, "strongs_key", r);
    t.morphology = optionalText(row, "morphology", r);
    t.lemma = optionalText(row, "lemma", r);
    (void)requireInteger(row, "source_token_id", r);
    (void)requireInteger(row, "token_order", r);
    return t;
}

} // namespace zyv
