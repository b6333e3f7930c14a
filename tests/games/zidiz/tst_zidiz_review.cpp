// The Zidiz review card: lexicon HTML as plain text, the fallbacks of its data, the size of its
// details box, the example verse's script, and one load per review key.
#include "data/bible_repository.h"
#include "games/zidiz/zidiz_review.h"
#include "games/zidiz/zidiz_review_card.h"
#include "support/task_runner.h"
#include "support/test_main.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace {

// Places the word in verse 1:1 of the given book, with its id also serving as its position. Books
// from 40 on go to corpus 2, so book 43 gives a word of corpus 2 and the default book 1 one of
// corpus 1.
VerseWord word(int64_t id, const QString& original, std::optional<QString> english, int book = 1)
{
    VerseWord w;
    w.wordId = id;
    w.corpusId = book >= 40 ? 2 : 1;
    w.bookId = book;
    w.chapter = 1;
    w.verse = 1;
    w.wordNum = int(id);
    w.originalWord = original;
    w.webFragment = std::move(english);
    w.strongsKey = QStringLiteral("H430");
    return w;
}

// A corpus whose answers the test sets.
class ScriptedRepository : public BibleRepository {
public:
    // The base class gets a connection that is still pending; the three reads overridden below
    // answer from the fields and do not use it.
    ScriptedRepository() : BibleRepository(PendingCorpusConnection()) {}

    std::optional<LexiconEntry> entry;
    std::optional<StrongsSummary> summary;
    std::vector<VerseWord> verse;
    int reads = 0;

    // The key is taken by value, so the coroutine frame holds its own copy for as long as the task
    // lives. It is handed back in the lookup as it was asked.
    QCoro::Task<std::optional<LexiconLookup>> lexiconByDstr(QString key) override
    {
        ++reads;
        if (!entry)
            co_return std::nullopt;
        co_return LexiconLookup{*entry, key, false};
    }
    QCoro::Task<std::optional<StrongsDetails>> strongsDetails(QString) override
    {
        if (!summary)
            co_return std::nullopt;
        co_return StrongsDetails{*summary, {}};
    }
    // Ignores which verse is asked for; a test must itself keep the verse in step with the source
    // word of its question.
    QCoro::Task<std::vector<VerseWord>> verseWords(int, int, int) override { co_return verse; }
};

// The prompt and answer are fixed because the fallback test expects them as the last resort for
// lemma and gloss. Without a source word the question has no example verse.
ZidizRound round(const QString& id, const QString& strong, std::optional<VerseWord> source = std::nullopt)
{
    ZidizRound r;
    r.id = id;
    r.prompt = QStringLiteral("אֱלֹהִים");
    r.answer = QStringLiteral("God");
    r.strongKey = strong;
    r.sourceWord = std::move(source);
    return r;
}

} // namespace

