// zyv-corpus-build: open data in Debian packages in, assets/db/zyv.sqlite out.
#include "abagada_pack.h"
#include "audio_assets.h"
#include "corpus_builder.h"
#include "learn/course_pack.h"
#include "pericope_outlines.h"

#include "platform/sqlite/database.h"

#include "bua_bua_assets.h"
#include "morphology_assets.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>

#include <cstdio>

namespace zyv::corpus {
// Declared here by hand instead of through a header, so the parameter types must match the
// definition exactly or the link fails.
void writeScoringAssets(const QString& corpusPath, const QString& outputDir);
}

// One run does one job. The mode options are tested in a fixed order (course pack, ABAGADA pack,
// audio, section headings, morphology, BUA-BUA, scoring); the first one set does its work and
// returns, and the modes after it are ignored. With none of them set, control falls through to the
// full corpus build at the end. The exit status is 0 on success and 1 when a step throws.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zyv-corpus-build"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Builds the corpus database from the open data of Debian packages."));
    parser.addHelpOption();
    // Only the full build writes this file. In each of the other modes the same option names the
    // corpus to work from, so a corpus has to be built first. The relative default resolves
    // against the directory the tool is started in.
    QCommandLineOption out({QStringLiteral("o"), QStringLiteral("output")},
                           QStringLiteral("Database file to write (default data/assets/db/zyv.sqlite)."),
                           QStringLiteral("file"), QStringLiteral("data/assets/db/zyv.sqlite"));
    // Used by the full build and by the section headings mode, which takes its verse map from
    // under this root.
    QCommandLineOption sources(QStringLiteral("sources"), QStringLiteral("Root of the bibledit sources."),
                               QStringLiteral("dir"), QStringLiteral("/usr/share/bibledit/sources"));
    QCommandLineOption web(QStringLiteral("web-export"), QStringLiteral("WEB export file (default: run mod2imp)."),
                           QStringLiteral("file"));
    QCommandLineOption revision(QStringLiteral("revision"), QStringLiteral("Source revision (default: today)."),
                                QStringLiteral("text"));
    // Plays two parts: alone it selects the scoring mode, and next to --abagada-pack it only names
    // the directory for that mode's extra files.
    QCommandLineOption scoringAssets(QStringLiteral("scoring-assets"),
                                     QStringLiteral("Write the scoring baseline and task profiles from the --output corpus into dir."),
                                     QStringLiteral("dir"));
    QCommandLineOption morphologyAssets(QStringLiteral("morphology-assets"),
                                        QStringLiteral("Write DikDuk's source census, morphology proposal and corpus digest "
                                                       "from the --output corpus into dir."),
                                        QStringLiteral("dir"));
    QCommandLineOption buaBuaAssets(QStringLiteral("bua-bua-assets"),
                                    QStringLiteral("Write BUA-BUA's content catalog and source rules from the --output "
                                                   "corpus and the baseline in dir into dir."),
                                    QStringLiteral("dir"));
    QCommandLineOption headings(QStringLiteral("pericope-headings"),
                                QStringLiteral("Write the section headings asset from the commentary's chapter outlines "
                                               "into file, numbered as the --output corpus."),
                                QStringLiteral("file"));
    QCommandLineOption commentary(QStringLiteral("commentary-export"),
                                  QStringLiteral("Commentary export file (default: run mod2imp MHCC)."),
                                  QStringLiteral("file"));
    QCommandLineOption audio(QStringLiteral("audio"),
                             QStringLiteral("Write synthetic verse and word audio (espeak-ng, lame) from the --output "
                                            "corpus into the data folder dir."),
                             QStringLiteral("dir"));
    // Read only inside the --audio branch. It selects no mode by itself, so giving it without
    // --audio leads to the full build.
    QCommandLineOption audioPacks(QStringLiteral("audio-packs"),
                                  QStringLiteral("With --audio: also write the audio as downloadable packs and their "
                                                 "resource manifest into dir."),
                                  QStringLiteral("dir"));
    QCommandLineOption coursePack(QStringLiteral("course-pack"),
                                  QStringLiteral("Write the course pack from the --output corpus, its section headings "
                                                 "and the course outline into file."),
                                  QStringLiteral("file"));
    // This and --course-outline are read only inside the --course-pack branch and select no mode
    // themselves.
    QCommandLineOption headingsInput(QStringLiteral("pericope-headings-input"),
                                     QStringLiteral("With --course-pack: the section headings asset to read."),
                                     QStringLiteral("file"));
    QCommandLineOption courseOutline(QStringLiteral("course-outline"),
                                     QStringLiteral("With --course-pack: the authored course outline."),
                                     QStringLiteral("file"), QStringLiteral("tools/corpus/learn/course_outline.json"));
    QCommandLineOption abagadaPack(QStringLiteral("abagada-pack"),
                                   QStringLiteral("Write the ABAGADA card pack (cards and synthetic sounds) from the "
                                                  "--output corpus into dir; with --scoring-assets, also its "
                                                  "reading proposal and compound roles beside the baseline there."),
                                   QStringLiteral("dir"));
    // An option has to be in this list before process() runs, otherwise the parser treats it as
    // unknown on the command line.
    parser.addOptions({out, sources, web, revision, scoringAssets, morphologyAssets, buaBuaAssets, headings, commentary, audio,
                       audioPacks, coursePack, headingsInput, courseOutline, abagadaPack});
    // process() ends the program itself for --help and for unknown options, so the code below sees
    // only command lines that parsed.
    parser.process(app);
    // Tested first, so --course-pack wins over any other mode option on the same command line.
    if (parser.isSet(coursePack)) {
        try {
            // Each mode sets SQLite up before it touches the corpus, and does so inside its try
            // block so that an exception from the setup is reported like the others.
            zyv::sql::initializeSqlite();
            // All four paths are made absolute against one starting directory, so they no longer
            // depend on the working directory once the call is made.
            const auto cwd = QDir::current();
            const auto counts = zyv::corpus::writeCoursePack(
                cwd.absoluteFilePath(parser.value(out)), cwd.absoluteFilePath(parser.value(headingsInput)),
                cwd.absoluteFilePath(parser.value(courseOutline)), cwd.absoluteFilePath(parser.value(coursePack)));
            std::printf("course pack: %d courses, %d lessons\n", counts.courses, counts.lessons);
            return 0;
        } catch (const std::exception& e) {
            // Errors go to stderr with status 1 and the counts go to stdout, so a calling script
            // can tell a failed run from its output.
            std::fprintf(stderr, "zyv-corpus-build: %s\n", e.what());
            return 1;
        }
    }
    if (parser.isSet(abagadaPack)) {
        try {
            zyv::sql::initializeSqlite();
            // The scoring directory is optional. absoluteFilePath() of an empty name yields the
            // current directory, so an unset option is tested for first and passed on as a null
            // string.
            const auto r = zyv::corpus::writeAbagadaPack(QDir::current().absoluteFilePath(parser.value(out)),
                                                         QDir::current().absoluteFilePath(parser.value(abagadaPack)),
                                                         parser.isSet(scoringAssets)
                                                             ? QDir::current().absoluteFilePath(parser.value(scoringAssets))
                                                             : QString());
            // Sizes are in decimal megabytes: 12,345,678 bytes print as 12.3 MB.
            std::printf("abagada pack: %d cards in %d bands; audio %.1f MB\n", r.cards, r.bands, double(r.audioBytes) / 1e6);
            return 0;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "zyv-corpus-build: %s\n", e.what());
            return 1;
        }
    }
    if (parser.isSet(audio)) {
        try {
            zyv::sql::initializeSqlite();
            // As with the ABAGADA pack, the unset packs directory travels as a null string,
            // because resolving an empty value would name the current directory.
            const auto r = zyv::corpus::writeAudio(QDir::current().absoluteFilePath(parser.value(out)),
                                                   QDir::current().absoluteFilePath(parser.value(audio)),
                                                   parser.isSet(audioPacks)
                                                       ? QDir::current().absoluteFilePath(parser.value(audioPacks))
                                                       : QString());
            // In both word arrays index 0 holds the Hebrew counts and index 1 the Greek ones.
            std::printf("audio: %d verse clips; word clips: %d Hebrew (%d without transliteration skipped), "
                        "%d Greek (%d skipped); %.1f MB\n",
                        r.verseClips, r.wordClips[0], r.wordsSkipped[0], r.wordClips[1], r.wordsSkipped[1],
                        double(r.bytes) / 1e6);
            return 0;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "zyv-corpus-build: %s\n", e.what());
            return 1;
        }
    }
    if (parser.isSet(headings)) {
        try {
            zyv::sql::initializeSqlite();
            zyv::corpus::SourcePaths paths;
            // Only the root is set, because the verse map is all this mode takes from the sources.
            paths.bibleditRoot = parser.value(sources);
            // The commentary value is passed as typed and is empty when the option is absent;
            // resolving it here would turn that empty value into a directory path.
            const int count = zyv::corpus::writePericopeHeadings(
                QDir::current().absoluteFilePath(parser.value(out)), paths.verseMap(), parser.value(commentary),
                QDir::current().absoluteFilePath(parser.value(headings)));
            std::printf("section headings: %d\n", count);
            return 0;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "zyv-corpus-build: %s\n", e.what());
            return 1;
        }
    }
    if (parser.isSet(morphologyAssets)) {
        try {
            zyv::sql::initializeSqlite();
            const auto r = zyv::corpus::writeMorphologyAssets(QDir::current().absoluteFilePath(parser.value(out)),
                                                              parser.value(morphologyAssets));
            // The record counts come in the census's section order: OT words, NT words, Hebrew and
            // Aramaic entries, Greek entries. They leave out the padding records. The casts give
            // %lld the exact type it requires.
            std::printf("morphology census: %d OT words, %d NT words, %d Hebrew/Aramaic and %d Greek entries; %lld bytes\n",
                        r.records[0], r.records[1], r.records[2], r.records[3], static_cast<long long>(r.censusBytes));
            std::printf("morphology proposal: %d profiles (%d without exclusions), %d units; %lld bytes\n", r.profiles,
                        r.simpleProfiles, r.units, static_cast<long long>(r.proposalBytes));
            return 0;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "zyv-corpus-build: %s\n", e.what());
            return 1;
        }
    }
    // This mode reads the scoring baseline from the same directory it writes to. Since one run
    // does one job, --scoring-assets must have filled that directory in an earlier run.
    if (parser.isSet(buaBuaAssets)) {
        try {
            zyv::sql::initializeSqlite();
            const auto r = zyv::corpus::writeBuaBuaAssets(QDir::current().absoluteFilePath(parser.value(out)),
                                                          parser.value(buaBuaAssets));
            std::printf("bua-bua inventory: %d units, %d with a lexicon entry\n", r.units, r.withEntry);
            std::printf("bua-bua catalog: %d entries, %lld bytes; source rules: %d reviews (%d shared glosses), "
                        "%d lemma texts with competing glosses, %lld bytes\n",
                        r.catalogEntries, static_cast<long long>(r.catalogBytes), r.reviews, r.glossGroups,
                        r.competingPrompts, static_cast<long long>(r.rulesBytes));
            return 0;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "zyv-corpus-build: %s\n", e.what());
            return 1;
        }
    }
    // Reached only when no earlier mode was chosen; with --abagada-pack the option has already
    // been used up there.
    if (parser.isSet(scoringAssets)) {
        try {
            zyv::sql::initializeSqlite();
            zyv::corpus::writeScoringAssets(QDir::current().absoluteFilePath(parser.value(out)), parser.value(scoringAssets));
            return 0;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "zyv-corpus-build: %s\n", e.what());
            return 1;
        }
    }

    // No mode option was set, so this is the full build. The web export and the revision stay
    // empty strings when not given, which leaves their defaults to the builder.
    zyv::corpus::BuildOptions options;
    options.output = QDir::current().absoluteFilePath(parser.value(out));
    options.sources.bibleditRoot = parser.value(sources);
    options.sources.webExport = parser.value(web);
    options.sourceRevision = parser.value(revision);
    // Flushing after each line keeps the progress visible when stdout is a pipe or a file, where
    // output is otherwise held back in a large buffer.
    options.progress = [](const QString& line) {
        std::fprintf(stdout, "%s\n", line.toLocal8Bit().constData());
        std::fflush(stdout);
    };
    try {
        zyv::sql::initializeSqlite();
        const auto r = zyv::corpus::buildCorpus(options);
        std::printf("words: %d Hebrew/Aramaic, %d Greek; verses: %d OT, %d NT\n", r.otWords, r.ntWords, r.otVerses,
                    r.ntVerses);
        // A corpus without Greek words prints 0.00 instead of dividing by zero.
        std::printf("Greek Strong's coverage: %.2f%% of tokens\n", r.ntWords ? 100.0 * r.greekKeyed / r.ntWords : 0.0);
        // Multiplying by 100.0 first keeps the division in floating point: 1 of 3 gives 33.3,
        // where integer division would give 0. An empty whole gives 0.
        auto pct = [](int part, int whole) { return whole ? 100.0 * part / whole : 0.0; };
        std::printf("English coverage of keyed words: WEB %.1f%%, KJV %.1f%%\n", pct(r.webAligned, r.keyedWords),
                    pct(r.kjvAligned, r.keyedWords));
        std::printf("keyed words with a chunk of their own: WEB %.1f%%, KJV %.1f%%\n", pct(r.webOwnChunk, r.keyedWords),
                    pct(r.kjvOwnChunk, r.keyedWords));
        // Each translation is measured against its own verse count, unlike the word percentages
        // above, which share the keyed words as their base.
        std::printf("verses whose joined fragments equal the verse text: WEB %.2f%% of %d, KJV %.2f%% of %d\n",
                    pct(r.webJoinedEqual, r.webVerses), r.webVerses, pct(r.kjvJoinedEqual, r.kjvVerses), r.kjvVerses);
        std::printf("psalm titles: %d Hebrew verses are a title, %d hold a title with their first verse\n",
                    r.titleVerses, r.versesWithTitle);
        std::printf("lexicon entries: %d (Greek names: %d); interpreter rows: %d\n", r.lexiconEntries, r.greekProperNames,
                    r.interpreterRows);
        std::printf("glosses: %d by function, %d by the English rendering, %d by the first sense, %d without\n",
                    r.glossesByFunction, r.glossesByRendering, r.glossesByFirstSense, r.glossesMissing);
        std::printf("wrote %s\n", options.output.toLocal8Bit().constData());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zyv-corpus-build: %s\n", e.what());
        return 1;
    }
}
