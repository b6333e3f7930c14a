#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <optional>

namespace zyv {

struct VerseWord;

enum class AppLinkType {
    verse,
    strongs,
    word,
    game,
    course,
    lesson,
    forumTopic,
    forumPost,
    vocabDeck,
    achievement,
    audio,
    maps,
    unknown,
};

// "AppLinkType.verse" and so on.
QString toString(AppLinkType type);

// A parsed zyv:// link: the URI, its kind and the path parts after the host (percent-decoded).
// Every text that parses as a zyv URI gives one, also when its kind is unknown.
class AppLink {
public:
    AppLink(QUrl uri, AppLinkType type, QStringList parts)
        : m_uri(std::move(uri)), m_type(type), m_parts(std::move(parts))
    {
    }

    // Never fails: a text that is not a zyv URI gives none, and so does one longer than
    // kMaxLength (no link the app makes comes near it; a pasted megabyte is not parsed).
    static std::optional<AppLink> parse(const QString& text);
    static constexpr qsizetype kMaxLength = 64 * 1024;

    const QUrl& uri() const { return m_uri; }
    AppLinkType type() const { return m_type; }
    const QStringList& parts() const { return m_parts; }

private:
    QUrl m_uri;
    AppLinkType m_type;
    QStringList m_parts;
};

// Percent-encoding of a URI component: letters, digits and - _ . ! ~ * ' ( ) stay.
QString encodeLinkComponent(const QString& text);

QString buildVerseAppLink(const QString& bookCode, int chapter, int verse);
QString buildStrongsAppLink(const QString& strongsKey);
QString buildWordAppLink(const VerseWord& word);
QString buildWordAppLink(int64_t wordId);
QString buildSharedVocabDeckAppLink(const QString& sharedDeckKey);

// A whole decimal integer with an optional sign (ASCII digits, no blanks) that fits the type;
// anything else gives none.
std::optional<int64_t> parseLinkInteger64(const QString& text);
std::optional<int> parseLinkInteger(const QString& text);

} // namespace zyv
