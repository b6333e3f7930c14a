// The row beside a lexicon entry: the forms explorer's language, the entry's own page target, the
// buttons' names, and the lexical audio button's lookup, playback and failure.
#include "core/audio/audio_playback_service.h"
#include "core/audio/lexicon_audio_service.h"
#include "core/links/app_link.h"
#include "shared/widgets/forms_explorer_button.h"
#include "shared/widgets/lexicon_entry_actions.h"
#include "shared/widgets/map_pin_button.h"
#include "support/frame_harness.h"
#include "support/test_home.h"
#include "ui/service_entries.h"

#include <QSignalSpy>
#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace tst_lexicon_entry_actions {

namespace {

// Records each request as language number and key, so a test can tell whether the service was
// asked and with what. H9999 plays the word without a recording; other keys get a made-up source.
class FakeLexiconAudio final : public LexiconAudioService {
public:
    QStringList asked;
    QCoro::Task<std::optional<LexiconAudioSource>> audioFor(BiblicalLanguage language, QString key) override
    {
        // Corpus 1 with H430 ends up here as "0:H430", and corpus 2 with G3056 as "2:G3056".
        asked << QStringLiteral("%1:%2").arg(int(language)).arg(key);
        if (key == QLatin1String("H9999"))
            co_return std::nullopt;
        // The id says hebrew whatever language was asked for, so tests may compare it for Hebrew
        // entries only.
        co_return LexiconAudioSource{QStringLiteral("lexicon.hebrew.") + key, QStringLiteral("/tmp/") + key + ".mp3",
                                     QStringLiteral("hebrew"), key};
    }
};

// Records what is played and at which speeds. With fail set, playVerse throws before it records
// anything; as it is a coroutine, the exception is kept in the task and comes out where the task
// is awaited.
class FakePlayback final : public AudioPlaybackService {
public:
    bool fail = false;
    std::vector<VerseAudioMetadata> played;
    std::vector<double> speeds;
    QCoro::Task<void> playVerse(VerseAudioMetadata metadata, std::chrono::milliseconds) override
    {
        if (fail)
            throw std::runtime_error("no device");
        played.push_back(metadata);
        co_return;
    }
    QCoro::Task<void> setPlaybackSpeed(double speed) override
    {
        speeds.push_back(speed);
        co_return;
    }
    QCoro::Task<void> pause() override { co_return; }
    QCoro::Task<void> resume() override { co_return; }
    QCoro::Task<void> seek(std::chrono::milliseconds) override { co_return; }
    QCoro::Task<void> stop() override { co_return; }
    // The last speed set counts, or 1.0 as long as none was set.
    double effectivePlaybackSpeed() const override { return speeds.empty() ? 1.0 : speeds.back(); }
    void dispose() override {}
};

// Registers both fakes through factories, so each harness builds its own. Tests reach a fake by
// fetching the service and casting it down, which is valid only because these factories build
// exactly those types.
std::function<void(ServiceContainer&)> withAudio()
{
    return [](ServiceContainer& c) {
        c.addNotifying<AudioPlaybackService>(entries::kAudioPlaybackService, [](ServiceContainer&) -> std::shared_ptr<AudioPlaybackService> {
            return std::make_shared<FakePlayback>();
        });
        c.addCreated<LexiconAudioService>(entries::kLexiconAudioService, [](ServiceContainer&) -> std::shared_ptr<LexiconAudioService> {
            return std::make_shared<FakeLexiconAudio>();
        });
    };
}

// The dstr H430 and the eStrong H0430G differ, so a check that finds H430 also shows which of the
// two fields was used.
LexiconEntry entry(int corpus = 1, QString dstr = QStringLiteral("H430"), std::optional<QString> morphology = QStringLiteral("HNcmpa"))
{
    LexiconEntry e;
    e.lexiconId = 55;
    e.corpusId = corpus;
    e.dstr = std::move(dstr);
    e.eStrong = QStringLiteral("H0430G");
    e.morphology = std::move(morphology);
    return e;
}

// Audio has no default, so each test has to say whether its row gets the audio button, and with it
// a lookup.
LexiconEntryActions::Options opts(bool audio, bool labels = false, std::vector<PageActionCopyOption> copies = {},
                                  std::vector<PageActionTarget> targets = {})
{
    LexiconEntryActions::Options o;
    o.showAudio = audio;
    o.showLabels = labels;
    o.copyOptions = std::move(copies);
    o.pageTargets = std::move(targets);
    return o;
}

// Pushes a new page on each call, so two calls in one test give two rows on two pages. The row is
// a child of the harness's top widget and must not be deleted by the test. Its fixed width of 400
// gives the edge checks a known size, and processing events lets posted layout requests run before
// the row is returned.
LexiconEntryActions* place(FrameHarness& h, LexiconEntry e, LexiconEntryActions::Options options)
{
    h.push(QStringLiteral("/settings"));
    auto* row = new LexiconEntryActions(std::move(e), std::move(options), h.top());
    row->setGeometry(0, 60, 400, 40);
    row->show();
    QCoreApplication::processEvents();
    return row;
}

} // namespace

