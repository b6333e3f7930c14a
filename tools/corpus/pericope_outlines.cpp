/*
 * Builds section headings for the corpus from the outlines in a commentary export. The export is
 * cut into entries, each entry into chapter outlines, and each outline into titles with a start
 * verse in English numbering. Those starts are then moved to corpus numbering, checked against the
 * verses the corpus holds, and given an end verse. writePericopeHeadings drives this: it loads the
 * verse index and verse map first, obtains the export, and replaces the output only once there are
 * headings to write.
 */
#include "pericope_outlines.h"

#include "source_files.h"

#include "platform/sqlite/database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QTemporaryFile>

#include <optional>
#include <stdexcept>

namespace zyv::corpus {

namespace {

// Outline titles are short; anything longer is commentary that ran on without a range.
constexpr int kMaxTitleLength = 300;

// Numeric entities are decoded first, resuming after each inserted character. "&amp;" comes last
// so that "&amp;lt;" ends as the literal "&lt;" and is not decoded twice.
QString decodeEntities(QString text)
{
    static const QRegularExpression numeric(QStringLiteral("&#([0-9]+);"));
    QRegularExpressionMatch m;
    qsizetype from = 0;
    while ((m = numeric.match(text, from)).hasMatch()) {
        const QString ch = QString(QChar(m.captured(1).toInt()));
        text.replace(m.capturedStart(), m.capturedLength(), ch);
        from = m.capturedStart() + ch.size();
    }
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    text.replace(QStringLiteral("&apos;"), QStringLiteral("'"));
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return text;
}

// "Ezek.20.1-Ezek.20.9" or "Ezek.20.1" or "Ezek.20": the start's book, chapter and verse.
bool parseReferenceStart(const QString& osisRef, QString& osis, int& chapter, int& verse)
{
    // Cuts at the first hyphen, so "Ezek.20.1-Ezek.20.9" is read as "Ezek.20.1". A book alone is
    // refused, while a chapter alone starts at verse 1.
    const QStringList parts = osisRef.section(QLatin1Char('-'), 0, 0).split(QLatin1Char('.'));
    if (parts.size() < 2)
        return false;
    bool okChapter = false, okVerse = true;
    osis = parts[0];
    chapter = parts[1].toInt(&okChapter);
    verse = parts.size() > 2 ? parts[2].toInt(&okVerse) : 1;
    return okChapter && okVerse && chapter > 0 && verse > 0;
}

// The titles of one chapter's outline: each run of text followed by "(a-b)" (a verse range of the
// chapter, in outline lists) or by "(<reference osisRef=...>...</reference>)".
void readOutlineRegion(const QString& region, const QString& osis, int chapter, std::vector<OutlineTitle>& out)
{
    static const QRegularExpression titleElement(QStringLiteral("<title\\b[^>]*>.*?</title>"),
                                                 QRegularExpression::DotMatchesEverythingOption);
    // Group 1 is the osisRef of a bracketed reference, group 2 the first verse of a bracketed
    // range such as "(10-12)" or "(5)". Other tags match with both groups empty. A bracketed
    // reference matches from its "(", so its inner tags are not met separately.
    static const QRegularExpression token(
        QStringLiteral("\\(\\s*<reference\\b[^>]*\\bosisRef=\"([^\"]+)\"[^>]*>.*?</reference>\\s*\\)"
                       "|\\(([0-9]+)(?:\\s*[-\\x{2013}]\\s*[0-9]+)?\\)"
                       "|<[^>]*>"),
        QRegularExpression::DotMatchesEverythingOption);
    // Tested on `region`, since the next step strips the title elements from `text` to keep their
    // words out of the first outline title.
    const bool outlineList = region.contains(QLatin1String(">Chapter Outline</title>"));
    QString text = region;
    text.remove(titleElement);
    QString pending;
    qsizetype at = 0;
    auto it = token.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        pending += text.mid(at, m.capturedStart() - at);
        at = m.capturedEnd();
        const bool reference = m.capturedLength(1) > 0;
        const bool range = m.capturedLength(2) > 0;
        if (!reference && !range) {
            // A tag becomes a space so that the words on either side do not run together;
            // simplified() later squeezes the extra ones.
            pending += QLatin1Char(' ');
            continue;
        }
        const QString title = decodeEntities(pending).simplified();
        // Cleared before the checks, so text rejected as too long or lacking a usable range does
        // not leak into the next title.
        pending.clear();
        if (title.isEmpty() || title.size() > kMaxTitleLength)
            continue;
        OutlineTitle t{osis, chapter, 0, title};
        if (reference) {
            // A reference brings its own book and chapter, which replace those of the surrounding
            // milestone.
            if (!parseReferenceStart(m.captured(1), t.osis, t.chapter, t.verse))
                continue;
        } else {
            // Outside an outline list a bracketed number may be anything in running text, so it is
            // not taken as a verse.
            if (!outlineList)
                continue;
            t.verse = m.captured(2).toInt();
        }
        out.push_back(std::move(t));
    }
}

// Scans one entry's text: chapter milestones say where we are; a "Chapter N" title of that very
// chapter opens its outline, which runs to the first commentary paragraph.
void readEntry(const QString& text, QSet<QString>& chaptersDone, std::vector<OutlineTitle>& out)
{
    static const QRegularExpression marker(
        QStringLiteral("<chapter\\b[^>]*>|<title type=\"x-s2\">Chapter ([0-9]+)</title>"));
    // Takes chapter ids only: "Ezek.20" matches as "Ezek" and 20, but "Ezek.20.1" does not,
    // because the quote must follow the first number.
    static const QRegularExpression osisId(QStringLiteral("\\bosisID=\"([^\".]+)\\.([0-9]+)\""));
    static const QRegularExpression regionEnd(
        QStringLiteral("<hi type=\"bold\">|<chapter\\b|<title type=\"x-s2\">"));
    // The chapter opened by the latest start milestone; empty before the first one and after an
    // end milestone.
    std::optional<std::pair<QString, int>> current;
    auto it = marker.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        if (m.capturedLength(1) == 0) {
            const QString tag = m.captured(0);
            const auto id = osisId.match(tag);
            if (tag.contains(QLatin1String("sID=")) && id.hasMatch())
                current = std::make_pair(id.captured(1), id.captured(2).toInt());
            else if (tag.contains(QLatin1String("eID=")))
                current.reset();
            continue;
        }
        // The number in the title must equal the open chapter's, or the titles would be filed
        // under the wrong place.
        if (!current || current->second != m.captured(1).toInt())
            continue;
        const QString key = current->first + QLatin1Char('.') + QString::number(current->second);
        if (chaptersDone.contains(key))
            continue;
        // The outline runs from the end of its chapter title to the nearest bold text, chapter tag
        // or x-s2 title, or else to the end of the entry.
        const auto end = regionEnd.match(text, m.capturedEnd());
        const qsizetype stop = end.hasMatch() ? end.capturedStart() : text.size();
        const size_t before = out.size();
        readOutlineRegion(text.mid(m.capturedEnd(), stop - m.capturedEnd()), current->first, current->second, out);
        // A chapter is done only when it yielded a title, so an empty outline does not block a
        // later entry that has a usable one.
        if (out.size() > before)
            chaptersDone.insert(key);
    }
}

} // namespace

