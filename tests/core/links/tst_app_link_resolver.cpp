/*
 * Checks where links lead, from the book code tables up to finished route targets. The resolve and
 * friendly slots pass their input through the resolver or friendlyLinkTarget, turn the result into
 * one line with describeTarget and compare it with the row's text, where "none" means no target.
 * Friendly names are paths or web addresses that stand for the same targets, and
 * normalizeFriendlyLink brings their short forms to a zyv link. The expected lines depend on
 * describeTarget's exact wording, so a change there has to be repeated in these tables.
 */
#include "core/links/app_link_resolver.h"
#include "core/links/book_codes.h"
#include "core/links/friendly_link.h"
#include "link_describe.h"
#include "support/test_home.h"

#include <QApplication>
#include <QTest>

using namespace zyv;
using zyv::test::describeTarget;

class TestAppLinkResolver : public QObject {
    Q_OBJECT
private slots:
    void bookTable();
    void resolve_data();
    void resolve();
    void friendly_data();
    void friendly();
    void normalize_data();
    void normalize();
};

void TestAppLinkResolver::bookTable()
{
    // The ids follow the Hebrew Bible's order of books, not that of English Bibles: Ruth is 31,
    // and Chronicles ends the first part at 38 and 39, just before Matthew at 40.
    QCOMPARE(bookIdForCode("GEN"), 1);
    QCOMPARE(bookIdForCode("RUT"), 31);
    QCOMPARE(bookIdForCode("PSA"), 27);
    QCOMPARE(bookIdForCode("1CH"), 38);
    QCOMPARE(bookIdForCode("2CH"), 39);
    QCOMPARE(bookIdForCode("MAT"), 40);
    QCOMPARE(bookIdForCode("REV"), 66);
    // The table itself wants upper case. Links with "gen" or "rut" still resolve, so the case is
    // changed before the lookup.
    QVERIFY(!bookIdForCode("gen"));
    QCOMPARE(bookIdForCorpusAbbreviation("Exod"), 2);
    QCOMPARE(bookIdForCorpusAbbreviation("PS"), 27);
    QCOMPARE(bookIdForCorpusAbbreviation("3John"), 64);
    // Short forms outside the corpus's own list are refused, not guessed.
    QVERIFY(!bookIdForCorpusAbbreviation("Jn"));
    // Valid ids run from 1 to 66; these two lie just outside.
    QVERIFY(!bookCodeForId(0));
    QVERIFY(!bookCodeForId(67));
    // Both directions agree for every book.
    for (int id = 1; id <= 66; ++id)
        QCOMPARE(bookIdForCode(*bookCodeForId(id)), id);
}

