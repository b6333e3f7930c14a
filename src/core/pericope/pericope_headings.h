#pragma once

#include "platform/async/shared_task.h"
#include "platform/errors/user_facing_error.h"
#include "platform/json/json.h"

#include <QCoroTask>
#include <QMetaType>
#include <QString>

#include <optional>
#include <vector>

namespace zyv {

// A section heading (a passage's title) over a span of verses of one book.
struct PericopeHeading {
    int bookId = 0;
    QString bookAbbrev;
    int startChapter = 0;
    int startVerse = 0;
    int endChapter = 0;
    int endVerse = 0;
    QString heading;

    // "bookId:startChapter:startVerse": names a heading across the reader, its picker and games.
    QString id() const;
    // Whether the chapter and verse lie inside the span; the book is not compared.
    bool contains(int chapter, int verse) const;

    // Exactly the seven keys with their types; anything else throws PericopeHeadingFormatError.
    static PericopeHeading fromJson(const json& doc);
    json toJson() const;

    bool operator==(const PericopeHeading&) const = default;
};

// The headings asset is missing or malformed.
class PericopeHeadingFormatError : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

// The heading holding one verse, with its neighbours in the asset's order (across books).
struct PericopeHeadingNavigation {
    PericopeHeading heading;
    std::optional<PericopeHeading> previous;
    std::optional<PericopeHeading> next;
};

// Parses the asset text: {"headings":[...]} in meaningful order.
std::vector<PericopeHeading> parsePericopeHeadings(const QByteArray& utf8);

// Loads the headings asset once for its owner; every query shares that one load, and a failed
// load stays failed for the repository's lifetime.
class PericopeHeadingRepository {
public:
    static inline const QString kAssetKey = QStringLiteral("assets/content/pericope_headings/headings.json");

    explicit PericopeHeadingRepository(QString assetKey = kAssetKey);

    QCoro::Task<std::vector<PericopeHeading>> headings();
    // Headings of books firstBookId..lastBookId (an absent bound is open), in asset order or
    // shuffled, at most `limit` of them. startChapter drops headings of the first book that end
    // before it; endChapter drops headings of the last book that start after it.
    QCoro::Task<std::vector<PericopeHeading>> headingsInRange(std::optional<int> firstBookId,
                                                              std::optional<int> lastBookId, int limit,
                                                              std::optional<int> startChapter = std::nullopt,
                                                              std::optional<int> endChapter = std::nullopt,
                                                              bool randomize = false);
    QCoro::Task<std::optional<PericopeHeadingNavigation>> navigationFor(int bookId, int chapter, int verse);

    // The same queries over an already loaded list (the repository's and tests' common ground).
    static std::vector<PericopeHeading> inRange(const std::vector<PericopeHeading>& all, std::optional<int> firstBookId,
                                                std::optional<int> lastBookId, int limit,
                                                std::optional<int> startChapter, std::optional<int> endChapter,
                                                bool randomize);
    static std::optional<PericopeHeadingNavigation> navigation(const std::vector<PericopeHeading>& all, int bookId,
                                                               int chapter, int verse);

private:
    using Shared = std::shared_ptr<const std::vector<PericopeHeading>>;
    QCoro::Task<Shared> loaded();

    QString m_assetKey;
    SharedTask<Shared> m_load;
};

} // namespace zyv

Q_DECLARE_METATYPE(zyv::PericopeHeading)
