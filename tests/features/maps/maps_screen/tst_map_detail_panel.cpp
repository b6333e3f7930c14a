// The detail card over the fixture maps database: which sections each kind shows, the card without
// a query object, Strong's chips, the bookmark, related links, a rebuild that keeps the previous
// answers until the new ones come, the sections' first expansion and a long description.
#include "core/maps/map_highlights.h"
#include "core/maps/sqlite_historical_map_query_repository.h"
#include "features/maps/maps_screen/map_detail_claims.h"
#include "features/maps/maps_screen/map_detail_panel.h"
#include "features/maps/maps_screen/map_detail_people.h"
#include "features/maps/maps_screen/map_detail_references.h"
#include "platform/preferences/preferences.h"
#include "shared/widgets/add_to_vocab_deck_button.h"
#include "shared/widgets/page_actions_button.h"
#include "support/fixture_maps.h"
#include "support/gated_map_queries.h"
#include "support/map_detail_chips.h"
#include "support/frame_harness.h"
#include "support/task_runner.h"
#include "support/test_main.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace zyv;
using namespace zyv::test;

namespace tst_map_detail_panel {

namespace {

// Adds to a database that must already hold the fixture rows: david, feast and jerusalem are named
// below but not created here, so writeFixtureMapsDatabase() has to run on the same path first. The
// connection is local and is gone when the function returns.
void addDetailRows(const QString& path)
{
    auto db = sql::Database::open(path);
    // One transaction for all the inserts. Jesse's entity row goes in first because the
    // relationship and participant rows further down name him.
    db->transaction([&] {
        const auto exec = [&](const char* sql) { db->exec(QString::fromUtf8(sql)); };
        exec("INSERT INTO map_entities(entity_id, entity_type, label) VALUES ('jesse', 'person', 'Jesse'), "
             "('tel_arad', 'region', 'Tel Arad')");
        // Years without date labels, as the maps builder writes the facts' birth and death years.
        exec("INSERT INTO map_person_details(entity_id, gender, birth_year_start, birth_year_end, death_year_start, "
             "death_year_end) VALUES ('david', 'male', -1040, -1040, -970, -970)");
        // The type says what the object is to the subject: David is the subject and Jesse the
        // object, so David's card reads "Father: Jesse".
        exec("INSERT INTO map_person_relationships(subject_person_id, object_person_id, relationship_type) VALUES "
             "('david', 'jesse', 'father')");
        // One real role and one generic one. "king" is worth showing beside a name, while
        // "participant" tells the reader nothing and is dropped from the card.
        exec("INSERT INTO map_event_participants(event_id, person_entity_id, role, sort_order) VALUES "
             "('feast', 'david', 'king', 0), ('feast', 'jesse', 'participant', 1)");
        // The feast's date claim is not a default and has no display label; that pair is what
        // makes its line read "Alternative" in sectionsPerKind(). Jerusalem gets no date claim, so
        // its card has no timeline section.
        exec("INSERT INTO map_entity_claims(claim_id, entity_id, claim_type, text_value, display_label, is_default, "
             "sort_order) VALUES "
             "('j_desc', 'jerusalem', 'description', 'The city of the great king.', 'H3389', 1, 0), "
             "('j_ident', 'jerusalem', 'identification', 'The Old City.', 'exact', 1, 0), "
             "('f_date', 'feast', 'date', '58 AD', NULL, 0, 0)");
        // Verses 2, 3 and 4 of John 7 follow one another without a gap. Three is the shortest run
        // that folds into one chip, so removing any of them would leave separate chips.
        exec("INSERT INTO map_entity_references(reference_id, entity_id, book_code, chapter, verse, display_reference, "
             "app_link, sort_order) VALUES "
             "('f1', 'feast', 'JHN', 7, 2, 'John 7:2', 'zyv://verse/JHN/7/2', 0), "
             "('f2', 'feast', 'JHN', 7, 3, 'John 7:3', 'zyv://verse/JHN/7/3', 1), "
             "('f3', 'feast', 'JHN', 7, 4, 'John 7:4', 'zyv://verse/JHN/7/4', 2), "
             "('d1', 'david', '1SA', 16, 13, '1 Sam 16:13', 'zyv://verse/1SA/16/13', 0)");
    });
}

// A page in a frame holding the learner's highlights and the card, and a record of opened links.
struct CardHost {
    FrameHarness harness{{}, QSize(900, 700)};
    QTemporaryDir dir;
    std::unique_ptr<Preferences> store;
    // Both pointers are created in the constructor with the page as parent, and this struct does
    // not delete them.
    MapHighlights* highlights = nullptr;
    FloatingDetailPanel* card = nullptr;
    QStringList opened;
    // Set by bookmark() once a first save has worked. From then on each request for the store gets
    // one that cannot write its file.
    bool storeBroken = false;

