/*
 * Turns pool items into spelling rounds: each usable item becomes a candidate with its answer
 * reduced to capital letters, and a shuffled selection of the candidates gets letter tiles. One
 * generator drives both the selection and the tile order, so a seeded caller gets repeatable draws
 * for the same pools.
 */
#include "games/do_du_do/mi_ma_mu_game.h"

#include "features/play/rounds/round_draw.h"

#include <QRegularExpression>

#include <algorithm>

namespace zyv {

namespace {

const QString kNoRound = QStringLiteral(
    "DO-DU-DO needs proper names or book names with English equivalents. Broaden Study Scope and try again.");

QString trimmedOf(const std::optional<QString>& text)
{
    return text ? text->trimmed() : QString();
}

} // namespace

QString doDuDoAnswerInputText(const QString& englishText)
{
    static const QRegularExpression parenthesised(QStringLiteral("\\([^)]*\\)"));
    return QString(englishText).replace(parenthesised, QStringLiteral(" ")).trimmed();
}

QString doDuDoNormalizeAnswer(const QString& text)
{
    // Only unaccented Latin letters survive, so "Beth-el" is spelled BETHEL and an accented letter
    // is dropped rather than replaced.
    QString out;
    for (const QChar c : text)
        if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'))
            out += c.toUpper();
    return out;
}

std::optional<DoDuDoRound> doDuDoCandidate(const StudyScopePoolItem& item)
{
    const QString original = trimmedOf(item.prompt);
    const QString english = trimmedOf(item.answer);
    if (original.isEmpty() || english.isEmpty())
        return std::nullopt;
    // Bracketed text must go first, or its letters would become part of the spelling.
    const QString answer = doDuDoNormalizeAnswer(doDuDoAnswerInputText(english));
    if (answer.size() < DoDuDoRoundSet::kMinimumLetters)
        return std::nullopt;
    const bool book = item.type == StudyScopePoolType::context;
    DoDuDoRound round;
    // The answer is part of the id, so the same item with another English name counts as a
    // different round when solved ids are excluded.
    round.id = toWireId(item.type) + u':' + item.id + u':' + answer;
    round.originalText = original;
    round.englishText = english;
    round.answer = answer;
    round.language = item.language;
    round.kindLabel = book ? QStringLiteral("Book") : QStringLiteral("Proper name");
    round.reference = item.detail;
    round.word = item.sourceWord;
    // Other pool types leave the key unset, as their ids are not taken for Strong's keys.
    if (item.type == StudyScopePoolType::properName)
        round.strongsKey = item.id.trimmed();
    return round;
}

DoDuDoRoundSet DoDuDoRoundSet::fromPools(const std::vector<StudyScopePoolResult>& pools, const QSet<QString>& excludedIds,
                                         int count, std::mt19937* random)
{
    std::mt19937 own;
    std::mt19937& draw = roundDraw(random, own);
    std::vector<DoDuDoRound> candidates;
    for (const StudyScopePoolResult& pool : pools)
        for (const StudyScopePoolItem& item : pool.targets())
            if (std::optional<DoDuDoRound> candidate = doDuDoCandidate(item))
                candidates.push_back(std::move(*candidate));
    // Shuffling before the selection mixes the pools and leaves it to chance which of several
    // candidates with the same answer is kept.
    std::shuffle(candidates.begin(), candidates.end(), draw);

    // A count of zero or less still allows one round.
    const size_t limit = size_t(std::max(1, count));
    DoDuDoRoundSet set;
    QSet<QString> answers;
    for (DoDuDoRound& round : candidates) {
        if (set.rounds.size() >= limit)
            break;
        // Skipped candidates do not use up the limit; later ones take their place.
        if (excludedIds.contains(round.id) || answers.contains(round.answer))
            continue;
        answers.insert(round.answer);
        // The position keeps repeated letters apart: in ANNA the two A tiles carry 0 and 3 in
        // their ids.
        for (qsizetype i = 0; i < round.answer.size(); ++i) {
            const QString letter = round.answer.mid(i, 1);
            round.tiles.push_back(DoDuDoTile{round.id + u':' + QString::number(i) + u':' + letter, letter});
        }
        std::shuffle(round.tiles.begin(), round.tiles.end(), draw);
        set.rounds.push_back(std::move(round));
    }
    // Also reached when candidates existed but all of them were excluded.
    if (set.rounds.empty())
        throw DoDuDoRoundBuildException(kNoRound);
    return set;
}

} // namespace zyv
