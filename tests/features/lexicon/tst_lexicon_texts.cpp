/*
 * Checks the wording and parsing behind lexicon search: markup turned into links or plain text,
 * typed Bible scopes, language tags, copied rows, context targets, option summaries and failure
 * messages. The tests call free or static functions directly on records built by hand, so they
 * need no database, network or widgets. A small book list feeds the scope parser, and a fake
 * snapshot supplies the mode, total and grouping that the summaries read. Expected strings are
 * written out in full, so a change of wording, separator or option order shows up here as a failed
 * comparison.
 */
#include "platform/http/network_errors.h"
#include "data/app_database.h"
#include "data/remote_bible_repository.h"
#include "shared/widgets/lexicon_copy_texts.h"
#include "utils/lexicon_html.h"
#include "features/lexicon/lexicon_scope.h"
#include "features/lexicon/lexicon_search_texts.h"
#include "features/lexicon/lexicon_targets.h"
#include "features/lexicon/lexicon_results_list.h"
#include "features/lexicon/lexicon_scope_dialogs.h"
#include "platform/records/record_error.h"
#include "platform/sqlite/database.h"
#include "support/test_main.h"

#include <QTest>

using namespace zyv;

// The failures table stores exception pointers as column values, and Qt Test handles column values
// through the meta-type system. The macro specialises a Qt template, so it must stand at global
// scope and come before the first use as a column.
Q_DECLARE_METATYPE(std::exception_ptr)

namespace {

// A sparse list that keeps the ids the scope rows expect: 32 for Jonah, 40 for Matthew, 62 for 1
// John. The two numbered books differ in their leading digit alone, so a parser that drops the
// digit would pick the wrong one or none.
std::vector<Book> books()
{
    auto book = [](int id, const char* name, const char* abbrev) {
        Book b;
        b.bookId = id;
        // Ids from 40 up go to corpus 2 and lower ones to corpus 1, so Jonah (32) lands in 1 and
        // Matthew (40) in 2.
        b.corpusId = id >= 40 ? 2 : 1;
        b.nameEn = QString::fromUtf8(name);
        b.abbrev = QString::fromUtf8(abbrev);
        return b;
    };
    return {book(1, "Genesis", "Gen"), book(32, "Jonah", "Jonah"), book(40, "Matthew", "Matt"), book(62, "1 John", "1 John"),
            book(63, "2 John", "2 John")};
}

// Carries the four constructor values (mode, query, total, distinct) through the inherited
// constructor. The summary and unit functions are tested on those values, so the page and dispose
// overrides finish at once without any rows.
class FakeSnapshot : public SearchSnapshot {
public:
    using SearchSnapshot::SearchSnapshot;
    QCoro::Task<SearchPage> page(int) override { co_return SearchPage{}; }
    QCoro::Task<> dispose() override { co_return; }
};

// Keeps the concrete exception type inside the pointer, which matters because friendlyFailure
// gives different answers for different types. E has to be constructible from a QString; the rows
// with other constructor arguments build their pointer directly.
template <typename E>
std::exception_ptr error(const QString& message)
{
    return std::make_exception_ptr(E(message));
}

} // namespace

