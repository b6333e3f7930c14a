#include "features/home/verse_of_day.h"

#include "data/bible_repository.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QStringList>

#include <cstdlib>

namespace zyv {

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

int64_t verseOfDayIndex(const UtcTime& now)
{
    const int64_t epoch = UtcTime::fromDateTime(QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC)).micros();
    constexpr int64_t kDayMicros = int64_t(86400) * 1000000;
    return std::llabs((now.micros() - epoch) / kDayMicros);
}

QCoro::Task<VerseOfDay> loadVerseOfDay(std::shared_ptr<BibleRepository> corpus, StudyScopeFilter filter, UtcTime now)
{
    if (!corpus)
        co_return VerseOfDay::fallback();
    try {
        QHash<int, QString> abbreviations;
        for (const auto& book : co_await corpus->books())
            abbreviations.insert(book.bookId, book.abbrev);
        const auto words = co_await corpus->scopedVerseWords(filter, 64, true);
        if (words.empty())
            co_return VerseOfDay::fallback();
        const VerseWord& chosen = words[size_t(verseOfDayIndex(now) % int64_t(words.size()))];
        const auto verseWords = co_await corpus->verseWords(chosen.bookId, chosen.chapter, chosen.verse);
        VerseOfDay verse;
        verse.reference.bookId = chosen.bookId;
        verse.reference.chapter = chosen.chapter;
        verse.reference.verse = chosen.verse;
        const QString book = abbreviations.value(chosen.bookId);
        verse.reference.label = (book.isEmpty() ? QString::number(chosen.bookId) : book) + u' '
                                + QString::number(chosen.chapter) + u':' + QString::number(chosen.verse);
        verse.text = originalVerseText(verseWords);
        co_return verse;
    } catch (const std::exception&) {
        co_return VerseOfDay::fallback();
    }
}

} // namespace zyv
