#pragma once

#include "models/search_types.h"

#include <QChar>
#include <QString>
#include <QStringList>

#include <optional>

namespace zyv {

// How a query is cut into terms and how a term becomes a pattern. Pure functions over text: they
// run unchanged on the search worker threads. Texts compared with terms are folded with
// normalizeSearchText (utils/search_text.h).

// A term without its anchors: `^` in front means it must begin a word, `$` at the end that it
// must end one.
struct TermBoundary {
    QString term;
    bool anchoredEnd = false;
    bool anchoredStart = false;
};

// Trims; a leading `^` sets the start anchor, then a trailing `$` the end anchor.
TermBoundary termBoundary(const QString& term);

// The folded term with its pattern characters kept: `?` and `*` (when preserveWildcards), a `^`
// that opens the term, and `$` anywhere. "Ἀγάπ*" -> "αγαπ*", "a^b" -> "a b".
QString normalizeSearchTerm(const QString& term, bool preserveWildcards = true);
QString normalizePlainSearchTerm(const QString& term);

// The terms of a query (or phrase) for the options' pattern mode. Plain and wildcard split at
// whitespace, a Strong's key becomes its normalised key ("h0430" -> "H430"), anything else its
// normalised term; empty results are dropped. Regex gives the trimmed query alone (none when
// empty); one over 120 UTF-16 units, or one that does not compile, fails with SearchFormatError.
QStringList bibleSearchTerms(const QString& query, const BibleSearchOptions& options);

// The trimmed inside of a query that is one double-quoted phrase (no inner quote, at least one
// character between the quotes); none otherwise.
std::optional<QString> quotedPhrase(const QString& query);

// The words of the folded text.
QStringList searchTokens(const QString& text);

bool hasWildcard(const QString& term);

// The term as a pattern fragment: `?` is one non-blank character, `*` a run of them (maybe
// empty), everything else matches itself.
QString wildcardPattern(const QString& term);

// The pattern text "(?:pattern)", preceded by "(^|\s)" when it must start a word and followed by
// "(?=\s|$)" when it must end one; escaped first unless alreadyEscaped. Compile it with
// SearchRegex::Caseless | SearchRegex::Unicode.
QString advancedPattern(const QString& pattern, bool endsWord, bool startsWord, bool alreadyEscaped = false);

// Rewrites `[field = "value"]` into `field:"value"` and a comma before `field:` into a blank.
QString fieldSearchText(const QString& query);

// True when the rewritten query holds, at a word start, two or more ASCII letters and a colon.
bool hasQualifiedTerms(const QString& query);

// A term of the form `field:value`.
struct QualifiedTerm {
    QString field;   // lower case
    QString value;   // as written, quotes included; may be empty
};

// For two or more ASCII letters, a colon and any rest; none otherwise ("g:word" has one letter).
std::optional<QualifiedTerm> qualifiedTerm(const QString& term);

// The language letter (H, A or G, upper case) of a value that begins with an optional `^`, the
// letter in either case and a colon ("h:Ncmsa" -> 'H'); none otherwise.
std::optional<QChar> morphologyPrefix(const QString& value);

} // namespace zyv