    CardHost()
    {
        harness.push(QStringLiteral("/maps"));
        QWidget* page = harness.top();
        // Placed on the page before the card is built. The card is given only the page, never this
        // object directly.
        highlights = new MapHighlights(
            [this]() -> QCoro::Task<Preferences*> {
                // The first request creates the store and later ones reuse it. While storeBroken
                // is set the condition holds every time, so the working store is replaced as well;
                // otherwise the good one from the first save would go on being used.
                if (!store || storeBroken) {
                    QFile blocker(dir.filePath(QStringLiteral("file")));
                    blocker.open(QIODevice::WriteOnly);
                    // The broken path treats the plain file made above as a directory. No p.json
                    // can be created beneath it, so the failure comes from the file system and
                    // needs no stub.
                    store = std::make_unique<Preferences>(storeBroken ? dir.filePath(QStringLiteral("file/p.json"))
                                                                      : dir.filePath(QStringLiteral("p.json")));
                }
                co_return store.get();
            },
            page);
        card = new FloatingDetailPanel(page);
        // A fixed size keeps layout and scroll range independent of the page.
        // aNewEntityStartsAtTheTop() shrinks the height afterwards to force scrolling.
        card->setGeometry(10, 10, 600, 660);
        card->show();
    }
    MapOpenLink recorder()
    {
        // Stands in for the page's navigation: links are noted in order and nothing is opened. The
        // callback holds this host's address, so the host has to stay in place while the card can
        // still call it.
        return [this](const QString& link) { opened << link; };
    }
    // Every test feeds the card through here, and calling it again on the same host is how a
    // rebuild is tested. The query object may be null, which withoutQueries() relies on.
    void show(const HistoricalMapEntityRecord& entity, std::shared_ptr<HistoricalMapQueryRepository> queries,
              bool onMap = true)
    {
        card->setInputs(entity, onMap, std::move(queries), false, recorder());
    }
    template <typename T>
    T* find(const QString& name) const
    {
        // Takes the first match, which after a second show() may be a replaced widget still
        // waiting to be deleted. Use live() where that matters.
        return card->findChild<T*>(name);
    }
    // The one of that name in view, not a replaced one waiting to be deleted.
    template <typename T>
    T* live(const QString& name) const
    {
        for (auto* w : card->findChildren<T*>(name)) {
            // A widget inside a parent that is not on screen is invisible but not hidden. Asking
            // for isHidden() therefore skips only widgets hidden themselves, whatever state their
            // parents are in.
            if (!w->isHidden())
                return w;
        }
        return nullptr;
    }
    // Any of that name: a replaced one may still wait, hidden, to be deleted.
    bool shown(const QString& name) const
    {
        const auto all = card->findChildren<QWidget*>(name);
        // Visibility is judged relative to the card: a hidden parent between the widget and the
        // card counts, the state of the window around the card does not.
        return std::any_of(all.begin(), all.end(), [this](const QWidget* w) { return w->isVisibleTo(card); });
    }
};

// The same names as the "person" row of sectionsPerKind_data(). settled() needs the full list,
// since a section left out could arrive later and still move the scroll range.
QStringList davidSections()
{
    return {"personPrimaryDetails", "familySection", "personEventsSection", "bibleReferencesSection", "strongChips"};
}

QStringList feastSections()
{
    return {"eventParticipants", "relatedLocationsSection", "timelineClaimsSection", "bibleReferencesSection"};
}

// Every named section shown, then the scroll range unchanged for a while: a loaded machine may lay
// out late answers well after they arrive.
bool settled(CardHost& host, const QStringList& sections)
{
    const auto all = [&] {
        return std::all_of(sections.begin(), sections.end(), [&](const QString& name) { return host.shown(name); });
    };
    // First wait for presence, then for stillness. Watching the scroll bar alone would accept the
    // quiet moment before the first answer arrives.
    if (!waitUntil(all, std::chrono::seconds(60)))
        return false;
    auto* bar = host.card->scrollArea()->verticalScrollBar();
    // No scroll maximum is negative, so the first poll always sees a change and starts the timer.
    // Without that, elapsed() would be read from a timer that was never started.
    int last = -1;
    QElapsedTimer still;
    return waitUntil(
        [&] {
            // Each change starts the count again. If the maximum goes 0, 140, 310, the wait ends
            // only after 310 has stood for more than 300 ms.
            if (bar->maximum() != last) {
                last = bar->maximum();
                still.restart();
            }
            return still.elapsed() > 300;
        },
        std::chrono::seconds(60));
}

// Blocks until the query has answered and dereferences the result, so the id must be one that the
// fixture or addDetailRows() has written.
HistoricalMapEntityRecord record(SqliteHistoricalMapQueryRepository& q, const char* id)
{
    return *runTask(q.entityById(QString::fromLatin1(id)));
}

} // namespace

class TestMapDetailPanel : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // One repository serves all the tests. They cannot disturb each other through it because its
    // connection is opened read-only.
    std::shared_ptr<SqliteHistoricalMapQueryRepository> m_queries;

private slots:
    void initTestCase()
    {
        // The order matters: the fixture file is written, then extended, and only then opened for
        // reading, as the read-only connection could not add the rows.
        const QString path = m_dir.filePath(QStringLiteral("maps.sqlite"));
        writeFixtureMapsDatabase(path);
        addDetailRows(path);
        m_queries = std::make_shared<SqliteHistoricalMapQueryRepository>(
            std::make_shared<DbWorker>(sql::Database::open(path, {sql::OpenMode::ReadOnly, false})));
    }

