#pragma once

#include "features/play/rounds/verse_passage.h"
#include "features/play/study_scope/study_scope.h"
#include "platform/errors/user_facing_error.h"

#include <QString>

#include <optional>

namespace zyv {

class Preferences;
class ServiceContainer;

// A verse cursor that could not be kept, or was about to be kept for another account.
class ZidizVerseProgressError : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

// Where Zidiz's verse mode resumes, per owner and passage scope: the id of the verse to play next,
// or "complete" once the scope has been played to its end.
class ZidizVerseProgress {
public:
    static inline const QString kComplete = QStringLiteral("complete");
    static inline const QString kPrefix = QStringLiteral("zyv.zidiz.verseCursor.v2.");
    static inline const QString kFormerPrefix = QStringLiteral("zyv.zidiz.verseCursor.v1.");
    static inline const QString kNotSavedText = QStringLiteral("Passage progress could not be saved.");

    // Only what places verses counts: part-of-speech, frequency and deck settings share a key.
    static QString key(const StudyScope& scope, const QString& owner);
    // The key the cursor had before it stopped depending on the start verse.
    static QString formerKey(const StudyScope& scope, const QString& owner, const PassageReference& start);

    // The stored value; a value under the former key is moved to the current one first.
    static std::optional<QString> read(Preferences& preferences, const StudyScope& scope, const QString& owner,
                                       const PassageReference& start);
    // The verse to play next, or none for "complete".
    static void save(Preferences& preferences, const StudyScope& scope, const QString& owner,
                     const std::optional<PassageReference>& verse);

    // The score snapshot context's account, else the signed-in profile's, else "local".
    static QString owner(ServiceContainer& services);
};

} // namespace zyv
