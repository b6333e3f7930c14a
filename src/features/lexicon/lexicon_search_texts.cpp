/*
 * Turns search modes, settings, snapshots and errors into the labels and sentences that the search
 * screen shows. One pair of switches translates between screen modes and engine modes, and the
 * label functions feed optionsSummary, which joins their texts into one description of a search.
 * friendlyFailure takes the other path, from a caught exception to one short sentence. Nothing
 * here keeps state, so the functions can be called in any order and each result depends on the
 * arguments or the settings object alone.
 */
#include "features/lexicon/lexicon_search_texts.h"

#include "platform/http/network_errors.h"
#include "data/app_database.h"
#include "data/remote_bible_repository.h"
#include "platform/records/record_error.h"
#include "platform/sqlite/database.h"

namespace zyv {

// The names differ in one place: the screen's bible mode is the engine's words mode. screenMode is
// the exact inverse, so a mode survives the round trip, and a new mode has to be added to both.
SearchMode engineMode(LexiconSearchMode mode)
{
    switch (mode) {
    case LexiconSearchMode::lexicon: return SearchMode::lexicon;
    case LexiconSearchMode::bible: return SearchMode::words;
    case LexiconSearchMode::verses: return SearchMode::verses;
    }
    // Reached only by a value that is none of the enumerators, such as one cast from an integer.
    // The return keeps such a call from running off the end of the function.
    return SearchMode::lexicon;
}

LexiconSearchMode screenMode(SearchMode mode)
{
    switch (mode) {
    case SearchMode::lexicon: return LexiconSearchMode::lexicon;
    case SearchMode::words: return LexiconSearchMode::bible;
    case SearchMode::verses: return LexiconSearchMode::verses;
    }
    return LexiconSearchMode::lexicon;
}

QString modeLabel(LexiconSearchMode mode)
{
    switch (mode) {
    case LexiconSearchMode::lexicon: return QStringLiteral("Lexicon");
    case LexiconSearchMode::bible: return QStringLiteral("Words");
    case LexiconSearchMode::verses: return QStringLiteral("Verses");
    }
    return {};
}

// Two flags back one answer so that the Strong's field keeps its own choice. With the defaults,
// field all gives true, a switch to strongs gives false, and a switch back gives true again,
// because neither flag overwrites the other.
bool LexiconSearchSettings::onePerStrongs() const
{
    switch (bibleField) {
    case BibleSearchField::strongs: return distinctStrongsForStrongs;
    case BibleSearchField::all:
    case BibleSearchField::morphology: return distinctStrongs;
    // These fields never group, whatever the two flags hold.
    case BibleSearchField::original:
    case BibleSearchField::translation: return false;
    }
    return false;
}

std::optional<bool> LexiconSearchSettings::onePerStrongsChipValue() const
{
    // The field is tested first because onePerStrongs() returns false both for a chip that is off
    // and for a field without a chip. The empty optional keeps the two cases apart.
    if (bibleField == BibleSearchField::original || bibleField == BibleSearchField::translation)
        return std::nullopt;
    return onePerStrongs();
}

QString fieldSummaryLabel(LexiconSearchField field)
{
    switch (field) {
    case LexiconSearchField::all: return QStringLiteral("All fields");
    case LexiconSearchField::strongs: return QStringLiteral("Strong's");
    case LexiconSearchField::lemma: return QStringLiteral("Lemma");
    case LexiconSearchField::gloss: return QStringLiteral("Gloss");
    case LexiconSearchField::morphology: return QStringLiteral("Morphology");
    case LexiconSearchField::definition: return QStringLiteral("Definition");
    case LexiconSearchField::contains: return QStringLiteral("Contains");
    }
    return {};
}

// The overloads share one name, so the type of the settings field picks the label set.
QString fieldSummaryLabel(BibleSearchField field)
{
    switch (field) {
    case BibleSearchField::all: return QStringLiteral("All fields");
    case BibleSearchField::strongs: return QStringLiteral("Strong's");
    case BibleSearchField::original: return QStringLiteral("Hebrew/Greek");
    case BibleSearchField::translation: return QStringLiteral("Translation");
    case BibleSearchField::morphology: return QStringLiteral("Morphology");
    }
    return {};
}

QString fieldSummaryLabel(VerseSearchField field)
{
    switch (field) {
    case VerseSearchField::all: return QStringLiteral("All fields");
    case VerseSearchField::english: return QStringLiteral("English");
    case VerseSearchField::hebrew: return QStringLiteral("Hebrew");
    case VerseSearchField::greek: return QStringLiteral("Greek");
    case VerseSearchField::strongs: return QStringLiteral("Strong's");
    }
    return {};
}

QString scopeSummaryLabel(BibleScopeMode scope, const std::optional<QString>& customScope)
{
    switch (scope) {
    case BibleScopeMode::all: return QStringLiteral("All Bible");
    case BibleScopeMode::oldTestament: return QStringLiteral("Old Testament");
    case BibleScopeMode::newTestament: return QStringLiteral("New Testament");
    case BibleScopeMode::currentBook: return QStringLiteral("Current book");
    case BibleScopeMode::currentChapter: return QStringLiteral("Current chapter");
    // Only an absent custom scope gets the generic name; a present text is used as it stands.
    case BibleScopeMode::custom: return customScope ? *customScope : QStringLiteral("Custom scope");
    }
    return {};
}

QString matchModeLabel(BibleSearchMatchMode mode)
{
    switch (mode) {
    case BibleSearchMatchMode::partial: return QStringLiteral("Partial");
    case BibleSearchMatchMode::wholeWord: return QStringLiteral("Whole word");
    case BibleSearchMatchMode::everyWord: return QStringLiteral("Every word");
    case BibleSearchMatchMode::exact: return QStringLiteral("Exact");
    }
    return {};
}

QString patternModeLabel(BibleSearchPatternMode mode)
{
    switch (mode) {
    case BibleSearchPatternMode::plain: return QStringLiteral("Plain text");
    case BibleSearchPatternMode::wildcard: return QStringLiteral("Wildcards");
    case BibleSearchPatternMode::regex: return QStringLiteral("Regex");
    }
    return {};
}

QString snapshotUnit(const SearchSnapshot& snapshot)
{
    switch (snapshot.mode()) {
    case SearchMode::lexicon: return QStringLiteral("entries");
    // Grouping is read from the snapshot, not from the current settings, so the unit still fits
    // the counted rows after the user changes the setting.
    case SearchMode::words: return snapshot.distinctStrongs() ? QStringLiteral("Strong's groups") : QStringLiteral("words");
    case SearchMode::verses: return QStringLiteral("verses");
    }
    return {};
}

QString snapshotTotalUnit(const SearchSnapshot& snapshot)
{
    // Zero takes the plural like any other count but one: "0 entries", "1 entry", "2 entries".
    if (snapshot.total() != 1)
        return snapshotUnit(snapshot);
    switch (snapshot.mode()) {
    case SearchMode::lexicon: return QStringLiteral("entry");
    case SearchMode::words: return snapshot.distinctStrongs() ? QStringLiteral("Strong's group") : QStringLiteral("word");
    case SearchMode::verses: return QStringLiteral("verse");
    }
    return {};
}

// With default settings, Words mode gives "Words · All fields · All Bible · One per Strong's",
// while Lexicon mode gives just "Lexicon · All fields".
QString optionsSummary(LexiconSearchMode mode, const LexiconSearchSettings& s, bool within, const SearchSnapshot* current)
{
    QStringList parts{modeLabel(mode)};
    switch (mode) {
    case LexiconSearchMode::lexicon: parts << fieldSummaryLabel(s.lexiconField); break;
    case LexiconSearchMode::bible: parts << fieldSummaryLabel(s.bibleField); break;
    case LexiconSearchMode::verses: parts << fieldSummaryLabel(s.verseField); break;
    }
    // Lexicon mode names a scope only with Advanced on. With Advanced off, a scope chosen earlier
    // may still sit in the settings, so scopeMode must not be read here.
    if (mode != LexiconSearchMode::lexicon || s.advanced)
        parts << (s.advanced ? scopeSummaryLabel(s.scopeMode, s.customScope) : scopeSummaryLabel(BibleScopeMode::all, {}));
    if (s.advanced)
        parts << matchModeLabel(s.matchMode) << patternModeLabel(s.patternMode);
    // The mode test is needed because onePerStrongs() looks at the Words field alone and would
    // also be true in the other modes with default settings.
    if (mode == LexiconSearchMode::bible && s.onePerStrongs())
        parts << QStringLiteral("One per Strong's");
    // Both conditions count, since current may be null while the switch is on. A words snapshot
    // without grouping and with a total of 12 gives "Within 12 previous words".
    if (within && current)
        parts << QStringLiteral("Within %1 previous %2").arg(current->total()).arg(snapshotTotalUnit(*current));
    return parts.join(QStringLiteral(" \u00B7 "));
}

QString friendlyFailure(std::exception_ptr error)
{
    const QString tooLong = QStringLiteral("The search took too long. Try fewer terms, simplify the pattern, or narrow the scope.");
    const QString unreadable = QStringLiteral("Search data could not be read. Retry the search.");
    const QString unreachable = QStringLiteral("Could not reach the search service. Check your connection and retry.");
    const QString stale = QStringLiteral("Previous results are no longer available. Turn off Within results and search again.");
    const QString unexpected = QStringLiteral("An unexpected problem interrupted the search. Please retry.");
    // Types decide first; the message is read only where one type carries several meanings.
    try {
        // Rethrowing brings back the exception's real type for the clauses below. The pointer must
        // hold an exception, as rethrowing a null one is undefined. Clauses are tried from the
        // top, so a derived type must stand above its base.
        std::rethrow_exception(error);
    } catch (const SearchFormatError& e) {
        const QString t = e.message().toLower();
        // Timeouts are tested before the wider words below: "Range scan took too long" also
        // contains "range", but must give the timeout text.
        if (t.contains(u"took too long") || t.contains(u"timeout"))
            return tooLong;
        // These messages reach the user unchanged, in their original case rather than the lowered
        // copy, so the wording at the throw site is screen text.
        if (t.contains(u"reference") || t.contains(u"range") || t.contains(u"bible book")
            || t.contains(u"chapter and verse numbers"))
            return e.message();
        return QStringLiteral("The search pattern could not be read. Check its syntax or try plain text.");
    } catch (const SearchStateError& e) {
        const QString t = e.message().toLower();
        // Matches on parts of the message, so rewording it where it is thrown can turn this case
        // into the unexpected one.
        if (t.contains(u"expired") || t.contains(u"data changed") || t.contains(u"no longer"))
            return stale;
        return unexpected;
    } catch (const sql::SqliteError&) {
        return unreadable;
    } catch (const RecordError&) {
        return unreadable;
    } catch (const CorpusFileError&) {
        return unreadable;
    } catch (const ZYVNetworkException&) {
        return unreachable;
    } catch (const RemoteBibleRepositoryException& e) {
        const QString t = e.message().toLower();
        // The order of the three tests decides mixed messages: "Connection took too long" counts
        // as a timeout and "Connection expired" as stale results, though both contain
        // "connection".
        if (t.contains(u"took too long") || t.contains(u"timeout"))
            return tooLong;
        if (t.contains(u"expired") || t.contains(u"data changed"))
            return stale;
        if (t.contains(u"socket") || t.contains(u"connection") || t.contains(u"request failed"))
            return unreachable;
        return unexpected;
    } catch (...) {
        // Also takes exceptions that do not derive from std::exception, so every thrown type ends
        // in a text.
        return unexpected;
    }
}

} // namespace zyv
