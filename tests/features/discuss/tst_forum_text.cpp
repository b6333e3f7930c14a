/*
 * Covers forum text from parsing to display: markup is split into spans, a read-only view renders
 * them, and zyv links are collected, merged and shown as chips. Results are reduced to short
 * prefixed strings so that a table row can be compared as a whole. Parsed spans are described by
 * their kind and rendered text by its character formats, so parser and view are checked
 * independently.
 */
#include "features/discuss/forum_text.h"
#include "support/test_main.h"

#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

using namespace zyv;

namespace {

// "b:x" for a bold run, "i:x" italic, "u:x" underline, "x" plain.
QStringList describeSpans(const std::vector<ForumTextSpan>& spans)
{
    QStringList out;
    for (const ForumTextSpan& span : spans) {
        QString prefix;
        if (span.kind == ForumMarkupKind::bold)
            prefix = QStringLiteral("b:");
        else if (span.kind == ForumMarkupKind::italic)
            prefix = QStringLiteral("i:");
        else if (span.kind == ForumMarkupKind::underline)
            prefix = QStringLiteral("u:");
        // A span has a single kind and so gets at most one prefix; one that is none of the three
        // stays bare.
        out << prefix + span.text;
    }
    return out;
}

// The runs of a document as "b:x"/"i:x"/"u:x"/"x", from the character formats themselves.
QStringList describeDocument(const QTextDocument& document)
{
    QStringList out;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // A fragment is a stretch of text with one character format, so neighbouring pieces
        // formatted alike come out as one run. Block boundaries leave no trace in the list.
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            QString prefix;
            // Prefixes are appended here, not assigned, so a run that is both bold and italic
            // would read "b:i:x" and stand out in a comparison.
            if (format.fontWeight() == QFont::Bold)
                prefix += QStringLiteral("b:");
            if (format.fontItalic())
                prefix += QStringLiteral("i:");
            if (format.fontUnderline())
                prefix += QStringLiteral("u:");
            out << prefix + fragment.text();
        }
    }
    return out;
}

// Built in pieces: moc's scanner trips over quotes and slashes in one literal.
const QString kAnchorBody = QString::fromLatin1("<a href=%1zyv:%2x%1>go</a>").arg(QChar('"'), QString(2, QChar('/')));
const QString kImageBody = QString::fromLatin1("see <img src=%1file:%2etc/x.png%1> here").arg(QChar('"'), QString(3, QChar('/')));

} // namespace

