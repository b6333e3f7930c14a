/*
 * Turns a pool of word forms into fill-the-blank rounds, each a short phrase from a verse with the
 * target left out and four written forms to choose from. A caller reads the words of the verses
 * named by versesOf and passes them with the pool to fromPool. That method filters and shuffles
 * the targets, cuts a phrase around each, draws distractors of the same language and collects the
 * sounds shown for wrong picks. A target that cannot fill a phrase or four choices is passed over,
 * and the set as a whole is checked at the end.
 */
#include "games/translit/translit_game.h"
#include "platform/records/text_presence.h"

#include "features/play/rounds/round_draw.h"
#include "features/play/rounds/round_set.h"

#include <algorithm>
#include <array>

namespace zyv {

namespace {

const QString kBuildFailure = QStringLiteral(
    "TRANSLIT needs short verse contexts with transliterated target words. Broaden Study Scope and try again.");
const QString kBlank = QStringLiteral("____");

constexpr int kChoiceCount = 4;
constexpr int kMinimumWords = 3;
// Three on either side and the target itself make a phrase of at most seven words.
constexpr int kContextWords = 3;   // on either side of the target

std::optional<QString> trimmedText(const std::optional<QString>& text)
{
    return hasText(text) ? std::optional<QString>(text->trimmed()) : std::nullopt;
}

// Indexes the three-slot arrays in fromPool, so the enum's values must stay within 0 to 2.
size_t languageIndex(BiblicalLanguage language)
{
    return size_t(language);
}

} // namespace

QString TranslitRound::contentId() const
{
    return QStringLiteral("word:") + QString::number(sourceWord.wordId);
}

QString TranslitRound::unitId() const
{
    return QStringLiteral("cued-decoding:word:") + QString::number(sourceWord.wordId);
}

// Lists each phrase word once, in phrase order, so ids 5, 7, 5 give two entries. The target is
// among them under this prefix, apart from its own contentId.
QStringList TranslitRound::additionalContentIds() const
{
    QStringList out;
    for (const int64_t id : phraseWordIds) {
        const QString content = QStringLiteral("context-word:") + QString::number(id);
        if (!out.contains(content))
            out << content;
    }
    return out;
}

std::optional<QString> TranslitRound::lexicalKey() const
{
    return trimmedText(sourceWord.strongsKey);
}

std::vector<VerseCoordinates> TranslitRoundSet::versesOf(const StudyScopePoolResult& result)
{
    std::vector<VerseCoordinates> out;
    QSet<QString> seen;
    for (const auto& item : result.items) {
        if (!item.sourceWord)
            continue;
        const VerseWord& w = *item.sourceWord;
        const QString key = VerseWordsByReference::keyFor(w.bookId, w.chapter, w.verse);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        out.push_back({w.bookId, w.chapter, w.verse});
    }
    return out;
}

std::vector<VerseWord> TranslitRoundSet::phraseAround(const std::vector<VerseWord>& verse, const VerseWord& target)
{
    // Works on a sorted copy, as the verse may arrive in another order. The stable sort keeps
    // words that share a number in the order they came.
    std::vector<VerseWord> sorted = verse;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const VerseWord& a, const VerseWord& b) { return a.wordNum < b.wordNum; });
    const auto found = std::find_if(sorted.begin(), sorted.end(),
                                    [&target](const VerseWord& w) { return w.wordId == target.wordId; });
    if (found == sorted.end())
        return {};
    const auto i = std::distance(sorted.begin(), found);
    const auto n = std::distance(sorted.begin(), sorted.end());
    // The indexes are signed so that a target near the start can go below zero and be clamped. In
    // a ten-word verse with the target at index 1, from is 0 and to is 5, giving five words.
    const auto from = std::max<std::ptrdiff_t>(0, i - kContextWords);
    const auto to = std::min<std::ptrdiff_t>(n, i + kContextWords + 1);
    return std::vector<VerseWord>(sorted.begin() + from, sorted.begin() + to);
}

QString TranslitRoundSet::phraseText(const std::vector<VerseWord>& phrase, std::optional<int> blankWordNum)
{
    QStringList words;
    for (const VerseWord& w : phrase)
        words << (blankWordNum && w.wordNum == *blankWordNum ? kBlank : w.originalWord);
    return words.join(QLatin1Char(' '));
}

std::optional<QString> TranslitRoundSet::transliteration(const VerseWord& word)
{
    if (languageFromWord(word) == BiblicalLanguage::greek)
        return trimmedText(word.transliteration);
    // A missing or blank ketiv form falls through to the ordinary transliteration.
    if (const auto ketiv = trimmedText(word.ketivTransliteration))
        return ketiv;
    return trimmedText(word.transliteration);
}

