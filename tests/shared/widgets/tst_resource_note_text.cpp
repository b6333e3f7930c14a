// Resource-note blocks in word notes: splitting, HTML, and the note widget with its browser that
// fetches nothing and opens links in the app.
#include "support/frame_harness.h"
#include "shared/widgets/app_html_browser.h"
#include "shared/widgets/resource_note_text.h"
#include "support/test_home.h"
#include "utils/resource_notes.h"

#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace {

// A citations block names no verse or word in its marker, yet it is handled as belonging to the
// verse: splitting() expects it among the verse notes.
const QString quote = QStringLiteral("<!-- zyv:ot-nt-citations:v1 --><p>Quoted in <a href=\"zyv://verse/MAT/1/1\">Mt 1:1</a></p><!-- /zyv:ot-nt-citations -->");
// The marker ends in "verse", which sends the block to the verse notes. Its first paragraph opens
// with the volume heading that the HTML conversion takes out.
const QString verseNote = QStringLiteral("<!-- zyv:qvl:v1:GEN-1-1:verse --><p><strong>QVL Volume 5</strong><br>On the verse.</p><!-- /zyv:qvl -->");
// The marker ends in "word", so the block stays with its word. The line breaks inside the markers
// are part of the block and must come through unchanged.
const QString wordNote = QStringLiteral("<!-- zyv:qvl:v1:W7-2:word -->\n<p>On the word.</p>\n<!-- /zyv:qvl -->");

} // namespace

// The text cases compare exact strings. The widget cases read positions and heights, which exist
// only once the document has been laid out, so they set a width and ask for the size, or show the
// widget, before measuring.
class TestResourceNoteText : public QObject {
    Q_OBJECT
private slots:
    void html_data()
    {
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("html");
        // Outside a block only the ampersand and angle brackets are escaped and a newline becomes
        // a br; both kinds of quote pass through.
        QTest::newRow("plain, escaped, quotes kept")
            << "a < b & \"c\" > 'd'\nnext" << "a &lt; b &amp; \"c\" &gt; 'd'<br>next";
        // With no closing marker there is no block, so the marker itself is escaped and shown as
        // text.
        QTest::newRow("opening marker alone is plain")
            << "<!-- zyv:ot-nt-citations:v1 --><b>x</b>"
            << "&lt;!-- zyv:ot-nt-citations:v1 --&gt;&lt;b&gt;x&lt;/b&gt;";
        // Each block passes through as HTML without its markers, while the text between is
        // escaped. The newline after "between" becomes a br, but those inside the second block
        // stay newlines.
        QTest::newRow("two blocks with text between")
            << quote + "<i>between</i>\n" + wordNote
            << "<p>Quoted in <a href=\"zyv://verse/MAT/1/1\">Mt 1:1</a></p>&lt;i&gt;between&lt;/i&gt;<br>\n<p>On the word.</p>\n";
        // Only the strong heading and the br after it go; the paragraph that held them stays and
        // now starts with the note's own text.
        QTest::newRow("volume heading replaced at the start of an annotation")
            << verseNote << "<p>On the verse.</p>";
        // The heading is taken out only at the very start of the block. Here a paragraph comes
        // before it, so it counts as content.
        QTest::newRow("heading kept later in an annotation")
            << "<!-- zyv:qvl:v1:A:word --><p>x</p><p><strong>QVL Volume 5</strong><br>y</p><!-- /zyv:qvl -->"
            << "<p>x</p><p><strong>QVL Volume 5</strong><br>y</p>";
        QTest::newRow("heading kept in a quotation")
            << "<!-- zyv:ot-nt-citations:v1 --><p><strong>QVL Volume 5</strong><br>q</p><!-- /zyv:ot-nt-citations -->"
            << "<p><strong>QVL Volume 5</strong><br>q</p>";
        QTest::newRow("lower-case identifier is no block")
            << "<!-- zyv:qvl:v1:gen-1:word -->x<!-- /zyv:qvl -->"
            << "&lt;!-- zyv:qvl:v1:gen-1:word --&gt;x&lt;!-- /zyv:qvl --&gt;";
        // The block ends at the first closing marker: "1" is its content, and "2" with the second
        // closing marker is plain text after it.
        QTest::newRow("nearest closing marker")
            << "<!-- zyv:qvl:v1:A:word -->1<!-- /zyv:qvl -->2<!-- /zyv:qvl -->"
            << "12&lt;!-- /zyv:qvl --&gt;";
    }
    void html()
    {
        QFETCH(QString, note);
        QFETCH(QString, html);
        QCOMPARE(resourceNoteHtml(note), html);
    }

