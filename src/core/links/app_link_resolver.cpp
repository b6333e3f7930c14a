/*
 * Decides which route a link opens and with what argument. resolve() parses the text and hands the
 * link to resolveLink(), which switches on its type; the helpers check the decoded parts and pack
 * them into the argument type of the route. A missing, blank or malformed required part gives no
 * target at all, not a partly filled one. Achievement links are the exception: they pass their
 * part on unchecked.
 */
#include "core/links/app_link_resolver.h"

#include "core/links/book_codes.h"
#include "core/links/link_route_args.h"
#include "models/verse_word.h"

namespace zyv {

namespace {

using Target = std::optional<AppLinkRouteTarget>;

// The argument travels in a QVariant under its exact type, so a change of type here must be
// matched where the route reads it. Left out, it is an invalid QVariant.
Target target(const QString& route, QVariant argument = {}) { return AppLinkRouteTarget{route, std::move(argument)}; }

// A book part: a code of the table, else one of the corpus's abbreviations, else a book number. Only the 66 books exist; any other number
// names nothing.
std::optional<int> bookIdFromPart(const QString& upperPart)
{
    // Expects upper-case text, which both callers supply. Numbers come last, so a part like "43"
    // is read as a book number only when neither lookup knows it.
    if (auto id = bookIdForCode(upperPart))
        return id;
    if (auto id = bookIdForCorpusAbbreviation(upperPart))
        return id;
    const auto number = parseLinkInteger(upperPart);
    if (number && isKnownBookId(*number))
        return number;
    return std::nullopt;
}

// Chapters and verses are counted from 1.
std::optional<int> positionFromPart(const QString& part)
{
    // The part is not trimmed: "3" and "+3" pass, while "0", "-3" and " 3" give none.
    const auto value = parseLinkInteger(part);
    if (value && *value >= 1)
        return value;
    return std::nullopt;
}

Target resolveVerse(const QStringList& parts)
{
    // The count alone tells the two forms apart: book/chapter/verse, or a version in front of
    // them.
    if (parts.size() != 3 && parts.size() != 4)
        return std::nullopt;
    std::optional<QString> version;
    int first = 0;
    if (parts.size() == 4) {
        version = parts[0].trimmed().toLower();
        if (version->isEmpty())
            return std::nullopt;
        // Shifts the three reads below past the version.
        first = 1;
    }
    const auto bookId = bookIdFromPart(parts[first].toUpper());
    const auto chapter = positionFromPart(parts[first + 1]);
    const auto verse = positionFromPart(parts[first + 2]);
    if (!bookId || !chapter || !verse)
        return std::nullopt;
    // Built from the id, so a book given by number or abbreviation still shows its code. Relies on
    // bookCodeForId() having a code for each id that bookIdFromPart() returns.
    QString label = QStringLiteral("%1 %2:%3").arg(*bookCodeForId(*bookId)).arg(*chapter).arg(*verse);
    // The label shows the version in upper case while versionId keeps it in lower case:
    // kjv/jhn/3/16 reads "KJV JHN 3:16" if the book's code is JHN.
    if (version)
        label = version->toUpper() + QLatin1Char(' ') + label;
    VerseReference ref;
    ref.bookId = *bookId;
    ref.chapter = *chapter;
    ref.verse = *verse;
    ref.label = label;
    ref.versionId = version;
    return target(routes::read, QVariant::fromValue(ref));
}

Target resolveWord(const QStringList& parts)
{
    QString idText;
    std::optional<QString> version;
    // One part is the word id; two are a version and the id. Any other count is refused.
    if (parts.size() == 1) {
        idText = parts[0].trimmed();
    } else if (parts.size() == 2) {
        version = parts[0].trimmed().toLower();
        idText = parts[1].trimmed();
        if (version->isEmpty())
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    // Read as 64 bits because buildWordAppLink() writes an int64_t; ids below 1 are refused.
    const auto wordId = parseLinkInteger64(idText);
    if (!wordId || *wordId <= 0)
        return std::nullopt;
    return target(routes::read, QVariant::fromValue(BibleWordReference{*wordId, version}));
}

// The first part, trimmed; none when there is none or it is blank.
std::optional<QString> firstId(const QStringList& parts)
{
    if (parts.isEmpty())
        return std::nullopt;
    const QString id = parts[0].trimmed();
    if (id.isEmpty())
        return std::nullopt;
    return id;
}

Target resolveLesson(const QStringList& parts)
{
    // Course id, then lesson id, then an optional start; further parts are ignored.
    if (parts.size() < 2)
        return std::nullopt;
    LessonRouteArgs args{parts[0].trimmed(), parts[1].trimmed(), std::nullopt};
    if (args.courseId.isEmpty() || args.lessonId.isEmpty())
        return std::nullopt;
    // c1/l2/90 starts at 90 seconds and 0 is allowed. A third part that is present but malformed
    // or negative refuses the whole link instead of being dropped.
    if (parts.size() >= 3) {
        const auto index = parseLinkInteger(parts[2].trimmed());
        if (!index || *index < 0)
            return std::nullopt;
        args.startSeconds = index;
    }
    return target(routes::learn, QVariant::fromValue(args));
}

Target resolveForumPost(const QStringList& parts)
{
    if (parts.isEmpty())
        return std::nullopt;
    // The post id is the last part. With t1/p9 the first field gets "t1"; with p9 alone it stays
    // empty, which is accepted, as only the post id is required.
    ForumPostRouteArgs args{parts.size() >= 2 ? parts[0].trimmed() : QString(), parts.last().trimmed()};
    if (args.postId.isEmpty())
        return std::nullopt;
    return target(routes::discuss, QVariant::fromValue(args));
}

Target resolveVocabDeck(const QStringList& parts)
{
    if (parts.isEmpty())
        return std::nullopt;
    VocabDeckRouteArgs args;
    // Checked before the plain id, so "shared" without a key gives none instead of a deck whose id
    // is "shared". Either sharedDeckKey or deckId is set here, not both.
    if (parts[0].trimmed().toLower() == QLatin1String("shared")) {
        if (parts.size() < 2 || parts[1].trimmed().isEmpty())
            return std::nullopt;
        args.sharedDeckKey = parts[1].trimmed();
    } else {
        const auto id = firstId(parts);
        if (!id)
            return std::nullopt;
        args.deckId = id;
    }
    return target(routes::vocabDecks, QVariant::fromValue(args));
}

Target resolveAudio(const QStringList& parts)
{
    // Both kinds need kind, version and one more part; a verse needs five in all:
    // verse/kjv/jhn/3/16.
    if (parts.size() < 3)
        return std::nullopt;
    const QString kind = parts[0].trimmed().toLower();
    const QString version = parts[1].trimmed().toLower();
    if (kind.isEmpty() || version.isEmpty())
        return std::nullopt;
    AudioLinkTarget audio;
    audio.version = version;
    if (kind == QLatin1String("verse")) {
        if (parts.size() < 5)
            return std::nullopt;
        // The book is trimmed here, but chapter and verse must come without blanks.
        const auto bookId = bookIdFromPart(parts[2].trimmed().toUpper());
        const auto chapter = positionFromPart(parts[3]);
        const auto verse = positionFromPart(parts[4]);
        if (!bookId || !chapter || !verse)
            return std::nullopt;
        audio.kind = AudioLinkKind::verse;
        audio.bookId = *bookId;
        audio.bookCode = *bookCodeForId(*bookId);
        audio.chapter = *chapter;
        audio.verse = *verse;
    } else if (kind == QLatin1String("strongs")) {
        audio.kind = AudioLinkKind::strongs;
        audio.strongsKey = parts[2].trimmed().toUpper();
        if (audio.strongsKey.isEmpty())
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    return target(routes::audio, QVariant::fromValue(audio));
}

Target resolveMaps(const QStringList& parts)
{
    if (parts.isEmpty())
        return target(routes::maps, QVariant::fromValue(HistoricalMapRouteArgs::explorer()));
    const auto kind = historicalMapTargetKindFromName(parts[0].trimmed().toLower());
    if (!kind || *kind == HistoricalMapTargetKind::explorer || parts.size() < 2)
        return std::nullopt;
    HistoricalMapRouteArgs args;
    args.kind = *kind;
    args.entityId = parts[1].trimmed();
    if (args.entityId->isEmpty())
        return std::nullopt;
    // The year may be negative, as no lower bound is set. One that is not a whole number refuses
    // the link, and an absent one leaves fallbackYear as it was.
    if (parts.size() >= 3) {
        const auto year = parseLinkInteger(parts[2]);
        if (!year)
            return std::nullopt;
        args.fallbackYear = year;
    }
    args.openDetails = true;
    return target(routes::maps, QVariant::fromValue(args));
}

} // namespace

const AppLinkResolver& AppLinkResolver::instance()
{
    static const AppLinkResolver resolver;
    return resolver;
}

std::optional<AppLinkRouteTarget> AppLinkResolver::resolve(const QString& text) const
{
    // A text that is no zyv link and a link that leads nowhere both give none; callers cannot tell
    // them apart by the result.
    const auto link = AppLink::parse(text);
    if (!link)
        return std::nullopt;
    return resolveLink(*link);
}

std::optional<AppLinkRouteTarget> AppLinkResolver::resolveLink(const AppLink& link) const
{
    const QStringList& parts = link.parts();
    switch (link.type()) {
    case AppLinkType::verse:
        return resolveVerse(parts);
    case AppLinkType::strongs: {
        if (parts.isEmpty())
            return std::nullopt;
        // Upper-cased so that g26 and G26 ask for the same entry; the argument is a plain QString,
        // not a struct.
        const QString key = parts[0].trimmed().toUpper();
        if (key.isEmpty())
            return std::nullopt;
        return target(routes::lexicon, key);
    }
    case AppLinkType::word:
        return resolveWord(parts);
    case AppLinkType::game:
        if (auto id = firstId(parts))
            return target(routes::game, QVariant::fromValue(GameRouteArgs{*id}));
        return std::nullopt;
    case AppLinkType::course:
        if (auto id = firstId(parts))
            return target(routes::learn, QVariant::fromValue(CourseRouteArgs{*id}));
        return std::nullopt;
    case AppLinkType::lesson:
        return resolveLesson(parts);
    case AppLinkType::forumTopic:
        if (auto id = firstId(parts))
            return target(routes::discuss, QVariant::fromValue(ForumTopicRouteArgs{*id}));
        return std::nullopt;
    case AppLinkType::forumPost:
        return resolveForumPost(parts);
    case AppLinkType::vocabDeck:
        return resolveVocabDeck(parts);
    case AppLinkType::achievement:
        // Opens home even without a part. The part is passed as it stands, neither trimmed nor
        // checked for blanks.
        return target(routes::home, parts.isEmpty() ? QVariant() : QVariant(parts[0]));
    case AppLinkType::audio:
        return resolveAudio(parts);
    case AppLinkType::maps:
        return resolveMaps(parts);
    // Listed by name instead of a default label, so compilers that check enum switches can point
    // out a new type left unhandled.
    case AppLinkType::unknown:
        break;
    }
    return std::nullopt;
}

} // namespace zyv