class TestForumText : public QObject {
    Q_OBJECT
private slots:
    void spans_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("plain") << "plain" << QStringList{"plain"};
        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("bold in text") << "a **b** c" << QStringList{"a ", "b:b", " c"};
        // The inside of a bold span is not scanned again, so its underscores stay as typed.
        QTest::newRow("no nesting") << "**a _b_**" << QStringList{"b:a _b_"};
        // The scan resumes after the closing stars. The underscore inside the bold part is already
        // used up and cannot pair with the one before "c".
        QTest::newRow("italic restarts after bold") << "**a_b**_c_" << QStringList{"b:a_b", "i:c"};
        // Underscores pair up even inside a word: the two here make "var" italic and disappear
        // from the text.
        QTest::newRow("identifier") << "my_var_name" << QStringList{"my", "i:var", "name"};
        QTest::newRow("unclosed bold") << "**x" << QStringList{"**x"};
        QTest::newRow("unclosed italic") << "x_" << QStringList{"x_"};
        // Four stars in a row enclose nothing, and the rest is then taken as plain text, so even
        // the well-formed bold "c" keeps its stars.
        QTest::newRow("empty bold stops the scan") << "a **** b **c**" << QStringList{"a **** b **c**"};
        QTest::newRow("capital tags") << "<U>x</U>" << QStringList{"<U>x</U>"};
        QTest::newRow("underline") << "<u>x</u>" << QStringList{"u:x"};
        // The emoji takes two UTF-16 units, so a span cut one unit off would split it.
        QTest::newRow("astral letters count in units") << "😀 **😀**" << QStringList{"😀 ", "b:😀"};
    }
    void spans()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QCOMPARE(describeSpans(forumtext::forumTextSpans(text)), expected);
    }

    void styledSpansChangeOnlyTheirOwnProperty()
    {
        QTextCharFormat base;
        // Size and italics are set on the base so the checks can tell an inherited property from
        // one the markup added.
        base.setFontPointSize(17);
        base.setFontItalic(true);
        const auto spans = forumtext::forumTextSpans(QStringLiteral("**a** <u>b</u>"), base);
        // The blank between the two marked parts is a span of its own, which puts the underlined
        // "b" at index 2.
        QCOMPARE(spans.size(), size_t(3));
        QCOMPARE(spans[0].format.fontWeight(), int(QFont::Bold));
        QCOMPARE(spans[0].format.fontPointSize(), 17.0);
        QVERIFY(spans[0].format.fontItalic());
        QVERIFY(!spans[0].format.fontUnderline());
        QVERIFY(spans[2].format.fontUnderline());
        QVERIFY(spans[2].format.fontWeight() != QFont::Bold);
    }

    // Markup-looking text from users must never reach an HTML reader.
    void bodyIsShownLiterally_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QStringList>("runs");
        QTest::newRow("image") << kImageBody << kImageBody << QStringList{kImageBody};
        QTest::newRow("html bold") << "<b>x</b> and &amp;" << "<b>x</b> and &amp;"
                                   << QStringList{"<b>x</b> and &amp;"};
        // The HTML link stays literal while the forum markup after it still works. The blank
        // before the stars belongs to the plain run.
        QTest::newRow("anchor and markup") << kAnchorBody + QStringLiteral(" **now**")
                                           << kAnchorBody + QStringLiteral(" now")
                                           << QStringList{kAnchorBody + QLatin1Char(' '), "b:now"};
        // Of these tags only the underline pair is forum markup; the italic pair stays visible as
        // text.
        QTest::newRow("underline among html") << "<i>a</i><u>b</u>" << "<i>a</i>b"
                                              << QStringList{"<i>a</i>", "u:b"};
    }
    void bodyIsShownLiterally()
    {
        QFETCH(QString, body);
        QFETCH(QString, plain);
        QFETCH(QStringList, runs);
        FormattedForumText view(body);
        QCOMPARE(view.document()->toPlainText(), plain);
        QCOMPARE(describeDocument(*view.document()), runs);
        // The source text keeps the markers that the displayed text has lost, such as the stars
        // around "now".
        QCOMPARE(view.sourceText(), body);
        QVERIFY(view.isReadOnly());
        // No resource was asked for: the document holds no image.
        QCOMPARE(view.document()->allFormats().size() > 0, true);
        for (const QTextFormat& format : view.document()->allFormats())
            QVERIFY(!format.isImageFormat());
    }

    void suffixIsShownButNotKept()
    {
        FormattedForumText view(QStringLiteral("body"));
        // The second argument is added to the document only, so a caller reading sourceText gets
        // the body without " (edited)".
        view.setText(QStringLiteral("body"), QStringLiteral(" (edited)"));
        QCOMPARE(view.document()->toPlainText(), QStringLiteral("body (edited)"));
        QCOMPARE(view.sourceText(), QStringLiteral("body"));
    }

    void parseLinks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        // Commas and whitespace separate links in any mixture. A repeated link is kept once, at
        // its first position.
        QTest::newRow("repeat and blanks") << "zyv://verse/GEN/1/1, zyv://verse/GEN/1/1  zyv://word/x"
                                           << QStringList{"zyv://verse/GEN/1/1", "zyv://word/x"};
        // The bare prefix is enough to count as a link, but its capital form is not, and words
        // without it are skipped.
        QTest::newRow("prefix only, case-sensitive") << "verse zyv:// ZYV://word/x" << QStringList{"zyv://"};
        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("commas only") << " ,, , " << QStringList{};
        QTest::newRow("lines and tabs") << "zyv://a\n\tzyv://b,zyv://c" << QStringList{"zyv://a", "zyv://b", "zyv://c"};
        QStringList ten;
        QStringList eight;
        // Ten different links go in and the first eight must come out in order, so the limit is
        // eight and later ones are dropped.
        for (int i = 0; i < 10; ++i) {
            ten << QStringLiteral("zyv://verse/GEN/1/%1").arg(i + 1);
            if (i < 8)
                eight << ten.last();
        }
        QTest::newRow("first eight of ten") << ten.join(' ') << eight;
    }
    void parseLinks()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        const auto links = forumtext::parseLinks(text);
        QCOMPARE(QStringList(links.begin(), links.end()), expected);
    }

    void trimmedLength()
    {
        QCOMPARE(forumtext::trimmedLength(QStringLiteral("  ab  ")), 2);
        // A missing text counts as length 0, the same as one made only of whitespace.
        QCOMPARE(forumtext::trimmedLength(std::nullopt), 0);
        QCOMPARE(forumtext::trimmedLength(QStringLiteral("\n\t")), 0);
        // Length is counted in UTF-16 units, so one emoji gives 2.
        QCOMPARE(forumtext::trimmedLength(QStringLiteral(" 😀 ")), 2);
    }

    void mergeLinks()
    {
        // "b" is in both lists and keeps its place from the first one.
        const auto merged = forumtext::mergeLinks({"zyv://a", "zyv://b"}, {"zyv://b", "zyv://c"});
        QCOMPARE(QStringList(merged.begin(), merged.end()), (QStringList{"zyv://a", "zyv://b", "zyv://c"}));
        std::vector<QString> many;
        for (int i = 0; i < 6; ++i)
            many.push_back(QStringLiteral("zyv://m/%1").arg(i));
        // Six links are already there. "x" becomes the seventh, "m/0" is a duplicate and uses no
        // place, "y" becomes the eighth, and "z" is dropped at the limit.
        const auto capped = forumtext::mergeLinks(many, {"zyv://x", "zyv://m/0", "zyv://y", "zyv://z"});
        QCOMPARE(capped.size(), size_t(8));
        QCOMPARE(capped[6], QStringLiteral("zyv://x"));
        QCOMPARE(capped[7], QStringLiteral("zyv://y"));
    }

    void linkWrapHasOneChipPerLink()
    {
        LinkWrap wrap({QStringLiteral("zyv://verse/GEN/1/1"), QStringLiteral("zyv://word/x")});
        // Chips are counted through the button base class, so the test does not depend on their
        // concrete type.
        QCOMPARE(wrap.findChildren<QAbstractButton*>().size(), 2);
    }
};

ZYV_QTEST_MAIN(TestForumText)
#include "tst_forum_text.moc"
