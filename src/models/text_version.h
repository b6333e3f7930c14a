#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace zyv {

namespace sql {
class Row;
}

// One text version of the corpus with its language and colours.
struct TextVersion {
    QString versionId;
    QString label;
    QString shortLabel;
    QString primaryLanguageCode;
    QString primaryLanguageLabel;   // the language code when the language has no row
    QString canonScope;
    QString direction;              // "rtl" or "ltr"
    std::optional<QString> morphologySystem;
    std::optional<QString> defaultColor;   // "#rrggbb"
    std::optional<QString> labelColor;
    std::optional<QString> primaryLanguageColor;
    int sortOrder = 0;
    std::optional<int> corpusId;

    static TextVersion fromMap(const sql::Row& row);
    // The two versions given when the corpus has no version tables: Hebrew Bible, Greek New Testament.
    static std::vector<TextVersion> fallbackVersions();
};

// One token of an ancient-version verse (a row of `version_source_tokens`).
struct VerseVersionToken {
    QString surface;
    std::optional<QString> strongsKey;
    std::optional<QString> morphology;
    std::optional<QString> lemma;

    // `source_token_id` and `token_order` must be integers; they are not kept.
    static VerseVersionToken fromMap(const sql::Row& row);
};

// One ancient-version verse shown beside a corpus verse.
struct VerseVersionText {
    QString versionId;
    QString shortLabel;
    QString languageCode;
    QString direction;
    QString text;
    std::vector<VerseVersionToken> tokens;
};

} // namespace zyv
