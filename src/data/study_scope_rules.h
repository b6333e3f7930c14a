#pragma once

#include "data/study_scope_filter.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <optional>

namespace zyv {

// The proper-name and morphology rules: in-memory tests that run after the SQL.
bool isProperNameMorphology(const std::optional<QString>& code);
bool isProperNameMorphologyMarker(const QString& part);
QString lexicalPartOfSpeechCode(const QString& rest);
bool lexicalPartOfSpeechMatches(const QString& filterCode, const QString& entryCode);
bool matchesLexicalMorphology(const StudyScopeFilter& filter, const QString& morphology);

// matchesLexicalMorphology for the many rows of one filter: the filter's lists are read and its
// pattern compiled once, not once a row.
class LexicalMorphologyMatcher {
public:
    explicit LexicalMorphologyMatcher(const StudyScopeFilter& filter);
    bool matches(const QString& morphology) const;

private:
    QStringList m_languages;
    QStringList m_parts;
    std::optional<QRegularExpression> m_pattern;
    bool m_properOnly = false;
};

bool shouldKeepZeroLexicalCount(const StudyScopeFilter& filter);

} // namespace zyv
