#pragma once

#include "core/user_data/user_data_enums.h"

#include <QMetaType>
#include <QString>

#include <cstdint>
#include <optional>

// Route arguments that app links resolve to. Each belongs to the screen that reads it; they live
// here because the link resolver builds them and needs nothing else of those screens.

namespace zyv {

// "/game": one game.
struct GameRouteArgs {
    QString gameId;
    bool operator==(const GameRouteArgs&) const = default;
};

// "/learn": one course.
struct CourseRouteArgs {
    QString courseId;
    bool operator==(const CourseRouteArgs&) const = default;
};

// "/learn": one lesson of a course, optionally at a position.
struct LessonRouteArgs {
    QString courseId;
    QString lessonId;
    std::optional<int> startSeconds;   // where the video starts, in seconds
    bool operator==(const LessonRouteArgs&) const = default;
};

// "/discuss": one forum topic.
struct ForumTopicRouteArgs {
    QString topicId;
    bool operator==(const ForumTopicRouteArgs&) const = default;
};

// "/discuss": a topic at one post; the topic id may be empty.
struct ForumPostRouteArgs {
    QString topicId;
    QString postId;
    bool operator==(const ForumPostRouteArgs&) const = default;
};

// "/discuss": the topic about an app link, which the learner may start under the given title.
struct ForumLinkedTopicRouteArgs {
    QString appLink;
    QString title;
    bool operator==(const ForumLinkedTopicRouteArgs&) const = default;
};

// "/vocab-decks": a local deck or a shared deck; the resolver sets exactly one.
struct VocabDeckRouteArgs {
    std::optional<QString> deckId;
    std::optional<QString> sharedDeckKey;
    bool operator==(const VocabDeckRouteArgs&) const = default;
};

// "/forms-explorer": what to explore. Every field is optional; the screen takes the word first,
// then the key, then the lexicon entry. `reference` is only passed along, never shown.
struct FormsExplorerRouteArgs {
    std::optional<QString> strongsKey;
    std::optional<int64_t> lexiconId;
    std::optional<int64_t> wordId;
    std::optional<QString> reference;
    std::optional<QString> morphology;
    std::optional<BiblicalLanguage> language;

    // Whether there is anything to open: a key that is not blank, a word id or a lexicon id.
    bool canOpen() const;
    bool operator==(const FormsExplorerRouteArgs&) const = default;
};

enum class HistoricalMapTargetKind { explorer, place, event, period, person, route, region };

QString toName(HistoricalMapTargetKind kind);
std::optional<HistoricalMapTargetKind> historicalMapTargetKindFromName(const QString& name);

// "/maps": the explorer, or one entity with an optional fallback year.
struct HistoricalMapRouteArgs {
    HistoricalMapTargetKind kind = HistoricalMapTargetKind::explorer;
    std::optional<QString> entityId;
    std::optional<int> fallbackYear;
    bool openDetails = false;

    static HistoricalMapRouteArgs explorer() { return {}; }
    bool operator==(const HistoricalMapRouteArgs&) const = default;
};

enum class AudioLinkKind { verse, strongs };

// "/audio": a verse or Strong's recording that the link navigator plays.
struct AudioLinkTarget {
    AudioLinkKind kind = AudioLinkKind::verse;
    int bookId = 0;
    QString bookCode;
    int chapter = 0;
    int verse = 0;
    QString strongsKey;
    QString version;

    // "strongs:heb:H7225" or "verse:mt:GEN:001:001".
    QString audioId() const;
    bool operator==(const AudioLinkTarget&) const = default;
};

} // namespace zyv

Q_DECLARE_METATYPE(zyv::GameRouteArgs)
Q_DECLARE_METATYPE(zyv::CourseRouteArgs)
Q_DECLARE_METATYPE(zyv::LessonRouteArgs)
Q_DECLARE_METATYPE(zyv::ForumTopicRouteArgs)
Q_DECLARE_METATYPE(zyv::ForumPostRouteArgs)
Q_DECLARE_METATYPE(zyv::ForumLinkedTopicRouteArgs)
Q_DECLARE_METATYPE(zyv::VocabDeckRouteArgs)
Q_DECLARE_METATYPE(zyv::FormsExplorerRouteArgs)
Q_DECLARE_METATYPE(zyv::HistoricalMapRouteArgs)
Q_DECLARE_METATYPE(zyv::AudioLinkTarget)
