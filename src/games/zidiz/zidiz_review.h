#pragma once

#include "core/user_data/user_data_enums.h"
#include "games/zidiz/zidiz_game.h"
#include "models/verse_word.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zyv {

class BibleRepository;

// The verse a reviewed word stands in, in the original and in English.
struct ZidizExampleVerse {
    QString reference;
    QString originalText;
    QString englishText;
    BiblicalLanguage language = BiblicalLanguage::hebrew;
};

// What the review card teaches about a word the learner needed help with.
struct ZidizReviewData {
    QString key;
    QString lemma;
    std::optional<QString> transliteration;
    QString gloss;
    std::optional<QString> definition;
    std::optional<ZidizExampleVerse> example;
};

// The word a round asks about: its Strong's key trimmed, else its id. Review entries are keyed by it.
QString zidizWordKey(const ZidizRound& round);
// The review load's key: the round's id, ":" and its Strong's key, else the id alone.
QString zidizReviewKey(const ZidizRound& round);

// Lexicon HTML as plain text: referenced words kept, other tags as blanks, a few entities decoded,
// white space collapsed. None for nothing left.
std::optional<QString> zidizPlainLexiconText(const std::optional<QString>& html);
// The English verse text of a verse's words: their fragments trimmed, a repeat of the fragment
// kept just before dropped, joined by single spaces.
QString zidizEnglishVerseText(const std::vector<VerseWord>& words);
// The original-language text of a verse's words: the non-empty trimmed texts joined by spaces.
QString zidizOriginalVerseText(const std::vector<VerseWord>& words);
// The height of the card's scrolling details for a screen of `screenHeight` logical pixels.
int zidizReviewDetailsHeight(int screenHeight);

// Reads the lexicon entry, Strong's summary and example verse of the round's word; none when the
// corpus knows none of them.
// The repository is held for the whole load: the screen that asked may be gone before it ends.
QCoro::Task<std::optional<ZidizReviewData>> loadZidizReviewData(std::shared_ptr<BibleRepository> repository,
                                                                ZidizRound round);

// The review loads of one screen: each review key is loaded once for the screen's life, and every
// card of that key reads the one result.
class ZidizReviewLoads final : public QObject {
    Q_OBJECT
public:
    enum class State { loading, ready, failed };
    struct Entry {
        State state = State::loading;
        std::optional<ZidizReviewData> data;
    };
    using Loader = std::function<QCoro::Task<std::optional<ZidizReviewData>>(ZidizRound)>;

    explicit ZidizReviewLoads(Loader loader, QObject* parent = nullptr);

    // The entry of the round's review key, starting its load the first time.
    const Entry& request(const ZidizRound& round);
    const Entry* find(const QString& reviewKey) const;
    int loadsStarted() const { return m_started; }

signals:
    void settled(const QString& reviewKey);

private:
    Loader m_loader;
    QHash<QString, Entry> m_entries;
    int m_started = 0;
};

} // namespace zyv
