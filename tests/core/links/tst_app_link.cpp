/*
 * Checks the text layer of app links: splitting a link into a type and decoded parts, building
 * links, and reading integers. Qt Test runs each slot once per row of the _data slot that shares
 * its name, and QFETCH picks up the columns by name. Whether a link leads anywhere is not decided
 * here: an unknown host still parses, with the type unknown, while text that is no link at all
 * gives an empty result.
 */
#include "core/links/app_link.h"
#include "models/verse_word.h"
#include "support/test_home.h"

#include <QApplication>
#include <QTest>

using namespace zyv;

// Makes the enum known to the meta-type system that addColumn and QFETCH go through. The macro has
// to stand at global scope, hence the qualified name.
Q_DECLARE_METATYPE(zyv::AppLinkType)

class TestAppLink : public QObject {
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void notALink_data();
    void notALink();
    void builders();
    void integers_data();
    void integers();
};

void TestAppLink::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<AppLinkType>("type");
    QTest::addColumn<QStringList>("parts");

    QTest::newRow("trimmed") << "  zyv://strongs/H7225 \n" << AppLinkType::strongs << QStringList{"H7225"};
    // Only the scheme and host ignore case; the parts keep theirs, so "gen" stays lower-case.
    QTest::newRow("case of scheme and host") << "ZYV://VERSE/gen/1/1" << AppLinkType::verse
                                             << QStringList{"gen", "1", "1"};
    // Without a host, the first path segment names the type and is taken out of the parts.
    QTest::newRow("no authority") << "zyv:verse/GEN/1/1" << AppLinkType::verse << QStringList{"GEN", "1", "1"};
    QTest::newRow("empty authority") << "zyv:///verse/GEN/1/1" << AppLinkType::verse
                                     << QStringList{"GEN", "1", "1"};
    // A type named by a path segment must match exactly, unlike a host: "VERSE" passes above as a
    // host, "Verse" fails here.
    QTest::newRow("path host as written") << "zyv:Verse/GEN/1/1" << AppLinkType::unknown
                                          << QStringList{"GEN", "1", "1"};
    // The closing slash leaves an empty fourth part, so code that counts parts sees four and not
    // three.
    QTest::newRow("closing slash") << "zyv://verse/GEN/1/1/" << AppLinkType::verse
                                   << QStringList{"GEN", "1", "1", ""};
    // Under the forum host the next segment chooses the type. "topic" and "post" are used up by
    // that choice; another word stays in the parts and the type is unknown.
    QTest::newRow("forum topic") << "zyv://forum/topic/abc" << AppLinkType::forumTopic << QStringList{"abc"};
    QTest::newRow("forum post") << "zyv://forum/post/t1/p9" << AppLinkType::forumPost << QStringList{"t1", "p9"};
    QTest::newRow("forum other") << "zyv://forum/news" << AppLinkType::unknown << QStringList{"news"};
    QTest::newRow("forum bare") << "zyv://forum" << AppLinkType::unknown << QStringList{};
    QTest::newRow("forum Topic is exact") << "zyv://forum/Topic/abc" << AppLinkType::unknown
                                          << QStringList{"Topic", "abc"};
    QTest::newRow("map kind host") << "zyv://event/exodus/-1446" << AppLinkType::maps
                                   << QStringList{"event", "exodus", "-1446"};
    QTest::newRow("maps host") << "zyv://maps/place/haran" << AppLinkType::maps << QStringList{"place", "haran"};
    QTest::newRow("place host") << "zyv://place/haran" << AppLinkType::maps << QStringList{"place", "haran"};
    QTest::newRow("bare scheme") << "zyv://" << AppLinkType::unknown << QStringList{};
    // Parts are decoded after the path is split. Decoding first would turn a%2Fb into two parts.
    QTest::newRow("decoded part") << "zyv://strongs/H%207225" << AppLinkType::strongs << QStringList{"H 7225"};
    QTest::newRow("encoded slash stays in its part") << "zyv://strongs/a%2Fb" << AppLinkType::strongs
                                                     << QStringList{"a/b"};
    QTest::newRow("topic") << "zyv://topic/42" << AppLinkType::forumTopic << QStringList{"42"};
    QTest::newRow("post") << "zyv://post/p9" << AppLinkType::forumPost << QStringList{"p9"};
    QTest::newRow("vocab-deck") << "zyv://vocab-deck/d1" << AppLinkType::vocabDeck << QStringList{"d1"};
    QTest::newRow("vocab_deck") << "zyv://vocab_deck/d1" << AppLinkType::vocabDeck << QStringList{"d1"};
    // "shared" stays an ordinary part here; telling shared decks from others is left to the
    // resolver.
    QTest::newRow("deck") << "zyv://deck/shared/x" << AppLinkType::vocabDeck << QStringList{"shared", "x"};
    QTest::newRow("achievement") << "zyv://achievement" << AppLinkType::achievement << QStringList{};
    QTest::newRow("audio") << "zyv://audio/strongs/heb/h1" << AppLinkType::audio
                           << QStringList{"strongs", "heb", "h1"};
    QTest::newRow("game") << "zyv://game/zidiz" << AppLinkType::game << QStringList{"zidiz"};
    QTest::newRow("course") << "zyv://course/c1" << AppLinkType::course << QStringList{"c1"};
    QTest::newRow("lesson") << "zyv://lesson/c1/l1/2" << AppLinkType::lesson << QStringList{"c1", "l1", "2"};
    QTest::newRow("word") << "zyv://word/wlc/42" << AppLinkType::word << QStringList{"wlc", "42"};
    QTest::newRow("unknown host") << "zyv://nowhere/1" << AppLinkType::unknown << QStringList{"1"};
}

