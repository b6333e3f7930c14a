/*
 * Builds the questions of a verse by loading its words, then the words of its neighbours, and
 * picking wrong answers from the nearest words first. Two helpers steer that pick: the lexical key
 * keeps other forms of the asked lexeme out, and the part-of-speech letter moves words of the same
 * kind to the front. Shuffling draws on the builder's random source, so a caller that passes a
 * seeded one gets repeatable choices for the same data.
 */
#include "games/zidiz/zidiz_verse_game.h"

#include "data/bible_repository.h"
#include "features/play/rounds/answer_similarity.h"

#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>

namespace zyv {

namespace {

bool hasOriginalText(const VerseWord& word)
{
    return !word.originalWord.trimmed().isEmpty();
}

} // namespace

QString zidizVerseRoundId(const PassageReference& reference, int64_t wordId)
{
    return QStringLiteral("verse:") + reference.id() + QLatin1Char(':') + QString::number(wordId);
}

QString zidizLexicalKey(const std::optional<QString>& strongKey)
{
    const QString key = strongKey.value_or(QString()).trimmed().toUpper();
    // The zeros are matched greedily but one digit must remain, so "H0000" becomes "H0". A key of
    // another form comes back trimmed and in upper case.
    static const QRegularExpression numbered(QStringLiteral("^([HG])0*([0-9].*)$"));
    const auto match = numbered.match(key);
    return match.hasMatch() ? match.captured(1) + match.captured(2) : key;
}

std::optional<QChar> zidizVersePartOfSpeech(const std::optional<QString>& morphology)
{
    static const QRegularExpression language(QStringLiteral("^[HAG]:?"));
    QString code = morphology.value_or(QString()).trimmed();
    code.remove(language);
    if (code.isEmpty())
        return std::nullopt;
    // Prefixed pieces come before the main word, so the last one counts: "HC/Ncmpa" loses its "H",
    // splits into "C" and "Ncmpa", and gives "N". A code ending in a slash has an empty last piece
    // and gives none.
    const QString last = code.split(QLatin1Char('/')).last();
    if (last.isEmpty())
        return std::nullopt;
    return last.at(0).toUpper();
}

ZidizVerseBuilder::ZidizVerseBuilder(VersePassageLoader& loader, std::mt19937* random)
    : m_loader(loader), m_own(QRandomGenerator::global()->generate()), m_random(random ? random : &m_own)
{
}

QCoro::Task<ZidizVerse> ZidizVerseBuilder::build(PassageReference reference)
{
    if (!m_loader.contains(reference))
        throw ZidizRoundBuildException(kOutsideText);
    ZidizVerse verse;
    verse.reference = reference;
    verse.words = co_await m_loader.words(reference);
    // These pointers lead into verse.words, which must not be changed or moved until the rounds
    // are made.
    std::vector<const VerseWord*> targets;
    for (const VerseWord& word : verse.words)
        if (m_loader.matchesLanguage(word) && hasOriginalText(word))
            targets.push_back(&word);
    if (targets.empty())
        throw ZidizRoundBuildException(kNoWordsText);

    // Rings one and two verses away on either side, in the same book, whatever their language.
    VersePassageStep back{true, false, true};
    VersePassageStep ahead{false, false, true};
    std::vector<std::vector<VerseWord>> rings(2);
    std::optional<PassageReference> before = reference;
    std::optional<PassageReference> after = reference;
    // The second pass steps on from the verses the first one found. A side that has run out stays
    // empty, so near the edge of a book a ring may hold one verse or none.
    for (int ring = 0; ring < 2; ++ring) {
        if (before)
            before = co_await m_loader.next(*before, back);
        if (after)
            after = co_await m_loader.next(*after, ahead);
        for (const auto& side : {before, after})
            if (side)
                for (VerseWord& word : co_await m_loader.words(*side))
                    rings[size_t(ring)].push_back(std::move(word));
    }

    // The book's number stands in when the loader's list has no such book.
    QString abbreviation = QString::number(reference.bookId);
    for (const Book& book : co_await m_loader.books())
        if (book.bookId == reference.bookId)
            abbreviation = book.abbrev;
    QStringList texts;
    for (const VerseWord& word : verse.words)
        texts << word.originalWord;
    const QString verseText = texts.join(QLatin1Char(' '));
    const QString label = QStringLiteral("%1 %2:%3").arg(abbreviation).arg(reference.chapter).arg(reference.verse);

    const std::vector<const std::vector<VerseWord>*> pools{&verse.words, &rings[0], &rings[1]};
    for (const VerseWord* target : targets) {
        const QString answer = target->gloss.value_or(QString()).trimmed();
        const BiblicalLanguage language = verseWordLanguage(*target);
        const QString targetKey = zidizLexicalKey(target->strongsKey);
        const auto partOfSpeech = zidizVersePartOfSpeech(target->morphology);
        QStringList distractors;
        for (const auto* pool : pools) {
            if (distractors.size() >= 3)
                break;
            std::vector<const VerseWord*> candidates;
            for (const VerseWord& word : *pool) {
                if (word.wordId == target->wordId || verseWordLanguage(word) != language
                    || word.gloss.value_or(QString()).trimmed().isEmpty())
                    continue;
                // Two words without a key are not taken for the same lexeme, hence the test for an
                // empty target key.
                if (!targetKey.isEmpty() && zidizLexicalKey(word.strongsKey) == targetKey)
                    continue;
                candidates.push_back(&word);
            }
            std::shuffle(candidates.begin(), candidates.end(), *m_random);
            // The partition is stable, so the shuffled order survives inside both groups. When the
            // target has no part of speech the test fails for all candidates and the order stays
            // purely random.
            std::stable_partition(candidates.begin(), candidates.end(), [&](const VerseWord* word) {
                return partOfSpeech && zidizVersePartOfSpeech(word->morphology) == partOfSpeech;
            });
            for (const VerseWord* word : candidates) {
                const QString gloss = word->gloss->trimmed();
                if (gloss == answer || distractors.contains(gloss) || GameAnswerSimilarity::areConfusing(gloss, answer))
                    continue;
                // A new distractor must also be distinct from those already taken, or two wrong
                // choices could read as the same meaning.
                if (std::any_of(distractors.begin(), distractors.end(),
                                [&](const QString& taken) { return GameAnswerSimilarity::areConfusing(taken, gloss); }))
                    continue;
                distractors << gloss;
                if (distractors.size() >= 3)
                    break;
            }
        }
        ZidizRound round;
        round.id = zidizVerseRoundId(reference, target->wordId);
        round.prompt = target->originalWord;
        round.answer = answer;
        round.language = language;
        round.reference = label;
        round.verseText = verseText;
        round.sourceWord = *target;
        round.strongKey = target->strongsKey.value_or(QString());
        round.morphology = target->morphology;
        // One distractor is enough for a question. A target without a gloss or without distractors
        // still gets its round, with no choices, so the rounds keep step with the verse's playable
        // words.
        round.assessable = !answer.isEmpty() && !distractors.isEmpty();
        if (round.assessable) {
            round.choices = QStringList{answer} + distractors;
            std::shuffle(round.choices.begin(), round.choices.end(), *m_random);
        }
        verse.rounds.push_back(std::move(round));
    }
    co_return verse;
}

} // namespace zyv