std::vector<OutlineTitle> readCommentaryOutlines(QIODevice& device)
{
    std::vector<OutlineTitle> out;
    QSet<QString> chaptersDone;
    QSet<size_t> seenEntries;   // linked entries repeat their text under every key
    QByteArray entry;
    // Handles the entry gathered so far and empties the buffer. Entries without a chapter tag are
    // passed over, as readEntry can place no title without a milestone.
    auto flush = [&] {
        if (entry.contains("<chapter")) {
            const size_t hash = qHash(entry) ^ (size_t(entry.size()) << 1);
            if (!seenEntries.contains(hash)) {
                seenEntries.insert(hash);
                readEntry(QString::fromUtf8(entry), chaptersDone, out);
            }
        }
        entry.clear();
    };
    while (!device.atEnd()) {
        const QByteArray line = device.readLine();
        if (line.startsWith("$$$")) {
            flush();
            continue;
        }
        entry += line;
    }
    // No "$$$" line follows the last entry, so it has to be flushed here.
    flush();
    return out;
}

json buildPericopeHeadings(const std::vector<OutlineTitle>& titles, const QMap<VerseKey, VerseKey>& hebrewToEnglish,
                           const CorpusVerseIndex& corpus)
{
    // English verse -> the first corpus verse that the map sends to it.
    QMap<VerseKey, VerseKey> englishToCorpus;
    // Several Hebrew verses may share one English verse; the smallest is kept. If Hebrew Ps.3.1
    // and Ps.3.2 both map to English Ps.3.1, a heading there starts at Hebrew verse 1 and covers
    // both.
    for (auto it = hebrewToEnglish.constBegin(); it != hebrewToEnglish.constEnd(); ++it) {
        const auto found = englishToCorpus.constFind(it.value());
        if (found == englishToCorpus.constEnd() || it.key() < *found)
            englishToCorpus.insert(it.value(), it.key());
    }
    // (book id, chapter) -> start verse -> (title, book); the first title of a start wins.
    std::map<std::pair<int, int>, std::map<int, QString>> starts;
    std::map<int, const CorpusVerseIndex::BookVerses*> books;
    for (const OutlineTitle& t : titles) {
        const auto book = corpus.byOsis.find(t.osis);
        if (book == corpus.byOsis.end())
            continue;
        int chapter = t.chapter, verse = t.verse;
        // A verse absent from the map keeps its English numbers, and so does one mapped into
        // another book, since the heading stays in the title's book.
        if (const auto mapped = englishToCorpus.constFind({t.osis, t.chapter, t.verse});
            mapped != englishToCorpus.constEnd() && std::get<0>(*mapped) == t.osis) {
            chapter = std::get<1>(*mapped);
            verse = std::get<2>(*mapped);
        }
        const auto verses = book->second.versesByChapter.find(chapter);
        // The binary search relies on ascending verse lists, which writePericopeHeadings gets from
        // its ORDER BY.
        if (verses == book->second.versesByChapter.end()
            || !std::binary_search(verses->second.begin(), verses->second.end(), verse))
            continue;
        // Points into `corpus`, which outlives this map. It is filled together with `starts`, so
        // the at() lookups below always find their book and chapter.
        books[book->second.bookId] = &book->second;
        starts[{book->second.bookId, chapter}].emplace(verse, t.title);
    }
    json list = json::array();
    for (const auto& [place, chapterStarts] : starts) {
        const auto& book = *books.at(place.first);
        const std::vector<int>& verses = book.versesByChapter.at(place.second);
        for (auto it = chapterStarts.begin(); it != chapterStarts.end(); ++it) {
            const auto next = std::next(it);
            int end = verses.back();
            // Ends at the last verse the corpus has before the next start. With verses 1, 2, 4, 5
            // and starts at 1 and 4, the first heading ends at 2 and the second at 5. A smaller
            // start precedes `next` in the list, so std::prev stays in range.
            if (next != chapterStarts.end())
                end = *std::prev(std::lower_bound(verses.begin(), verses.end(), next->first));
            list.push_back({{"bookId", place.first},
                            {"bookAbbrev", book.abbrev.toStdString()},
                            {"startChapter", place.second},
                            {"startVerse", it->first},
                            {"endChapter", place.second},
                            {"endVerse", end},
                            {"heading", it->second.toStdString()}});
        }
    }
    return json{{"headings", list}};
}

