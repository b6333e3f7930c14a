/*
 * Opens links and gives them a label and an icon name. To open one, the text is parsed and
 * resolved to a route target, an English verse is converted through a lookup, and the target is
 * then played as audio or pushed as a page. The asking widget is held by QPointer across the
 * waits, since it may be destroyed meanwhile. Labels and icon names need only the parsed link,
 * with no widget or resolver.
 */
#include "ui/app_link_navigator.h"

#include "ui/app_frame.h"
#include "ui/navigator.h"
#include "ui/service_container.h"
#include "ui/snack_bar.h"
#include "core/audio/audio_playback_service.h"
#include "core/audio/bible_audio_service.h"
#include "core/links/link_route_args.h"
#include "data/bible_repository.h"

#include <QPointer>
#include <QRegularExpression>
#include <QWidget>

namespace zyv {

namespace {

bool isEnglishVerseLink(const AppLink& link)
{
    // Four parts are a version, book, chapter and verse. The parts "Eng", "jhn", "3", "16" match;
    // a link of three parts has no version and does not.
    return link.type() == AppLinkType::verse && link.parts().size() == 4 &&
           link.parts()[0].trimmed().toLower() == QLatin1String("eng");
}

// Returns an empty function when there is no widget, frame or repository; englishVerseTarget then
// leaves the target unconverted.
AppLinkNavigator::EnglishReferenceLookup containerLookup(QWidget* context)
{
    auto* component = context ? AppFrame::of(context) : nullptr;
    auto* repository = component ? component->services().find<BibleRepository>() : nullptr;
    return repository ? AppLinkNavigator::lookupOf(repository) : AppLinkNavigator::EnglishReferenceLookup();
}

// Each step that cannot go on returns the target as it came. The parameters are values because
// targetForOpen returns before this coroutine has finished.
QCoro::Task<std::optional<AppLinkRouteTarget>> englishVerseTarget(std::optional<AppLinkRouteTarget> target,
                                                                   AppLinkNavigator::EnglishReferenceLookup lookup)
{
    if (!target)
        co_return target;
    const auto ref = routeArgumentAs<VerseReference>(target->argument);
    if (!ref || !lookup)
        co_return target;
    // The label without its "ENG" version prefix.
    QString label = ref->label;
    // For example, "ENG JHN 3:16" becomes "JHN 3:16".
    static const QRegularExpression engPrefix(QStringLiteral("^ENG\\s*"));
    label.remove(engPrefix);
    const auto internal = co_await lookup(ref->bookId, ref->chapter, ref->verse, label);
    if (!internal)
        co_return target;   // no mapping: the reader opens the unconverted reference
    co_return AppLinkRouteTarget{routes::read, QVariant::fromValue(*internal)};
}

// The navigator is taken by value, so the copy in the coroutine stays valid even if the caller's
// object is gone before the link has opened.
QCoro::Task<bool> openLink(AppLinkNavigator navigator, QPointer<QWidget> context, QString link)
{
    AppLinkNavigator::EnglishReferenceLookup lookup = navigator.englishLookup();
    // A lookup given to the navigator wins; the one from the window's services is only the
    // fallback.
    if (!lookup)
        lookup = containerLookup(context);
    const auto target = co_await navigator.targetForOpen(link, lookup);
    if (!context)
        co_return false;
    if (!target) {
        // A link pasted from outside can be any length: the message shows its start.
        const QString shown = link.size() > 200 ? link.left(200) + QChar(0x2026) : link;
        SnackBarHost::show(context, QStringLiteral("Unable to open link: ") + shown);
        co_return false;
    }
    co_return co_await AppLinkNavigator::openRouteTarget(context, *target);
}

QCoro::Task<> playAudio(QPointer<QWidget> context, AudioLinkTarget audio)
{
    auto* component = context ? AppFrame::of(context) : nullptr;
    auto* verses = component ? component->services().find<BibleAudioService>() : nullptr;
    auto* player = component ? component->services().find<AudioPlaybackService>() : nullptr;
    const QString missing = QStringLiteral("No audio metadata for ") + audio.audioId() + QLatin1Char('.');
    // Strong's recordings have no playback path here.
    if (audio.kind != AudioLinkKind::verse || !verses || !player) {
        if (context)
            SnackBarHost::show(context, missing);
        co_return;
    }
    std::optional<VerseAudioMetadata> metadata;
    QString failure;
    try {
        metadata = co_await verses->metadataForVerse(audio.bookId, audio.chapter, audio.verse);
        // If the widget went away while the metadata was loading, playback is not started.
        if (metadata && context)
            co_await player->playVerse(*metadata);
    } catch (const std::exception&) {
        // Names the recording by its metadata when the playback failed, or by the link's own id
        // when the metadata could not be loaded. The message is kept until the widget has been
        // checked below.
        failure = QStringLiteral("Unable to play audio: ") + (metadata ? metadata->id : audio.audioId()) + QLatin1Char('.');
    }
    if (!context)
        co_return;
    if (!failure.isEmpty())
        SnackBarHost::show(context, failure);
    else if (!metadata)
        SnackBarHost::show(context, missing);
}

// The parts "verse", "eng", "jhn", "3", "16" give "ENG JHN 3:16 audio"; with "grc" as the second
// part the prefix is dropped and the label is "JHN 3:16 audio". Links with too few parts show
// their URI.
QString audioLabel(const AppLink& link)
{
    const QStringList& p = link.parts();
    // Reads p[1], so it may be called only after the size checks below.
    auto prefix = [&p] {
        static const QStringList languages = {QStringLiteral("heb"), QStringLiteral("hebrew"), QStringLiteral("grc"),
                                              QStringLiteral("greek")};
        const QString ns = p[1].trimmed().toLower();
        return languages.contains(ns) ? QString() : p[1].toUpper() + QLatin1Char(' ');
    };
    auto number = [](const QString& part) {
        // A part that does not parse as an integer is shown as it stands.
        const auto value = parseLinkInteger(part);
        return value ? QString::number(*value) : part;
    };
    if (p.size() >= 5 && p[0] == QLatin1String("verse"))
        return prefix() + p[2].toUpper() + QLatin1Char(' ') + number(p[3]) + QLatin1Char(':') + number(p[4]) +
               QStringLiteral(" audio");
    if (p.size() >= 3 && p[0] == QLatin1String("strongs"))
        return prefix() + p[2].toUpper() + QStringLiteral(" audio");
    return link.uri().toString();
}

// The parts "holy-land", "old_city", "7" give "Holy Land: Old City (7)"; the third part is not
// turned into a title.
QString mapsLabel(const AppLink& link)
{
    const QStringList& p = link.parts();
    if (p.isEmpty())
        return QStringLiteral("Maps");
    if (p.size() == 1)
        return titleFromLinkId(p[0]);
    QString label = titleFromLinkId(p[0]) + QStringLiteral(": ") + titleFromLinkId(p[1]);
    if (p.size() >= 3)
        label += QStringLiteral(" (") + p[2] + QLatin1Char(')');
    return label;
}

} // namespace

// Only the first letter of each piece changes, and empty pieces are skipped:
// "first-steps__partTwo" gives "First Steps PartTwo".
QString titleFromLinkId(const QString& id)
{
    static const QRegularExpression separators(QStringLiteral("[-_]"));
    QStringList words;
    for (const QString& piece : id.split(separators, Qt::SkipEmptyParts))
        words << piece.left(1).toUpper() + piece.mid(1);
    return words.join(QLatin1Char(' '));
}

// Only the resolver's address is kept, so the resolver must outlive this navigator and its copies.
AppLinkNavigator::AppLinkNavigator(const AppLinkResolver& resolver, EnglishReferenceLookup englishLookup)
    : m_resolver(&resolver), m_englishLookup(std::move(englishLookup))
{
}

// The returned function holds the plain pointer: the repository must outlive each copy of it. A
// null repository gives an empty function.
AppLinkNavigator::EnglishReferenceLookup AppLinkNavigator::lookupOf(BibleRepository* repository)
{
    if (!repository)
        return {};
    return [repository](int bookId, int chapter, int verse, std::optional<QString> label) {
        return repository->internalReferenceForEnglishReference(bookId, chapter, verse, std::move(label));
    };
}

QCoro::Task<bool> AppLinkNavigator::open(QWidget* context, QString link) const
{
    return openLink(*this, QPointer<QWidget>(context), std::move(link));
}

// Not a coroutine itself: parsing and resolving are done when the call returns, and the returned
// task no longer uses this object.
QCoro::Task<std::optional<AppLinkRouteTarget>> AppLinkNavigator::targetForOpen(QString link,
                                                                               EnglishReferenceLookup lookup) const
{
    const auto parsed = AppLink::parse(link);
    // The value is passed as a parameter, not captured: the lambda is destroyed at the end of this
    // statement, and a coroutine reads captures through it, while parameters are copied into its
    // frame.
    if (!parsed)
        return [](std::optional<AppLinkRouteTarget> none) -> QCoro::Task<std::optional<AppLinkRouteTarget>> {
            co_return none;
        }(std::nullopt);
    auto target = m_resolver->resolveLink(*parsed);
    // The caller's lookup goes before the navigator's own.
    if (isEnglishVerseLink(*parsed))
        return englishVerseTarget(std::move(target), lookup ? std::move(lookup) : m_englishLookup);
    return [](std::optional<AppLinkRouteTarget> t) -> QCoro::Task<std::optional<AppLinkRouteTarget>> {
        co_return t;
    }(std::move(target));
}

QCoro::Task<bool> AppLinkNavigator::openRouteTarget(QWidget* context, AppLinkRouteTarget target)
{
    QPointer<QWidget> guard(context);
    if (target.routeName == routes::audio) {
        // Audio opens no page. The result is true once playAudio ends, even if it only showed a
        // message; an argument of another type goes on to the push below.
        if (auto audio = routeArgumentAs<AudioLinkTarget>(target.argument)) {
            co_await playAudio(guard, *audio);
            co_return true;
        }
    }
    // The context may be the navigator itself, so that is tried before searching from it.
    QPointer<Navigator> nav = qobject_cast<Navigator*>(context);
    if (!nav)
        nav = Navigator::of(context);
    if (!nav)
        co_return false;
    // The push runs up to showing the page before it waits for the page to close.
    const Route* before = nav->top();
    // The top route is compared right after the push and before the wait. Once the page has
    // closed, the old route can be on top again, and a page that was shown would look like one
    // that never opened.
    auto closed = nav->pushNamed(target.routeName, target.argument);
    const bool shown = nav && nav->top() != before;
    co_await std::move(closed);
    co_return shown;
}

// Text that does not parse, or a link with too few parts for its type, is mostly returned
// unchanged.
QString AppLinkNavigator::labelFor(const QString& text)
{
    const auto link = AppLink::parse(text);
    if (!link)
        return text;
    const QStringList& p = link->parts();
    switch (link->type()) {
    case AppLinkType::verse:
        if (p.size() == 3)
            return p[0].toUpper() + QLatin1Char(' ') + p[1] + QLatin1Char(':') + p[2];
        // The parts "grc", "jhn", "3", "16" give "GRC JHN 3:16", while "eng" as the version is
        // left out: "JHN 3:16".
        if (p.size() == 4) {
            const QString ref = p[1].toUpper() + QLatin1Char(' ') + p[2] + QLatin1Char(':') + p[3];
            if (p[0].toLower() == QLatin1String("eng"))
                return ref;
            return p[0].toUpper() + QLatin1Char(' ') + ref;
        }
        return text;
    case AppLinkType::strongs:
        return p.isEmpty() ? text : p[0].toUpper();
    case AppLinkType::game:
    case AppLinkType::course:
    case AppLinkType::achievement:
        return p.isEmpty() ? text : titleFromLinkId(p[0]);
    case AppLinkType::lesson:
        // The lesson id is the second part; the part before it is not shown.
        return p.size() >= 2 ? titleFromLinkId(p[1]) : text;
    case AppLinkType::forumTopic:
        return p.isEmpty() ? text : QStringLiteral("Topic ") + p[0];
    case AppLinkType::forumPost:
        // The post's id is the last part, whatever comes before it: "12", "40" gives "Post 40".
        return p.isEmpty() ? text : QStringLiteral("Post ") + p.last();
    case AppLinkType::vocabDeck:
        // The parts "shared", "basic-verbs" give "Shared deck: Basic Verbs"; without the leading
        // "shared", "basic-verbs" gives "Deck: Basic Verbs".
        if (p.size() >= 2 && p[0] == QLatin1String("shared"))
            return QStringLiteral("Shared deck: ") + titleFromLinkId(p[1]);
        return p.isEmpty() ? text : QStringLiteral("Deck: ") + titleFromLinkId(p[0]);
    case AppLinkType::word:
        if (p.size() == 2)
            return p[0].toUpper() + QStringLiteral(" word ") + p[1];
        return p.join(QLatin1Char('/'));
    case AppLinkType::audio:
        return audioLabel(*link);
    case AppLinkType::maps:
        return mapsLabel(*link);
    case AppLinkType::unknown:
        break;
    }
    return text;
}

// Text that is not a link and links of unknown type both get the general "link" icon, so the
// result is never empty.
QString AppLinkNavigator::iconFor(const QString& text)
{
    const auto link = AppLink::parse(text);
    if (!link)
        return QStringLiteral("link");
    switch (link->type()) {
    case AppLinkType::verse: return QStringLiteral("menu_book");
    case AppLinkType::strongs: return QStringLiteral("search");
    case AppLinkType::word: return QStringLiteral("abc");
    case AppLinkType::game: return QStringLiteral("sports_esports");
    case AppLinkType::course:
    case AppLinkType::lesson: return QStringLiteral("school");
    case AppLinkType::forumTopic:
    case AppLinkType::forumPost: return QStringLiteral("forum");
    case AppLinkType::vocabDeck: return QStringLiteral("style");
    case AppLinkType::achievement: return QStringLiteral("emoji_events");
    case AppLinkType::audio: return QStringLiteral("volume_up");
    case AppLinkType::maps: return QStringLiteral("public");
    case AppLinkType::unknown: break;
    }
    return QStringLiteral("link");
}

} // namespace zyv
