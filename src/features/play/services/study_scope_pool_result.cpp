/*
 * Works out what a drawn pool tells a game: which items are targets, whether there are enough to
 * play, and whether a schedule covers the required deck keys. The checks only read the pool. Keys
 * are compared by lexicalIdentity, so different spellings of one key can count as the same.
 */
#include "features/play/services/study_scope_pool_result.h"

#include "core/user_data/vocab_deck_keys.h"
#include "core/user_data/vocab_deck_records.h"

namespace zyv {

QString toWireId(StudyScopePoolType type)
{
    switch (type) {
    case StudyScopePoolType::transliteration: return QStringLiteral("transliteration");
    case StudyScopePoolType::vocabularyStrong: return QStringLiteral("vocabularyStrong");
    case StudyScopePoolType::contextForm: return QStringLiteral("contextForm");
    case StudyScopePoolType::morphology: return QStringLiteral("morphology");
    case StudyScopePoolType::vedorarPattern: return QStringLiteral("vedorarPattern");
    case StudyScopePoolType::comprehensionVerse: return QStringLiteral("comprehensionVerse");
    case StudyScopePoolType::properName: return QStringLiteral("properName");
    case StudyScopePoolType::context: return QStringLiteral("context");
    }
    // Reached only by a value outside the enumeration, since each named one returns above.
    return QStringLiteral("vocabularyStrong");
}

QString toText(StudyScopePoolType type)
{
    return QStringLiteral("StudyScopePoolType.") + toWireId(type);
}

RequiredStimulus StudyScopePoolItem::requiredStimulus(const QString& text) const
{
    // Items without a source word, such as those made by lexiconPool, pass a null pointer.
    return RequiredStimulus::measure(text, sourceWord ? &*sourceWord : nullptr);
}

std::vector<StudyScopePoolItem> StudyScopePoolResult::targets() const
{
    // An empty set is not an absent one: it leaves no targets at all.
    if (!targetIds)
        return items;
    std::vector<StudyScopePoolItem> out;
    for (const auto& item : items)
        if (targetIds->contains(item.id))
            out.push_back(item);
    return out;
}

bool StudyScopePoolResult::isTooSmall() const
{
    return int(items.size()) < minimumItems;
}

std::optional<QString> StudyScopePoolResult::recoveryMessage() const
{
    if (!isTooSmall())
        return std::nullopt;
    return QStringLiteral("Only %1 matching items. Broaden Study Scope and try again.").arg(items.size());
}

void StudyScopePoolResult::requireScheduledTargets(const QStringList& scheduledKeys) const
{
    if (requiredTargetKeys.isEmpty())
        return;
    QSet<QString> scheduled;
    for (const auto& key : scheduledKeys)
        scheduled.insert(lexicalIdentity(key));
    QStringList missing;
    for (const auto& key : requiredTargetKeys) {
        const QString identity = lexicalIdentity(key);
        // Both sides are compared by identity, so a scheduled h0430 satisfies a required H430. A
        // required identity that occurs twice is reported once.
        if (!scheduled.contains(identity) && !missing.contains(identity))
            missing << identity;
    }
    if (!missing.isEmpty())
        throw VocabDeckPlanBlocked(missing);
}

QString StudyScopePoolResult::lexicalIdentity(const QString& key)
{
    return deckMemberIdentity(key);
}

} // namespace zyv