// Qt Test runs the private slots in turn. A slot ending in _data fills the table for its namesake,
// which then runs once per row. The class has no data members, so no test leaves state behind for
// the next.
class TestLexiconTexts : public QObject {
    Q_OBJECT

private slots:
    // A reference becomes a link when its book is recognised and both chapter and verse are given.
    // If the tag is well formed but the target is not usable, the tag goes and its label stays.
    // Text that does not have the expected tag shape comes back unchanged.
    void refTargets_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("expected");
        QTest::newRow("gen") << "<ref='Gen.1.1'>Gen 1:1</ref>" << "<a href=\"zyv://verse/eng/GEN/1/1\">Gen 1:1</a>";
        // Three spellings, Ps, Psalm and PSALMS, lead to the one code PSA. The upper-case row also
        // shows that neither the tag name nor the book is case-sensitive.
        QTest::newRow("ps") << "<ref='Ps.23.1'>x</ref>" << "<a href=\"zyv://verse/eng/PSA/23/1\">x</a>";
        QTest::newRow("psalm") << "<ref='Psalm.23.1'>x</ref>" << "<a href=\"zyv://verse/eng/PSA/23/1\">x</a>";
        QTest::newRow("psalms upper tag") << "<REF='PSALMS.23.1'>x</REF>" << "<a href=\"zyv://verse/eng/PSA/23/1\">x</a>";
        QTest::newRow("1cor") << "<ref='1Cor.13.4'>x</ref>" << "<a href=\"zyv://verse/eng/1CO/13/4\">x</a>";
        QTest::newRow("jude") << "<ref='Jude.1.3'>x</ref>" << "<a href=\"zyv://verse/eng/JUD/1/3\">x</a>";
        // Numbers are normalised on the way into the link: 01 becomes 1 and 005 becomes 5.
        QTest::newRow("zeros") << "<ref='Gen.01.005'>x</ref>" << "<a href=\"zyv://verse/eng/GEN/1/5\">x</a>";
        // A link points at one verse, so 105-106 keeps its first verse, 105.
        QTest::newRow("range") << "<ref='Ps.119.105-106'>x</ref>" << "<a href=\"zyv://verse/eng/PSA/119/105\">x</a>";
        QTest::newRow("chapter only") << "a <ref='Gen.1'>Gen 1</ref> b" << "a Gen 1 b";
        QTest::newRow("blank in book") << "<ref='1 Cor.13.4'>x</ref>" << "x";
        QTest::newRow("unknown book") << "<ref='Jn.3.16'>John 3:16</ref>" << "John 3:16";
        // Here the tag itself survives, unlike the unknown book above: a label that spans lines,
        // or a target in double quotes, is not taken as a reference at all.
        QTest::newRow("line break") << "<ref='Gen.1.1'>a\nb</ref>" << "<ref='Gen.1.1'>a\nb</ref>";
        QTest::newRow("double quotes") << "<ref=\"Gen.1.1\">x</ref>" << "<ref=\"Gen.1.1\">x</ref>";
        QTest::newRow("no tags") << "<p>plain <b>text</b></p>" << "<p>plain <b>text</b></p>";
        QTest::newRow("empty") << "" << "";
        // Two references in one string must be matched separately. A match running from the first
        // opening tag to the last closing tag would swallow the comma and the second link.
        QTest::newRow("two") << "<ref='Gen.1.1'>a</ref>,<ref='Exo.2.3'>b</ref>"
                             << "<a href=\"zyv://verse/eng/GEN/1/1\">a</a>,<a href=\"zyv://verse/eng/EXO/2/3\">b</a>";
    }
    void refTargets()
    {
        QFETCH(QString, html);
        QFETCH(QString, expected);
        QCOMPARE(sanitizeLexiconHtml(html), expected);
        // A missing definition gives an empty string, not a failure. The check does not depend on
        // the row and is simply repeated with each one.
        QCOMPARE(sanitizeLexiconHtml(std::nullopt), QString());
    }

    // A row either lists six numbers and leaves the failure blank, or leaves the list empty and
    // names the message. Parts the user omits are widened: a start falls back to 1 and an end to
    // 999, so "Jonah" runs from 1:1 to 999:999 and "Matt 1" from 1:1 to 1:999.
    void typedScopes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("range");   // start book, chapter, verse, end book, chapter, verse
        QTest::addColumn<QString>("failure");
        QTest::newRow("book") << "Jonah" << QList<int>{32, 1, 1, 32, 999, 999} << "";
        QTest::newRow("chapter") << "Matt 1" << QList<int>{40, 1, 1, 40, 1, 999} << "";
        QTest::newRow("range") << "Gen 1:1 - Gen 3:1" << QList<int>{1, 1, 1, 1, 3, 1} << "";
        QTest::newRow("verse") << "Gen 1:5" << QList<int>{1, 1, 5, 1, 1, 5} << "";
        QTest::newRow("1 John") << "1 John 3" << QList<int>{62, 3, 1, 62, 3, 999} << "";
        // Without blanks the first digit still belongs to the book and the last one is the
        // chapter: 1john3 means book 62, chapter 3.
        QTest::newRow("1john3") << "1john3" << QList<int>{62, 3, 1, 62, 3, 999} << "";
        QTest::newRow("en dash") << "gen 2:4\u2013gen 2:6" << QList<int>{1, 2, 4, 1, 2, 6} << "";
        // Chapters are compared before verses, so 999:5 comes before 1000:1 although verse 5 is
        // greater than verse 1. The value 999 used for an open end is therefore no upper limit for
        // typed chapters. The "backwards past 999" row checks the same pair reversed.
        QTest::newRow("chapter 1000 sorts after 999") << "Gen 999:5 - Gen 1000:1" << QList<int>{1, 999, 5, 1, 1000, 1} << "";
        // The book of the start is not carried over to the end, so the lone 3 is looked up as a
        // book name and fails.
        QTest::newRow("end without book") << "Gen 1 - 3" << QList<int>{} << "Unknown Bible book in \"3\".";
        QTest::newRow("backwards") << "Gen 3 - Gen 1" << QList<int>{} << "Reference range starts after it ends.";
        QTest::newRow("backwards past 999") << "Gen 1000:1 - Gen 999:5" << QList<int>{} << "Reference range starts after it ends.";
        // A range needs exactly two filled sides. One side left empty and one side too many give
        // the same message.
        QTest::newRow("dangling dash") << "Gen 1 -" << QList<int>{} << "Use a range like Gen 1:1 - Gen 3:1.";
        QTest::newRow("three parts") << "Gen 1 - Gen 2 - Gen 3" << QList<int>{} << "Use a range like Gen 1:1 - Gen 3:1.";
        QTest::newRow("zero") << "Gen 0" << QList<int>{} << "Chapter and verse numbers must be positive.";
        QTest::newRow("two colons") << "Gen 1:1:1" << QList<int>{} << "Use references like Gen 1 or Gen 1:1.";
        QTest::newRow("words") << "Gen one" << QList<int>{} << "Use references like Gen 1 or Gen 1:1.";
        // The number is larger than a 32-bit int can hold (2147483647). It is reported as a badly
        // formed reference instead of wrapping round to some other chapter.
        QTest::newRow("overflow") << "Gen 99999999999" << QList<int>{} << "Use references like Gen 1 or Gen 1:1.";
        // A lone full stop counts as nothing typed, so the message is the one for an empty scope.
        QTest::newRow("full stop") << "." << QList<int>{} << "Reference scope is empty.";
    }
    void typedScopes()
    {
        QFETCH(QString, text);
        QFETCH(QList<int>, range);
        QFETCH(QString, failure);
        try {
            const auto r = BibleReferenceRange::parse(text, books());
            // Reached when parsing succeeded. A row that expected a failure stops here and prints
            // the message that was never thrown. The opposite case, a throw in a row that expected
            // a range, fails in the handler because its expected message is blank.
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            // The range is flattened to a list so that it can be compared with the table column.
            // The extra parentheses are needed: without them the preprocessor would split the
            // macro arguments at the commas inside the braces.
            QCOMPARE((QList<int>{r.start.bookId, r.start.chapter, r.start.verse, r.end.bookId, r.end.chapter, r.end.verse}), range);
        } catch (const SearchFormatError& e) {
            QCOMPARE(e.message(), failure);
            // Scope failures are shown word for word.
            QCOMPARE(friendlyFailure(std::make_exception_ptr(e)), failure);
        }
    }

    // With 1 as first argument the language can depend on the passage. The pairs sit on either
    // side of a boundary: book 35 is Hebrew at 2:3 and Aramaic at 2:4, and book 36 is Aramaic at
    // 6:18 and Hebrew again at 6:19. The single verse 31:47 of book 1 is Aramaic too.
    void languageTags()
    {
        // The morphology decides here, leading blank and all: 1:1 of book 1 is not among the
        // Aramaic places checked below.
        QCOMPARE(LanguageTag::from(1, QStringLiteral(" A:N"), 1, 1, 1).label, QStringLiteral("Aramaic"));
        QCOMPARE(LanguageTag::from(1, {}, 35, 2, 3).label, QStringLiteral("Hebrew"));
        QCOMPARE(LanguageTag::from(1, {}, 35, 2, 4).label, QStringLiteral("Aramaic"));
        QCOMPARE(LanguageTag::from(1, {}, 36, 6, 18).label, QStringLiteral("Aramaic"));
        QCOMPARE(LanguageTag::from(1, {}, 36, 6, 19).label, QStringLiteral("Hebrew"));
        QCOMPARE(LanguageTag::from(1, {}, 1, 31, 47).label, QStringLiteral("Aramaic"));
        QCOMPARE(LanguageTag::from(2).label, QStringLiteral("Greek"));
        QCOMPARE(LanguageTag::from(2).color, QColor(0x8B, 0x10, 0x24));

        TextVersion version;
        version.primaryLanguageLabel = QStringLiteral("Syriac");
        version.labelColor = QStringLiteral("12345");           // present, so it decides, and fails
        version.primaryLanguageColor = QStringLiteral("#336699");
        // The place alone would give Hebrew, as checked above, but the label of the version takes
        // precedence. Its five-digit colour cannot be parsed, and the second colour is not tried
        // in its stead, so the tag ends with the default 0B2F6B.
        const auto tag = LanguageTag::from(1, {}, 35, 2, 3, version);
        QCOMPARE(tag.label, QStringLiteral("Syriac"));
        QCOMPARE(tag.color, QColor(0x0B, 0x2F, 0x6B));
        // Once the first colour is absent, not merely unreadable, the second one is used.
        version.labelColor.reset();
        QCOMPARE(LanguageTag::fromVersion(version).color, QColor(0x33, 0x66, 0x99));
        // Eight digits are read with alpha first, so 80FF0000 is red with alpha 0x80. The leading
        // # is optional, and a blank string gives no colour.
        QCOMPARE(LanguageTag::parseColor(QStringLiteral("80FF0000"))->alpha(), 0x80);
        QVERIFY(!LanguageTag::parseColor(QStringLiteral("  ")));

        // Passing true lifts the lightness: 0.1 arrives at 0.68 and 0.6 at 0.86, while false
        // returns the colour as it is. The tolerance is there because QColor stores its components
        // as integers, so a lightness does not come back exactly.
        const LanguageTag dim{QStringLiteral("x"), QColor::fromHslF(0.5, 0.5, 0.1)};
        QVERIFY(qAbs(colorFor(dim, true).lightnessF() - 0.68) < 0.01);
        const LanguageTag light{QStringLiteral("x"), QColor::fromHslF(0.5, 0.5, 0.6)};
        QVERIFY(qAbs(colorFor(light, true).lightnessF() - 0.86) < 0.01);
        QCOMPARE(colorFor(light, false), light.color);
    }

    // Row texts are built from trimmed parts, and a blank part disappears together with its
    // separator. In the first case the empty dstr leaves no leading bar before the lemma.
    void copyTexts()
    {
        LexiconEntry entry;
        entry.dstr = QString();
        entry.lemma = QStringLiteral(" אֱלֹהִים ");
        entry.gloss = QStringLiteral("God");
        QCOMPARE(lexiconRowCopyText(entry), QStringLiteral("אֱלֹהִים | God"));

        BibleSearchResult word;
        word.bookAbbrev = QStringLiteral("Gen");
        word.word.chapter = 1;
        word.word.verse = 1;
        word.word.originalWord = QStringLiteral("בְּרֵאשִׁית");
        QCOMPARE(bibleRowCopyText(word), QStringLiteral("Gen 1:1 | בְּרֵאשִׁית"));
        word.word.strongsKey = QStringLiteral("H7225");
        // A gloss of one blank counts as absent, so the original word is followed directly by the
        // morphology.
        word.word.gloss = QStringLiteral(" ");
        word.word.morphology = QStringLiteral("HNcfsa");
        QCOMPARE(bibleRowCopyText(word), QStringLiteral("Gen 1:1 | H7225 | בְּרֵאשִׁית | HNcfsa"));

        VerseSearchResult verse;
        verse.bookAbbrev = QStringLiteral("John");
        verse.chapter = 1;
        verse.verse = 1;
        verse.kjvText = QStringLiteral("In the beginning was the Word");
        // The KJV text is set but does not appear, because this row text uses the WEB text first,
        // then the original, then the bare reference. The context target in rowTargets behaves
        // differently and does fall back to KJV.
        QCOMPARE(verseRowCopyText(verse), QStringLiteral("John 1:1"));
        verse.originalText = QStringLiteral("Ἐν ἀρχῇ");
        QCOMPARE(verseRowCopyText(verse), QStringLiteral("John 1:1 Ἐν ἀρχῇ"));
        verse.webText = QStringLiteral(" In the beginning ");
        QCOMPARE(verseRowCopyText(verse), QStringLiteral("John 1:1 In the beginning"));
        // A record without chapter, verse or text is not skipped. It yields its own line, 0:0, so
        // the copied text keeps one line per row.
        VerseSearchResult blank;
        blank.bookAbbrev = QStringLiteral("Gen");
        QCOMPARE(verseRowsCopyText({verse, blank}), QStringLiteral("John 1:1 In the beginning\nGen 0:0"));
    }

    // Declared among the slots but not run as a test, since Qt Test skips slots that take
    // parameters. It reduces the options to their labels so that presence and order are checked in
    // one comparison.
    static QStringList optionLabels(const ContentActionTarget& t)
    {
        QStringList labels;
        for (const auto& o : t.copyOptions)
            labels << o.label;
        return labels;
    }

    // Builds the context targets for the three row kinds and checks what each offers. Options
    // appear only for fields with content, so the expected label lists change as fields are
    // blanked or filled in.
    void rowTargets()
    {
        LexiconEntry entry;
        entry.dstr = QStringLiteral(" H430 ");
        entry.lemma = QStringLiteral("אֱלֹהִים");
        entry.gloss = QStringLiteral("God");
        entry.morphology = QStringLiteral(" HNcmpa ");
        // The callback captures this flag by reference, so the target may be opened only while
        // this function is running. It is replaced by a target with an empty callback further
        // down.
        bool opened = false;
        auto t = lexiconEntryContextTarget(entry, QStringLiteral("all"), [&] { opened = true; }, nullptr);
        QCOMPARE(t.kind, ContentActionTargetKind::lexiconEntry);
        QCOMPARE(t.label, QStringLiteral("H430"));
        QCOMPARE(t.copyText, QStringLiteral("H430 | אֱלֹהִים | God"));
        QCOMPARE(t.appLink, QStringLiteral("zyv://strongs/H430"));
        QCOMPARE(t.deckCandidates.size(), size_t(1));
        QCOMPARE(t.deckCandidates[0].language, std::optional(BiblicalLanguage::hebrew));
        QCOMPARE(t.deckCandidates[0].morphology, std::optional(QStringLiteral("HNcmpa")));
        QCOMPARE(t.deckCandidates[0].source, VocabDeckCandidateSource::lexicon);
        QCOMPARE(optionLabels(t), (QStringList{"Copy All Results", "Copy Entry Details", "Copy Strong's", "Copy lemma", "Copy gloss"}));
        // The details option holds a resolver and no ready text, so its text is produced on
        // request instead of when the target is built. Index 1 relies on the order checked just
        // above.
        QVERIFY(t.copyOptions[1].resolver && t.copyOptions[1].value.isEmpty());
        QCOMPARE(t.openLabel, std::optional(QStringLiteral("Open Lexicon")));
        t.onOpen();
        QVERIFY(opened);
        QCOMPARE(t.suggestionType, std::optional(SuggestionType::lexiconAssociation));

        // Without a key: labelled generically, nothing to link or add, and still openable.
        entry.dstr = QStringLiteral(" ");
        entry.gloss.reset();
        t = lexiconEntryContextTarget(entry, QStringLiteral("all"), [] {}, nullptr);
        QCOMPARE(t.label, QStringLiteral("Lexicon entry"));
        QVERIFY(t.appLink.isEmpty());
        QVERIFY(t.deckCandidates.empty());
        QCOMPARE(optionLabels(t), (QStringList{"Copy All Results", "Copy Entry Details", "Copy lemma"}));
        QVERIFY(t.canOpen());

        VerseSearchResult verse;
        verse.bookAbbrev = QStringLiteral("1 John");
        verse.chapter = 3;
        verse.verse = 16;
        verse.kjvText = QStringLiteral(" Hereby perceive we ");
        verse.originalText = QStringLiteral("ἐν τούτῳ");
        auto v = verseSearchResultContextTarget(verse, QStringLiteral("all"));
        QCOMPARE(v.kind, ContentActionTargetKind::searchResult);
        QCOMPARE(v.copyText, QStringLiteral("1 John 3:16 Hereby perceive we"));   // falls back to KJV
        // The book name is escaped for use in a link: the blank in "1 John" becomes %20.
        QCOMPARE(v.appLink, QStringLiteral("zyv://verse/1%20John/3/16"));
        QCOMPARE(optionLabels(v), (QStringList{"Copy All Results", "Copy reference", "Copy Hebrew/Greek"}));
        QVERIFY(!v.canOpen());
        QVERIFY(v.deckCandidates.empty());
        // Adding the WEB text appends a further option at the end, and its value includes the
        // reference, not just the verse text.
        verse.webText = QStringLiteral("By this we know");
        QCOMPARE(optionLabels(verseSearchResultContextTarget(verse, {})).last(), QStringLiteral("Copy WEB English"));
        QCOMPARE(verseSearchResultContextTarget(verse, {}).copyOptions.back().value, QStringLiteral("1 John 3:16 By this we know"));

        BibleSearchResult word;
        word.bookAbbrev = QStringLiteral("Gen");
        word.word.wordId = 17;
        word.word.chapter = 1;
        word.word.verse = 1;
        word.word.originalWord = QStringLiteral("בְּרֵאשִׁית");
        word.word.strongsKey = QStringLiteral("H7225");
        auto w = bibleResultContextTarget(word, QStringLiteral("all"));
        QCOMPARE(w.kind, ContentActionTargetKind::searchResult);
        // A word is linked by its word id, 17, and not by its place in the book. Its deck
        // candidate is marked as coming from search, where the entry above was marked as coming
        // from the lexicon.
        QCOMPARE(w.appLink, QStringLiteral("zyv://word/17"));
        QCOMPARE(optionLabels(w).first(), QStringLiteral("Copy All Results"));
        QCOMPARE(w.deckCandidates.at(0).source, VocabDeckCandidateSource::search);
    }

    // The modes are plain ints that the test casts to LexiconSearchMode, so the rows depend on the
    // order of its values: 0 lexicon, 1 words, 2 verses. A query of blanks gets the hint, as an
    // empty one does, and not the "nothing found" text.
    void listPlaceholders_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("text");
        QTest::newRow("lexicon blank") << 0 << "   " << "Search by word, quoted phrase, lemma, or Strong's number.";
        QTest::newRow("words blank") << 1 << "" << "Search Bible words, translations, or morphology tags.";
        QTest::newRow("verses blank") << 2 << "" << "Search whole verses in WEB, KJV wording, Hebrew, or Greek.";
        QTest::newRow("lexicon none") << 0 << "zzz" << "No lexicon entries found.";
        QTest::newRow("words none") << 1 << "zzz" << "No Bible matches found.";
        QTest::newRow("verses none") << 2 << "zzz" << "No verse matches found.";
    }

    void listPlaceholders()
    {
        QFETCH(int, mode);
        QFETCH(QString, query);
        QFETCH(QString, text);
        QCOMPARE(resultListPlaceholder(static_cast<LexiconSearchMode>(mode), query), text);
    }

    void advancedHelp()
    {
        const QStringList lines = advancedSearchHelpText().split(u'\n');
        QCOMPARE(lines.at(2), QStringLiteral("english:\"holy spirit\" greek:λόγος"));
        // Paragraphs after the first stand apart by an empty line.
        QCOMPARE(lines.at(5), QString());
        QCOMPARE(lines.count(QString()), 4);
        QVERIFY(lines.last().startsWith(QStringLiteral("Advanced applies to each field term")));
    }

    void plainDefinition_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("plain");
        QTest::newRow("breaks") << "a<br>b<BR />c" << "a\nb\nc";
        // Runs of breaks shrink to two line ends, which leaves at most one empty line: four breaks
        // come out as two.
        QTest::newRow("blank lines") << "a<br><br><br><br>b" << "a\n\nb";
        QTest::newRow("only tags") << "<p></p><b></b>" << "";
        // Tags have to be removed before entities are decoded. In the other order the decoded <z>
        // would look like a tag and vanish. The non-breaking space comes out as an ordinary one.
        QTest::newRow("entities") << "<p>x &amp; y&nbsp;&lt;z&gt; &quot;q&quot; &#39;s</p>" << "x & y <z> \"q\" 's";
        QTest::newRow("ref") << "see <ref='Gen.1.1'>Gen 1:1</ref>" << "see Gen 1:1";
    }
    void plainDefinition()
    {
        QFETCH(QString, html);
        QFETCH(QString, plain);
        QCOMPARE(plainLexiconText(html), plain);
    }

    void detailsText()
    {
        LexiconEntry entry;
        entry.dstr = QStringLiteral("H1");
        entry.lemma = QStringLiteral("אָב");
        // A root of blanks gets no line of its own, and without Strong's details the text ends
        // after the definition.
        entry.root = QStringLiteral("  ");
        entry.gloss = QStringLiteral("father");
        entry.entryHtml = QStringLiteral("<p>a father</p>");
        QCOMPARE(lexiconDetailsText(entry, std::nullopt),
                 QStringLiteral("Original: אָב\nGloss: father\n\nDefinition:\na father"));

        StrongsDetails details;
        details.summary.totalFrequency = 12;
        StrongsForm form;
        form.formText = QStringLiteral("אָב");
        form.frequency = 12;
        // Eleven references are one more than the text lists: the first ten are written out and
        // the eleventh turns into the closing dots.
        for (int i = 1; i <= 11; ++i) {
            StrongsFormRef ref;
            ref.bookId = 1;
            ref.chapter = 1;
            ref.verse = i;
            ref.refText = QStringLiteral("Gen 1:%1").arg(i);
            // The first verse holds the word twice and the other ten once, which adds up to the 12
            // given as frequency. A count above one is shown in brackets, a count of one is left
            // out.
            ref.occurrenceCountInVerse = i == 1 ? 2 : 1;
            form.refs.push_back(ref);
        }
        details.forms.push_back(form);
        const QString text = lexiconDetailsText(entry, details);
        QVERIFY2(text.endsWith(QStringLiteral("\n\nForms and Frequency\nTotal Frequency: 12\n\nאָב\nFrequency: 12\n"
                                             "References: Gen 1:1 (2), Gen 1:2, Gen 1:3, Gen 1:4, Gen 1:5, Gen 1:6, "
                                             "Gen 1:7, Gen 1:8, Gen 1:9, Gen 1:10, ...")), qPrintable(text));
    }

    void summaries()
    {
        LexiconSearchSettings s;
        const QString dot = QStringLiteral(" \u00B7 ");
        QCOMPARE(optionsSummary(LexiconSearchMode::lexicon, s, false, nullptr), QStringLiteral("Lexicon") + dot + "All fields");
        // Scope and "One per Strong's" appear for words, while the lexicon summary above with the
        // same default settings has neither.
        QCOMPARE(optionsSummary(LexiconSearchMode::bible, s, false, nullptr),
                 QStringList({"Words", "All fields", "All Bible", "One per Strong's"}).join(dot));
        s.scopeMode = BibleScopeMode::oldTestament;   // chosen, then Advanced turned off: not what is searched
        QCOMPARE(optionsSummary(LexiconSearchMode::verses, s, false, nullptr), QStringList({"Verses", "All fields", "All Bible"}).join(dot));
        s.advanced = true;
        s.bibleField = BibleSearchField::original;
        s.matchMode = BibleSearchMatchMode::wholeWord;
        s.patternMode = BibleSearchPatternMode::regex;
        // The last part describes the earlier results, so its unit comes from the snapshot: the
        // search is for words, yet it reads "42 previous verses".
        FakeSnapshot verses(SearchMode::verses, QStringLiteral("love"), 42, false);
        QCOMPARE(optionsSummary(LexiconSearchMode::bible, s, true, &verses),
                 QStringList({"Words", "Hebrew/Greek", "Old Testament", "Whole word", "Regex", "Within 42 previous verses"}).join(dot));
        s.scopeMode = BibleScopeMode::custom;
        // The Hebrew/Greek field chosen for Bible searches is still set, but the lexicon summary
        // shows "All fields". Scope, match and pattern do carry over.
        QCOMPARE(optionsSummary(LexiconSearchMode::lexicon, s, false, nullptr),
                 QStringList({"Lexicon", "All fields", "Custom scope", "Whole word", "Regex"}).join(dot));
        // snapshotUnit stays plural even for a total of 1. The form that follows the number is
        // snapshotTotalUnit, tested next.
        FakeSnapshot groups(SearchMode::words, QStringLiteral("x"), 1, true);
        QCOMPARE(snapshotUnit(groups), QStringLiteral("Strong's groups"));
    }

    void unitFollowsTheTotal_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("total");
        QTest::addColumn<bool>("distinct");
        QTest::addColumn<QString>("unit");
        QTest::newRow("one entry") << int(SearchMode::lexicon) << 1 << false << "entry";
        // Zero takes the plural, so the singular is reserved for a total of exactly 1.
        QTest::newRow("no entries") << int(SearchMode::lexicon) << 0 << false << "entries";
        QTest::newRow("two entries") << int(SearchMode::lexicon) << 2 << false << "entries";
        QTest::newRow("one word") << int(SearchMode::words) << 1 << false << "word";
        QTest::newRow("one group") << int(SearchMode::words) << 1 << true << "Strong's group";
        QTest::newRow("groups") << int(SearchMode::words) << 11 << true << "Strong's groups";
        QTest::newRow("one verse") << int(SearchMode::verses) << 1 << false << "verse";
    }

    void unitFollowsTheTotal()
    {
        QFETCH(int, mode);
        QFETCH(int, total);
        QFETCH(bool, distinct);
        QFETCH(QString, unit);
        FakeSnapshot snapshot(static_cast<SearchMode>(mode), QStringLiteral("x"), total, distinct);
        QCOMPARE(snapshotTotalUnit(snapshot), unit);
        LexiconSearchSettings s;
        // The summary must use the same unit as the function above. The search mode is lexicon in
        // every row, so a unit such as "Strong's groups" can come from the snapshot alone.
        QVERIFY(optionsSummary(LexiconSearchMode::lexicon, s, true, &snapshot)
                    .endsWith(QStringLiteral("Within %1 previous %2").arg(total).arg(unit)));
    }

    void failures_data()
    {
        QTest::addColumn<std::exception_ptr>("error");
        QTest::addColumn<QString>("text");
        const QString tooLong = "The search took too long. Try fewer terms, simplify the pattern, or narrow the scope.";
        const QString pattern = "The search pattern could not be read. Check its syntax or try plain text.";
        const QString stale = "Previous results are no longer available. Turn off Within results and search again.";
        const QString unreadable = "Search data could not be read. Retry the search.";
        const QString unreachable = "Could not reach the search service. Check your connection and retry.";
        const QString unexpected = "An unexpected problem interrupted the search. Please retry.";
        // The time-out and the syntax error have the same type, so the message text tells them
        // apart. A scope message of that type is passed on unchanged, while a parser message is
        // replaced by general advice.
        QTest::newRow("time-out") << error<SearchFormatError>(searchTooLongMessage()) << tooLong;
        QTest::newRow("syntax") << error<SearchFormatError>("Unbalanced parentheses") << pattern;
        QTest::newRow("book") << error<SearchFormatError>("Unknown Bible book in \"Xy\".") << "Unknown Bible book in \"Xy\".";
        QTest::newRow("stale") << error<SearchStateError>("The previous results are no longer available. Turn off Within results and search again.") << stale;
        // Same type as the stale results above but a different message, so it gets the general
        // text and no advice about Within results.
        QTest::newRow("closed") << error<SearchStateError>("Search results are closed") << unexpected;
        QTest::newRow("sqlite") << std::make_exception_ptr(sql::SqliteError(10, "disk I/O error")) << unreadable;
        QTest::newRow("record") << std::make_exception_ptr(RecordError(QStringLiteral("verse"), QStringLiteral("chapter"), QStringLiteral("not an integer"))) << unreadable;
        QTest::newRow("opening") << std::make_exception_ptr(CorpusFileError("cannot write")) << unreadable;
        QTest::newRow("network") << std::make_exception_ptr(ZYVNetworkException()) << unreachable;
        QTest::newRow("remote stale") << std::make_exception_ptr(RemoteBibleRepositoryException(
            "Previous results expired or Bible data changed. Turn off Within results and search again.", 409)) << stale;
        // Mentioning sqlite in the message is not enough: a plain runtime_error is still
        // unexpected. The three rows that report unreadable data have exception types of their
        // own.
        QTest::newRow("message naming sqlite only") << std::make_exception_ptr(std::runtime_error("sqlite")) << unexpected;
    }
    void failures()
    {
        QFETCH(std::exception_ptr, error);
        QFETCH(QString, text);
        QCOMPARE(friendlyFailure(error), text);
    }
};

// The Q_OBJECT class is defined in this source file, so its generated meta-object code is included
// below, after the class is complete.
ZYV_QTEST_GUILESS_MAIN(TestLexiconTexts)
#include "tst_lexicon_texts.moc"
