// zyv-maps-build --corpus <db> --data <folder> [--facts <folder>] [--no-base-map]
#include "maps_builder.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTextStream>

#include <cstdio>

// Returns 2 when the command line is wrong, 1 when the build throws, with the reason on stderr,
// and 0 after printing the counts.
int main(int argc, char** argv)
{
    // Painting text-free images needs no display.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    // The platform plugin is picked while this object is constructed, so the environment variable
    // has to be set before it.
    QGuiApplication app(argc, argv);
    zyv::mapsbuild::Options options;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        // Moves i on to the value, so the loop's own step then passes it. With nothing left it
        // gives an empty string, and a trailing "--corpus" therefore ends in the usage message
        // below.
        auto next = [&]() { return i + 1 < args.size() ? args[++i] : QString(); };
        if (a == QLatin1String("--corpus"))
            options.corpusPath = next();
        else if (a == QLatin1String("--data"))
            options.dataDir = next();
        else if (a == QLatin1String("--facts"))
            options.factsDir = next();
        else if (a == QLatin1String("--no-base-map"))
            options.baseMap = false;
        else {
            std::fprintf(stderr, "zyv-maps-build: unknown argument %s\n", qPrintable(a));
            return 2;
        }
    }
    if (options.corpusPath.isEmpty() || options.dataDir.isEmpty()) {
        std::fprintf(stderr, "usage: zyv-maps-build --corpus <db> --data <folder> [--facts <folder>] [--no-base-map]\n");
        return 2;
    }
    // A failed fact check arrives here as an exception whose text names the record.
    try {
        const auto s = zyv::mapsbuild::build(options);
        std::printf("zyv-maps-build: %d places, %d regions, %d people, %d events, %d periods, %d routes, %d references\n",
                    s.places, s.regions, s.people, s.events, s.periods, s.routes, s.references);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zyv-maps-build: %s\n", e.what());
        return 1;
    }
    return 0;
}
