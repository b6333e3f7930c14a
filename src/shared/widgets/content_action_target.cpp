/*
 * Supplies the labels, checks and copy values behind a content menu, and builds the target of a
 * single corpus word. The can... and has... checks decide from the data alone whether an entry
 * makes sense, with blank strings counting as absent. The word builder fills the same fields that
 * these checks read, so a word without a gloss, key or reference just gets fewer entries.
 */
#include "shared/widgets/content_action_target.h"

#include "core/vocab_decks/vocab_candidate_from_verse_word.h"

namespace zyv {

namespace {

// A free coroutine with parameters by value: its frame holds its own copies, so the option it came
// from may be destroyed while the resolver runs. Only a missing result falls back to `value`; a
// resolved empty string is returned as it is.
QCoro::Task<QString> resolveCopyValue(ContentActionCopyOption::Resolver resolver, QString value)
{
    if (resolver) {
        if (std::optional<QString> resolved = co_await resolver())
            co_return *resolved;
    }
    co_return value;
}

bool notBlank(const QString& text) { return !text.trimmed().isEmpty(); }

} // namespace

QString copyEntryLabel(ContentActionTargetKind kind)
{
    switch (kind) {
    case ContentActionTargetKind::word: return QStringLiteral("Copy word");
    case ContentActionTargetKind::verse: return QStringLiteral("Copy verse");
    case ContentActionTargetKind::searchResult: return QStringLiteral("Copy result");
    case ContentActionTargetKind::discussionPost: return QStringLiteral("Copy post");
    case ContentActionTargetKind::discussionReply: return QStringLiteral("Copy reply");
    case ContentActionTargetKind::lessonDescription: return QStringLiteral("Copy description");
    case ContentActionTargetKind::lexiconEntry: return QStringLiteral("Copy entry");
    }
    // Reached only by a value outside the enumerators, since each of them returns above.
    return QStringLiteral("Copy");
}

QString defaultOpenLabel(ContentActionTargetKind kind)
{
    switch (kind) {
    case ContentActionTargetKind::word: return QStringLiteral("Open word");
    case ContentActionTargetKind::verse: return QStringLiteral("Open verse");
    case ContentActionTargetKind::searchResult: return QStringLiteral("Open");
    case ContentActionTargetKind::discussionPost: return QStringLiteral("Open post");
    case ContentActionTargetKind::discussionReply: return QStringLiteral("Open reply");
    case ContentActionTargetKind::lessonDescription: return QStringLiteral("Open lesson");
    case ContentActionTargetKind::lexiconEntry: return QStringLiteral("Open Lexicon");
    }
    return QStringLiteral("Open");
}

// A resolver is enough even with a blank `value`, because its text is not known until it runs.
bool ContentActionCopyOption::isEnabled() const { return resolver || notBlank(value); }

QCoro::Task<QString> ContentActionCopyOption::resolveValue() const { return resolveCopyValue(resolver, value); }

bool ContentActionTarget::hasAppLink() const { return notBlank(appLink); }
bool ContentActionTarget::canCopy() const { return notBlank(copyText); }

// Accepts the same three destinations as the menu's open action. The blank check matters because
// the word builder sets `lexiconQuery` even when the word has no key.
bool ContentActionTarget::canOpen() const
{
    return onOpen || verseReference || (lexiconQuery && notBlank(*lexiconQuery));
}

// The new kind changes the labels too: the copy entry becomes "Copy result" and the default open
// label "Open". An `openLabel` that is already set still wins.
ContentActionTarget ContentActionTarget::copyWith(std::vector<ContentActionCopyOption> options) const
{
    ContentActionTarget copy = *this;
    copy.copyOptions = std::move(options);
    copy.kind = ContentActionTargetKind::searchResult;
    return copy;
}

ContentActionTarget contentActionTargetForVerseWord(const VerseWord& word, const QString& appLink,
                                                    const QString& referenceLabel, VocabDeckCandidateSource source)
{
    const QString key = word.strongsKey.value_or(QString()).trimmed();
    ContentActionTarget target;
    target.kind = ContentActionTargetKind::word;
    if (auto candidate = vocabCandidateFromVerseWord(word, referenceLabel, source))
        target.deckCandidates.push_back(std::move(*candidate));

    // The empty third field is the resolver, so these options copy fixed values. The order of the
    // calls below is their order in the menu.
    auto option = [&target](QString label, QString value, QString icon) {
        target.copyOptions.push_back(ContentActionCopyOption{std::move(label), std::move(value), {}, std::move(icon)});
    };
    const QString gloss = word.gloss.value_or(QString()).trimmed();
    if (!gloss.isEmpty())
        option(QStringLiteral("Copy gloss"), gloss, QStringLiteral("translate"));
    if (!key.isEmpty())
        option(QStringLiteral("Copy Strong's"), key, QStringLiteral("sell"));
    const QString morphology = word.morphology.value_or(QString());
    if (notBlank(morphology))
        option(QStringLiteral("Copy morphology"), morphology, QStringLiteral("account_tree"));
    if (notBlank(referenceLabel))
        option(QStringLiteral("Copy reference"), referenceLabel, QStringLiteral("menu_book"));

    target.label = word.originalWord + QLatin1Char(' ') + referenceLabel;
    target.copyText = word.originalWord;
    target.appLink = appLink;
    // May be empty. As neither `onOpen` nor `verseReference` is set here, canOpen is then false
    // and the menu has no open entry.
    target.lexiconQuery = key;
    if (!key.isEmpty())
        target.openLabel = QStringLiteral("Open Lexicon");
    // This alone does not bring up "Discuss": the menu also requires a link that is not blank.
    target.allowDiscussion = true;
    target.suggestionType = SuggestionType::lexiconAssociation;
    return target;
}

} // namespace zyv