    void splitting()
    {
        const QString mixed = QStringLiteral("  Plain start. ") + wordNote + verseNote + quote + QStringLiteral(" end  ");
        // Both verse blocks are cut out and the word block stays in place. Only the outer ends are
        // trimmed, so the space after "start." and the one before "end" survive.
        QCOMPARE(withoutVerseResourceNotes(mixed), QStringLiteral("Plain start. ") + wordNote + QStringLiteral(" end"));
        // The verse blocks come back in the order they stand in the note, joined by one newline,
        // with the plain text and the word block left out.
        QCOMPARE(verseResourceNotesIn({mixed}), verseNote + QStringLiteral("\n") + quote);

        // The same verse block on every word of the verse appears once; missing notes count as empty.
        const std::vector<std::optional<QString>> words{wordNote + verseNote, std::nullopt, verseNote,
                                                        QStringLiteral("plain")};
        QCOMPARE(verseResourceNotesIn(words), verseNote);
        QCOMPARE(verseResourceNotesIn({QStringLiteral("plain"), std::nullopt}), QString());
        QCOMPARE(withoutVerseResourceNotes(QStringLiteral(" <b>plain</b> ")), QStringLiteral("<b>plain</b>"));
    }

    void plainOrHtml()
    {
        FrameHarness harness;
        ResourceNoteText plain(QStringLiteral("<b>not bold</b>"), AppLinkNavigator(), harness.frame);
        QVERIFY(!plain.browser());
        // A note without a block is shown in a label exactly as written. The format has to be
        // PlainText, because a label's automatic detection would render this text as bold.
        QCOMPARE(plain.plainLabel()->text(), QStringLiteral("<b>not bold</b>"));
        QCOMPARE(plain.plainLabel()->textFormat(), Qt::PlainText);

        ResourceNoteText rich(QStringLiteral("<b>tag</b> ") + wordNote, AppLinkNavigator(), harness.frame);
        QVERIFY(!rich.plainLabel());
        QVERIFY(rich.browser());
        // Text outside the block is escaped on its way into the browser, so the reader sees the
        // tags as characters while the block itself is rendered.
        QVERIFY(rich.browser()->toPlainText().startsWith(QStringLiteral("<b>tag</b>")));
        QVERIFY(rich.browser()->toPlainText().contains(QStringLiteral("On the word.")));
        // With openLinks on, a QTextBrowser would load a clicked link into itself; off, the click
        // is left to the app's navigator.
        QVERIFY(!rich.browser()->openLinks());
    }

    void stylesBeforeHtmlAndSizedToDocument()
    {
        FrameHarness harness;
        QPalette p = harness.window.palette();
        // The colour is set on the window before the browser is made and reaches it by palette
        // inheritance. It serves as a marker that can be found again in the style sheet.
        p.setColor(QPalette::Text, QColor(QStringLiteral("#123456")));
        harness.window.setPalette(p);
        auto* browser = new AppHtmlBrowser(AppLinkNavigator(), harness.frame);
        browser->setAppHtml(QStringLiteral("<p>One</p><p>Two</p><p>Three</p>"));
        // A document's default style sheet affects only HTML set after it, so the browser has to
        // install it before it passes on the HTML.
        QVERIFY(browser->document()->defaultStyleSheet().contains(QStringLiteral("#123456")));
        QCOMPARE(browser->document()->defaultStyleSheet(), browser->defaultStyleSheet());
        QCOMPARE(browser->document()->documentMargin(), 0.0);
        // The height of a browser without content is the baseline that three paragraphs must
        // exceed.
        const int one = AppHtmlBrowser().heightForWidth(300);
        QVERIFY(browser->heightForWidth(300) > one);
        QVERIFY(browser->heightForWidth(60) >= browser->heightForWidth(600));
    }

