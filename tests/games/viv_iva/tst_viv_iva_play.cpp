// VIV-IVA played in the application's own services under a test home: a play leg with one miss
// to its outro and the evidence it leaves, a study leg into the next, and the pictures.
#include "games/viv_iva/viv_iva_diagram.h"
#include "games/viv_iva/viv_iva_game_play_screen.h"
#include "support/ruzod_versus_play_fixture.h"

#include <QGridLayout>
#include <QLabel>
#include <QTest>

using namespace zyv;
using namespace zyv::test;

namespace {

// Opens the game and polls until its screen exists and loading has ended. The result can be null.
// Loading can also end in an error, so callers check loaded() themselves.
VivIvaGamePlayScreen* openVivIva(GamePageHarness& app, GamePlayMode mode)
{
    GamePlayScreen* page = app.open(QStringLiteral("viv-iva"), mode);
    VivIvaGamePlayScreen* game = nullptr;
    waitUntil([&] {
        // Looked up again at each poll, because the page may get its game only after it opens. A
        // null page leaves the game null and the wait runs out.
        game = page ? qobject_cast<VivIvaGamePlayScreen*>(page->game()) : nullptr;
        return game && !game->controller().loading();
    }, std::chrono::seconds(60));
    return game;
}

// Returns the attempts written after the first skip rows, each with its two payload columns joined
// into one text to search in.
QStringList newPayloads(GamePageHarness& app, int64_t skip)
{
    // SQLite takes OFFSET only together with LIMIT, and -1 means no limit. The rowid settles the
    // order of attempts that share a created_at.
    auto stmt = app.services.get<UserDatabase>().database().prepare(
        "SELECT payload || source_payload FROM scoring_attempts ORDER BY created_at, rowid LIMIT -1 OFFSET ?");
    stmt.bind(1, skip);
    QStringList out;
    while (auto row = stmt.next())
        out << row->at(0).toString();
    return out;
}

} // namespace

class TestVivIvaPlay : public QObject {
    Q_OBJECT

private slots:
    // Runs before every test, so each one is skipped on its own where the corpus file is absent.
    void init()
    {
        if (!QFileInfo::exists(realCorpusPath()))
            QSKIP("the real corpus is not built");
    }

    void playLegToTheOutro()
    {
        GamePageHarness app;
        VivIvaGamePlayScreen* game = openVivIva(app, GamePlayMode::play);
        QVERIFY(game);
        RoundGameController& c = game->controller();
        QVERIFY2(c.loaded(), qPrintable(c.loadError().value_or(QString())));
        // The same number the round set allows at most for one leg.
        QCOMPARE(c.roundCount(), 10);
        // Counted before the first tap, so rows already in the test home are left out of the
        // comparisons below.
        const int64_t attemptsBefore = attemptRows(app);
        const int64_t scoresBefore = scoreRows(app, "viv-iva");
        QStringList mappings;
        for (int i = 0; i < c.roundCount(); ++i) {
            // The game moves on by itself after a right answer, so each pass waits until its own
            // round is open before it taps.
            QVERIFY(waitUntil([&] { return c.roundIndex() == i && !c.roundResolved(); }, std::chrono::seconds(10)));
            // Noted before the taps, while this round is still the current one.
            mappings << game->round()->mapping.id;
            // A miss leaves the round open, which is why the right choice can still be tapped
            // after it.
            if (i == 0)
                QVERIFY(tap(*game->frame(), wrongChoice(c)));
            QVERIFY(tap(*game->frame(), c.round()->correctText));
            // Checked without a wait: the right tap resolves the round at once.
            QVERIFY(c.roundResolved());
        }
        QVERIFY(waitUntil([&] { return scoreRows(app, "viv-iva") > scoresBefore; }, std::chrono::seconds(30)));
        // Gives a second score row time to appear, so that the exact count after it would catch a
        // leg saved twice.
        QTest::qWait(200);
        QCOMPARE(scoreRows(app, "viv-iva"), scoresBefore + 1);
        // One first try per round; the right tap after the miss sends nothing.
        const QStringList payloads = newPayloads(app, attemptsBefore);
        // Eleven taps were made, ten right and one wrong, but only ten attempts are stored.
        QCOMPARE(payloads.size(), 10);
        for (const QString& id : mappings) {
            // Searched by content and not by position, so the order in which attempts were stored
            // does not matter.
            const bool found = std::any_of(payloads.begin(), payloads.end(), [&](const QString& p) {
                return p.contains(QStringLiteral("viv-iva-mapping:") + id) && p.contains(QStringLiteral("spatial-mapping:") + id)
                    && p.contains(QStringLiteral("viv-iva.cued-spatial-recognition"));
            });
            QVERIFY2(found, qPrintable(id));
        }
    }

