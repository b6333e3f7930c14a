/*
 * Turns zyv texts into typed links and writes such texts from ids. AppLink::parse() checks the
 * text, cuts the path into decoded parts and takes the kind from the host, or from the first part
 * when there is no host. Forum and map hosts are recast before typeForHost() is asked, so several
 * spellings end in one kind with the same parts. The build functions trim and encode the texts
 * they insert, and the strict integer parsers serve code that reads numbers out of parts.
 */
#include "core/links/app_link.h"

#include "models/verse_word.h"

#include <QHash>

#include <limits>

namespace zyv {

namespace {

AppLinkType typeForHost(const QString& host)
{
    // Keys are lower case and matched exactly. A host taken from the path keeps its case, so
    // zyv:Verse/JHN/3/16 finds no entry and becomes unknown.
    static const QHash<QString, AppLinkType> table = {
        {QStringLiteral("verse"), AppLinkType::verse},
        {QStringLiteral("strongs"), AppLinkType::strongs},
        {QStringLiteral("word"), AppLinkType::word},
        {QStringLiteral("game"), AppLinkType::game},
        {QStringLiteral("course"), AppLinkType::course},
        {QStringLiteral("lesson"), AppLinkType::lesson},
        {QStringLiteral("topic"), AppLinkType::forumTopic},
        {QStringLiteral("post"), AppLinkType::forumPost},
        {QStringLiteral("deck"), AppLinkType::vocabDeck},
        {QStringLiteral("vocab-deck"), AppLinkType::vocabDeck},
        {QStringLiteral("vocab_deck"), AppLinkType::vocabDeck},
        {QStringLiteral("achievement"), AppLinkType::achievement},
        {QStringLiteral("audio"), AppLinkType::audio},
        {QStringLiteral("maps"), AppLinkType::maps},
    };
    return table.value(host, AppLinkType::unknown);
}

bool isMapKindHost(const QString& host)
{
    static const QStringList kinds = {QStringLiteral("place"), QStringLiteral("event"), QStringLiteral("period"),
                                      QStringLiteral("person"), QStringLiteral("route"), QStringLiteral("region")};
    return kinds.contains(host);
}

} // namespace

QString toString(AppLinkType type)
{
    // Indexed by the enum's value: the names must stand in the order of AppLinkType, and a new
    // enumerator needs its name at the same position.
    static const char* const names[] = {"verse",     "strongs",   "word",        "game",  "course", "lesson", "forumTopic",
                                        "forumPost", "vocabDeck", "achievement", "audio", "maps",   "unknown"};
    return QStringLiteral("AppLinkType.") + QLatin1String(names[static_cast<int>(type)]);
}

std::optional<AppLink> AppLink::parse(const QString& text)
{
    // Measured before trimming, so surrounding blanks count towards the limit.
    if (text.size() > kMaxLength)
        return std::nullopt;
    const QUrl uri(text.trimmed(), QUrl::TolerantMode);
    if (!uri.isValid() || uri.scheme().compare(QLatin1String("zyv"), Qt::CaseInsensitive) != 0)
        return std::nullopt;

    // Split the encoded path so that an encoded "/" stays inside its part, then decode each part.
    QString path = uri.path(QUrl::FullyEncoded);
    // Without this, "/JHN/3/16" would split into an empty first part and shift the others. Only
    // one slash goes; doubled or trailing slashes still give empty parts.
    if (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    QStringList parts;
    if (!path.isEmpty()) {
        for (const QString& piece : path.split(QLatin1Char('/')))
            parts << QUrl::fromPercentEncoding(piece.toUtf8());
    }

    QString host = uri.host();   // lower-cased by the parser
    if (host.isEmpty() && !parts.isEmpty())
        host = parts.takeFirst();   // zyv:verse/... and zyv:///verse/...: compared as written

    if (host == QLatin1String("forum") && !parts.isEmpty()) {
        if (parts.first() == QLatin1String("topic")) {
            parts.removeFirst();
            return AppLink(uri, AppLinkType::forumTopic, parts);
        }
        if (parts.first() == QLatin1String("post")) {
            parts.removeFirst();
            return AppLink(uri, AppLinkType::forumPost, parts);
        }
    }
    if (isMapKindHost(host)) {
        parts.prepend(host);
        return AppLink(uri, AppLinkType::maps, parts);
    }
    return AppLink(uri, typeForHost(host), parts);
}

QString encodeLinkComponent(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("!*'()")));
}

QString buildVerseAppLink(const QString& bookCode, int chapter, int verse)
{
    return QStringLiteral("zyv://verse/%1/%2/%3").arg(encodeLinkComponent(bookCode.trimmed())).arg(chapter).arg(verse);
}

QString buildStrongsAppLink(const QString& strongsKey)
{
    // A slash in the key is written as %2F, so parse() keeps the key in one part.
    return QStringLiteral("zyv://strongs/") + encodeLinkComponent(strongsKey.trimmed());
}

QString buildWordAppLink(int64_t wordId) { return QStringLiteral("zyv://word/%1").arg(wordId); }

QString buildWordAppLink(const VerseWord& word) { return buildWordAppLink(word.wordId); }

QString buildSharedVocabDeckAppLink(const QString& sharedDeckKey)
{
    // The "shared" part marks what follows as a shared key; without it the key would be read as a
    // deck id.
    return QStringLiteral("zyv://deck/shared/") + encodeLinkComponent(sharedDeckKey.trimmed());
}

std::optional<int64_t> parseLinkInteger64(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    int i = 0;
    bool negative = false;
    if (text[0] == QLatin1Char('+') || text[0] == QLatin1Char('-')) {
        negative = text[0] == QLatin1Char('-');
        i = 1;
    }
    // A sign alone has no digits and is no number.
    if (i >= text.size())
        return std::nullopt;
    // Accumulate negatively so that the most negative value fits too.
    constexpr int64_t minValue = std::numeric_limits<int64_t>::min();
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        const int digit = c.unicode() - '0';
        // Tested before the step, as overflow itself is undefined. Division truncates towards
        // zero: at -922337203685477580 a digit 8 passes and gives exactly the minimum, while for 9
        // the bound is -922337203685477579 and the text is refused.
        if (value < (minValue + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // The minimum has no positive counterpart: 9223372036854775808 is refused, but the same
        // digits after a minus fit.
        if (value == minValue)
            return std::nullopt;
        value = -value;
    }
    return value;
}

std::optional<int> parseLinkInteger(const QString& text)
{
    const auto value = parseLinkInteger64(text);
    if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(*value);
}

} // namespace zyv
