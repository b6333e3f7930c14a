#pragma once

#include "data/study_scope_filter.h"

#include <QString>

#include <optional>

namespace zyv {

// The proper-name and morphology rules: in-memory tests that run after the SQL.
bool isProperNameMorphology(const std::optional<QString>& code);
bool isProperNameMorphologyMarker(const QString& part);
QString lexicalPartOfSpeechCode(const QString& rest);
bool lexicalPartOfSpeechMatches(const QString& filterCode, const QString& entryCode);
bool matchesLexicalMorphology(const StudyScopeFilter& filter, const QString& morphology);
bool shouldKeepZeroLexicalCount(const StudyScopeFilter& filter);

} // namespace zyv