int writePericopeHeadings(const QString& corpusPath, const QString& verseMapPath, const QString& exportFile,
                          const QString& output)
{
    CorpusVerseIndex index;
    {
        auto db = sql::Database::open(corpusPath, {sql::OpenMode::ReadOnly});
        std::map<int, QString> osisById;
        for (const auto& row : db->query(QStringLiteral("SELECT book_id, abbrev, osis_code FROM books"))) {
            const QString osis = row.text(QStringLiteral("osis_code"));
            const int id = static_cast<int>(row.integer(QStringLiteral("book_id")));
            osisById[id] = osis;
            index.byOsis[osis] = {id, row.text(QStringLiteral("abbrev")), {}};
        }
        // The order matters: verses are appended as they come, and the lookups in
        // buildPericopeHeadings need them ascending.
        for (const auto& row : db->query(QStringLiteral("SELECT book_id, chapter, verse FROM bible_verses "
                                                        "ORDER BY book_id, chapter, verse"))) {
            const auto osis = osisById.find(static_cast<int>(row.integer(QStringLiteral("book_id"))));
            if (osis == osisById.end())
                continue;
            index.byOsis[osis->second]
                .versesByChapter[static_cast<int>(row.integer(QStringLiteral("chapter")))]
                .push_back(static_cast<int>(row.integer(QStringLiteral("verse"))));
        }
    }
    QFile verseMapFile(verseMapPath);
    requireSourceFile(verseMapPath, QStringLiteral("bibledit-data"));
    if (!verseMapFile.open(QIODevice::ReadOnly))
        throw MissingSourceError(verseMapPath, QStringLiteral("bibledit-data"));
    const auto verseMap = readVerseMap(verseMapFile);

    // The export runs to hundreds of megabytes: it goes to a file and is read line by line.
    QTemporaryFile temporary;
    QString exportPath = exportFile;
    // An empty `exportFile` means the export is produced here. `temporary` is declared outside
    // this block because its destructor deletes the file, which is still read further down.
    if (exportPath.isEmpty()) {
        // The file gets its name only when opened, and the process needs that name for its output.
        if (!temporary.open())
            throw std::runtime_error("cannot create a temporary file for the commentary export");
        QProcess p;
        p.setStandardOutputFile(temporary.fileName());
        p.setStandardErrorFile(QProcess::nullDevice());
        p.start(QStringLiteral("mod2imp"), {QStringLiteral("MHCC")});
        if (!p.waitForStarted())
            throw MissingSourceError(QStringLiteral("mod2imp"), QStringLiteral("libsword-utils"));
        // Waits without a time limit, as the default would give up after 30 seconds on a long
        // export.
        p.waitForFinished(-1);
        // A crash or an empty output is reported as the commentary module being absent; the exit
        // code plays no part.
        if (p.exitStatus() != QProcess::NormalExit || QFileInfo(temporary.fileName()).size() == 0)
            throw MissingSourceError(QStringLiteral("MHCC (mod2imp MHCC)"), QStringLiteral("sword-comm-mhcc"));
        exportPath = temporary.fileName();
    }
    QFile exportIn(exportPath);
    if (!exportIn.open(QIODevice::ReadOnly))
        throw MissingSourceError(exportPath, QStringLiteral("sword-comm-mhcc"));
    const json asset = buildPericopeHeadings(readCommentaryOutlines(exportIn), verseMap, index);
    const int count = static_cast<int>(asset.at("headings").size());
    // Thrown before the output is touched, so an existing asset is not replaced by an empty one.
    if (count == 0)
        throw std::runtime_error("the commentary export gave no section headings");

    QDir().mkpath(QFileInfo(output).absolutePath());
    // QSaveFile puts the new content in place only at commit(), so a failed write leaves the
    // previous file as it was. It does not create directories, hence the mkpath before it.
    QSaveFile file(output);
    const QByteArray bytes = jsonutil::pretty(asset) + '\n';
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error(("cannot write " + output).toStdString());
    return count;
}

} // namespace zyv::corpus
