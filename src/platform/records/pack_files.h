#pragma once

#include "platform/errors/user_facing_error.h"
#include "platform/json/json.h"

#include <QObject>
#include <QString>

namespace zyv {

// A pack's file or text beyond what any real pack holds: the pack is refused before a parser or a
// layout sees it.
class PackLimitError : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

// Caps on what a pack may carry, far above real content (the largest shipped song file is a few
// kilobytes, the largest list a few hundred entries), so that a hostile pack can neither exhaust
// memory nor freeze the window laying out its text.
namespace packlimits {
inline constexpr qint64 kJsonFileBytes = 8 * 1024 * 1024;   // one manifest, song, band or plan file
inline constexpr qsizetype kNameChars = 500;                 // a title, a name, a label
inline constexpr qsizetype kTextChars = 200'000;             // lyrics, a description, a body
inline constexpr qsizetype kEntries = 5'000;                 // songs, bands, lessons, entries of one list
} // namespace packlimits

// Reads a pack file of at most `limit` bytes; throws PackLimitError naming `what` beyond it, and
// UserFacingError when it cannot be read.
QByteArray readPackFile(const QString& path, const QString& what, qint64 limit = packlimits::kJsonFileBytes);
// Throws PackLimitError naming `what` when `text` is longer than `limit` characters.
void requirePackText(const QString& text, const QString& what, qsizetype limit);
// Throws PackLimitError naming `what` when a list holds more than `limit` entries.
void requirePackCount(size_t count, const QString& what, size_t limit = size_t(packlimits::kEntries));

// Throws PackLimitError naming `what` when any text of `doc` is longer than `textLimit` or any list
// holds more than `listLimit` entries (walked without recursion, so any depth is safe).
void requirePackJsonWithinCaps(const json& doc, const QString& what, qsizetype textLimit = packlimits::kTextChars,
                               size_t listLimit = 100'000);

// Moves a downloaded pack's folder that did not read aside (beside it, "<folder>.damaged", over an
// older one) so that it is never read again; the shipped copy is used meanwhile. Only unpacked
// downloads ("<id>.dir") are moved: a shipped folder stays where it is. True when it was moved.
bool setAsideDownloadedPack(const QString& folder);

// What the learner is told when a downloaded pack fell back to the shipped one, in the game's
// words. The frame shows each notice once, as a snack bar.
class PackNotices : public QObject {
    Q_OBJECT
public:
    static PackNotices& shared();
    // Safe from any thread; the same text twice in a run is told once.
    static void tell(const QString& text);

signals:
    void told(const QString& text);

private:
    PackNotices() = default;
};

} // namespace zyv
