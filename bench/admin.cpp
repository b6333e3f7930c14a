// The admin console's heaviest views, offscreen.
// UserDataExportDialog: a 3.4 MB user-data export (5,000 bookmarks and 5,000 word notes made from
// the corpus's verses and glosses, two-space JSON) put into its dialog: built, text set and the
// first frame painted. OperationsSectionBuild: a snapshot of 40 manifest files, 20 runs and 7 sync
// entries turned into the Operations Status content and painted. SuggestionQueueBuild500: one
// keystroke in Suggestion Review's search over 500 suggestions made from the corpus (typo
// corrections of real glosses, Strong's corrections, simple and structured map payloads, song
// references): the queue read, classified, listed and painted. SuggestionExport500: the export
// document of those 500 encoded. Each reports p50 and p95 in ms.
#include "core/admin/admin_suggestion_repository.h"
#include "core/admin/remote_admin_suggestion_service.h"
#include "core/suggestions/in_memory_suggestion_repository.h"
#include "features/admin/operations_section.h"
#include "features/admin/suggestions/suggestion_intake.h"
#include "features/admin/suggestions/suggestion_review_section.h"
#include "features/admin/user_support_section.h"
#include "platform/sqlite/database.h"
#include "support/bench_program.h"
#include "support/bench_support.h"
#include "ui/service_container.h"
#include "ui/service_entries.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QTimer>

using namespace zyv;
using namespace zyv::bench;

