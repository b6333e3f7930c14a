#pragma once

#include "core/suggestions/user_suggestion.h"
#include "core/user_data/vocab_deck_candidate.h"
#include "models/verse_word.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace zyv {

// What a piece of content is; it names the copy entry and the default open entry of its menu.
enum class ContentActionTargetKind {
    word,
    verse,
    searchResult,
    discussionPost,
    discussionReply,
    lessonDescription,
    lexiconEntry,
};

QString copyEntryLabel(ContentActionTargetKind kind);
QString defaultOpenLabel(ContentActionTargetKind kind);

// One "Copy ..." choice: a fixed value, or a resolver that finds the text when chosen (a gloss
// that loads, all results of a search). Page actions share it.
struct ContentActionCopyOption {
    using Resolver = std::function<QCoro::Task<std::optional<QString>>()>;

    QString label;
    QString value;
    Resolver resolver;
    QString icon = QStringLiteral("content_copy");

    // Offered for choosing: a resolver, or a value that is not blank.
    bool isEnabled() const;
    // The resolver's text when it gives one, else `value`. Safe to await after the option is gone.
    QCoro::Task<QString> resolveValue() const;
};

// A screen's own menu entry, placed first; it runs with the region as its context.
struct ContentActionMenuEntry {
    QString label;
    QString icon;
    std::function<QCoro::Task<>(QWidget* context)> onSelected;
};

// What the context menu of a piece of content acts on. Screens build it; the menu only reads it.
struct ContentActionTarget {
    ContentActionTargetKind kind = ContentActionTargetKind::word;
    QString label;      // names the content; the title of a discussion started about it
    QString copyText;   // what the kind's copy entry copies
    QString appLink;    // may be empty
    std::optional<VerseReference> verseReference;
    std::optional<QString> lexiconQuery;
    std::vector<VocabDeckCandidate> deckCandidates;
    std::vector<ContentActionCopyOption> copyOptions;
    std::optional<QString> openLabel;
    std::function<void()> onOpen;   // when set, it is what "open" does
    bool allowDiscussion = false;
    std::optional<SuggestionType> suggestionType;

    bool hasAppLink() const;
    bool canCopy() const;
    bool canOpen() const;
    bool canAddToDeck() const { return !deckCandidates.empty(); }

    // Everything kept but the copy options, and the target becomes a search result.
    ContentActionTarget copyWith(std::vector<ContentActionCopyOption> options) const;
};

// The target of one corpus word, as the reader's word blocks and the word search results show it.
// `appLink` is the word's own link; `referenceLabel` the reference as the screen shows it.
ContentActionTarget contentActionTargetForVerseWord(const VerseWord& word, const QString& appLink,
                                                    const QString& referenceLabel,
                                                    VocabDeckCandidateSource source = VocabDeckCandidateSource::read);

} // namespace zyv