    // The next study leg leaves out the mappings answered right in the first.
    void studyLegIntoTheNext()
    {
        GamePageHarness app;
        VivIvaGamePlayScreen* game = openVivIva(app, GamePlayMode::study);
        QVERIFY(game && game->controller().loaded());
        RoundGameController& c = game->controller();
        // Kept only to be compared with the later session's address, and never dereferenced.
        const GameSession* firstLeg = c.session();
        QSet<QString> right;
        const int64_t saved = scoreRows(app, "viv-iva");
        for (int i = 0; i < c.roundCount(); ++i) {
            QVERIFY(waitUntil([&] { return c.roundIndex() == i && !c.roundResolved(); }, std::chrono::seconds(10)));
            // The id is taken before the tap, and it is what the next leg's rounds are compared
            // with at the end.
            right.insert(c.round()->id);
            QVERIFY(tap(*game->frame(), c.round()->correctText));
        }
        // Nothing is tapped to start the next leg. All three conditions are needed: a different
        // session, loading finished and a round in place. If they are not met in time, the failure
        // shows the snack bar's text.
        QVERIFY2(waitUntil([&] { return c.session() != firstLeg && !c.loadingNextLeg() && c.round(); },
                           std::chrono::seconds(60)),
                 qPrintable(app.snackText()));
        QCOMPARE(scoreRows(app, "viv-iva"), saved + 1);
        // Nothing has been answered in the new session yet, so its score must have been carried
        // over.
        QVERIFY(c.session()->displayScore() > 0);
        for (const RoundGameRound& r : c.loaded()->rounds.rounds)
            QVERIFY2(!right.contains(r.id), qPrintable(r.id));
    }

    void pictures()
    {
        // Writes pictures for a person to look at, so it runs only when a folder is named.
        if (qEnvironmentVariableIsEmpty("ZYV_TEST_SHOTS"))
            QSKIP("set ZYV_TEST_SHOTS to a folder for the pictures");
        GamePageHarness app;
        VivIvaGamePlayScreen* game = openVivIva(app, GamePlayMode::play);
        QVERIFY(game && game->controller().loaded());
        QVERIFY(waitUntil([&] { return game->instructionShown(); }, std::chrono::seconds(8)));
        QTest::qWait(300);
        // Sets a chosen moment of the cycle instead of whatever the loop has reached.
        game->diagram()->setAnimationValue(0.45);
        saveThemeShots(app, QStringLiteral("viv-iva-round"), [] {});
        // A miss comes first, so the revealed round is pictured after one wrong and one right
        // answer.
        QVERIFY(tap(*game->frame(), wrongChoice(game->controller())));
        QVERIFY(tap(*game->frame(), game->controller().round()->correctText));
        game->controller().cancelFeedback();   // the revealed round stays for the pictures
        saveThemeShots(app, QStringLiteral("viv-iva-revealed"), [] {});

        // Twelve scenes side by side, one diagram each.
        auto* grid = new QWidget;
        grid->setObjectName(QStringLiteral("vivIvaScenes"));
        auto* layout = new QGridLayout(grid);
        const VivIvaTables& t = vivIvaTables();
        // One copy of the data is shared by all the diagrams, and the shared pointer keeps it
        // alive with them.
        auto data = std::make_shared<const VivIvaVisualData>(loadVivIvaVisualData().data);
        const QStringList ids{"heb-al-above", "heb-tahat-under", "heb-al-onto", "heb-lipne-before",
                              "heb-ben-between", "heb-el-into", "heb-min-out-of", "heb-sabib-around",
                              "heb-min-beyond", "heb-im-with", "heb-mittahat-from-under", "grc-ana-acc-each"};
        for (int i = 0; i < ids.size(); ++i) {
            auto round = std::make_shared<VivIvaRound>();
            // Filled from mapping to scene as the diagram needs it. The id and the choices stay
            // empty, and each id in the list must exist in the tables.
            round->mapping = *t.mapping(ids[i]);
            round->semantic = *t.semantic(round->mapping.semanticId);
            round->scene = *t.scene(round->semantic.sceneId);
            auto* cell = new QWidget(grid);
            auto* column = new QVBoxLayout(cell);
            auto* caption = new QLabel(round->semantic.label, cell);
            caption->setTextFormat(Qt::PlainText);
            auto* diagram = new VivIvaDiagram(cell);
            diagram->setMinimumSize(250, 160);
            diagram->setRound(round, data, false);
            // Set after setRound, which starts the loop, so that all the scenes stand at the same
            // moment.
            diagram->setAnimationValue(0.5);
            column->addWidget(caption);
            column->addWidget(diagram);
            // Four to a row: the sixth scene, i = 5, lands in row 1, column 1, and twelve fill
            // three rows.
            layout->addWidget(cell, i / 4, i % 4);
        }
        spawn(app.navigator().push(std::make_unique<Route>(RouteSettings{QStringLiteral("/viv-iva-scenes"), {}}, RouteKind::page, grid)),
              "test push");
        // Lets the pushed page's pending events run before the pictures are taken.
        QCoreApplication::processEvents();
        saveThemeShots(app, QStringLiteral("viv-iva-scenes"), [] {});
    }
};

ZYV_TEST_MAIN(TestVivIvaPlay)
#include "tst_viv_iva_play.moc"