namespace {

// Main fills the three fixtures below once, before program.run(), and the cases only read them, so
// the cost of making them stays out of the samples. g_snapshot is dereferenced without a check,
// which makes that order a requirement. Each case times its own loop, and its high percentile goes
// into g_summary for the closing print.
P95Summary g_summary;
AdminUserDataExport g_export;
std::optional<OperationsSnapshot> g_snapshot;
std::vector<UserSuggestion> g_suggestions;

// Bookmarks and word notes of verses and glosses read from the corpus, as a learner's export.
AdminUserDataExport exportFromCorpus(const QString& corpus)
{
    // Opened read-only: the bench shares the corpus and must not change it.
    auto db = sql::Database::open(corpus, {sql::OpenMode::ReadOnly});
    // Ordering by word_id before the limit picks the same rows each time, so the document keeps
    // its size between executions on the same corpus.
    const auto rows = db->query(QStringLiteral("SELECT book_id, chapter, verse, word_num, strongs_key, gloss, "
                                               "original_word FROM verse_words WHERE gloss IS NOT NULL "
                                               "ORDER BY word_id LIMIT 5000"));
    json bookmarks = json::array();
    json notes = json::array();
    // Numbers the ids and, after the loop, is the row count given to tableCounts, so the two agree
    // even when the corpus has fewer than 5,000 glossed words.
    int n = 0;
    for (const auto& row : rows) {
        // Book, chapter and verse joined by bars: book 1, chapter 2, verse 3 gives "1|2|3". The
        // bookmark and the note of one row share it.
        const QString ref = QStringLiteral("%1|%2|%3").arg(row.integer(QStringLiteral("book_id")))
                                .arg(row.integer(QStringLiteral("chapter")))
                                .arg(row.integer(QStringLiteral("verse")));
        json bookmark = json::object();
        bookmark["id"] = QStringLiteral("bm-%1").arg(n).toStdString();
        bookmark["verseRef"] = ref.toStdString();
        bookmark["label"] = row.text(QStringLiteral("gloss")).toStdString();
        // A constant time, so the text does not differ from one execution to the next.
        bookmark["createdAt"] = "2026-12-01T10:00:00.000Z";
        bookmarks.push_back(std::move(bookmark));
        json note = json::object();
        note["id"] = QStringLiteral("wn-%1").arg(n).toStdString();
        note["verseRef"] = ref.toStdString();
        note["wordNum"] = row.integer(QStringLiteral("word_num"));
        note["strongsKey"] = row.text(QStringLiteral("strongs_key")).toStdString();
        note["word"] = row.text(QStringLiteral("original_word")).toStdString();
        note["note"] = (QStringLiteral("Remember: ") + row.text(QStringLiteral("gloss"))).toStdString();
        note["updatedAt"] = "2026-12-01T10:00:00.000Z";
        notes.push_back(std::move(note));
        ++n;
    }
    AdminUserDataExport exported;
    exported.account.profile.userId = QStringLiteral("u-bench");
    exported.account.profile.displayName = QStringLiteral("Bench Learner");
    exported.tableCounts = {{QStringLiteral("bookmarks"), n}, {QStringLiteral("word_notes"), n}};
    exported.document = json::object();
    // Moved rather than copied, as the arrays hold thousands of objects; both are empty from here
    // on.
    exported.document["bookmarks"] = std::move(bookmarks);
    exported.document["wordNotes"] = std::move(notes);
    return exported;
}

// 500 open suggestions over the corpus's first words, five kinds in turn.
std::vector<UserSuggestion> suggestionsFromCorpus(const QString& corpus)
{
    auto db = sql::Database::open(corpus, {sql::OpenMode::ReadOnly});
    const auto rows = db->query(QStringLiteral("SELECT b.abbrev, w.chapter, w.verse, w.strongs_key, w.gloss "
                                               "FROM verse_words w JOIN books b ON b.book_id = w.book_id "
                                               "WHERE w.gloss IS NOT NULL AND w.strongs_key IS NOT NULL "
                                               "ORDER BY w.word_id LIMIT 500"));
    // The literal is a valid time, so the parse result is dereferenced without a check.
    const UtcTime base = *UtcTime::parse(QStringLiteral("2026-12-01T10:00:00Z"));
    std::vector<UserSuggestion> out;
    int n = 0;
    for (const auto& row : rows) {
        const QString book = row.text(QStringLiteral("abbrev")).toUpper();
        const QString verse = QStringLiteral("zyv://verse/%1/%2/%3")
                                  .arg(book)
                                  .arg(row.integer(QStringLiteral("chapter")))
                                  .arg(row.integer(QStringLiteral("verse")));
        const std::string gloss = row.text(QStringLiteral("gloss")).toStdString();
        UserSuggestion s;
        s.id = QStringLiteral("bench-%1").arg(n);
        s.status = SuggestionStatus::submitted;
        // One second apart, so no two suggestions share a creation time: the first is at 10:00:00
        // and number 499 at 10:08:19.
        s.createdAt = base.addSeconds(n);
        s.updatedAt = s.createdAt;
        s.syncState = QStringLiteral("submitted");
        s.userNote = QStringLiteral("Noticed while reading ") + verse;
        json payload = json::object();
        // The remainder deals the kinds out in turn, so 500 rows give 100 of each. Case 4, the
        // song reference, is the default branch.
        switch (n % 5) {
        case 0:
            s.type = SuggestionType::typoCorrection;
            s.targetAppLink = verse;
            payload["domain"] = "bible_word";
            payload["fieldPath"] = "gloss";
            payload["oldValue"] = gloss;
            // Differs from the old value for any gloss, so the suggestion is a real change.
            payload["newValue"] = "the " + gloss;
            break;
        case 1:
            s.type = SuggestionType::lexiconAssociation;
            s.targetAppLink = QStringLiteral("zyv://strongs/") + row.text(QStringLiteral("strongs_key"));
            payload["domain"] = "strongs";
            payload["fieldPath"] = "gloss";
            payload["oldValue"] = gloss;
            payload["newValue"] = gloss + " (corrected)";
            break;
        case 2:
            s.type = SuggestionType::mapSimpleSuggestion;
            // All suggestions of both map kinds point at this one place, so many entries of the
            // queue share a target.
            s.targetAppLink = QStringLiteral("zyv://place/bethel");
            payload = json::parse(R"({"suggestionKind":"place_correction","target":{"label":"Bethel"},
"proposed":{"name":"Beth-el","where":"north of Ai"},"capturedContext":{"zoom":7}})");
            // The parsed text is the same each time; the gloss adds a part that varies with the
            // row.
            payload["proposed"]["note"] = gloss;
            break;
        case 3:
            s.type = SuggestionType::mapStructuredEdit;
            s.targetAppLink = QStringLiteral("zyv://place/bethel");
            // Carries two operations, an edit and a deletion, and unlike the other kinds has
            // nothing from the row in it.
            payload = json::parse(R"({"entityKind":"location","targetEntityId":"loc-bethel","operations":[
{"kind":"edit_field","fieldPath":"label","oldValue":"Bethel","newValue":"Beth-el"},
{"kind":"delete_field","fieldPath":"summary","reason":"duplicated"}]})");
            break;
        default:
            s.type = SuggestionType::zadarSongReference;
            // Here n is 4, 9, 14 and so on, which modulo 12 gives songs 4, 9, 2 and in the end all
            // twelve.
            s.targetAppLink = QStringLiteral("zyv://game/zadar/song-%1").arg(n % 12);
            // The target is the song, so the verse goes in as the source; the other kinds leave
            // this field unset.
            s.sourceAppLink = verse;
            payload["ref"] = QStringLiteral("%1 %2:%3").arg(book).arg(row.integer(QStringLiteral("chapter")))
                                 .arg(row.integer(QStringLiteral("verse"))).toStdString();
            break;
        }
        // Stored as compact JSON text, so whoever reads the payload has to parse it again.
        s.payloadJson = QString::fromStdString(payload.dump());
        out.push_back(std::move(s));
        ++n;
    }
    return out;
}

