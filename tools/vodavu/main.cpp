// zyv-vodavu-pack-build --concepts <tsv> --corpus <zyv.sqlite> --data <data folder> [--zip <file>] [--review <file>]:
// writes the shipped VODAVU picture pack into <data folder>/server/content/game_packs/vodavu-image-pack,
// and with --zip also the zipped pack and its resource-manifest entry (<file>.entry.json) for a
// self-hosted server.
#include "vodavu_pack.h"

#include "games/vodavu/vodavu_image_pack_repository_io.h"
#include "platform/sqlite/database.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <cstdio>
#include <exception>

// Builds the picture pack from the command line: it resolves the paths against the current folder,
// has the pack written, then optionally writes the review table and the zip with its manifest
// entry. The order matters, because the zip step reads back the folder that the pack step has just
// filled. Both optional outputs come after the pack's own checks, so a bad concept stops the run
// before either is written. Failures arrive as exceptions and end in one message on stderr and
// exit code 1; missing options give 2 and success gives 0.
int main(int argc, char** argv)
{
    // The pictures are drawn with the font engine; no window is shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The constructor picks the platform plugin from QT_QPA_PLATFORM, so the default has to be set
    // before this line; a value the caller already set is kept. Fonts and text drawing need this
    // object to exist first.
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Writes the shipped VODAVU picture pack."));
    parser.addHelpOption();
    QCommandLineOption concepts(QStringLiteral("concepts"), QStringLiteral("The authored concepts (TSV)."),
                                QStringLiteral("file"));
    QCommandLineOption corpus(QStringLiteral("corpus"), QStringLiteral("The corpus database to read."),
                              QStringLiteral("file"));
    QCommandLineOption data(QStringLiteral("data"), QStringLiteral("The data folder to write the pack into."),
                            QStringLiteral("dir"));
    QCommandLineOption zip(QStringLiteral("zip"), QStringLiteral("Also write the zipped pack and its manifest entry."),
                           QStringLiteral("file"));
    QCommandLineOption review(QStringLiteral("review"),
                              QStringLiteral("Also write the review table (key, gloss, emoji name, concept)."),
                              QStringLiteral("file"));
    parser.addOptions({concepts, corpus, data, zip, review});
    parser.process(app);
    // process() has already ended the program for --help or an unknown option. Only presence is
    // tested here; a wrong path shows up later as an exception.
    if (!parser.isSet(concepts) || !parser.isSet(corpus) || !parser.isSet(data)) {
        std::fprintf(stderr, "zyv-vodavu-pack-build: --concepts, --corpus and --data are required\n");
        return 2;
    }
    try {
        zyv::sql::initializeSqlite();
        const QDir cwd = QDir::current();
        const QString out = zyv::vodavuShippedPackDirectory(cwd.absoluteFilePath(parser.value(data)));
        const auto report = zyv::vodavu_pack::writeVodavuPack(cwd.absoluteFilePath(parser.value(concepts)),
                                                               cwd.absoluteFilePath(parser.value(corpus)), out);
        // perLanguage holds only languages that got a picture, and at() throws on an absent key,
        // hence the count() test that prints 0 instead.
        std::printf("vodavu pack: hebrew %d, aramaic %d, greek %d pictures in %d categories, %.1f MB\n",
                    report.perLanguage.count(QStringLiteral("hebrew")) ? report.perLanguage.at(QStringLiteral("hebrew")) : 0,
                    report.perLanguage.count(QStringLiteral("aramaic")) ? report.perLanguage.at(QStringLiteral("aramaic")) : 0,
                    report.perLanguage.count(QStringLiteral("greek")) ? report.perLanguage.at(QStringLiteral("greek")) : 0,
                    report.categories, double(report.bytes) / 1e6);
        if (parser.isSet(review)) {
            QFile file(cwd.absoluteFilePath(parser.value(review)));
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                throw std::runtime_error("cannot write the review table");
            file.write(zyv::vodavu_pack::vodavuReviewTable(cwd.absoluteFilePath(parser.value(concepts)),
                                                           cwd.absoluteFilePath(parser.value(corpus))));
        }
        if (parser.isSet(zip)) {
            const QString zipPath = cwd.absoluteFilePath(parser.value(zip));
            // Reads the pack from the folder, not from memory. For --zip a/pack.zip the entry
            // lands in a/pack.zip.entry.json.
            const zyv::json entry = zyv::vodavu_pack::writeVodavuPackZip(out, zipPath);
            QFile file(zipPath + QStringLiteral(".entry.json"));
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                throw std::runtime_error("cannot write the manifest entry");
            file.write(QByteArray::fromStdString(entry.dump(2)) + '\n');
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zyv-vodavu-pack-build: %s\n", e.what());
        return 1;
    }
}