    // Entry HTML is English with original-language words inside: every paragraph runs left to
    // right unless the markup says otherwise, and starts at the left edge.
    void paragraphsRunLeftToRight_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<bool>("fromLeft");
        // The Hebrew word comes first, so direction detected from the first strong character would
        // turn this whole English entry right to left.
        QTest::newRow("hebrew headword first")
            << QString::fromUtf8("<p><span>בָּרָא</span> 53 <i>vb</i>. shape, create</p>") << true;
        QTest::newRow("hebrew only") << QString::fromUtf8("<p><b>אֱלֹהִים</b></p>") << true;
        QTest::newRow("english") << "<p>God, gods</p>" << true;
        QTest::newRow("marked right to left") << QString::fromUtf8("<p dir=\"rtl\">אֱלֹהִים</p>") << false;
    }
    void paragraphsRunLeftToRight()
    {
        QFETCH(QString, html);
        QFETCH(bool, fromLeft);
        AppHtmlBrowser browser;
        browser.setAppHtml(html);
        browser.setLayoutDirection(Qt::RightToLeft);   // the widget's own direction does not decide
        browser.document()->setTextWidth(400);
        // Asking for the size forces the layout; until then the block may have no lines to
        // measure.
        browser.document()->size();
        const QTextBlock first = browser.document()->begin();
        QCOMPARE(first.textDirection(), fromLeft ? Qt::LeftToRight : Qt::RightToLeft);
        QVERIFY(first.layout()->lineCount() > 0);
        const qreal left = first.layout()->lineAt(0).naturalTextRect().left();
        // On a width of 400 a left-to-right line starts at about 0. The single Hebrew word set
        // right to left ends at the right edge, so its left side lies beyond 200.
        QVERIFY2(fromLeft ? left < 1 : left > 200, qPrintable(QString::number(left)));
        // The height a layout is told is the shown document's own at that width.
        QCOMPARE(browser.heightForWidth(400), qCeil(browser.document()->size().height()));
    }

    // "<headword> 53 vb." reads in that order, not with the count pulled before the headword; a
    // Hebrew phrase keeps its words in right-to-left order.
    void numberAfterHebrewStaysAfterIt()
    {
        AppHtmlBrowser browser;
        browser.setAppHtml(QString::fromUtf8("<p><span>בָּרָא</span> 53 <i>vb</i>. shape</p><p>אֱלֹהִים בָּרָא</p>"));
        browser.document()->setTextWidth(400);
        browser.document()->size();
        const QTextBlock entry = browser.document()->begin();
        const QString text = entry.text();
        const QTextLine line = entry.layout()->lineAt(0);
        // The index of the 5 is the start of the count "53", which is then compared with the start
        // of the headword.
        const int five = int(text.indexOf(u'5'));
        QVERIFY(line.cursorToX(five) > line.cursorToX(0));
        const QTextBlock phrase = entry.next();
        const QTextLine phraseLine = phrase.layout()->lineAt(0);
        // One past the space is the first letter of the second word.
        const int second = int(phrase.text().indexOf(u' ')) + 1;
        QVERIFY(phraseLine.cursorToX(second) < phraseLine.cursorToX(0));   // the second word is to the left
    }

    // Markup that once lost text or broke the height.
    void oddMarkup_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("text");
        // The link element disappears and the text on both sides of it stays. The two spaces left
        // around it collapse into one.
        QTest::newRow("link in a paragraph") << "<p>before <link rel=stylesheet href=x.css> after</p><p>next</p>"
                                             << "before after\nnext";
        QTest::newRow("link first, upper case") << "<LINK REL=\"stylesheet\" HREF=\"x.css\"><p>after</p>" << "after";
        QTest::newRow("self-closed link") << "<p>a <link href=x/> b</p>" << "a b";
        // The name only begins with "link", so it must not be handled as a link element. The text
        // after it stays, as with other unknown tags.
        QTest::newRow("not a link tag") << "<p>a <linkage> b</p>" << "a b";
        // U+FFFC is the character a text document holds in place of an image, so its presence
        // shows that the image was kept between x and y.
        QTest::newRow("huge image") << "<p>x<img width=100000000 height=100000000>y</p>" << "x\uFFFCy";
        QTest::newRow("negative image") << "<p>x<img width=-50 height=-50>y</p>" << "x\uFFFCy";
    }
    void oddMarkup()
    {
        QFETCH(QString, html);
        QFETCH(QString, text);
        AppHtmlBrowser browser;
        browser.setAppHtml(html);
        QCOMPARE(browser.document()->toPlainText(), text);
        // The widths run from one pixel, where nearly everything wraps, to far wider than the
        // text. Each height must stay within what Qt accepts for a widget.
        for (int width : {1, 400, 100000}) {
            const int height = browser.heightForWidth(width);
            QVERIFY2(height > 0 && height <= QWIDGETSIZE_MAX, qPrintable(QString::number(height)));
        }
        QVERIFY(browser.sizeHint().width() > 0 && browser.sizeHint().height() > 0);
    }

    void manyHugeImagesKeepTheHeightPositive()
    {
        AppHtmlBrowser browser;
        // Taken at face value, 200 images of 100000000 pixels would add up to 20000000000, far
        // beyond a 32-bit int, so a plain sum could turn negative.
        browser.setAppHtml(QStringLiteral("<p>%1</p>").arg(QStringLiteral("<img width=100000000 height=100000000><br>").repeated(200)));
        const int height = browser.heightForWidth(400);
        // The lower bound asks for more than 1000 pixels per image on average, so the images must
        // still count as large; the upper one is Qt's limit for a widget.
        QVERIFY2(height > 200 * 1000 && height <= QWIDGETSIZE_MAX, qPrintable(QString::number(height)));
    }

    void fetchesNothing_data()
    {
        QTest::addColumn<QString>("source");   // %1: the image's path
        QTest::newRow("file url") << "file://%1";
        QTest::newRow("bare path") << "%1";
        QTest::newRow("web address") << "https://example.invalid/big.png";
        QTest::newRow("data url") << "data:image/png;base64,%2";
    }
    void fetchesNothing()
    {
        QFETCH(QString, source);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("big.png"));
        QImage image(300, 300, QImage::Format_RGB32);
        image.fill(Qt::red);
        // The image really exists on disk and can be read, so an empty result for the two file
        // rows means that it was not fetched, not that it was missing.
        QVERIFY(image.save(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString src = QString(source)
                                .replace(QStringLiteral("%1"), path)
                                .replace(QStringLiteral("%2"), QString::fromLatin1(file.readAll().toBase64()));
        AppHtmlBrowser browser;
        browser.setAppHtml(QStringLiteral("<p>x<img src=\"%1\"></p>").arg(src));
        browser.resize(400, 400);
        browser.show();
        // The browser is shown because images may be asked for only at layout or painting.
        QVERIFY(QTest::qWaitForWindowExposed(&browser));
        // A loaded image would make the document at least 300 pixels high; a limit of 100 leaves
        // room for the text and a placeholder.
        QVERIFY2(browser.heightForWidth(400) < 100, qPrintable(QString::number(browser.heightForWidth(400))));
        const QVariant loaded = browser.document()->resource(QTextDocument::ImageResource, QUrl(src));
        // A resource may be held as bytes, as an image or as a pixmap, so each form is checked for
        // being empty.
        QVERIFY(loaded.toByteArray().isEmpty() && loaded.value<QImage>().isNull() && loaded.value<QPixmap>().isNull());
    }

    void links_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("route");   // "" none
        QTest::addColumn<QString>("snack");
        QTest::newRow("in-app link opens its route") << "zyv://strongs/H7225" << "/lexicon" << "";
        QTest::newRow("unknown link") << "zyv://nowhere/x" << "" << "Unable to open link: zyv://nowhere/x";
    }
    void links()
    {
        QFETCH(QString, link);
        QFETCH(QString, route);
        QFETCH(QString, snack);
        FrameHarness harness;
        auto* page = new ResourceNoteText(
            QStringLiteral("<!-- zyv:qvl:v1:A:word --><p>See <a href=\"%1\">here</a></p><!-- /zyv:qvl -->").arg(link));
        spawn(harness.navigator().push(std::make_unique<Route>(RouteSettings{QStringLiteral("/test"), {}}, RouteKind::page, page)));
        QCoreApplication::processEvents();
        // The page needs a moment to be laid out; before that the position of the link's text
        // would be wrong.
        QTest::qWait(20);
        AppHtmlBrowser* browser = page->browser();
        QVERIFY(browser && browser->isVisible());
        // Click the middle of the link's text.
        const int at = browser->toPlainText().indexOf(QStringLiteral("here")) + 2;
        QTextCursor cursor(browser->document());
        cursor.setPosition(at);
        // The cursor rectangle is in viewport coordinates, which is why the mouse events below go
        // to the viewport and not to the browser.
        const QPoint point = browser->cursorRect(cursor).center();
        QTest::mousePress(browser->viewport(), Qt::LeftButton, {}, point);
        QTest::mouseRelease(browser->viewport(), Qt::LeftButton, {}, point);
        if (route.isEmpty()) {
            // An unknown link leaves the page where it is and tells the user which link failed.
            QTRY_COMPARE(harness.snackText(), snack);
            QCOMPARE(harness.navigator().top()->name(), QStringLiteral("/test"));
        } else {
            QTRY_COMPARE(harness.navigator().top()->name(), route);
        }
        QVERIFY(browser->source().isEmpty());   // never followed by the browser itself
    }
};

ZYV_TEST_MAIN(TestResourceNoteText)
#include "tst_resource_note_text.moc"
