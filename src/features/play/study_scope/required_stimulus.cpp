/*
 * Measures a prompt's text by hashing it, counting its characters and tokens, linking it to its
 * corpus word when both read the same, and flagging a closing maqaf or any square bracket.
 */
#include "features/play/study_scope/required_stimulus.h"

#include "models/verse_word.h"
#include "platform/crypto/crypto.h"

namespace zyv {

namespace {

constexpr char16_t kMaqaf = u'\u05BE';

bool isBreak(QChar c)
{
    return c.isSpace() || c == QChar(kMaqaf);
}

// Counts each step from a break into a token, so runs of breaks add nothing: two words joined by a
// maqaf give 2, a lone maqaf gives 0.
int countTokens(const QString& text)
{
    int count = 0;
    bool inToken = false;
    for (QChar c : text) {
        if (isBreak(c)) {
            inToken = false;
        } else if (!inToken) {
            inToken = true;
            ++count;
        }
    }
    return count;
}

// A maqaf closing the text (only white space after it) joins it to a word that is not part of it.
bool endsWithMaqaf(const QString& text)
{
    for (auto i = text.size() - 1; i >= 0; --i) {
        if (text.at(i).isSpace())
            continue;
        return text.at(i) == QChar(kMaqaf);
    }
    return false;
}

} // namespace

RequiredStimulus RequiredStimulus::measure(const QString& text, const VerseWord* sourceWord)
{
    RequiredStimulus s;
    s.textSha256 = crypto::sha256Hex(text.toUtf8());
    // UCS-4 counts a character beyond the basic plane once, where QString::size() would count 2.
    s.characterCount = static_cast<int>(text.toUcs4().size());
    s.tokenCount = countTokens(text.trimmed());
    if (sourceWord && sourceWord->originalWord.trimmed() == text.trimmed())
        s.wordIds = QStringList{QString::number(sourceWord->wordId)};
    if (endsWithMaqaf(text))
        s.reviewFlags << kUnresolvedAdjacentSpan;
    if (text.contains(u'[') || text.contains(u']'))
        s.reviewFlags << kUnreviewedSourceRange;
    return s;
}

} // namespace zyv