    void sectionsPerKind_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("headline");
        // These names do double duty: they must appear, and settled() waits for them before the
        // hidden ones are looked at.
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("hidden");
        QTest::newRow("person") << "david" << "person: David"
                                << QStringList{"personPrimaryDetails", "familySection", "personEventsSection",
                                               "bibleReferencesSection", "strongChips"}
                                << QStringList{"eventParticipants", "referenceEventsSection", "descriptionClaimsSection"};
        QTest::newRow("event") << "feast" << "event: Feast"
                               << QStringList{"eventParticipants", "relatedLocationsSection", "timelineClaimsSection",
                                              "bibleReferencesSection"}
                               << QStringList{"familySection", "strongChips", "entitySummaryFacts"};
        QTest::newRow("place") << "jerusalem" << "place: Jerusalem"
                               << QStringList{"strongChips", "descriptionClaimsSection", "evidenceClaimsSection",
                                              "bibleReferencesSection"}
                               << QStringList{"relationshipDetailSection", "timelineClaimsSection", "relatedLinksSection"};
    }
    void sectionsPerKind()
    {
        QFETCH(QString, id);
        QFETCH(QString, headline);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, hidden);
        CardHost host;
        // The Latin-1 bytes are a temporary that lives until the end of this statement, which is
        // long enough because record() finishes its query before it returns.
        host.show(record(*m_queries, id.toLatin1().constData()), m_queries);
        // Checked without waiting: the headline comes from the record itself and not from a later
        // answer.
        QCOMPARE(host.card->body()->headline(), headline);
        // Has to come before the loop over the hidden names. Earlier, a section could be absent
        // merely because its answer was still on the way, and the check would pass for the wrong
        // reason.
        QVERIFY2(settled(host, shown), qPrintable(shown.join(QLatin1Char(' '))));
        for (const auto& name : hidden)
            QVERIFY2(!host.shown(name), qPrintable(name));
        if (id == QLatin1String("david")) {
            QCOMPARE(chipLabels(host.find<QWidget>(QStringLiteral("familySection")), QStringLiteral("mapRelatedLinkChip")),
                     QStringList{"Father: Jesse"});
            // find() returns the first row, so this also fixes gender as the leading fact.
            QCOMPARE(host.find<DetailKeyValue>(QStringLiteral("detailKeyValue"))->text(), QStringLiteral("Gender: male"));
        }
        if (id == QLatin1String("feast")) {
            // Three verses in a row fold into one chip; the participant role placeholder is dropped.
            QVERIFY(chipLabels(host.card, QStringLiteral("referenceChip")).contains(QStringLiteral("John 7:2 – John 7:4")));
            QCOMPARE(host.find<ClaimLine>(QStringLiteral("claimLine"))->findChild<QLabel*>(QStringLiteral("claimLabel"))->text(),
                     QStringLiteral("Alternative"));
        }
    }

    // David's facts hold years but no labels, so the text must be made from the numbers: start and
    // end are both -1040, which gives the single year "1040 BC" and not a span.
    void lifeYearsShowAsText()
    {
        CardHost host;
        host.show(record(*m_queries, "david"), m_queries);
        QStringList rows;
        QVERIFY(waitUntil([&] {
            // The predicate runs many times. Without clearing, two rows seen on each of two polls
            // would count as four and end the wait too early.
            rows.clear();
            // A busy machine may still hold a replaced build's rows, hidden, waiting to be deleted.
            for (auto* row : host.card->findChildren<DetailKeyValue*>(QStringLiteral("detailKeyValue")))
                if (row->isVisibleTo(host.card))
                    rows << row->text();
            // At least three, not exactly three: a surplus row ends the wait and is then reported
            // by the comparison below, not by a timeout.
            return rows.size() >= 3;
        }));
        QCOMPARE(rows, (QStringList{"Gender: male", "Birth: 1040 BC", "Death: 970 BC"}));
    }

    // The scroll range grows as each late section arrives: positions are compared once it holds still.
    void aNewEntityStartsAtTheTop()
    {
        CardHost host;
        // At 200 pixels David's sections do not fit, which gives the card something to scroll.
        host.card->setGeometry(10, 10, 600, 200);
        auto* bar = host.card->scrollArea()->verticalScrollBar();
        host.show(record(*m_queries, "david"), m_queries);
        QVERIFY(settled(host, davidSections()));
        // Guards the rest of the test: with little or no range, the kept position would be close
        // to 0 and could not be told from a jump to the top.
        QVERIFY(bar->maximum() > 60);
        bar->setValue(bar->maximum());
        const int kept = bar->value();
        // The same entity built again keeps its place; another one opens at its title.
        host.show(record(*m_queries, "david"), m_queries, false);
        // Compared twice, at once and again after the answers are in, because either the rebuild
        // or a late section could move the bar. The rebuild passes onMap as false, so its inputs
        // differ while the entity is the same.
        QCOMPARE(bar->value(), kept);
        QVERIFY(settled(host, davidSections()));
        QCOMPARE(bar->value(), kept);
        host.show(record(*m_queries, "feast"), m_queries);
        QCOMPARE(bar->value(), 0);
        QVERIFY(settled(host, feastSections()));
        // A bar without range is always at 0, so the next check means something only if the
        // feast's card can scroll.
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), 0);
    }

    void withoutQueries()
    {
        CardHost host;
        HistoricalPlace place;
        place.id = QStringLiteral("arad");
        place.label = QStringLiteral("Arad");
        place.dateLabel = QStringLiteral("1000-931 BC");
        // One key per case: lower case with a space still counts as Hebrew, X is no known language
        // letter, and G is Greek.
        place.strongsKeys = {QStringLiteral("h 430"), QStringLiteral("X9"), QStringLiteral("G2419")};
        place.relatedLinks = {QStringLiteral("zyv://verse/GEN/1/1"), QStringLiteral("zyv://maps/place/jerusalem"),
                              QStringLiteral("zyv://strongs/H3389")};
        host.show(place, nullptr);
        // No waiting here: without a query object there are no answers to come, and the sections
        // must stand as soon as show() returns.
        QVERIFY(host.shown(QStringLiteral("strongChips")));
        QVERIFY(host.shown(QStringLiteral("relatedLinksSection")));
        for (const char* name : {"primaryDetailSection", "descriptionClaimsSection", "timelineClaimsSection",
                                 "relationshipDetailSection", "relatedEntityGraphSection", "groupedReferencesSection",
                                 "evidenceClaimsSection"})
            QVERIFY2(!host.shown(QString::fromLatin1(name)), name);

        // Strong's chips: the key unchanged in the link; the deck button by the deck's key form.
        QStringList links;
        for (auto* chip : host.find<StrongChips>(QStringLiteral("strongChips"))->findChildren<AppLinkChip*>())
            links << chip->link();
        QCOMPARE(links, (QStringList{"zyv://strongs/h 430", "zyv://strongs/X9", "zyv://strongs/G2419"}));
        const auto buttons = host.card->findChildren<AddToVocabDeckButton*>();
        // A failed QCOMPARE leaves the test function, so the indexes below are reached only when
        // there are three buttons.
        QCOMPARE(buttons.size(), 3);
        QVERIFY(buttons[0]->isEnabled());
        QCOMPARE(buttons[0]->candidate()->language, std::optional<BiblicalLanguage>(BiblicalLanguage::hebrew));
        QCOMPARE(buttons[0]->candidate()->strongsKey, QStringLiteral("h 430"));
        QCOMPARE(buttons[0]->candidate()->source, VocabDeckCandidateSource::maps);
        QVERIFY(!buttons[1]->isEnabled());
        // X9 gives no language, and the button for it is disabled, though the chip itself is still
        // made with its link.
        QCOMPARE(buttons[1]->candidate()->language, std::nullopt);
        QCOMPARE(buttons[2]->candidate()->language, std::optional<BiblicalLanguage>(BiblicalLanguage::greek));

        // Related links: no verse link; a map link selects on the page, another opens as a link.
        auto* section = host.find<RelatedLinksSection>(QStringLiteral("relatedLinksSection"))->section();
        QVERIFY(!section->isExpanded());
        const auto chips = section->findChildren<MapRelatedLinkChip*>();
        // Three links went in and two chips come out, because the verse link is left out. The
        // chips exist although the section is still collapsed.
        QCOMPARE(chips.size(), 2);
        QVERIFY(chips[0]->opensInMap() && !chips[1]->opensInMap());
        QCOMPARE(chips[0]->label(), QStringLiteral("Place: Jerusalem"));
        chips[0]->click();
        // Even a link that the map can select goes through the callback given to setInputs(); the
        // card does not change the selection by itself.
        QCOMPARE(host.opened, QStringList{"zyv://maps/place/jerusalem"});

        // Page actions: the entity and its range on the timeline, which opens through the page.
        const auto targets = host.card->pageActions()->visibleTargets();
        QCOMPARE(targets.size(), size_t(2));
        QCOMPARE(targets[0].appLink, QStringLiteral("zyv://maps/place/arad"));
        QCOMPARE(targets[1].label, QStringLiteral("Timeline range for Arad"));
        // The place has only a label, "1000-931 BC". Its one era covers both numbers, hence -1000
        // and -931 in the link.
        QCOMPARE(targets[1].appLink, QStringLiteral("zyv://timeline/date_range/-1000/-931?entity=arad"));
        targets[1].onOpen();
        QCOMPARE(host.opened.last(), targets[1].appLink);

        // Only verse links: no section.
        place.relatedLinks = {QStringLiteral("zyv://verse/GEN/1/1")};
        host.show(place, nullptr);
        QVERIFY(!host.shown(QStringLiteral("relatedLinksSection")));
    }

    void datesRowLinksToTheTimeline()
    {
        CardHost host;
        // std::get throws if the record is not a place. The result is a copy, so the changes below
        // stay inside this test.
        HistoricalPlace place = std::get<HistoricalPlace>(record(*m_queries, "jerusalem"));
        place.dateLabel = QStringLiteral("c. 30 AD");
        // With both years cleared, the label is the only source left for the link: "c. 30 AD"
        // gives 30 as start and end.
        place.startYear.reset();
        place.endYear.reset();
        host.show(place, m_queries);
        QVERIFY(waitUntil([&] { return host.shown(QStringLiteral("entitySummaryFacts")); }));
        auto* dates = host.find<QWidget>(QStringLiteral("entitySummaryFacts"))->findChild<DetailKeyValue*>();
        QCOMPARE(dates->text(), QStringLiteral("Dates: c. 30 AD"));
        QVERIFY(dates->isLinked());
        dates->activate();
        QCOMPARE(host.opened, QStringList{"zyv://timeline/date_range/30/30?entity=jerusalem"});
        place.dateLabel = QStringLiteral("10th century BC");
        host.show(place, m_queries);
        QVERIFY(waitUntil([&] {
            // The facts of the first show() may still be waiting for deletion, so live() is needed
            // here; it returns null while there are none in view, and the lambda allows for that.
            auto* facts = host.live<QWidget>(QStringLiteral("entitySummaryFacts"));
            auto* row = facts ? facts->findChild<DetailKeyValue*>() : nullptr;
            return row && row->text() == QLatin1String("Dates: 10th century BC") && !row->isLinked();
        }));
        // A century gives no years and thus no timeline range. Of the two page actions only the
        // entity's own remains.
        QCOMPARE(host.card->pageActions()->visibleTargets().size(), size_t(1));
    }

    void bookmark()
    {
        CardHost host;
        // Fetched once, before any entity is set, and used to the end: the button outlives the
        // rebuilds.
        auto* bookmark = host.card->bookmark();
        // A region off the map without a timeline item has none.
        HistoricalRegion region = std::get<HistoricalRegion>(record(*m_queries, "tel_arad"));
        host.show(region, m_queries, false);
        QVERIFY(!bookmark->isVisibleTo(host.card));
        // A person with a timeline item has one, off the map too; usable once highlights load.
        host.show(record(*m_queries, "david"), m_queries, false);
        QVERIFY(waitUntil([&] { return bookmark->isVisibleTo(host.card); }));
        QVERIFY(!bookmark->isEnabled());
        // A click on a disabled button does nothing, so a highlight cannot be set before the
        // stored ones are loaded.
        bookmark->click();
        QVERIFY(!host.highlights->contains(QStringLiteral("david")));
        runTask(host.highlights->loadUser(QStringLiteral("guest")));
        QVERIFY(bookmark->isEnabled());
        QCOMPARE(bookmark->toolTip(), QStringLiteral("Keep highlighted"));
        bookmark->click();
        // The tooltip follows the click with a delay, so it is waited for and not compared
        // directly.
        QVERIFY(waitUntil([&] { return bookmark->toolTip() == QLatin1String("Remove highlight"); }));
        QVERIFY(host.highlights->contains(QStringLiteral("david")));
        // A save that fails says so; the highlight is restored.
        host.storeBroken = true;
        bookmark->click();
        QVERIFY(waitUntil([&] { return host.harness.snackText() == HighlightBookmark::kSaveFailedText; }));
        QVERIFY(waitUntil([&] { return host.highlights->contains(QStringLiteral("david")); }));
    }

    // Another entity while the card stays open: the previous answers stand until the new ones come.
    void rebuildKeepsPreviousAnswers()
    {
        CardHost host;
        // Wraps the shared repository, so the answers are the real ones and only their timing is
        // controlled.
        auto holding = std::make_shared<GatedQueries>(m_queries);
        host.show(record(*m_queries, "feast"), holding);
        QVERIFY(waitUntil([&] { return host.shown(QStringLiteral("bibleReferencesSection")); }));
        const QStringList feast = chipLabels(host.card, QStringLiteral("referenceChip"));
        // Must be set before show(), or the references query could be answered before the gate is
        // closed.
        holding->holdNextReferences();
        host.show(record(*m_queries, "jerusalem"), holding);
        // Jerusalem's description proves that the rebuild has begun to take in new answers. Only
        // then does it mean something that the feast's chips are still there.
        QVERIFY(waitUntil([&] { return host.shown(QStringLiteral("descriptionClaimsSection")); }));
        QCOMPARE(chipLabels(host.card, QStringLiteral("referenceChip")), feast);
        holding->open();
        QVERIFY(waitUntil([&] { return chipLabels(host.card, QStringLiteral("referenceChip")) == QStringList{"Josh 10:1"}; }));
    }

    void expansionDefaults()
    {
        CardHost host;
        host.show(record(*m_queries, "feast"), m_queries);
        auto* timeline = host.card->body()->timelineSection();
        // The sections fill in as their answers come, in no set order.
        QVERIFY(waitUntil([&] {
            // The inner sections are null until their answers arrive, so these pointers are tested
            // before isExpanded() is called on them.
            return timeline->timelineSection() && host.card->body()->referencesSection()->referencesSection()
                   && host.shown(QStringLiteral("relatedLocationsSection"));
        }));
        QVERIFY(timeline->timelineSection()->isExpanded());   // an event's dates
        QVERIFY(host.find<SidecarExpansionSection>(QStringLiteral("relatedLocationsSection"))->isExpanded());
        QVERIFY(!host.card->body()->referencesSection()->referencesSection()->isExpanded());
        // The same card goes on to the next entity, so its defaults must be applied afresh and not
        // carried over from the feast.
        host.show(record(*m_queries, "jerusalem"), m_queries);
        QVERIFY(waitUntil([&] { return host.card->body()->evidenceSection()->evidenceSection()
                                       && host.shown(QStringLiteral("evidenceClaimsSection")); }));
        QVERIFY(!host.card->body()->evidenceSection()->evidenceSection()->isExpanded());
        QVERIFY(host.card->body()->descriptionSection()->section()->isExpanded());
        host.show(record(*m_queries, "david"), m_queries);
        QVERIFY(waitUntil([&] { return host.shown(QStringLiteral("familySection")); }));
        QVERIFY(!host.find<SidecarExpansionSection>(QStringLiteral("familySection"))->isExpanded());
        QVERIFY(host.find<SidecarExpansionSection>(QStringLiteral("personEventsSection"))->isExpanded());
    }

    void cardHeight_data()
    {
        QTest::addColumn<int>("windowHeight");
        QTest::addColumn<int>("cap");
        // 36 percent of the window height, held between 190 and 320. 400 gives 144 and is raised
        // to 190, 700 gives 252 as it is, and 1200 gives 432 and is cut to 320.
        QTest::newRow("short window") << 400 << 190;
        QTest::newRow("36 percent") << 700 << 252;
        QTest::newRow("tall window") << 1200 << 320;
    }
    void cardHeight()
    {
        QFETCH(int, windowHeight);
        QFETCH(int, cap);
        QCOMPARE(FloatingDetailPanel::maximumHeightFor(windowHeight), cap);
        CardHost host;
        HistoricalPlace bare;
        bare.id = QStringLiteral("x");
        bare.label = QStringLiteral("X");
        host.show(bare, nullptr);
        // Little content: the card is only as tall as it; much content: the cap.
        QVERIFY(host.card->preferredHeight(560, windowHeight) < 120);
        host.show(record(*m_queries, "david"), m_queries);
        // The height grows as sections arrive and stops at the cap, so equality is waited for.
        QVERIFY(waitUntil([&] { return host.card->preferredHeight(560, windowHeight) == cap; }));
    }

    void longDescriptionFolds()
    {
        QStringList lines;
        for (int i = 1; i <= 9; ++i)
            lines << QStringLiteral("Line %1 of the description.").arg(i);
        QWidget box;
        // Declared after its parent box and therefore destroyed first, when it takes itself off
        // the box's list of children. In the other order the box would delete an object on the
        // stack.
        ExpandableClaimText text(lines.join(QChar::LineSeparator), &box);
        text.resize(400, text.heightForWidth(400));
        // isVisible() below is true only if the whole chain of parents is shown, so the box has to
        // be on screen first.
        box.show();
        QVERIFY(text.isLong());
        // Nine lines are shortened to seven, and the button brings back the other two.
        QCOMPARE(text.shownLineCount(), 7);
        QVERIFY(text.toggleButton()->isVisible());
        QCOMPARE(text.toggleButton()->text(), QStringLiteral("read more..."));
        text.toggleButton()->click();
        QCOMPARE(text.shownLineCount(), 9);
        QCOMPARE(text.toggleButton()->text(), QStringLiteral("read less..."));
        ExpandableClaimText shortText(QStringLiteral("One line."), &box);
        shortText.resize(400, 40);
        QVERIFY(!shortText.isLong());
        QVERIFY(!shortText.toggleButton()->isVisibleTo(&box));
    }
};

ZYV_QTEST_MAIN(TestMapDetailPanel)
} // namespace tst_map_detail_panel
#include "tst_map_detail_panel.moc"
