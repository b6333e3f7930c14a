/*
 * Picks the verse to show for a day. loadVerseOfDay() first looks in the preferences for a verse
 * kept for the same date and scope; failing that, it draws words from the scope, takes the one at
 * the day's position and keeps its verse. Since the draw is in random order, it is the kept record
 * and not the index that holds the verse steady through the day. Without a corpus, without words
 * or on an error, the result is the fallback verse.
 */
#include "features/home/verse_of_day.h"

#include "data/bible_repository.h"
#include "platform/preferences/preferences.h"

#include <QCryptographicHash>
#include <QPointer>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QStringList>

#include <cstdlib>
#include <optional>

namespace zyv {

using namespace Qt::StringLiterals;

VerseOfDay VerseOfDay::fallback()
{
    VerseOfDay verse;
    verse.reference.bookId = 1;
    verse.reference.chapter = 1;
    verse.reference.verse = 1;
    verse.reference.label = QStringLiteral("Gen 1:1");
    verse.text = QStringLiteral("בראשית ברא אלהים");
    return verse;
}

QString originalVerseText(const std::vector<VerseWord>& words)
{
    QStringList parts;
    for (const auto& word : words) {
        const QString text = word.originalWord.trimmed();
        if (!text.isEmpty())
            parts.append(text);
    }
    const QString joined = parts.join(u' ');
    return joined.isEmpty() ? QStringLiteral("Open the verse to read in context.") : joined;
}

// The absolute value keeps the index usable with a remainder for dates before 2024: 31 December
// 2023 gives 1, as 2 January 2024 does.
int64_t verseOfDayIndex(QDate today)
{
    return std::llabs(QDate(2024, 1, 1).daysTo(today));
}

namespace {

struct KeptVerse {
    int bookId = 0;
    int chapter = 0;
    int verse = 0;
};

// A short fixed digest of the scope's text: the stored value stays small and free of separators.
QString scopeDigest(const QString& scopeKey)
{
    return QString::fromLatin1(QCryptographicHash::hash(scopeKey.toUtf8(), QCryptographicHash::Md5).toHex().left(12));
}

// Accepts the record only with five parts, today's date and the digest of this scope. Without
// preferences the list is empty and fails the size test, which also guards the indexing after it.
// A number that cannot be read becomes 0 and is refused below.
std::optional<KeptVerse> keptVerseFor(const Preferences* prefs, QDate today, const QString& scopeKey)
{
    const QStringList parts = prefs ? prefs->getString(kVerseOfDayKey).value_or(QString()).split(u'|') : QStringList();
    if (parts.size() != 5 || QDate::fromString(parts[0], Qt::ISODate) != today || parts[1] != scopeDigest(scopeKey))
        return std::nullopt;
    KeptVerse kept{parts[2].toInt(), parts[3].toInt(), parts[4].toInt()};
    if (kept.bookId <= 0 || kept.chapter <= 0 || kept.verse <= 0)
        return std::nullopt;
    return kept;
}

void keepVerse(Preferences* prefs, QDate today, const QString& scopeKey, const KeptVerse& verse)
{
    if (!prefs)
        return;
    try {
        // The order of the parts must match what keptVerseFor() reads.
        prefs->setString(kVerseOfDayKey, u"%1|%2|%3|%4|%5"_s.arg(today.toString(Qt::ISODate), scopeDigest(scopeKey))
                                             .arg(verse.bookId)
                                             .arg(verse.chapter)
                                             .arg(verse.verse));
    } catch (const std::exception&) {
        // Not kept: the next load draws again.
    }
}

} // namespace

QCoro::Task<VerseOfDay> loadVerseOfDay(std::shared_ptr<BibleRepository> corpus, StudyScopeFilter filter, QDate today,
                                       Preferences* prefs, QString scopeKey)
{
    if (!corpus)
        co_return VerseOfDay::fallback();
    // The store may be gone by the time the corpus answers (a closing app, a test's home).
    const QPointer<Preferences> store(prefs);
    try {
        QHash<int, QString> abbreviations;
        for (const auto& book : co_await corpus->books())
            abbreviations.insert(book.bookId, book.abbrev);
        std::optional<KeptVerse> chosen = keptVerseFor(store.data(), today, scopeKey);
        std::vector<VerseWord> verseWords;
        if (chosen)
            verseWords = co_await corpus->verseWords(chosen->bookId, chosen->chapter, chosen->verse);
        // Empty when nothing was kept, and also when the corpus has no words for the kept verse;
        // both lead to a new draw.
        if (verseWords.empty()) {
            const auto words = co_await corpus->scopedVerseWords(filter, 64, true);
            if (words.empty())
                co_return VerseOfDay::fallback();
            // With 10 words and index 64, the word at 4 is taken. The empty case has returned
            // above, so the remainder never divides by zero.
            const VerseWord& word = words[size_t(verseOfDayIndex(today) % int64_t(words.size()))];
            chosen = KeptVerse{word.bookId, word.chapter, word.verse};
            verseWords = co_await corpus->verseWords(chosen->bookId, chosen->chapter, chosen->verse);
            keepVerse(store.data(), today, scopeKey, *chosen);
        }
        VerseOfDay verse;
        verse.reference.bookId = chosen->bookId;
        verse.reference.chapter = chosen->chapter;
        verse.reference.verse = chosen->verse;
        const QString book = abbreviations.value(chosen->bookId);
        // A book without an abbreviation is shown by its id, as in "8 1:3".
        verse.reference.label = (book.isEmpty() ? QString::number(chosen->bookId) : book) + u' '
                                + QString::number(chosen->chapter) + u':' + QString::number(chosen->verse);
        verse.text = originalVerseText(verseWords);
        co_return verse;
    } catch (const std::exception&) {
        co_return VerseOfDay::fallback();
    }
}

} // namespace zyv
