// The builder's inputs besides the facts: the two Strong's lexicons and the corpus.
#include "map_inputs.h"

#include "core/links/book_codes.h"
#include "fact_names.h"
#include "maps_builder.h"

#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>

namespace zyv::mapsbuild {

namespace {

// Deletes the tags, then trims the ends and folds runs of white space into one space: "a <i>b</i>
// c" becomes "a b c".
QString stripTags(QString text)
{
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    return text.remove(tag).simplified();
}

} // namespace

// Reads the XML as a stream, so the current entry's id is carried from its start tag to the word
// and meaning elements that follow. An id with neither gets no entry.
Lexicon readHebrewLexicon(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw MapsBuildError("cannot read " + path.toStdString() + " (Debian package bibledit-data)");
    Lexicon out;
    QXmlStreamReader xml(&f);
    QString id;
    bool firstWord = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("entry")) {
            id = xml.attributes().value(QLatin1String("id")).toString();
            // Only the first word element after this may fill the entry; later ones in the same
            // entry are passed over.
            firstWord = true;
        } else if (xml.name() == QLatin1String("w") && firstWord && !id.isEmpty()) {
            firstWord = false;
            auto& e = out[id];
            // The attributes must be taken before readElementText, which moves the reader on to
            // the closing tag.
            e.pos = xml.attributes().value(QLatin1String("pos")).toString().split(QLatin1Char(' '), Qt::SkipEmptyParts);
            e.transliteration = xml.attributes().value(QLatin1String("xlit")).toString();
            e.word = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (xml.name() == QLatin1String("meaning") && !id.isEmpty()) {
            out[id].meaning = xml.readElementText(QXmlStreamReader::IncludeChildElements).simplified();
        }
    }
    // A parse error also makes atEnd() true and ends the loop, so without this check a broken file
    // would pass as a shorter lexicon.
    if (xml.hasError())
        throw MapsBuildError("cannot parse " + path.toStdString() + ": " + xml.errorString().toStdString());
    return out;
}

// The three fields are cut by pattern out of the markup held in one column. A pattern that finds
// nothing leaves its field empty, and pos is not filled at all, which is why the builder's
// location check is for Hebrew keys.
Lexicon readGreekLexicon(const QString& path)
{
    Lexicon out;
    auto db = sql::Database::open(path, {sql::OpenMode::ReadOnly, true});
    static const QRegularExpression unicode(QStringLiteral("unicode=\"([^\"]*)\""));
    static const QRegularExpression translit(QStringLiteral("translit=\"([^\"]*)\""));
    static const QRegularExpression def(QStringLiteral("<strongs_def>(.*?)</strongs_def>"));
    for (const auto& row : db->query(QStringLiteral("SELECT id, definition FROM greekstrong"))) {
        const QString d = row.text(QStringLiteral("definition"));
        auto& e = out[row.text(QStringLiteral("id"))];
        e.word = unicode.match(d).captured(1);
        e.transliteration = translit.match(d).captured(1);
        e.meaning = stripTags(def.match(d).captured(1));
    }
    return out;
}

// H59 for H0059: the corpus's form.
QString corpusKey(const QString& padded)
{
    // At least one digit must remain after the zeros are dropped, and whatever follows the digits
    // is kept: H0059A gives H59A. Text of another shape gives an empty string.
    static const QRegularExpression form(QStringLiteral("^([HG])0*([0-9]+)(.*)$"));
    const auto m = form.match(padded);
    return m.captured(1) + m.captured(2) + m.captured(3);
}

// The abbreviations are loaded once here, so display() needs no query and can be const.
CorpusIndex::CorpusIndex(const QString& path) : m_db(sql::Database::open(path, {sql::OpenMode::ReadOnly, false}))
{
    for (const auto& row : m_db->query(QStringLiteral("SELECT book_id, abbrev FROM books")))
        m_abbrev[int(row.integer(QStringLiteral("book_id")))] = row.text(QStringLiteral("abbrev"));
}

