// zyv-zadar-pack-build --corpus <zyv.sqlite> --data <data folder>: writes the built-in ZADAR song
// pack into <data folder>/play/zadar/song_pack.
#include "zadar_pack.h"

#include "platform/sqlite/database.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <exception>

// Builds the song pack from the command line: it checks that both options are present, resolves
// the paths against the current folder and leaves the work to writeZadarPack(), whose totals it
// prints. SQLite is initialised before the writer opens the corpus. Exceptions end in one message
// on stderr and exit code 1, missing options in exit code 2.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Writes the built-in ZADAR song pack (synthetic chant)."));
    parser.addHelpOption();
    QCommandLineOption corpus(QStringLiteral("corpus"), QStringLiteral("The corpus database to read."),
                              QStringLiteral("file"));
    QCommandLineOption data(QStringLiteral("data"), QStringLiteral("The data folder to write play/zadar/song_pack into."),
                            QStringLiteral("dir"));
    parser.addOptions({corpus, data});
    parser.process(app);
    if (!parser.isSet(corpus) || !parser.isSet(data)) {
        std::fprintf(stderr, "zyv-zadar-pack-build: --corpus and --data are required\n");
        return 2;
    }
    try {
        zyv::sql::initializeSqlite();
        const QDir cwd = QDir::current();
        // The writer removes this folder with all its contents before it starts, so nothing else
        // should be kept in it.
        const QString out = QDir(cwd.absoluteFilePath(parser.value(data))).filePath(QStringLiteral("play/zadar/song_pack"));
        const auto r = zyv::corpus::writeZadarPack(cwd.absoluteFilePath(parser.value(corpus)), out);
        std::printf("zadar pack: %d songs, %d words, %.1f s of audio, %.1f MB\n", r.songs, r.words,
                    double(r.audioMs) / 1000.0, double(r.audioBytes) / 1e6);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zyv-zadar-pack-build: %s\n", e.what());
        return 1;
    }
}
