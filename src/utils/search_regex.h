#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>

namespace zyv {

// A regular expression that a learner typed (or that the search built from a term), compiled by
// PCRE2 on QString's UTF-16 with the ECMAScript reading: `\w`, `\d` and `\s` stay ASCII, `\uHHHH`
// escapes, `[]` matches nothing, `$` only at the very end, no `\C`. Matching stops after a fixed
// amount of work, so no pattern can hold a search thread for long.
//
// One object is used by one thread at a time (it owns its match buffers); compile it once per
// batch of rows and reuse it.
class SearchRegex {
public:
    enum Flag {
        NoFlags = 0,
        Caseless = 1,
        Unicode = 2,   // whole code points, Unicode case folding
    };

    static constexpr int kMatchLimit = 1'000'000;

    // Fails with SearchFormatError carrying the engine's message when the pattern is invalid.
    SearchRegex(const QString& pattern, int flags);
    ~SearchRegex();
    SearchRegex(const SearchRegex&) = delete;
    SearchRegex& operator=(const SearchRegex&) = delete;

    // True when the pattern matches anywhere in `subject`. A pattern that exhausts its match,
    // depth or heap allowance fails with SearchFormatError and the "took too long" text.
    bool search(QStringView subject);

    int flags() const { return m_flags; }

private:
    struct Engine;
    std::unique_ptr<Engine> m_engine;
    int m_flags;
};

// The text with every ASCII punctuation character escaped, so that as a pattern it matches itself.
QString escapeSearchRegex(const QString& text);

// The substrings that every text a search pattern matches holds, as the folded search text spells
// them: the runs of plain letters and digits (ASCII ones lower-cased, Hebrew letters) at the
// pattern's top level, each run ending at anything else. Empty when the pattern has a top-level
// alternative, a construct the reading does not follow (option settings, verbs, \Q, letter
// escapes other than the simple classes and anchors) or no such run.
QStringList requiredRegexLiterals(const QString& pattern);

// Compiles each (pattern, flags) once and hands out the same object after that. Not shared between
// threads: every worker job builds its own.
class SearchRegexCache {
public:
    SearchRegex& get(const QString& pattern, int flags);

private:
    QHash<QString, std::shared_ptr<SearchRegex>> m_compiled;
};

} // namespace zyv
