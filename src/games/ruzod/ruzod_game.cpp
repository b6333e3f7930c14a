/*
 * Builds multiple-choice questions that pair a verse text or a section heading with its reference.
 * The two builders, fromPool and fromHeadings, take the same path: they turn their input into
 * candidates, shuffle them, then walk the list, drawing wrong choices for a candidate from that
 * same list and alternating the question's direction. A candidate that cannot yield two different
 * choices is skipped, and a builder throws when too little is left to ask. Text helpers, the
 * deck's heading selection and the round policy stand beside them.
 */
#include "games/ruzod/ruzod_game.h"
#include "platform/records/text_presence.h"

#include "features/play/rounds/pool_book_words.h"
#include "features/play/rounds/round_draw.h"
#include "features/play/rounds/round_set.h"
#include <QRegularExpression>

#include <algorithm>

namespace zyv {

namespace {

const QString kTooFewReferences =
    QStringLiteral("RUZOD needs at least two passage references. Broaden Study Scope and try again.");
// Used twice: as the policy's text for a failed build and as the error fromPool hands to its final
// check, so both report the same sentence.
const QString kNoVerseRounds = QStringLiteral("RUZOD could not build rounds from this Study Scope.");
const QString kTooFewHeadings =
    QStringLiteral("RUZOD needs at least two section headings. Broaden Study Scope and try again.");
const QString kNoHeadingRounds = QStringLiteral("RUZOD could not build heading rounds from this Study Scope.");

constexpr int kMostChoices = 4;
// Book ids up to and including 39 count as Hebrew and ids from 40 on as Greek; headings get their
// language from this alone.
constexpr int kLastHebrewBookId = 39;

// One usable passage. Significant words are worked out once per build, for headings only.
struct Candidate {
    // Set for each verse candidate, which fromPool relies on when it reads the word id unchecked;
    // left empty for headings, whose word is looked up later.
    std::optional<VerseWord> word;
    RuzodVerseRef reference;
    QString id;
    QString text;
    QString originalText;
    BiblicalLanguage language = BiblicalLanguage::hebrew;
    QSet<QString> significant;
};

// Takes the number of rounds already built, not the candidate's position, so skipped candidates do
// not disturb the alternation: 0 built gives passageToReference, 1 gives referenceToPassage, 2 the
// first again.
RuzodPromptMode modeFor(size_t built)
{
    return built % 2 == 0 ? RuzodPromptMode::passageToReference : RuzodPromptMode::referenceToPassage;
}

// The other candidates a question may be offered against, shuffled, at most three.
std::vector<const Candidate*> distractorsFor(const Candidate& candidate, const std::vector<Candidate>& all,
                                             bool apartBySignificantWords, std::mt19937& draw)
{
    // The result points into `all`, so the caller's vector must not grow or be reordered while
    // these pointers are in use.
    std::vector<const Candidate*> others;
    for (const Candidate& other : all) {
        // Several words of one verse make several candidates with the same id; comparing ids
        // rather than addresses keeps a verse from being offered against itself.
        if (other.id == candidate.id || other.language != candidate.language)
            continue;
        // Headings on a related subject could both seem to fit, so one shared word is enough to
        // rule a heading out: "Birth of Moses" and "Moses Flees" share "moses".
        if (apartBySignificantWords && !candidate.significant.isEmpty()
            && candidate.significant.intersects(other.significant))
            continue;
        others.push_back(&other);
    }
    std::shuffle(others.begin(), others.end(), draw);
    // With 3 candidates in all this gives 2 wrong choices, with 50 it gives 3. It is only an upper
    // limit, since the filters above may leave fewer. `all` must not be empty, or the subtraction
    // would wrap to a huge size; both builders make sure of at least two first.
    const size_t wanted = size_t(std::min<int>(kMostChoices, int(all.size())) - 1);
    if (others.size() > wanted)
        others.resize(wanted);
    return others;
}

// The answer first, then the wrong choices, each text once.
QStringList distinctChoices(const QString& answer, const QStringList& others)
{
    // Different verses can carry the same text, so the list may come out shorter than the input,
    // down to the answer alone; the builders drop such a question.
    QStringList out{answer};
    for (const QString& text : others)
        if (!out.contains(text))
            out << text;
    return out;
}

} // namespace

QString label(RuzodDataset dataset)
{
    return dataset == RuzodDataset::headings ? QStringLiteral("Headings") : QStringLiteral("Verses");
}

QString RuzodVerseRef::id() const
{
    return QStringLiteral("%1:%2:%3").arg(bookId).arg(chapter).arg(verse);
}

QString RuzodVerseRef::label() const
{
    return QStringLiteral("%1 %2:%3").arg(bookAbbrev).arg(chapter).arg(verse);
}

QString RuzodRound::instruction() const
{
    if (mode == RuzodPromptMode::passageToReference)
        return QStringLiteral("Choose the matching reference");
    return dataset == RuzodDataset::headings ? QStringLiteral("Choose the matching heading")
                                             : QStringLiteral("Choose the matching passage");
}

std::optional<QString> RuzodRound::lexicalKey() const
{
    if (!word || !hasText(word->strongsKey))
        return std::nullopt;
    return word->strongsKey->trimmed();
}

ContextKnowledgeResponse RuzodRound::contextKnowledge(bool correct) const
{
    // A repeated text shrinks the set but not the list: four choices with two alike give 3 against
    // 4, and the answer is marked unscorable.
    const bool distinct = QSet<QString>(choices.begin(), choices.end()).size() == choices.size();
    const bool unscorable = !distinct || choices.size() < 2 || !choices.contains(answer);
    return {reference.id(), correct, unscorable};
}

RuzodDeckHeadings ruzodHeadingsAroundWords(const std::vector<PericopeHeading>& headings,
                                           const std::vector<VerseWord>& words)
{
    RuzodDeckHeadings out;
    // The break keeps a heading from being listed twice and makes the order of `words` decide
    // which word it gets. One word may still serve several headings whose spans contain it.
    for (const PericopeHeading& heading : headings)
        for (const VerseWord& word : words)
            if (word.bookId == heading.bookId && heading.contains(word.chapter, word.verse)) {
                out.wordByHeadingId.insert(heading.id(), word);
                out.headings.push_back(heading);
                break;
            }
    return out;
}

QSet<QString> ruzodSignificantWords(const QString& text)
{
    // The apostrophe belongs to a run so that a possessive stays in one piece: "Lord's" is matched
    // whole and becomes "lords", instead of splitting into "lord" and "s".
    static const QRegularExpression kRun(QStringLiteral("[A-Za-z']+"));
    static const QSet<QString> kStopWords = {
        "about", "after", "again", "against", "among", "before", "from", "into", "over", "through", "with",
        "and", "the", "his", "her", "him", "for", "you", "your", "their", "them",
    };
    QSet<QString> out;
    auto runs = kRun.globalMatch(text.toLower());
    while (runs.hasNext()) {
        QString run = runs.next().captured(0);
        // The apostrophe goes before the length test, so only letters count: "God's" becomes
        // "gods" and just reaches four.
        run.remove(QLatin1Char('\''));
        if (run.size() >= 4 && !kStopWords.contains(run))
            out.insert(run);
    }
    return out;
}

QString stripLeadingWebReference(const QString& text)
{
    // Separators: hyphen-minus, en dash, em dash, full stop, colon, closing parenthesis.
    static const QRegularExpression kWritten(QStringLiteral(
        "^(?:[123]\\s*)?[A-Za-z][A-Za-z.]*\\s+[0-9]+:[0-9]+[a-z]?\\s*[\\-\\x{2013}\\x{2014}.:)]*\\s*"));
    static const QRegularExpression kBare(
        QStringLiteral("^[0-9]+:[0-9]+[a-z]?\\s*[\\-\\x{2013}\\x{2014}.:)]*\\s*"));
    // The lookahead demands text after the number without consuming it, so "1 In the beginning"
    // loses "1 " while a text that is only "12" stays as it is.
    static const QRegularExpression kNumber(QStringLiteral("^[0-9]+\\s+(?=\\S)"));
    QString out = text.trimmed();
    // The patterns run one after another on what remains, not as alternatives. "Gen 1:1 - 1 In the
    // beginning" first loses "Gen 1:1 - " and then "1 ". Each is anchored at the start, which is
    // why the match length is exactly the prefix to remove and why the text is trimmed beforehand.
    for (const auto* pattern : {&kWritten, &kBare, &kNumber})
        if (const auto match = pattern->match(out); match.hasMatch())
            out.remove(0, match.capturedLength(0));
    return out.simplified();
}

QString composeOriginalVerseText(const std::vector<VerseWord>& words)
{
    QStringList parts;
    for (const VerseWord& word : words)
        if (const QString form = word.originalWord.trimmed(); !form.isEmpty())
            parts << form;
    return parts.join(QLatin1Char(' ')).simplified();
}

RoundGamePolicy ruzodRoundPolicy(RuzodDataset dataset)
{
    RoundGamePolicy policy;
    policy.capture = RoundGamePolicy::Capture::none;
    policy.reveal = RoundGamePolicy::Reveal::never;
    policy.study = {18, 4, 30, std::chrono::milliseconds(250)};
    policy.play = {75, 24, 30, std::chrono::milliseconds(250)};
    policy.couldNotBuildText = dataset == RuzodDataset::headings ? kNoHeadingRounds : kNoVerseRounds;
    // Languages of the built rounds win; the factory's list serves only while there are no rounds.
    policy.activeLanguages = [](const std::vector<BiblicalLanguage>& rounds,
                                const std::vector<BiblicalLanguage>& factory) {
        return rounds.empty() ? factory : rounds;
    };
    return policy;
}

RuzodRoundSet RuzodRoundSet::fromPool(const StudyScopePoolResult& pool, const std::vector<Book>& books,
                                      const QSet<QString>& excludedIds, const QHash<QString, QString>& webTextById,
                                      const QHash<QString, QString>& originalTextById, int count,
                                      std::mt19937* random)
{
    // Declared outside the call because `draw` may refer to it for the rest of the function when
    // the caller passes no generator.
    std::mt19937 own;
    std::mt19937& draw = roundDraw(random, own);
    std::vector<Candidate> candidates;
    for (const PoolBookWord& found : poolBookWords(pool, books)) {
        const VerseWord& word = *found.word;
        Candidate c;
        c.word = word;
        c.reference = {word.bookId, word.chapter, word.verse, found.book->abbrev};
        c.id = c.reference.id();
        // An excluded verse disappears here altogether, so it is neither asked nor offered as a
        // wrong choice.
        if (excludedIds.contains(c.id))
            continue;
        c.text = found.item->answer->trimmed();
        c.originalText = word.originalWord.trimmed();
        c.language = found.item->language;
        candidates.push_back(std::move(c));
    }
    std::shuffle(candidates.begin(), candidates.end(), draw);
    // Counts words, not verses: two words of one verse pass, but then find no wrong choices in the
    // loop below and give no round.
    if (candidates.size() < 2)
        throw RuzodRoundBuildException(kTooFewReferences);

    // Only these words' verses are asked; the other candidates stay in the list to supply wrong
    // choices.
    QSet<int64_t> targetWords;
    for (const StudyScopePoolItem& item : pool.targets())
        if (item.sourceWord)
            targetWords.insert(item.sourceWord->wordId);

    // Used for the answer and the wrong passages alike, so the choices of a question prefer the
    // same source and duplicates are compared in the form shown.
    auto passageOf = [&webTextById](const Candidate& c) {
        const QString web = webTextById.value(c.id).trimmed();
        return web.isEmpty() ? c.text : web;
    };

    RuzodRoundSet set;
    QSet<QString> asked;
    for (const Candidate& candidate : candidates) {
        if (!targetWords.contains(candidate.word->wordId) || asked.contains(candidate.id))
            continue;
        const RuzodPromptMode mode = modeFor(set.rounds.size());
        const auto others = distractorsFor(candidate, candidates, false, draw);
        // Happens when no other verse shares the language, such as a single Greek verse among
        // Hebrew ones.
        if (others.empty())
            continue;
        const bool passages = mode == RuzodPromptMode::referenceToPassage;
        const QString passage = passageOf(candidate);
        QStringList otherTexts;
        for (const Candidate* other : others)
            otherTexts << (passages ? passageOf(*other) : other->reference.label());
        RuzodRound round;
        round.answer = passages ? passage : candidate.reference.label();
        round.choices = distinctChoices(round.answer, otherTexts);
        if (round.choices.size() < 2)
            continue;
        // distinctChoices puts the answer first; without this shuffle its position would give it
        // away.
        std::shuffle(round.choices.begin(), round.choices.end(), draw);
        const QString original = originalTextById.value(candidate.id).trimmed();
        round.word = candidate.word;
        round.id = candidate.id;
        round.mode = mode;
        round.prompt = passages ? candidate.reference.label() : passage;
        round.reference = candidate.reference;
        // Falls back to the form of the single source word when no full verse text was supplied.
        round.originalText = original.isEmpty() ? candidate.originalText : original;
        round.language = candidate.language;
        round.dataset = RuzodDataset::verses;
        // Recorded only once a round is complete, so a verse that was skipped may be tried again
        // through another of its words.
        asked.insert(candidate.id);
        set.rounds.push_back(std::move(round));
        if (int(set.rounds.size()) >= count)
            break;
    }
    // Goes further than the empty check in fromHeadings: it also receives the pool and each
    // round's lexical key, so that a scheduled target left without a question is reported.
    requireRoundsForTargets(set.rounds, RuzodRoundBuildException(kNoVerseRounds), pool, &RuzodRound::lexicalKey);
    return set;
}

RuzodRoundSet RuzodRoundSet::fromHeadings(const std::vector<PericopeHeading>& headings,
                                          const QHash<QString, VerseWord>& wordByHeadingId,
                                          const QSet<QString>& excludedIds, int count, std::mt19937* random)
{
    std::mt19937 own;
    std::mt19937& draw = roundDraw(random, own);
    std::vector<Candidate> candidates;
    for (const PericopeHeading& heading : headings) {
        const QString text = heading.heading.trimmed();
        if (text.isEmpty() || excludedIds.contains(heading.id()))
            continue;
        Candidate c;
        c.reference = {heading.bookId, heading.startChapter, heading.startVerse, heading.bookAbbrev};
        c.id = c.reference.id();
        c.text = text;
        c.language = heading.bookId > kLastHebrewBookId ? BiblicalLanguage::greek : BiblicalLanguage::hebrew;
        // Computed here once because distractorsFor compares a heading's words with those of many
        // others.
        c.significant = ruzodSignificantWords(text);
        candidates.push_back(std::move(c));
    }
    std::shuffle(candidates.begin(), candidates.end(), draw);
    if (candidates.size() < 2)
        throw RuzodRoundBuildException(kTooFewHeadings);

    RuzodRoundSet set;
    QSet<QString> asked;
    for (const Candidate& candidate : candidates) {
        if (asked.contains(candidate.id))
            continue;
        const RuzodPromptMode mode = modeFor(set.rounds.size());
        const auto others = distractorsFor(candidate, candidates, true, draw);
        if (others.empty())
            continue;
        const bool passages = mode == RuzodPromptMode::referenceToPassage;
        QStringList otherTexts;
        for (const Candidate* other : others)
            otherTexts << (passages ? other->text : other->reference.label());
        RuzodRound round;
        round.answer = passages ? candidate.text : candidate.reference.label();
        round.choices = distinctChoices(round.answer, otherTexts);
        if (round.choices.size() < 2)
            continue;
        std::shuffle(round.choices.begin(), round.choices.end(), draw);
        // The map is searched by the candidate's "book:chapter:verse" id, so its keys must have
        // that form. A heading without an entry is still asked, but its lexicalKey is then empty.
        if (const auto word = wordByHeadingId.constFind(candidate.id); word != wordByHeadingId.cend())
            round.word = *word;
        round.id = candidate.id;
        round.mode = mode;
        round.prompt = passages ? candidate.reference.label() : candidate.text;
        round.reference = candidate.reference;
        round.language = candidate.language;
        round.dataset = RuzodDataset::headings;
        asked.insert(candidate.id);
        set.rounds.push_back(std::move(round));
        if (int(set.rounds.size()) >= count)
            break;
    }
    if (set.rounds.empty())
        throw RuzodRoundBuildException(kNoHeadingRounds);
    return set;
}

} // namespace zyv