void TestAppLink::parse()
{
    QFETCH(QString, text);
    QFETCH(AppLinkType, type);
    QFETCH(QStringList, parts);
    const auto link = AppLink::parse(text);
    // QVERIFY leaves the function on failure, so the lines below never dereference an empty
    // optional.
    QVERIFY(link.has_value());
    QCOMPARE(toString(link->type()), toString(type));
    QCOMPARE(link->parts(), parts);
}

void TestAppLink::notALink_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("plain word") << "hello";
    QTest::newRow("empty") << "";
    QTest::newRow("web address") << "https://example.org/read/GEN/1/1";
    QTest::newRow("other scheme") << "mailto:someone@example.org";
    // A blank inside the host refuses the link, whereas a well-formed but unknown host parses as
    // unknown.
    QTest::newRow("bad host") << "zyv://a b/x";
    // Paths without the scheme are not app links; friendlyLinkTarget handles them.
    QTest::newRow("friendly path") << "/read/GEN/1/1";
    // The filler alone is kMaxLength characters long, so the text exceeds the limit by the 20
    // characters before it. The filler sits in the fragment, after a link that is otherwise well
    // formed.
    QTest::newRow("past 64 KB") << QStringLiteral("zyv://verse/GEN/1/1#") + QString(AppLink::kMaxLength, QLatin1Char('x'));
}

void TestAppLink::notALink()
{
    QFETCH(QString, text);
    QVERIFY(!AppLink::parse(text).has_value());
}

void TestAppLink::builders()
{
    // The book code is trimmed but not checked: an empty one still gives a link, with an empty
    // segment between two slashes.
    QCOMPARE(buildVerseAppLink(" 1SA ", 3, 4), QStringLiteral("zyv://verse/1SA/3/4"));
    QCOMPARE(buildVerseAppLink("", 1, 1), QStringLiteral("zyv://verse//1/1"));
    QCOMPARE(buildSharedVocabDeckAppLink("a b"), QStringLiteral("zyv://deck/shared/a%20b"));
    QCOMPARE(buildStrongsAppLink(" H7225 "), QStringLiteral("zyv://strongs/H7225"));
    // URI-component encoding keeps - _ . ! ~ * ' ( ) and encodes the rest, upper-case hex.
    QCOMPARE(buildStrongsAppLink("a-_.!~*'()/é?"), QStringLiteral("zyv://strongs/a-_.!~*'()%2F%C3%A9%3F"));
    // Only the id is set, and the link has no version part.
    VerseWord word;
    word.wordId = 123456;
    QCOMPARE(buildWordAppLink(word), QStringLiteral("zyv://word/123456"));
    // What a builder writes parses back to the same parts.
    QCOMPARE(AppLink::parse(buildSharedVocabDeckAppLink("a/b c"))->parts(), (QStringList{"shared", "a/b c"}));
}

void TestAppLink::integers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("value");
    QTest::newRow("plain") << "42" << true << 42;
    QTest::newRow("leading zero") << "01" << true << 1;
    QTest::newRow("sign") << "-1446" << true << -1446;
    QTest::newRow("plus") << "+7" << true << 7;
    // The integer parser does not trim. A caller that wants to accept blanks has to strip them
    // first, as the lesson index row in the resolver's tests expects.
    QTest::newRow("blank") << " 1" << false << 0;
    QTest::newRow("letters") << "1x" << false << 0;
    QTest::newRow("sign only") << "-" << false << 0;
    // An Arabic-Indic digit one: a digit in Unicode, but only ASCII digits count.
    QTest::newRow("non-ASCII digit") << QString::fromUtf8("١") << false << 0;
    // The largest int is accepted and the next number refused, so an overflow gives no value
    // instead of a wrapped one.
    QTest::newRow("int max") << "2147483647" << true << 2147483647;
    QTest::newRow("past int") << "2147483648" << false << 0;
    QTest::newRow("huge") << "99999999999999999999999" << false << 0;
}

void TestAppLink::integers()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, value);
    const auto parsed = parseLinkInteger(text);
    QCOMPARE(parsed.has_value(), valid);
    // The value column of an invalid row is only a filler; there is no parsed number to compare it
    // with.
    if (valid)
        QCOMPARE(*parsed, value);
}

// The Q_OBJECT class is defined in this .cpp, so its moc output is included below, after the class
// is complete.
ZYV_TEST_MAIN(TestAppLink)
#include "tst_app_link.moc"