// Checks the form, then the book code, then that the verse exists. The owner is used just to begin
// the error message, so that it points to the record at fault.
Verse CorpusIndex::evidence(const QString& text, const QString& owner)
{
    static const QRegularExpression form(QStringLiteral("^([1-3]?[A-Z]{2,3}) ([0-9]+):([0-9]+)$"));
    const auto m = form.match(text.trimmed());
    const auto book = m.hasMatch() ? bookIdForCode(m.captured(1)) : std::nullopt;
    if (!book)
        throw MapsBuildError(owner.toStdString() + ": not a verse: " + text.toStdString());
    Verse v{*book, m.captured(2).toInt(), m.captured(3).toInt()};
    if (!m_db->queryOne(QStringLiteral("SELECT 1 FROM bible_verses WHERE book_id = ? AND chapter = ? AND verse = ?"),
                        {v.bookId, v.chapter, v.verse}))
        throw MapsBuildError(owner.toStdString() + ": the corpus has no verse " + text.toStdString());
    return v;
}
// A verse that holds the key twice is listed twice, so the size is a count of words. The builder
// relies on this for its counts and drops repeated verses itself when it makes references.
std::vector<Verse> CorpusIndex::occurrences(const QString& paddedKeyText)
{
    std::vector<Verse> out;
    for (const auto& row : m_db->query(QStringLiteral("SELECT book_id, chapter, verse FROM verse_words WHERE "
                                                      "strongs_key = ? ORDER BY book_id, chapter, verse, word_num"),
                                       {corpusKey(paddedKeyText)}))
        out.push_back({int(row.integer(QStringLiteral("book_id"))), int(row.integer(QStringLiteral("chapter"))),
                       int(row.integer(QStringLiteral("verse")))});
    return out;
}
QStringList CorpusIndex::senses(const QString& paddedKeyText)
{
    // The GLOB allows exactly one capital after the key, so H227 does not bring in H2275. A key
    // that already has its letter finds just itself, if the corpus uses it.
    const QString family = corpusKey(paddedKeyText);
    QStringList out;
    for (const auto& row : m_db->query(QStringLiteral("SELECT DISTINCT strongs_key FROM verse_words WHERE strongs_key = ? "
                                                      "OR strongs_key GLOB ? ORDER BY strongs_key"),
                                       {family, family + QStringLiteral("[A-Z]")}))
        out << row.text(QStringLiteral("strongs_key"));
    return out;
}

QString CorpusIndex::gloss(const QString& corpusKeyText)
{
    // The key is compared as given, so a padded one must go through corpusKey first.
    const auto row = m_db->queryOne(QStringLiteral("SELECT gloss FROM lexicon_entries WHERE dstr = ? LIMIT 1"), {corpusKeyText});
    return row ? row->text(QStringLiteral("gloss")) : QString();
}

// Tries the keys first and reads the English text only if none is there. With an empty set of
// names only the keys can answer, which is how the builder checks the verses to leave out.
bool CorpusIndex::verseNames(const Verse& v, const QSet<QString>& corpusKeys, const QSet<QString>& names)
{
    for (const auto& row : m_db->query(QStringLiteral("SELECT DISTINCT strongs_key FROM verse_words WHERE book_id = ? "
                                                      "AND chapter = ? AND verse = ? AND strongs_key IS NOT NULL"),
                                       {v.bookId, v.chapter, v.verse}))
        if (corpusKeys.contains(row.text(QStringLiteral("strongs_key"))))
            return true;
    // A null translation is turned into empty text, because in SQL joining with null would make
    // the whole result null and lose the other translation too.
    const auto text = m_db->queryOne(QStringLiteral("SELECT COALESCE(web_text, '') || ' ' || COALESCE(kjv_text, '') AS t "
                                                    "FROM bible_verses WHERE book_id = ? AND chapter = ? AND verse = ?"),
                                     {v.bookId, v.chapter, v.verse});
    return text && textNamesEntity(text->text(QStringLiteral("t")), names);
}

QString CorpusIndex::display(const Verse& v) const
{
    // A book without an abbreviation is shown by its number, so the reference still has a book
    // part.
    const auto it = m_abbrev.find(v.bookId);
    return (it == m_abbrev.end() ? QString::number(v.bookId) : it->second)
           + QStringLiteral(" %1:%2").arg(v.chapter).arg(v.verse);
}
} // namespace zyv::mapsbuild