// Each test builds its own FrameHarness, so recorded calls, settings and pages do not carry over
// from one test or data row to the next.
class TestLexiconEntryActions : public QObject {
    Q_OBJECT
private slots:
    void formsLanguage_data();
    void formsLanguage();
    void defaultTarget();
    void ownTargetsIgnoreCopyOptions();
    void accessibleNames_data();
    void accessibleNames();
    void audioButton_data();
    void audioButton();
    void lookupRestartsWithEachButton();
    void playsAtTheSetSpeed();
    void playbackFailure();
};

void TestLexiconEntryActions::formsLanguage_data()
{
    QTest::addColumn<int>("corpus");
    QTest::addColumn<QString>("morphology");
    QTest::addColumn<int>("language");   // -1: none
    // The corpus wins over the code here: the same ANcmsa means Aramaic under corpus 1 in the next
    // row.
    QTest::newRow("greek whatever the code") << 2 << "ANcmsa" << int(BiblicalLanguage::greek);
    // The blanks must be skipped before the first letter is looked at, or the A would be missed.
    QTest::newRow("aramaic code, trimmed") << 1 << "  ANcmsa" << int(BiblicalLanguage::aramaic);
    QTest::newRow("unknown corpus, aramaic") << 7 << "Aa" << int(BiblicalLanguage::aramaic);
    // An H code yields no language at all, not Hebrew; the -1 stands for the empty optional.
    QTest::newRow("hebrew: the explorer decides") << 1 << "HNcmpa" << -1;
    QTest::newRow("no code") << 1 << "" << -1;
}

void TestLexiconEntryActions::formsLanguage()
{
    QFETCH(int, corpus);
    QFETCH(QString, morphology);
    QFETCH(int, language);
    const LexiconEntry e = entry(corpus, QStringLiteral("H430"), morphology);
    const auto got = LexiconEntryActions::formsLanguageForEntry(e);
    QCOMPARE(got ? int(*got) : -1, language);

    // The static function was checked by itself above; now the row's button must carry the same
    // answer in its route arguments.
    FrameHarness h(withAudio());
    auto* row = place(h, e, opts(true));
    const FormsExplorerRouteArgs& args = row->formsButton()->arguments();
    QCOMPARE(args.strongsKey, std::optional(QStringLiteral("H430")));
    QCOMPARE(args.lexiconId, std::optional<int64_t>(55));
    // The code is passed on as it stands, blanks included, and an empty code arrives as a set but
    // empty string. Trimming serves only the choice of language.
    QCOMPARE(args.morphology, std::optional(morphology));
    QCOMPARE(args.language, got);
}