void TestAppLinkResolver::resolve_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("target");

    // Verses
    QTest::newRow("verse") << "zyv://verse/GEN/1/1" << "/read verse 1 1 1 [GEN 1:1] -";
    // The label is built from the table's code and not from the link's text, so "rut" shows as
    // RUT.
    QTest::newRow("verse code lower-case") << "zyv://verse/rut/1/1" << "/read verse 31 1 1 [RUT 1:1] -";
    // The reader builds verse links from the corpus's own abbreviations.
    QTest::newRow("corpus abbreviation") << "zyv://verse/John/3/16" << "/read verse 43 3 16 [JHN 3:16] -";
    QTest::newRow("corpus abbreviation, digit first") << "zyv://verse/1Thess/5/17" << "/read verse 52 5 17 [1TH 5:17] -";
    // A number in the book's place is the book id, here 31 for Ruth.
    QTest::newRow("verse by number") << "zyv://verse/31/1/1" << "/read verse 31 1 1 [RUT 1:1] -";
    // With four parts the first is the version. The label shows it in upper case while the
    // argument carries "lxx", and "01" reads as chapter 1.
    QTest::newRow("version") << "zyv://verse/lxx/gen/01/1" << "/read verse 1 1 1 [LXX GEN 1:1] lxx";
    QTest::newRow("english version") << "zyv://verse/eng/GEN/1/1" << "/read verse 1 1 1 [ENG GEN 1:1] eng";
    QTest::newRow("two parts") << "zyv://verse/GEN/1" << "none";
    QTest::newRow("five parts") << "zyv://verse/a/b/GEN/1/1" << "none";
    QTest::newRow("verse not a number") << "zyv://verse/GEN/1/x" << "none";
    // Blanks around a book code are not forgiven, although a Strong's number or a game id is
    // trimmed.
    QTest::newRow("book not trimmed") << "zyv://verse/%20gen/1/1" << "none";
    // A version that is present but blank refuses the link; it is not treated as left out.
    QTest::newRow("blank version") << "zyv://verse/%20/GEN/1/1" << "none";
    // The slash adds an empty fourth part, so this is no longer the three-part form.
    QTest::newRow("closing slash") << "zyv://verse/GEN/1/1/" << "none";
    // Books and numbers that do not exist name nothing.
    QTest::newRow("book 99") << "zyv://verse/99/1/1" << "none";
    QTest::newRow("book 0") << "zyv://verse/0/1/1" << "none";
    QTest::newRow("book 67") << "zyv://verse/67/1/1" << "none";
    QTest::newRow("book 66") << "zyv://verse/66/22/21" << "/read verse 66 22 21 [REV 22:21] -";
    QTest::newRow("unknown code") << "zyv://verse/XYZ/1/1" << "none";
    // Chapters and verses count from 1, so zero and negative numbers give no target.
    QTest::newRow("chapter 0") << "zyv://verse/GEN/0/1" << "none";
    QTest::newRow("negative verse") << "zyv://verse/GEN/1/-1" << "none";
    QTest::newRow("huge chapter") << "zyv://verse/GEN/99999999999/1" << "none";
    QTest::newRow("huge book") << "zyv://verse/99999999999999999999/1/1" << "none";

    // Strong's and words
    QTest::newRow("strongs") << "zyv://strongs/%20h430%20" << "/lexicon text H430";
    QTest::newRow("strongs blank") << "zyv://strongs/%20" << "none";
    QTest::newRow("strongs none") << "zyv://strongs" << "none";
    QTest::newRow("word") << "zyv://word/42" << "/read word 42 -";
    // The version is lower-cased on its way into the argument.
    QTest::newRow("word version") << "zyv://word/WLC/42" << "/read word 42 wlc";
    QTest::newRow("word 0") << "zyv://word/0" << "none";
    QTest::newRow("word negative") << "zyv://word/-5" << "none";
    QTest::newRow("word three parts") << "zyv://word/a/b/1" << "none";
    // Word ids go past the int range: 5000000000 is above 2147483647, the largest number
    // parseLinkInteger accepts, so a word id needs a wider parse.
    QTest::newRow("word 64-bit") << "zyv://word/5000000000" << "/read word 5000000000 -";

    // Games, courses, lessons
    QTest::newRow("game") << "zyv://game/%20zidiz%20" << "/game game zidiz";
    QTest::newRow("game blank") << "zyv://game/" << "none";
    QTest::newRow("course") << "zyv://course/biblical-hebrew" << "/learn course biblical-hebrew";
    QTest::newRow("lesson") << "zyv://lesson/biblical-hebrew/week-01" << "/learn lesson biblical-hebrew week-01 -";
    // The third part arrives as " 3" after decoding and still counts as 3. It lands in
    // startSeconds, which describeTarget prints last.
    QTest::newRow("lesson index") << "zyv://lesson/c/l/%203" << "/learn lesson c l 3";
    // Zero is a value of its own and prints as 0; a missing third part prints as "-".
    QTest::newRow("lesson index 0") << "zyv://lesson/c/l/0" << "/learn lesson c l 0";
    // A bad index refuses the whole link instead of opening the lesson without it.
    QTest::newRow("lesson negative index") << "zyv://lesson/biblical-hebrew/week-01/-1" << "none";
    QTest::newRow("lesson one part") << "zyv://lesson/c" << "none";

    // Forum
    QTest::newRow("topic") << "zyv://topic/t1" << "/discuss topic t1";
    QTest::newRow("forum topic") << "zyv://forum/topic/t1" << "/discuss topic t1";
    // Without a topic the topic id is empty, which shows as the empty brackets.
    QTest::newRow("post only") << "zyv://post/p9" << "/discuss post [] p9";
    QTest::newRow("post with topic") << "zyv://forum/post/t1/p9" << "/discuss post [t1] p9";
    QTest::newRow("post blank") << "zyv://post/t1/%20" << "none";

    // Decks
    QTest::newRow("deck") << "zyv://deck/d1" << "/vocab-decks deck d1 shared -";
    // "shared" is matched in any case here and moves the next part from the deck id to the shared
    // key.
    QTest::newRow("shared deck") << "zyv://deck/Shared/abc" << "/vocab-decks deck - shared abc";
    // "shared" by itself is not taken for a deck id.
    QTest::newRow("shared without code") << "zyv://deck/shared" << "none";

    // Achievements
    QTest::newRow("achievement") << "zyv://achievement" << "/home no argument";
    // The id is not trimmed. Of the two blanks in the expected text, one is the separator and one
    // belongs to the id.
    QTest::newRow("achievement id as written") << "zyv://achievement/%20first" << "/home text  first";

    // Audio
    QTest::newRow("verse audio") << "zyv://audio/verse/MT/gen/1/2" << "/audio audio verse:mt:GEN:001:002";
    QTest::newRow("verse audio by number") << "zyv://audio/verse/heb/31/1/1" << "/audio audio verse:heb:RUT:001:001";
    QTest::newRow("verse audio short") << "zyv://audio/verse/mt/GEN/1" << "none";
    QTest::newRow("verse audio book 99") << "zyv://audio/verse/mt/99/1/1" << "none";
    QTest::newRow("strongs audio") << "zyv://audio/strongs/heb/h7225" << "/audio audio strongs:heb:H7225";
    QTest::newRow("audio other kind") << "zyv://audio/lesson/heb/x" << "none";
    QTest::newRow("audio two parts") << "zyv://audio/strongs/heb" << "none";

    // Maps
    QTest::newRow("maps explorer") << "zyv://maps" << "/maps map explorer - - -";
    QTest::newRow("maps place") << "zyv://maps/Place/haran" << "/maps map place haran - details";
    QTest::newRow("event with year") << "zyv://event/exodus/-1446" << "/maps map event exodus -1446 details";
    // The year may be left out or negative, but a year that is no number refuses the link.
    QTest::newRow("maps year not a number") << "zyv://maps/place/haran/abc" << "none";
    QTest::newRow("maps unknown kind") << "zyv://maps/city/x" << "none";
    // The explorer is a result of the bare link only; it cannot be named as a kind with an entity.
    QTest::newRow("maps explorer kind") << "zyv://maps/explorer/x" << "none";
    QTest::newRow("maps without entity") << "zyv://maps/place" << "none";

    QTest::newRow("unknown") << "zyv://nowhere/1" << "none";
    QTest::newRow("not a link") << "hello" << "none";
}

