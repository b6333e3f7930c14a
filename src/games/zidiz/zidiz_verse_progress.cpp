/*
 * Keeps the resume point of verse mode in the preferences, under a key made by hashing the owner
 * together with the parts of the scope that place verses. Reading looks under the current key
 * first and otherwise carries a usable value over from the former key, which also hashed the start
 * verse. Saving overwrites the current key. A failed write reaches the caller as a
 * ZidizVerseProgressError, while a failed removal of the former value is ignored.
 */
#include "games/zidiz/zidiz_verse_progress.h"

#include "core/auth/user_profile_controller.h"
#include "core/progression/scoring_v2/score_snapshot_repository.h"
#include "platform/crypto/crypto.h"
#include "platform/json/json.h"
#include "platform/preferences/preferences.h"
#include "ui/service_container.h"

#include <algorithm>

namespace zyv {

namespace {

json optionalNumber(const std::optional<int>& value)
{
    return value ? json(*value) : json(nullptr);
}

json descriptor(const StudyScope& given, const QString& owner, const std::optional<PassageReference>& start)
{
    const StudyScope scope = versePassageScope(given);
    QStringList languages = scope.effectiveLanguageCodes();
    // Languages and corpora are sorted so that the order in which they were chosen does not change
    // the hash.
    languages.sort();
    QStringList corpora;
    for (StudyCorpus corpus : scope.effectiveCorpora())
        corpora << toWireId(corpus);
    corpora.sort();
    json languageArray = json::array();
    for (const QString& code : languages)
        languageArray.push_back(jsonutil::fromQString(code));
    json corpusArray = json::array();
    for (const QString& name : corpora)
        corpusArray.push_back(jsonutil::fromQString(name));
    // Position gives the entries their meaning, so a missing bound is written as null and not left
    // out. Changing the order or the form of an entry would change the keys and lose sight of
    // stored cursors.
    json out = json::array({jsonutil::fromQString(owner)});
    if (start)
        out.push_back(jsonutil::fromQString(start->id()));
    out.push_back(languageArray);
    out.push_back(corpusArray);
    out.push_back(optionalNumber(scope.customStartBook));
    out.push_back(optionalNumber(scope.customStartChapter));
    out.push_back(optionalNumber(scope.customEndBook));
    out.push_back(optionalNumber(scope.customEndChapter));
    return out;
}

QString digest(const json& value)
{
    return crypto::sha256Hex(jsonutil::compact(value));
}

void write(Preferences& preferences, const QString& key, const QString& value)
{
    // The storage error's own text is replaced by one fit for the user.
    try {
        preferences.setString(key, value);
    } catch (const std::exception&) {
        throw ZidizVerseProgressError(ZidizVerseProgress::kNotSavedText);
    }
}

} // namespace

QString ZidizVerseProgress::key(const StudyScope& scope, const QString& owner)
{
    return kPrefix + digest(descriptor(scope, owner, std::nullopt));
}

QString ZidizVerseProgress::formerKey(const StudyScope& scope, const QString& owner, const PassageReference& start)
{
    return kFormerPrefix + digest(descriptor(scope, owner, start));
}

std::optional<QString> ZidizVerseProgress::read(Preferences& preferences, const StudyScope& scope,
                                                const QString& owner, const PassageReference& start)
{
    const QString current = key(scope, owner);
    if (auto value = preferences.getString(current))
        return value;
    // The former key depends on the start verse, so an old cursor is found only when the caller
    // passes the verse it was stored with.
    const QString former = formerKey(scope, owner, start);
    const auto value = preferences.getString(former);
    if (!value)
        return std::nullopt;
    // A malformed former value stays where it is; its readers ignore it.
    if (*value != kComplete && !PassageReference::parse(*value))
        return value;
    // Written under the current key before the former one goes: a failure loses nothing.
    write(preferences, current, *value);
    try {
        preferences.remove(former);
    } catch (const std::exception&) {
        // The current key holds the value now; the former one is read no more.
    }
    return value;
}

void ZidizVerseProgress::save(Preferences& preferences, const StudyScope& scope, const QString& owner,
                              const std::optional<PassageReference>& verse)
{
    write(preferences, key(scope, owner), verse ? verse->id() : kComplete);
}

QString ZidizVerseProgress::owner(ServiceContainer& services)
{
    // An empty account id counts as missing and falls through to the profile, so signed-out play
    // does not share a key made from an empty owner.
    if (auto* snapshots = services.find<ScoreSnapshotRepository>())
        if (auto account = snapshots->currentContext().accountId; account && !account->isEmpty())
            return *account;
    if (auto* profiles = services.find<UserProfileController>())
        if (const QString id = profiles->profile().userId.value_or(QString()); !id.isEmpty())
            return id;
    return QStringLiteral("local");
}

} // namespace zyv
