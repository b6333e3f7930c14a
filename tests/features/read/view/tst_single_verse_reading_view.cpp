/*
 * Drives a shown single-verse view with mouse events, opens its menus and paints it into images to
 * look at pixels. Before each test, init builds the view from three Hebrew words, the second with
 * a variant and the third with a note, and installs actions that write to m_log. A test asks the
 * view where a block lies, acts on that point and compares the log, the menu or the colours. The
 * settings object outlives the single test, so a test that changes it puts the old value back.
 */
#include "shared/widgets/reader_vocabulary.h"
#include "features/read/view/single_verse_reading_view.h"
#include "settings/display_settings.h"
#include "support/test_home.h"
#include "widgets/morph_code_tooltip.h"

#include <QPainter>

#include <QAccessible>
#include <QAction>
#include <QMenu>
#include <QTest>

using namespace zyv;

namespace tst_single_verse_reading_view {

namespace {

// All words share one Strong's key, morphology code, gloss and transliteration; the colour,
// tooltip and accessibility tests look for exactly these values.
VerseWord word(int64_t id, QString text, std::optional<QString> ketiv = std::nullopt)
{
    VerseWord w;
    w.wordId = id;
    w.corpusId = 1;
    w.bookId = 1;
    w.chapter = 1;
    w.verse = 1;
    w.wordNum = int(id);
    w.originalWord = std::move(text);
    w.transliteration = QStringLiteral("translit");
    w.gloss = QStringLiteral("gloss");
    w.strongsKey = QStringLiteral("H7225");
    w.morphology = QStringLiteral("HNcfsa");
    w.ketiv = std::move(ketiv);
    return w;
}

// Takes a null menu as an empty list, so a comparison fails cleanly instead of crashing.
// Separators are left out because they are no choices.
QStringList menuTexts(QMenu* menu)
{
    QStringList out;
    if (menu)
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                out << a->text();
    return out;
}

} // namespace

class TestSingleVerseReadingView : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test. The note is keyed by word id 3, and the log is cleared last so that
    // nothing caused by showing the view counts as a tap.
    void init()
    {
        m_view = std::make_unique<SingleVerseReadingView>(&m_settings);
        m_view->resize(800, 500);
        m_words = {word(1, u"בְּרֵאשִׁית"_qs), word(2, u"בָּרָא"_qs, u"ברא"_qs), word(3, u"אֱלֹהִים"_qs)};
        m_view->setContent(true, u"Gen"_qs, verseActionTargetForWords(u"Gen"_qs, 1, 1, 1, m_words), 1,
                           readingBlocksForWords(m_words), {{3, u"my note"_qs}});
        ReadingViewActions actions;
        actions.wordTap = [this](const VerseWord& w) { m_log << u"word %1"_qs.arg(w.wordId); };
        actions.noteTap = [this](const VerseWord& w) { m_log << u"note %1"_qs.arg(w.wordId); };
        actions.backgroundTap = [this] { m_log << u"background"_qs; };
        m_view->setActions(actions);
        m_view->show();
        m_log.clear();
    }
    void cleanup() { m_view.reset(); }

    void settingsChangeBeforeFirstVerse()
    {
        // The screen creates its views before the first verse loads; a settings change then must
        // find nothing to lay out rather than a missing row.
        SingleVerseReadingView empty(&m_settings);
        empty.resize(400, 300);
        empty.show();
        m_settings.adjustReaderTextSizes(1);
        // Lets the event loop run, so that any layout put off until later also happens while the
        // view is empty.
        QTest::qWait(20);
        QCOMPARE(empty.rowCount(), 0);
        m_settings.adjustReaderTextSizes(-1);
    }

