/*
 * Builds the context action target for one row of each result list: lexicon entries, words and
 * verses. Each builder turns the row's texts into a label, a copy text, links and copy options,
 * with "Copy All Results" first and its text passed in ready-made by the caller. Word rows start
 * from a shared builder and only have their options extended, while the other two fill the target
 * field by field. Texts are computed at once, except the entry details, which are fetched on
 * request.
 */
#include "features/lexicon/lexicon_targets.h"

#include "core/links/app_link.h"
#include "core/user_data/vocab_deck_keys.h"
#include "shared/widgets/lexicon_copy_texts.h"

namespace zyv {

namespace {

ContentActionCopyOption allResultsOption(const QString& allResults)
{
    return {QStringLiteral("Copy All Results"), allResults, {}, QStringLiteral("format_list_bulleted")};
}

QString joinNonEmpty(const QStringList& parts)
{
    QStringList kept;
    // Skipping empty parts avoids stray separators: "H1", "" and "father" give "H1 | father".
    // Callers trim first, because a part of blanks alone would count as text here.
    for (const auto& p : parts)
        if (!p.isEmpty())
            kept << p;
    return kept.join(QStringLiteral(" | "));
}

} // namespace

ContentActionTarget lexiconEntryContextTarget(const LexiconEntry& entry, const QString& allResults,
                                              std::function<void()> open, std::shared_ptr<BibleRepository> repository)
{
    // Trimming up front lets the isEmpty() tests below treat a missing, empty or blank value
    // alike.
    const QString key = entry.dstr.trimmed();
    const QString lemma = entry.lemma.value_or(QString()).trimmed();
    const QString gloss = entry.gloss.value_or(QString()).trimmed();
    ContentActionTarget target;
    target.kind = ContentActionTargetKind::lexiconEntry;
    target.label = key.isEmpty() ? QStringLiteral("Lexicon entry") : key;
    target.copyText = joinNonEmpty({key, lemma, gloss});
    // The link, the query and the deck candidate are all built from the key, so an entry without
    // one gets none of them but can still be copied.
    if (!key.isEmpty()) {
        target.appLink = buildStrongsAppLink(key);
        target.lexiconQuery = key;
        VocabDeckCandidate candidate;
        candidate.strongsKey = key;
        candidate.language = languageForVocabStrongsKey(key);
        if (!lemma.isEmpty())
            candidate.lemma = lemma;
        if (!gloss.isEmpty())
            candidate.gloss = gloss;
        // Unlike lemma and gloss, a present value is kept even when blank, as an empty string;
        // only an absent one stays absent.
        candidate.morphology = entry.morphology ? std::optional(entry.morphology->trimmed()) : std::nullopt;
        candidate.transliteration = entry.transliteration ? std::optional(entry.transliteration->trimmed()) : std::nullopt;
        candidate.source = VocabDeckCandidateSource::lexicon;
        target.deckCandidates.push_back(std::move(candidate));
    }
    target.copyOptions.push_back(allResultsOption(allResults));
    // The details need a lookup: only when chosen.
    target.copyOptions.push_back({QStringLiteral("Copy Entry Details"), {},
                                  [repository, entry]() -> QCoro::Task<std::optional<QString>> {
                                      // Runs after this function has returned, hence the captures
                                      // by value. They live in the lambda object, not in the
                                      // coroutine frame, so that object must outlive the awaited
                                      // call.
                                      co_return co_await lexiconDetailsText(repository, entry);
                                  },
                                  QStringLiteral("article")});
    if (!key.isEmpty())
        target.copyOptions.push_back({QStringLiteral("Copy Strong's"), key, {}, QStringLiteral("sell")});
    if (!lemma.isEmpty())
        target.copyOptions.push_back({QStringLiteral("Copy lemma"), lemma, {}, QStringLiteral("text_fields")});
    if (!gloss.isEmpty())
        target.copyOptions.push_back({QStringLiteral("Copy gloss"), gloss, {}, QStringLiteral("translate")});
    target.openLabel = QStringLiteral("Open Lexicon");
    target.onOpen = std::move(open);
    target.allowDiscussion = true;
    target.suggestionType = SuggestionType::lexiconAssociation;
    return target;
}

ContentActionTarget bibleResultContextTarget(const BibleSearchResult& result, const QString& allResults)
{
    ContentActionTarget base = contentActionTargetForVerseWord(result.word, buildWordAppLink(result.word.wordId),
                                                               result.referenceText(), VocabDeckCandidateSource::search);
    // The word's own options follow in their order. They are copied, not moved, because base is
    // still needed for copyWith below.
    std::vector<ContentActionCopyOption> options{allResultsOption(allResults)};
    options.insert(options.end(), base.copyOptions.begin(), base.copyOptions.end());
    return base.copyWith(std::move(options));
}

ContentActionTarget verseSearchResultContextTarget(const VerseSearchResult& result, const QString& allResults)
{
    const QString reference = result.referenceText();
    // WEB text is preferred and KJV steps in when WEB is blank; if both are blank the result is
    // empty.
    const QString english = (result.webText.trimmed().isEmpty() ? result.kjvText : result.webText).trimmed();
    ContentActionTarget target;
    target.kind = ContentActionTargetKind::searchResult;
    target.label = reference;
    // Without English the reference stands alone, which avoids a trailing space.
    target.copyText = english.isEmpty() ? reference : reference + u' ' + english;
    target.appLink = buildVerseAppLink(result.bookAbbrev.trimmed(), result.chapter, result.verse);
    target.copyOptions.push_back(allResultsOption(allResults));
    target.copyOptions.push_back({QStringLiteral("Copy reference"), reference, {}, QStringLiteral("menu_book")});
    // The trim only decides whether the option appears; the text itself is copied with its spacing
    // intact.
    if (!result.originalText.trimmed().isEmpty())
        target.copyOptions.push_back({QStringLiteral("Copy Hebrew/Greek"), result.originalText, {}, QStringLiteral("text_fields")});
    // Tests webText rather than english, which may hold the KJV fallback that this label would
    // misname. A verse with KJV alone lacks this option, yet its copyText carries the KJV wording.
    if (!result.webText.trimmed().isEmpty())
        target.copyOptions.push_back(
            {QStringLiteral("Copy WEB English"), reference + u' ' + result.webText.trimmed(), {}, QStringLiteral("translate")});
    target.allowDiscussion = true;
    target.suggestionType = SuggestionType::addLink;
    return target;
}

} // namespace zyv
