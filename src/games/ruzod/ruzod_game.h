#pragma once

#include "core/pericope/pericope_headings.h"
#include "core/user_data/user_data_enums.h"
#include "features/play/game_flow/round_game_policy.h"
#include "features/play/models/context_knowledge_response.h"
#include "features/play/services/study_scope_pool_result.h"
#include "models/book.h"
#include "models/verse_word.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <random>
#include <vector>

namespace zyv {

// What the questions are made of, in the order the screen offers them.
enum class RuzodDataset { headings, verses };
// "Headings" or "Verses": the text of the dataset's segment.
QString label(RuzodDataset dataset);

enum class RuzodPromptMode {
    passageToReference,   // the passage is shown, references are offered
    referenceToPassage,   // the reference is shown, passages are offered
};

// A verse (for a heading, its first verse) and the book's abbreviation.
struct RuzodVerseRef {
    int bookId = 0;
    int chapter = 0;
    int verse = 0;
    QString bookAbbrev;

    QString id() const;      // "book:chapter:verse"
    QString label() const;   // "Gen 1:1"
};

// One question: a passage or a heading and its reference.
struct RuzodRound {
    std::optional<VerseWord> word;   // the word behind the question (verse questions; deck headings)
    QString id;                      // the reference's id
    RuzodPromptMode mode = RuzodPromptMode::passageToReference;
    QString prompt;
    QString answer;
    QStringList choices;             // two to four different texts, display order
    RuzodVerseRef reference;
    QString originalText;            // the verse in its own language; empty for headings
    BiblicalLanguage language = BiblicalLanguage::hebrew;
    RuzodDataset dataset = RuzodDataset::headings;

    bool isCorrect(const QString& choice) const { return choice == answer; }
    QString instruction() const;
    std::optional<QString> lexicalKey() const;
    // The verse-context answer of one tap; a question whose choices could not be told apart (not
    // all different, fewer than two, or without the answer) is marked as not scorable.
    ContextKnowledgeResponse contextKnowledge(bool correct) const;
};

class RuzodRoundBuildException : public RoundGameBuildError {
public:
    using RoundGameBuildError::RoundGameBuildError;
};

// Open until the right choice; nothing is captured, every tap counts in the session.
RoundGamePolicy ruzodRoundPolicy(RuzodDataset dataset);

struct RuzodRoundSet {
    std::vector<RuzodRound> rounds;

    // Up to `count` questions over the verse pool: passages are the verses' English texts (else the
    // item's own text), references use the books' abbreviations; only target words' verses are
    // asked, any verse of the same language may be a wrong choice. `random` seeds every shuffle
    // (tests); absent, the call seeds its own. Throws RuzodRoundBuildException, or the pool's
    // blocked-targets error when a scheduled deck card got no question.
    static RuzodRoundSet fromPool(const StudyScopePoolResult& pool, const std::vector<Book>& books,
                                  const QSet<QString>& excludedIds, const QHash<QString, QString>& webTextById,
                                  const QHash<QString, QString>& originalTextById, int count,
                                  std::mt19937* random = nullptr);

    // Up to `count` questions over section headings; a heading is never offered against one that
    // shares a significant word with it. `wordByHeadingId` gives a heading's question its word.
    static RuzodRoundSet fromHeadings(const std::vector<PericopeHeading>& headings,
                                      const QHash<QString, VerseWord>& wordByHeadingId,
                                      const QSet<QString>& excludedIds, int count, std::mt19937* random = nullptr);
};

// The headings a deck study asks: those holding one of the deck's words (same book, inside the
// heading's span), in the headings' order, each with the first such word.
struct RuzodDeckHeadings {
    std::vector<PericopeHeading> headings;
    QHash<QString, VerseWord> wordByHeadingId;
};
RuzodDeckHeadings ruzodHeadingsAroundWords(const std::vector<PericopeHeading>& headings,
                                           const std::vector<VerseWord>& words);

// The lower-cased ASCII words of four letters or more of a text, apostrophes dropped, common
// function words left out.
QSet<QString> ruzodSignificantWords(const QString& text);

// A verse's English text without a leading reference ("Gen 1:1 -", "1:1)", a bare verse number).
QString stripLeadingWebReference(const QString& text);
// A verse's words in their own language, joined by single spaces.
QString composeOriginalVerseText(const std::vector<VerseWord>& words);

} // namespace zyv