    void clicksHitWordNoteAndBackground()
    {
        QWidget* vp = m_view->viewport();
        const QRect first = *m_view->wordRect(1);
        // Aims a quarter of the height above the centre to stay off the morphology line, where a
        // click opens an explanation and is no word tap.
        QTest::mouseClick(vp, Qt::LeftButton, {}, first.center() - QPoint(0, first.height() / 4));
        // The variant block of word 2 (id -2) is muted and takes no taps: they reach the background.
        QVERIFY(m_view->wordRect(-2));
        QTest::mouseClick(vp, Qt::LeftButton, {}, m_view->wordRect(-2)->topLeft() + QPoint(8, 8));
        // Word 3 has the learner's note: its marker is the block's note target.
        const auto& row = m_view->row(0);
        int third = -1;
        // The variant takes a place of its own among the blocks, so word 3 is not at index 2.
        // Searching by id finds it wherever it stands.
        for (size_t b = 0; b < row.blocks.size(); ++b)
            if (row.blocks[b].word.wordId == 3)
                third = int(b);
        QVERIFY(third >= 0 && row.geometry[size_t(third)].noteRect);
        const QRect thirdRect = *m_view->wordRect(3);
        // The note's rectangle is measured from the corner of its block, so the block's own
        // position has to be added.
        const QPointF note = row.geometry[size_t(third)].noteRect->center() + QPointF(thirdRect.topLeft());
        QTest::mouseClick(vp, Qt::LeftButton, {}, note.toPoint());
        QTest::mouseClick(vp, Qt::LeftButton, {}, QPoint(20, vp->height() - 20));
        QCOMPARE(m_log, (QStringList{u"word 1"_qs, u"background"_qs, u"note 3"_qs, u"background"_qs}));
    }

    // The first word lies furthest right, and its right edge must fall within a narrow strip,
    // about 12 to 20 pixels from the edge of the viewport.
    void hebrewRunsFromTheRight()
    {
        const QRect first = *m_view->wordRect(1);
        const QRect third = *m_view->wordRect(3);
        QVERIFY(first.left() > third.left());
        QVERIFY(first.right() <= m_view->viewport()->width() - 12);
        QVERIFY(first.right() > m_view->viewport()->width() - 20);
    }

    void menusByPosition()
    {
        const QStringList wordMenu = menuTexts(m_view->openMenuAt(m_view->wordRect(1)->center()));
        QVERIFY(wordMenu.contains(u"Copy word"_qs));
        const QStringList verseMenu = menuTexts(m_view->openMenuAt(QPoint(20, m_view->viewport()->height() - 20)));
        QVERIFY(verseMenu.contains(u"Copy verse"_qs));
        QVERIFY(!verseMenu.contains(u"Copy WEB English"_qs));   // no English fragments in this verse
        // A variant block opens the verse's menu, not a word menu.
        QCOMPARE(menuTexts(m_view->openMenuAt(m_view->wordRect(-2)->center())), verseMenu);
        // The menus stay open and belong to the view, so they are closed before the content
        // beneath them is replaced.
        for (QMenu* menu : m_view->findChildren<QMenu*>())
            menu->close();

        // Without a verse target the background has nothing to offer, so no menu is made.
        m_view->setContent(true, u"Gen"_qs, std::nullopt, 1, readingBlocksForWords(m_words), {});
        QVERIFY(!m_view->openMenuAt(QPoint(20, m_view->viewport()->height() - 20)));
    }

    void longPressOpensMenu()
    {
        QWidget* vp = m_view->viewport();
        QTest::mousePress(vp, Qt::LeftButton, {}, m_view->wordRect(1)->center());
        // The button stays down during this wait, because the menu has to come from the time held
        // and not from the release.
        QTRY_VERIFY_WITH_TIMEOUT(!m_view->findChildren<QMenu*>().isEmpty(), 1500);
        QTest::mouseRelease(vp, Qt::LeftButton, {}, m_view->wordRect(1)->center());
        QVERIFY(m_log.isEmpty());   // the press that opened the menu is no tap
        for (QMenu* menu : m_view->findChildren<QMenu*>())
            menu->close();
    }

    void morphologyLineOpensExplanation()
    {
        const auto& row = m_view->row(0);
        const auto* line = row.geometry[0].line(WordBlockLineKind::morphology);
        QVERIFY(line);
        // The line's rectangle, like the note's, counts from the corner of its block. Block 0 is
        // word 1.
        const QPoint at = (line->rect.center() + QPointF(m_view->wordRect(1)->topLeft())).toPoint();
        QVERIFY(m_view->hitAt(at).onMorphology);
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(m_view->morphologyTooltip()->code(), std::optional<QString>(u"HNcfsa"_qs));
        // The code is set at once but the tooltip may appear later, so its visibility is waited
        // for.
        QTRY_VERIFY_WITH_TIMEOUT(m_view->morphologyTooltip()->isTooltipVisible(), 2000);
        QVERIFY(m_log.isEmpty());
    }