// With no targets given, the row makes one from the entry. Its label and link come from the dstr,
// whose small final letter is kept, and the copy options are attached to it.
void TestLexiconEntryActions::defaultTarget()
{
    FrameHarness h;
    PageActionCopyOption gloss{QStringLiteral("Copy gloss"), QStringLiteral("God"), {}, QStringLiteral("translate")};
    auto* row = place(h, entry(1, QStringLiteral("H430a")), opts(false, false, {gloss}));
    const auto& targets = row->pageActions()->targets();
    QCOMPARE(targets.size(), size_t(1));
    QCOMPARE(targets[0].label, QStringLiteral("H430a"));
    QCOMPARE(targets[0].appLink, buildStrongsAppLink(QStringLiteral("H430a")));
    QCOMPARE(targets[0].openLabel, QStringLiteral("Open"));
    QCOMPARE(targets[0].suggestionType, SuggestionType::lexiconAssociation);
    QCOMPARE(targets[0].copyOptions.size(), size_t(1));
    QCOMPARE(targets[0].copyOptions[0].label, QStringLiteral("Copy gloss"));
    QVERIFY(row->pageActions()->isVisible());
}

// A given target replaces the default one, and the copy option passed beside it is not added to
// it.
void TestLexiconEntryActions::ownTargetsIgnoreCopyOptions()
{
    FrameHarness h;
    PageActionTarget word;
    word.label = QStringLiteral("word");
    word.appLink = QStringLiteral("zyv://word/7");
    PageActionCopyOption gloss{QStringLiteral("Copy gloss"), QStringLiteral("God"), {}, QStringLiteral("translate")};
    auto* row = place(h, entry(), opts(false, false, {gloss}, {word}));
    const auto& targets = row->pageActions()->targets();
    QCOMPARE(targets.size(), size_t(1));
    QCOMPARE(targets[0].appLink, QStringLiteral("zyv://word/7"));
    QVERIFY(targets[0].copyOptions.empty());
}

void TestLexiconEntryActions::accessibleNames_data()
{
    QTest::addColumn<bool>("labels");
    QTest::newRow("labels on") << true;
    QTest::newRow("labels off") << false;
}

// Switching labels off takes away the tooltips but must leave the accessible names, because a
// screen reader still needs them to tell the buttons apart.
void TestLexiconEntryActions::accessibleNames()
{
    QFETCH(bool, labels);
    FrameHarness h;
    auto* row = place(h, entry(), opts(false, labels));
    QCOMPARE(row->mapPin()->accessibleName(), QStringLiteral("View on map"));
    QCOMPARE(row->formsButton()->accessibleName(), QStringLiteral("Forms Explorer"));
    QCOMPARE(row->pageActions()->accessibleName(), QStringLiteral("Page actions"));
    QCOMPARE(row->mapPin()->toolTip().isEmpty(), !labels);
    QCOMPARE(row->formsButton()->toolTip(), labels ? QStringLiteral("Forms Explorer") : QString());
    QCOMPARE(row->pageActions()->toolTip(), labels ? QStringLiteral("Page actions") : QString());
    // The row keeps to the right: the hidden pin leaves no gap, page actions end at the edge.
    QVERIFY(!row->mapPin()->isVisible());
    // QRect::right() is left + width - 1, so in a row 400 wide the last column is 399.
    QCOMPARE(row->pageActions()->geometry().right(), row->width() - 1);
    QVERIFY(row->formsButton()->geometry().right() < row->pageActions()->geometry().left());
}

void TestLexiconEntryActions::audioButton_data()
{
    QTest::addColumn<bool>("service");
    QTest::addColumn<int>("corpus");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("asked");   // empty: never asked
    QTest::addColumn<bool>("shown");
    QTest::newRow("hebrew with audio") << true << 1 << "H430" << "0:H430" << true;
    QTest::newRow("greek with audio") << true << 2 << "G3056" << "2:G3056" << true;
    QTest::newRow("no recording") << true << 1 << "H9999" << "0:H9999" << false;
    // H430 would get an answer from the fake, but corpus 3 has no language to ask for, so no
    // request may go out.
    QTest::newRow("unsupported corpus") << true << 3 << "H430" << "" << false;
    QTest::newRow("no audio service") << false << 1 << "H430" << "" << false;
}

