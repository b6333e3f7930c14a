#pragma once

#include <QString>

#include <optional>

namespace zyv {

// Lexicon HTML with every verse reference tag turned into an in-app verse link, or into its bare
// text when the target names no verse we can resolve. Nothing else is changed.
QString sanitizeLexiconHtml(const std::optional<QString>& html);

// The verse link for a reference target such as "Gen.1.1", or none.
std::optional<QString> lexiconRefTarget(const QString& target);
// The three-character verse-link code for a book name as written in a target, or none.
std::optional<QString> lexiconBookCode(const QString& name);

// The entry HTML as plain text: line breaks and paragraph ends become newlines, tags go, the
// common entities are decoded and runs of blank lines collapse to one empty line.
QString plainLexiconText(const std::optional<QString>& html);

} // namespace zyv