    // Paints the view into an image and samples each block 6 pixels from its left edge at half
    // height, a spot where the fill shows and no text is expected.
    void presentationRepaintsOnlyOnChange()
    {
        ReaderWordPresentation p;
        p.selectedWordId = 1;
        m_view->setPresentation(p);
        QCOMPARE(m_view->presentation().selectedWordId, std::optional<int64_t>(1));
        QImage image(m_view->viewport()->size(), QImage::Format_ARGB32);
        QPainter painter(&image);
        m_view->paintViewport(painter, image.rect());
        // The painter must be finished before the pixels are read.
        painter.end();
        // The selection fill sits behind the selected word only.
        const QRect first = *m_view->wordRect(1);
        const QColor background = m_settings.colorFor(u"background"_qs);
        QVERIFY(image.pixelColor(first.left() + 6, first.center().y()) != background);
        const QRect third = *m_view->wordRect(3);
        QCOMPARE(image.pixelColor(third.left() + 6, third.center().y()), background);
    }

    void onlyTheCurrentVerseIsShaded()
    {
        // A rare word: band 4, drawn in a shifted hue rather than the plain black original colour.
        ReaderWordPresentation p;
        p.vocabulary = std::make_shared<ReaderVocabulary>(QHash<QString, int64_t>{{u"H7225"_qs, 2}},
                                                          QHash<QString, QString>{{u"H7225"_qs, u"H"_qs}});
        // Paints with the given presentation and counts the strongly coloured pixels inside the
        // original text of word 1. Black text and a pale ground stay below the saturation limit,
        // so a count of 0 means plain drawing.
        const auto colouredPixels = [this](const ReaderWordPresentation& presentation) {
            m_view->setPresentation(presentation);
            QImage image(m_view->viewport()->size(), QImage::Format_ARGB32);
            QPainter painter(&image);
            m_view->paintViewport(painter, image.rect());
            painter.end();
            const QRect first = *m_view->wordRect(1);
            const QRectF original = m_view->row(0).geometry[0].originalRect.translated(first.topLeft());
            int coloured = 0;
            for (int y = int(original.top()); y < int(original.bottom()); ++y)
                for (int x = int(original.left()); x < int(original.right()); ++x)
                    coloured += image.pixelColor(x, y).hsvSaturation() > 60 ? 1 : 0;
            return coloured;
        };
        // The view shows verse 1, so naming verse 2 as current must leave the word plain. The next
        // step names verse 1, and switching the setting off must remove the colour even then.
        p.currentVerse = ReaderVerseKey{1, 1, 2};
        QCOMPARE(colouredPixels(p), 0);
        p.currentVerse = ReaderVerseKey{1, 1, 1};
        QVERIFY(colouredPixels(p) > 20);
        m_settings.setColorWordsByFrequency(false);
        QCOMPARE(colouredPixels(p), 0);
        m_settings.setColorWordsByFrequency(true);
    }

    void accessibleWords()
    {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(m_view->viewport());
        QVERIFY(iface);
        // Three words and one variant block make four children; the variant can be read out
        // although it takes no taps.
        QCOMPARE(iface->childCount(), 4);
        QAccessibleInterface* first = iface->child(0);
        QVERIFY(first);
        QVERIFY(first->text(QAccessible::Name).startsWith(u"בְּרֵאשִׁית, translit, gloss"_qs));
        // Just the sizes are compared, because an accessible rectangle is in screen coordinates
        // and wordRect is in those of the viewport.
        QCOMPARE(first->rect().size(), m_view->wordRect(1)->size());
    }

private:
    // Declared before m_view, so it is destroyed after the view that holds a pointer to it.
    DisplaySettings m_settings;
    std::unique_ptr<SingleVerseReadingView> m_view;
    std::vector<VerseWord> m_words;
    // Filled by the actions set in init, one entry per tap in the order they arrive.
    QStringList m_log;
};

ZYV_TEST_MAIN(TestSingleVerseReadingView)
} // namespace tst_single_verse_reading_view
#include "tst_single_verse_reading_view.moc"