// With showAudio set the button exists from the start and is shown only if a source was found.
// With showAudio off there is no button at all, so callers have to check the pointer.
void TestLexiconEntryActions::audioButton()
{
    QFETCH(bool, service);
    QFETCH(int, corpus);
    QFETCH(QString, key);
    QFETCH(QString, asked);
    QFETCH(bool, shown);
    FrameHarness h(service ? withAudio() : std::function<void(ServiceContainer&)>{});
    auto* row = place(h, entry(corpus, key), opts(true));
    QVERIFY(row->audioButton());
    // Gives the lookup time to begin; one that has not begun is not running either, and the next
    // check could pass too early.
    QTest::qWait(20);
    QTRY_VERIFY(!row->audioButton()->isLookupRunning());
    // Without the audio services there is no fake to fetch, so the recorded requests are compared
    // only when they were registered.
    if (service)
        QCOMPARE(static_cast<FakeLexiconAudio&>(h.services.get<LexiconAudioService>()).asked.join(','), asked);
    QCOMPARE(row->audioButton()->isVisible(), shown);
    if (shown)
        QCOMPARE(row->audioButton()->toolTip(), QStringLiteral("Play lexical audio"));

    auto* without = place(h, entry(corpus, key), opts(false));
    QVERIFY(!without->audioButton());
}

// Two rows for the same entry must make two requests: the second button does not take over the
// first one's answer.
void TestLexiconEntryActions::lookupRestartsWithEachButton()
{
    FrameHarness h(withAudio());
    place(h, entry(), opts(true));
    place(h, entry(), opts(true));
    auto& audio = static_cast<FakeLexiconAudio&>(h.services.get<LexiconAudioService>());
    QTRY_COMPARE(audio.asked.size(), 2);
}

// The speed comes from the display settings and must reach the playback service once for the one
// click.
void TestLexiconEntryActions::playsAtTheSetSpeed()
{
    FrameHarness h(withAudio(), QSize(800, 600), /*displaySettings=*/true);
    h.services.get<DisplaySettings>().setAudioPlaybackSpeed(1.5);
    auto* row = place(h, entry(), opts(true));
    // The button appears when its lookup has found a source, so the click has to wait for that.
    QTRY_VERIFY(row->audioButton()->isVisible());
    QTest::mouseClick(row->audioButton(), Qt::LeftButton);
    auto& playback = static_cast<FakePlayback&>(h.services.get<AudioPlaybackService>());
    QTRY_COMPARE(playback.played.size(), size_t(1));
    QCOMPARE(playback.speeds, std::vector<double>{1.5});
    QCOMPARE(playback.played[0].id, QStringLiteral("lexicon.hebrew.H430"));
    // The duration goes out as 0 and the remote address empty, which leaves the local file as the
    // source to play.
    QCOMPARE(playback.played[0].durationMs, 0);
    QVERIFY(playback.played[0].remoteUrl.isEmpty());
    QCOMPARE(playback.played[0].localPath, QStringLiteral("/tmp/H430.mp3"));
}

// An exception from the playback service must end as a message to the user that names the entry's
// dstr.
void TestLexiconEntryActions::playbackFailure()
{
    FrameHarness h(withAudio());
    // playVerse reads the flag when it is called, so the lookup still succeeds and only the click
    // fails.
    static_cast<FakePlayback&>(h.services.get<AudioPlaybackService>()).fail = true;
    auto* row = place(h, entry(), opts(true));
    QTRY_VERIFY(row->audioButton()->isVisible());
    QTest::mouseClick(row->audioButton(), Qt::LeftButton);
    QTRY_COMPARE(h.snackText(), QStringLiteral("Unable to play audio for H430."));
}

ZYV_TEST_MAIN(TestLexiconEntryActions)
} // namespace tst_lexicon_entry_actions
#include "tst_lexicon_entry_actions.moc"
