#pragma once

#include <QString>

namespace zyv::corpus {

struct BuaBuaAssetsReport {
    int units = 0;            // of the inventory
    int withEntry = 0;        // units with a lexicon entry
    int catalogEntries = 0;
    int reviews = 0;          // units whose gloss another unit of their language shares
    int glossGroups = 0;
    int competingPrompts = 0; // lemma texts of a language with two or more glosses
    qsizetype catalogBytes = 0;
    qsizetype rulesBytes = 0;
};

// BUA-BUA's content catalog (v2_content_catalog.json) and source rules
// (v2_bua_bua_source_rules.json) from a built corpus and the baseline in `assetsDir`, written there.
BuaBuaAssetsReport writeBuaBuaAssets(const QString& corpusPath, const QString& assetsDir);

} // namespace zyv::corpus
