#pragma once

#include "features/play/rounds/verse_passage.h"
#include "games/zidiz/zidiz_game.h"

#include <QCoroTask>

#include <optional>
#include <random>
#include <vector>

namespace zyv {

// One verse of Zidiz's verse mode: its words in order and one question per word in the scope's
// languages.
struct ZidizVerse {
    PassageReference reference;
    std::vector<VerseWord> words;
    std::vector<ZidizRound> rounds;
};

// The questions of one verse, each word's distractors taken from the verse itself, then from the
// verses one and two away in the same book. Made anew for every verse.
class ZidizVerseBuilder {
public:
    static inline const QString kOutsideText = QStringLiteral("This verse is outside the selected corpus.");
    static inline const QString kNoWordsText =
        QStringLiteral("This verse has no words in the selected language. Choose another start verse.");

    // Without a random source the builder seeds its own from the global generator.
    explicit ZidizVerseBuilder(VersePassageLoader& loader, std::mt19937* random = nullptr);

    // Throws ZidizRoundBuildException with the texts above. The loader must outlive the call.
    QCoro::Task<ZidizVerse> build(PassageReference reference);

private:
    VersePassageLoader& m_loader;
    std::mt19937 m_own;
    std::mt19937* m_random;
};

// "verse:" + the verse id + ":" + the word id.
QString zidizVerseRoundId(const PassageReference& reference, int64_t wordId);
// The key two Strong's numbers share when they name one lexeme: trimmed, upper case, the leading
// zeros of the number dropped (H0430 and H430 are one; H430A stays apart).
QString zidizLexicalKey(const std::optional<QString>& strongKey);
// The first letter of the code's last piece once its language letter is dropped ("HNcmpa" → "N").
std::optional<QChar> zidizVersePartOfSpeech(const std::optional<QString>& morphology);

} // namespace zyv