// Everything is computed from the loop index and a fixed base time, so each execution paints the
// same content. The remainders spread the states over the entries, so that the section has both
// outcomes of each to show.
OperationsSnapshot operationsSnapshot()
{
    AdminOperationsStatus status;
    status.adminUserId = QStringLiteral("u-admin");
    status.adminDisplayName = QStringLiteral("Admin");
    const UtcTime base = *UtcTime::parse(QStringLiteral("2026-12-01T10:00:00Z"));
    // The flag is false for entries 0, 7, 14, 21, 28 and 35. The last field is false for every
    // fifth entry and unset for the others, which covers an answer that is absent as well as one
    // that is negative.
    for (int i = 0; i < 40; ++i)
        status.resources.recent.push_back({QStringLiteral("resource-%1").arg(i), QStringLiteral("audio_pack"),
                                           QStringLiteral("v%1").arg(i), i % 7 != 0,
                                           i % 5 == 0 ? std::optional<bool>(false) : std::nullopt});
    // Set by hand, so it must follow the loop bound above.
    status.resources.total = 40;
    for (int i = 0; i < 20; ++i) {
        AdminOperationRunResult run;
        run.runId = QStringLiteral("run-%1").arg(i);
        run.operationId = QStringLiteral("rebuild_search_index");
        // Runs 0, 4, 8, 12 and 16 have failed, five of the twenty.
        run.status = i % 4 == 0 ? QStringLiteral("failed") : QStringLiteral("succeeded");
        run.summary = QStringLiteral("Rebuilt %1 entries").arg(i * 100);
        run.startedAt = base.addSeconds(i * 60);
        // Runs start a minute apart and last 30 seconds, so they do not overlap.
        run.finishedAt = base.addSeconds(i * 60 + 30);
        status.recentOperationRuns.push_back(run);
        status.operations.push_back({QStringLiteral("op_%1").arg(i), QStringLiteral("Operation %1").arg(i), i % 3 != 0,
                                     QStringLiteral("runbook-%1.md").arg(i), std::nullopt});
    }
    // One made-up result stands in all three probe places of the report below; no request is sent
    // to get it.
    DuvEndpointStatus probe{QStringLiteral("Health"), QUrl(), true, 200, QStringLiteral("ok")};
    DuvDiagnosticsReport report{ZYVApiConfig::forBaseUrl(QStringLiteral("http://127.0.0.1:9/api/v1")), base, probe,
                                probe, probe};
    std::vector<ResourceUpdateStatus> statuses;
    for (int i = 0; i < 40; ++i) {
        ResourceUpdateStatus s;
        // The same ids and versions as in the recent resources above, so both lists speak of the
        // same forty.
        s.remote.id = QStringLiteral("resource-%1").arg(i);
        s.remote.type = i % 2 ? ResourceType::audioPack : ResourceType::mapTimelinePack;
        s.remote.version = QStringLiteral("v%1").arg(i);
        s.remote.updatedAt = base.addSeconds(i * 3600);
        // Entries 0, 3, 6 up to 39 have an update available, 14 of the 40; the other 26 are
        // current.
        s.state = i % 3 ? ResourceUpdateState::current : ResourceUpdateState::updateAvailable;
        statuses.push_back(s);
    }
    // The cast takes the numbers 0, 1, 2, 3, 0, 1, 2, so it relies on the policy enum having
    // values for 0 to 3. Entries 0, 2, 4 and 6 have no time, the other three have the base time.
    std::vector<SyncDiagnosticsEntry> sync;
    for (int i = 0; i < 7; ++i)
        sync.push_back({{QStringLiteral("contract-%1").arg(i), QStringLiteral("Contract %1").arg(i),
                         static_cast<SyncConflictPolicy>(i % 4)},
                        i % 2 ? std::optional<UtcTime>(base) : std::nullopt});
    return OperationsSnapshot{status, report, statuses, sync, 12};
}

// Each pass makes a new dialog, since building it and setting its text is the cost in question.
// grab() renders the widget into a pixmap, which lays it out and paints it without a window being
// shown. The dialog is destroyed at the end of the pass, after the lap, so its teardown is not
// counted.
void BM_UserDataExportDialog(benchmark::State& state)
{
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        UserDataExportDialog dialog(g_export);
        dialog.resize(800, 700);
        const QPixmap frame = dialog.grab();
        lap(state, samples, start);
        // Using the frame's width keeps the optimiser from treating the result as unused.
        benchmark::DoNotOptimize(frame.width());
    }
    // Percentiles may yield no value, and then nothing is recorded for the case.
    if (auto high = percentiles(state, samples))
        g_summary.record("UserDataExportDialog", *high);
}