void TestAppLinkResolver::resolve()
{
    QFETCH(QString, link);
    QFETCH(QString, target);
    QCOMPARE(describeTarget(AppLinkResolver::instance().resolve(link)), target);
}

void TestAppLinkResolver::friendly_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("target");

    QTest::newRow("read path") << "/read/GEN/1/1" << "/read verse 1 1 1 [GEN 1:1] -";
    QTest::newRow("verse path with version") << "/verse/lxx/GEN/1/1" << "/read verse 1 1 1 [LXX GEN 1:1] lxx";
    QTest::newRow("first segment case") << "/READ/GEN/1/1" << "/read verse 1 1 1 [GEN 1:1] -";
    QTest::newRow("read two segments") << "/read/GEN/1" << "none";
    // For a web address the path decides, just as for a bare path.
    QTest::newRow("web strongs path") << "https://example.org/strongs/H430" << "/lexicon text H430";
    // The path alone would lead to H430; the query replaces it.
    QTest::newRow("query wins over path") << "https://example.org/strongs/H430?to=verse/GEN/1/1"
                                          << "/read verse 1 1 1 [GEN 1:1] -";
    QTest::newRow("link before to") << "/?link=strongs/H1&to=verse/GEN/1/1" << "/lexicon text H1";
    QTest::newRow("blank link falls to to") << "/?link=%20&to=verse/GEN/1/1" << "none";
    // The value decodes to a path with backslashes, two of them in front. They become slashes and
    // the leading ones are dropped before the link is resolved.
    QTest::newRow("backslashes") << "/?link=%5C%5Cverse%5CGEN%5C1%5C1" << "/read verse 1 1 1 [GEN 1:1] -";
    QTest::newRow("query zyv link") << "/?to=zyv://word/7" << "/read word 7 -";
    // Once the query names a link, its failure is final: the path would resolve, yet the result is
    // none.
    QTest::newRow("query unresolvable") << "/strongs/H430?to=verse/GEN" << "none";
    QTest::newRow("lexicon path") << "/lexicon/H430" << "/lexicon text H430";
    // The segment count has to fit exactly; extra segments are not ignored.
    QTest::newRow("lexicon two segments") << "/lexicon/H430/x" << "none";
    QTest::newRow("word path") << "/word/wlc/9" << "/read word 9 wlc";
    QTest::newRow("game path") << "/game/zidiz" << "/game game zidiz";
    QTest::newRow("course path") << "/course/c1" << "/learn course c1";
    QTest::newRow("lesson path") << "/lesson/c1/l1/2" << "/learn lesson c1 l1 2";
    QTest::newRow("discuss topic") << "/discuss/topic/42" << "/discuss topic 42";
    QTest::newRow("forum post") << "/forum/post/t1/p2" << "/discuss post [t1] p2";
    QTest::newRow("discuss topic alone") << "/discuss/topic" << "none";
    QTest::newRow("discuss other kind") << "/discuss/news/1" << "none";
    QTest::newRow("deck path") << "/vocab-deck/shared/abc" << "/vocab-decks deck - shared abc";
    // Maps paths follow the same pattern as links: nothing, or a kind and an entity with an
    // optional year.
    QTest::newRow("maps alone") << "/maps" << "/maps map explorer - - -";
    QTest::newRow("maps entity") << "/maps/place/haran/-1800" << "/maps map place haran -1800 details";
    QTest::newRow("maps one segment") << "/maps/place" << "none";
    QTest::newRow("maps four segments") << "/maps/place/haran/1/2" << "none";
    // The segment is decoded, and a blank inside the number is kept; only the ends are trimmed.
    QTest::newRow("encoded segment") << "/strongs/H%20430" << "/lexicon text H 430";
    QTest::newRow("root") << "/" << "none";
    QTest::newRow("plain name") << "/settings" << "none";
}

void TestAppLinkResolver::friendly()
{
    QFETCH(QString, name);
    QFETCH(QString, target);
    QCOMPARE(describeTarget(friendlyLinkTarget(name)), target);
}

void TestAppLinkResolver::normalize_data()
{
    // One column is enough, because the rows are different spellings of a single link.
    QTest::addColumn<QString>("value");
    QTest::newRow("plain") << "verse/GEN/1/1";
    QTest::newRow("leading slashes") << "///verse/GEN/1/1";
    QTest::newRow("backslashes") << "\\verse\\GEN\\1\\1";
    QTest::newRow("blanks") << "  verse/GEN/1/1 ";
    // A full link comes back unchanged, so normalizing twice does no harm.
    QTest::newRow("already a link") << "zyv://verse/GEN/1/1";
}

void TestAppLinkResolver::normalize()
{
    QFETCH(QString, value);
    QCOMPARE(normalizeFriendlyLink(value), QStringLiteral("zyv://verse/GEN/1/1"));
}

ZYV_TEST_MAIN(TestAppLinkResolver)
#include "tst_app_link_resolver.moc"