BiblicalLanguage TranslitRoundSet::languageFromWord(const VerseWord& word)
{
    // The first letter of the trimmed code decides, and only upper case counts. An Aramaic code
    // therefore wins over whatever corpusId says, which is consulted only for other or empty
    // codes.
    const QString code = word.morphology.value_or(QString()).trimmed();
    if (code.startsWith(QLatin1Char('A')))
        return BiblicalLanguage::aramaic;
    if (code.startsWith(QLatin1Char('G')))
        return BiblicalLanguage::greek;
    if (code.startsWith(QLatin1Char('H')))
        return BiblicalLanguage::hebrew;
    return word.corpusId == 2 ? BiblicalLanguage::greek : BiblicalLanguage::hebrew;
}

TranslitRoundSet TranslitRoundSet::fromPool(const StudyScopePoolResult& result, const QSet<QString>& excludedIds,
                                            int count, const VerseWordsByReference& verses, std::mt19937* random)
{
    if (const auto tooSmall = result.recoveryMessage())
        throw TranslitRoundBuildException(*tooSmall);
    std::mt19937 own;
    std::mt19937& draw = roundDraw(random, own);

    std::vector<StudyScopePoolItem> targets;
    for (auto& item : result.targets()) {
        // Each target needs a source word and a transliteration from here on; the loop below
        // dereferences both without testing them again.
        if (!item.sourceWord || !hasText(item.prompt) || !transliteration(*item.sourceWord)
            || excludedIds.contains(item.id))
            continue;
        targets.push_back(std::move(item));
    }
    // Shuffled before the count is applied, so a large pool gives a different selection each time.
    std::shuffle(targets.begin(), targets.end(), draw);

    // Every form of the pool may stand as a distractor, not only the targets'.
    std::array<QStringList, 3> forms;
    // Keyed by the trimmed form. When two items share a form, the later one's sound replaces the
    // earlier.
    std::array<QHash<QString, QString>, 3> sounds;
    for (const auto& item : result.items) {
        if (!hasText(item.prompt))
            continue;
        const QString form = item.prompt->trimmed();
        forms[languageIndex(item.language)] << form;
        if (!item.sourceWord)
            continue;
        if (const auto sound = transliteration(*item.sourceWord))
            sounds[languageIndex(item.language)].insert(form, *sound);
    }

    TranslitRoundSet set;
    for (const auto& target : targets) {
        const VerseWord& word = *target.sourceWord;
        const auto* verse = verses.find(word.bookId, word.chapter, word.verse);
        if (!verse || int(verse->size()) < kMinimumWords)
            continue;
        const auto phrase = phraseAround(*verse, word);
        // In a verse of three or more words the window always holds at least three, so this
        // catches the empty phrase returned when the target is not in its verse.
        if (int(phrase.size()) < kMinimumWords)
            continue;

        const QString& answer = word.originalWord;
        QStringList others;
        // The form lists can hold duplicates; each form is taken once and the answer is left out,
        // so no two choices read the same.
        for (const QString& form : forms[languageIndex(target.language)])
            if (form != answer && !others.contains(form))
                others << form;
        std::shuffle(others.begin(), others.end(), draw);
        QStringList choices{answer};
        for (int i = 0; i < others.size() && choices.size() < kChoiceCount; ++i)
            choices << others[i];
        // Needs three distinct distractors. With only two others the list stops at three choices
        // and the target is skipped.
        if (choices.size() < kChoiceCount)
            continue;
        // The answer was put in first, so the order is mixed again.
        std::shuffle(choices.begin(), choices.end(), draw);

        TranslitRound round;
        round.id = target.id;
        round.blankedPhrase = phraseText(phrase, word.wordNum);
        round.phrase = phraseText(phrase);
        round.answer = answer;
        round.choices = choices;
        // Never empty here, since targets without a transliteration were filtered out above.
        round.transliteration = *transliteration(word);
        const auto& languageSounds = sounds[languageIndex(target.language)];
        for (const QString& choice : choices)
            if (const auto it = languageSounds.constFind(choice.trimmed()); it != languageSounds.constEnd())
                round.cues.insert(choice, *it);
        round.language = target.language;
        round.gloss = target.answer;
        round.reference = target.detail;
        round.sourceWord = word;
        for (const VerseWord& w : phrase)
            round.phraseWordIds.push_back(w.wordId);
        set.rounds.push_back(std::move(round));
        // Tested after the round is added, which is why a count of 0 still yields one.
        if (int(set.rounds.size()) >= count)
            break;
    }

    requireRoundsForTargets(set.rounds, TranslitRoundBuildException(kBuildFailure), result, &TranslitRound::lexicalKey);
    return set;
}

} // namespace zyv
