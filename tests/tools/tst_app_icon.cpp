// The window icons under assets/icons/ are what the icon tool draws today, one per size.
#include "support/test_home.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

class TestAppIcon : public QObject {
    Q_OBJECT
private slots:
    void committedIconsAreTheToolsOutput();
};

void TestAppIcon::committedIconsAreTheToolsOutput()
{
    // The tool lies in the build folder that holds the data folder CTest names.
    const QString tool = QDir(qEnvironmentVariable("ZYV_DATA_DIR")).absoluteFilePath("../tools/assets/zyv_app_icon");
    if (!QFile::exists(tool))
        QSKIP("the icon tool is not built");
    const QDir committed(QDir(qEnvironmentVariable("ZYV_SOURCE_DIR")).filePath("assets/icons"));
    QTemporaryDir out;
    QProcess p;
    p.start(tool, {out.path()});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 0);

    const QList<int> sizes{16, 20, 24, 32, 40, 48, 256};
    QStringList expectedFiles;
    for (int size : sizes)
        expectedFiles << QStringLiteral("zyv_app_icon_%1.png").arg(size);
    expectedFiles.sort();
    QStringList files = committed.entryList({"zyv_app_icon_*.png"}, QDir::Files, QDir::Name);
    files.sort();
    QCOMPARE(files, expectedFiles);

    for (int size : sizes) {
        const QString name = QStringLiteral("zyv_app_icon_%1.png").arg(size);
        const QImage stored = QImage(committed.filePath(name)).convertToFormat(QImage::Format_ARGB32);
        const QImage drawn = QImage(QDir(out.path()).filePath(name)).convertToFormat(QImage::Format_ARGB32);
        QVERIFY2(!stored.isNull(), qPrintable(name));
        QCOMPARE(stored.size(), QSize(size, size));
        QVERIFY2(stored == drawn, qPrintable(name + " differs from the tool's output: run the tool again"));
        QSet<QRgb> colours;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                colours.insert(stored.pixel(x, y));
        // The accent tile, the white glyph and their blends: never one flat fill.
        QVERIFY2(colours.size() > 3, qPrintable(name + " is a flat fill"));
        QVERIFY2(colours.contains(qRgba(255, 255, 255, 255)), qPrintable(name + " has no glyph"));
    }
}

ZYV_TEST_MAIN(TestAppIcon)
#include "tst_app_icon.moc"