void BM_OperationsSectionBuild(benchmark::State& state)
{
    ServiceContainer none;   // the section's own load fails at once: nothing is registered
    // Built once and kept: the samples cover the content, not the section around it.
    OperationsSection section(none);
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // The unique_ptr owns the returned widget and deletes it after the lap, so contents do not
        // pile up over the passes.
        std::unique_ptr<QWidget> content(section.buildContent(*g_snapshot));
        // Takes the full height the content asks for, so that the whole of it is painted and not
        // just the part a window would show.
        content->resize(900, content->sizeHint().height());
        const QPixmap frame = content->grab();
        lap(state, samples, start);
        benchmark::DoNotOptimize(frame.width());
    }
    if (auto high = percentiles(state, samples))
        g_summary.record("OperationsSectionBuild", *high);
}

void BM_SuggestionQueueBuild500(benchmark::State& state)
{
    // Holds the suggestions in memory, so no disk access is part of the queue's time.
    auto store = std::make_shared<InMemorySuggestionRepository>();
    for (const auto& s : g_suggestions)
        store->saveSuggestionGuarded(s, [] {});
    // No server: every queue is the device's, without a request.
    AdminSuggestionRepository queue(store, std::make_shared<RemoteAdminSuggestionService>(ZYVApiConfig::forBaseUrl(QString())));
    ServiceContainer services;
    // The container is given the address of a local. The queue is declared before the section and
    // so outlives it; keep that order.
    services.addValue<AdminSuggestionRepository>(entries::kAdminSuggestionRepository, &queue);
    SuggestionReviewSection section(services, {});
    section.resize(900, 700);
    section.show();
    // Waits in a nested event loop until the section reports that it has loaded. The signal is
    // connected before isLoading() is asked, and the loop is entered only while a load is under
    // way, as otherwise no signal would come to end it. The timer stops the wait after ten
    // seconds, so a load that never finishes cannot hang the bench.
    const auto settle = [&section] {
        QEventLoop loop;
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        QObject::connect(&section, &SuggestionReviewSection::loaded, &loop, &QEventLoop::quit);
        if (section.isLoading())
            loop.exec();
    };
    // Lets the first load finish before timing starts, so the samples hold only searches.
    settle();
    std::vector<double> samples;
    int i = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // Every suggestion matches both texts: the whole queue each time.
        section.searchField()->setText(i++ % 2 ? QStringLiteral("zyv") : QStringLiteral("zy"));
        // Inside the sample on purpose: the time runs from the keystroke to the painted list.
        settle();
        const QPixmap frame = section.grab();
        lap(state, samples, start);
        benchmark::DoNotOptimize(frame.width());
    }
    // Guards the measurement: if the last search showed fewer entries than were stored, the times
    // would be those of a smaller queue.
    if (section.shownIntakes().size() != g_suggestions.size())
        state.SkipWithError("the queue did not list every suggestion");
    if (auto high = percentiles(state, samples))
        g_summary.record("SuggestionQueueBuild500", *high);
}

void BM_SuggestionExport500(benchmark::State& state)
{
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // Covers both halves of an export, making the document and encoding it as indented text.
        // Nothing is written to disk.
        const QByteArray text = jsonutil::pretty(suggestionsExportDocument(g_suggestions, UtcTime::now()));
        lap(state, samples, start);
        benchmark::DoNotOptimize(text.size());
    }
    if (auto high = percentiles(state, samples))
        g_summary.record("SuggestionExport500", *high);
}

} // namespace

// The widgets need a QApplication, hence the template argument. When the program is not ready it
// ends with 0 before the fixtures are made, since two of them are read from the corpus.
int main(int argc, char** argv)
{
    BenchProgram<QApplication> program(argc, argv, "bench_admin", {.needsCorpus = true});
    if (!program.ready())
        return 0;
    g_export = exportFromCorpus(program.corpusPath());
    g_snapshot = operationsSnapshot();
    g_suggestions = suggestionsFromCorpus(program.corpusPath());
    // One count for the four cases. Manual time means the reported figure comes from the laps
    // taken in the loops, not from the library's own clock around them.
    const int repetitions = runs(20);
    for (auto* b : {benchmark::RegisterBenchmark("UserDataExportDialog", BM_UserDataExportDialog),
                    benchmark::RegisterBenchmark("OperationsSectionBuild", BM_OperationsSectionBuild),
                    benchmark::RegisterBenchmark("SuggestionQueueBuild500", BM_SuggestionQueueBuild500),
                    benchmark::RegisterBenchmark("SuggestionExport500", BM_SuggestionExport500)})
        b->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(repetitions);
    program.run();
    g_summary.print("bench_admin", {"UserDataExportDialog", "OperationsSectionBuild", "SuggestionQueueBuild500",
                                    "SuggestionExport500"});
    return 0;
}