class TestZidizReview : public QObject {
    Q_OBJECT

private slots:
    // An empty plain column means that no text at all is expected. The absent column is needed to
    // tell a missing value from HTML that is there but yields nothing.
    void plainLexiconText_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<bool>("absent");
        QTest::addColumn<QString>("plain");
        QTest::newRow("bold, entity, ref")
            << QStringLiteral("<b>God</b> of &amp; <ref='H430'>gods</ref>") << false << QStringLiteral("God of & gods");
        QTest::newRow("ref in capitals") << QStringLiteral("see <REF='G1'>word</REF>.") << false
                                         << QStringLiteral("see word.");
        QTest::newRow("ref across a line break") << QStringLiteral("<ref='x'>a\nb</ref>") << false
                                                 << QStringLiteral("a b");
        // Each entity is decoded once: &amp;lt; must end as &lt; and not as a bare <, which is
        // what decoding the ampersand first and the rest after it would give.
        QTest::newRow("entities in order") << QStringLiteral("a&nbsp;b &quot;c&quot; d&#39;s &amp;lt;") << false
                                           << QStringLiteral("a b \"c\" d's &lt;");
        QTest::newRow("no space before punctuation a tag left")
            << QStringLiteral("<b>vb</b>. <i>flee</i>, escape (<i>Qal</i>)") << false
            << QStringLiteral("vb. flee, escape (Qal)");
        QTest::newRow("only tags") << QStringLiteral("<p><br/></p>") << false << QString();
        QTest::newRow("blank") << QStringLiteral("  \n ") << false << QString();
        QTest::newRow("absent") << QString() << true << QString();
    }
    void plainLexiconText()
    {
        QFETCH(QString, html);
        QFETCH(bool, absent);
        QFETCH(QString, plain);
        const auto text = zidizPlainLexiconText(absent ? std::nullopt : std::optional<QString>(html));
        // The marker stands for a missing value on both sides. An empty string that is present
        // would differ from it and fail, so tags or blanks alone have to give no value.
        QCOMPARE(text.value_or(QStringLiteral("<none>")), plain.isEmpty() ? QStringLiteral("<none>") : plain);
    }

    void englishVerseTextDropsARepeatedFragment()
    {
        // In English the second "created" is dropped as a repeat of the one before it, and the
        // absent and blank fragments add nothing. In the original text the blank fourth word is
        // skipped without leaving a double space.
        const std::vector<VerseWord> words{word(1, QStringLiteral("a"), QStringLiteral(" In the beginning ")),
                                           word(2, QStringLiteral("b"), QStringLiteral("created")),
                                           word(3, QStringLiteral("c"), QStringLiteral("created")),
                                           word(4, QStringLiteral(" "), std::nullopt),
                                           word(5, QStringLiteral("d"), QStringLiteral("  "))};
        QCOMPARE(zidizEnglishVerseText(words), QStringLiteral("In the beginning created"));
        QCOMPARE(zidizOriginalVerseText(words), QStringLiteral("a b c d"));
    }

    // The heights fit 17 % of the screen below 900 and 44 % from there on, rounded and kept
    // between 96 and 520: 899 gives 152.83, so 153; 1400 would give 616 and is cut to 520; 300
    // would give 51 and is raised to 96.
    void detailsHeight_data()
    {
        QTest::addColumn<int>("screen");
        QTest::addColumn<int>("height");
        QTest::newRow("800") << 800 << 136;
        QTest::newRow("899") << 899 << 153;
        QTest::newRow("900") << 900 << 396;
        QTest::newRow("1000") << 1000 << 440;
        QTest::newRow("1400") << 1400 << 520;
        QTest::newRow("tiny") << 300 << 96;
    }
    void detailsHeight()
    {
        QFETCH(int, screen);
        QFETCH(int, height);
        QCOMPARE(zidizReviewDetailsHeight(screen), height);
    }

    void fallbacksTakeOverOnlyForAbsentValues()
    {
        // The loader shares ownership of the repository, while the reference lets the test change
        // its answers between loads.
        auto owned = std::make_shared<ScriptedRepository>();
        ScriptedRepository& repo = *owned;
        LexiconEntry entry;
        entry.lemma = QString();   // empty, not absent: it stays
        entry.gloss = std::nullopt;
        entry.entryHtml = QStringLiteral("<b>god</b>, <i>judge</i>");
        repo.entry = entry;
        StrongsSummary summary;
        summary.lemma = QStringLiteral("summary lemma");
        summary.gloss = QStringLiteral("summary gloss");
        summary.transliteration = QStringLiteral("ʾĕlōhîm");
        repo.summary = summary;
        // The blanks around the key are there on purpose: the data must come back with the trimmed
        // key. The gloss and transliteration come from the summary, as the entry gives neither.
        auto data = runTask(loadZidizReviewData(owned, round(QStringLiteral("H430"), QStringLiteral(" H430 "))));
        QVERIFY(data);
        QCOMPARE(data->key, QStringLiteral("H430"));
        QCOMPARE(data->lemma, QString());
        QCOMPARE(data->gloss, QStringLiteral("summary gloss"));
        QCOMPARE(data->transliteration, QStringLiteral("ʾĕlōhîm"));
        QCOMPARE(data->definition, QStringLiteral("god, judge"));   // no space left before the comma
        QVERIFY(!data->example);

        repo.entry.reset();
        repo.summary.reset();
        // With no entry, no summary and no source word there is nothing to show, so the load gives
        // no data, although the question still has a prompt and an answer.
        QVERIFY(!runTask(loadZidizReviewData(owned, round(QStringLiteral("H430"), QStringLiteral("H430")))));
        repo.verse = {word(7, QStringLiteral("בְּרֵאשִׁית"), QStringLiteral("In the beginning"))};
        // A source word with its verse is enough for data to exist. Only then do the prompt and
        // answer step in for lemma and gloss, as both entry and summary are gone.
        data = runTask(loadZidizReviewData(owned, round(QStringLiteral("H430"), QStringLiteral("H430"), repo.verse[0])));
        QVERIFY(data);
        QCOMPARE(data->lemma, QStringLiteral("אֱלֹהִים"));   // the prompt
        QCOMPARE(data->gloss, QStringLiteral("God"));        // the answer
        QCOMPARE(data->example->reference, QStringLiteral("1 1:1"));
        QCOMPARE(data->example->englishText, QStringLiteral("In the beginning"));
    }

    void exampleScript_data()
    {
        QTest::addColumn<bool>("greek");
        QTest::newRow("hebrew") << false;
        QTest::newRow("greek") << true;
    }
    void exampleScript()
    {
        QFETCH(bool, greek);
        auto owned = std::make_shared<ScriptedRepository>();
        ScriptedRepository& repo = *owned;
        const VerseWord source = greek ? word(1, QStringLiteral("λόγος"), QStringLiteral("word"), 43)
                                       : word(1, QStringLiteral("בְּרֵאשִׁית"), QStringLiteral("In the beginning"));
        repo.verse = {source};
        // The lambda holds a share of the repository. The loads are declared before the card,
        // which keeps a pointer to them, so they are destroyed after it.
        ZidizReviewLoads loads([owned](ZidizRound r) { return loadZidizReviewData(owned, std::move(r)); });
        ZidizReviewCard card(&loads, {}, {});
        ZidizRound r = round(QStringLiteral("G3056"), QStringLiteral("G3056"), source);
        // The language changes together with the source word's book, so each row is a question
        // wholly in one script.
        r.language = greek ? BiblicalLanguage::greek : BiblicalLanguage::hebrew;
        card.show(r);
        QLabel* example = nullptr;
        // The example label exists only after the load has finished. The single = is meant: it
        // stores the label found, and the wait goes on while that is null.
        QVERIFY(waitUntil([&] { return (example = card.findChild<QLabel*>(QStringLiteral("zidiz-review-example"))); }));
        QCOMPARE(example->layoutDirection(), greek ? Qt::LeftToRight : Qt::RightToLeft);
        QCOMPARE(example->font().pixelSize(), greek ? 26 : 31);
        // Compares two truth values: the Hebrew font must come first for Hebrew and must not for
        // Greek. value(0) gives an empty string if no family is set, where an index would be out
        // of range.
        QCOMPARE(example->font().families().value(0) == QStringLiteral("SBL Hebrew"), !greek);
        QCOMPARE(example->textFormat(), Qt::PlainText);
    }

    void detailsScrollInsideTheBox()
    {
        auto owned = std::make_shared<ScriptedRepository>();
        ScriptedRepository& repo = *owned;
        LexiconEntry entry;
        // Long enough to overflow even the tallest box of 520, since a definition that fits would
        // not show where the box cuts it off.
        entry.entryHtml = QStringLiteral("<p>%1</p>").arg(QStringLiteral("a long definition line. ").repeated(200));
        repo.entry = entry;
        ZidizReviewLoads loads([owned](ZidizRound r) { return loadZidizReviewData(owned, std::move(r)); });
        ZidizReviewCard card(&loads, {}, {});
        card.resize(500, 900);
        card.setScreenHeight(800);
        card.show(round(QStringLiteral("H430"), QStringLiteral("H430")));
        QLabel* definition = nullptr;
        QVERIFY(waitUntil([&] { return (definition = card.findChild<QLabel*>(QStringLiteral("zidiz-review-definition"))); }));
        // At most the box's height for the screen, and ending under a whole line of the definition:
        // no half line shows at its foot.
        const int line = QFontMetrics(definition->font()).lineSpacing();
        for (const auto& [screen, limit] : {std::pair{800, 136}, std::pair{1000, 440}, std::pair{1400, 520}}) {
            card.setScreenHeight(screen);
            // The new height reaches the widgets through posted layout requests. No event loop
            // runs between the steps, so they are delivered here; otherwise the old geometry would
            // be measured.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            // The height without 2 pixels that hold no text; they are added back when the whole
            // box is held against the limit.
            const int shown = card.details()->height() - 2;
            // The box may fall short of the limit by less than one line. With lines of 20 and a
            // limit of 136 it must be 117 to 136 high.
            QVERIFY2(shown + 2 <= limit && shown + 2 > limit - line, qPrintable(QString::number(shown)));
            // What lies below the top of the definition must be a whole number of lines: with the
            // label at 10 and lines of 20, a shown height of 130 holds exactly 6.
            QCOMPARE((shown - definition->y()) % line, 0);
        }
    }

    void oneLoadPerReviewKeyAndNoDetailsOnFailure()
    {
        int loadsRun = 0;
        bool fail = false;
        ZidizReviewLoads loads([&](ZidizRound) -> QCoro::Task<std::optional<ZidizReviewData>> {
            ++loadsRun;
            const bool failing = fail;
            // The inner lambda is the coroutine, and it captures nothing: the lambda object is
            // gone once the call returns, while the task may still run. Its parameter is copied
            // into the coroutine frame. Throwing inside it makes the failure arrive through the
            // task and not from the call that starts the load.
            return [](bool failing) -> QCoro::Task<std::optional<ZidizReviewData>> {
                if (failing)
                    throw std::runtime_error("corpus gone");
                ZidizReviewData d;
                d.key = QStringLiteral("H430");
                co_return d;
            }(failing);
        });
        bool continued = false;
        ZidizReviewCard card(&loads, {}, [&] { continued = true; });
        const ZidizRound first = round(QStringLiteral("H430"), QStringLiteral("H430"));
        card.show(first);
        card.show(first);   // a later leg asks the same question again
        QCOMPARE(loadsRun, 1);
        // The first load has to end before the flag is switched and the next one starts, so that
        // the two outcomes stay apart.
        QVERIFY(waitUntil([&] { return loads.find(zidizReviewKey(first))->state == ZidizReviewLoads::State::ready; }));
        // In verse mode every occurrence of a word is a question of its own.
        fail = true;
        // The same Strong's key under another id gives another review key, so the finished load is
        // not reused and a second one starts.
        const ZidizRound again = round(QStringLiteral("verse:1:1:1:5"), QStringLiteral("H430"));
        card.show(again);
        QCOMPARE(loads.loadsStarted(), 2);
        QVERIFY(waitUntil([&] { return loads.find(zidizReviewKey(again))->state == ZidizReviewLoads::State::failed; }));
        bool shown = false;
        // Searches by text, since the message may be in any label of the card.
        for (QLabel* label : card.findChildren<QLabel*>())
            shown = shown || label->text() == ZidizReviewCard::kNoDetailsText;
        QVERIFY(shown);
        card.show(again);
        QCOMPARE(loads.loadsStarted(), 2);   // a failed load stays failed
        // The button must still work after a failed load, or the player would be stuck on the
        // card; it calls the third argument of the constructor.
        QTest::mouseClick(card.findChild<QPushButton*>(QStringLiteral("zidiz-review-continue")), Qt::LeftButton);
        QVERIFY(continued);
    }
};

ZYV_QTEST_MAIN(TestZidizReview)
#include "tst_zidiz_review.moc"
