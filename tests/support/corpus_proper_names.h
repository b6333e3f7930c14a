#pragma once

// The lexicon keys of the real corpus that name a person or a place, read by the lexicon's own
// marks (Hebrew "Np", "Ng" and "n-pr-…", the Greek names the corpus tool marks "G:N-P"), for the
// tests that check a scope without proper nouns keeps them out of prompts and choices.
#include "platform/sqlite/database.h"
#include "support/game_page_harness.h"

#include <QRegularExpression>
#include <QSet>
#include <QString>

namespace zyv::test {

// "H0430" and "h430" alike as "H430"; a sense letter stays ("H2148A").
inline QString plainStrongKey(const QString& key)
{
    static const QRegularExpression shape(QStringLiteral("^([HGA])0*([0-9]+)([A-Za-z]?)$"));
    const auto m = shape.match(key.trimmed().toUpper());
    return m.hasMatch() ? m.captured(1) + m.captured(2) + m.captured(3) : key.trimmed().toUpper();
}

inline QSet<QString> realCorpusProperNameKeys()
{
    auto db = sql::Database::open(realCorpusPath(), {sql::OpenMode::ReadOnly});
    QSet<QString> keys;
    for (const auto& row : db->query(QStringLiteral(
             "SELECT dstr FROM lexicon_entries WHERE morphology GLOB '[HA]:N[pg]' OR morphology LIKE '%n-pr%' "
             "OR morphology = 'G:N-P'")))
        keys.insert(plainStrongKey(row.value(QStringLiteral("dstr")).toString()));
    return keys;
}

} // namespace zyv::test
