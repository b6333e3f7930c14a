/*
 * Runs the scripts/check-layers shell script on small made-up source trees and on the project's
 * own sources, and judges it by exit code and printed text. A table row names one source file and
 * the one header it includes; the test writes both into a temporary tree, hands that tree to the
 * script and expects exit code 0 or 1. Refused rows also need a given piece of text in the output,
 * so the reported place or layer pair is checked as well as the refusal. The script and the
 * project's sources are both found through ZYV_SOURCE_DIR, which must be set before the tests run.
 */
#include "support/test_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace tst_check_layers {

namespace {

QString sourceDir() { return qEnvironmentVariable("ZYV_SOURCE_DIR"); }

// The default of -1 stands for a run that gave no result. It equals neither 0 nor 1, so such a run
// fails accepted and refused rows alike.
struct CheckResult {
    int exitCode = -1;
    QString output;
};

CheckResult runCheck(const QString& srcDir)
{
    QProcess process;
    // Merging the channels lets the tests search one text, whether the script prints its findings
    // to standard output or to standard error.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("bash"), {sourceDir() + QStringLiteral("/scripts/check-layers"), srcDir});
    // False comes back both when bash could not be started and when the script is still running
    // after 60 seconds.
    if (!process.waitForFinished(60000))
        return {};
    return {process.exitCode(), QString::fromUtf8(process.readAll())};
}

void writeFile(const QString& path, const QByteArray& text)
{
    // Opening a QFile for writing does not create missing folders, so the parents are made first.
    // mkpath also succeeds when the folder is already there.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

} // namespace

// Qt Test pairs includeDirection with includeDirection_data by name and runs it once per row, so
// the two must be renamed together.
class TestCheckLayers : public QObject {
    Q_OBJECT
private slots:
    void includeDirection_data();
    void includeDirection();
    void projectSourcesKeepTheirLayers();
};

void TestCheckLayers::includeDirection_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("include");
    QTest::addColumn<bool>("allowed");
    // Matched as a substring, and only for refused rows. The line part is 2 because the test
    // writes the include on the second line of the source.
    QTest::addColumn<QString>("named");   // what the failure names (file:line)

    QTest::newRow("platform includes ui") << "platform/sqlite/db.cpp" << "ui/navigator.h" << false
                                          << "platform/sqlite/db.cpp:2: includes ui/navigator.h";
    QTest::newRow("records include corpus") << "utils/terms.cpp" << "data/keys.h" << false
                                            << "utils/terms.cpp:2: includes data/keys.h";
    QTest::newRow("corpus includes services") << "data/app_database.cpp" << "core/sync/resolver.h" << false
                                              << "data/app_database.cpp:2:";
    QTest::newRow("services include the frame kit") << "core/links/nav.cpp" << "ui/snack_bar.h" << false
                                                    << "core/links/nav.cpp:2:";
    QTest::newRow("shared widget includes the shell") << "shared/widgets/bar.cpp" << "app/shell/app_shell.h"
                                                      << false << "shared/widgets/bar.cpp:2:";
    // Expected text in the form (from -> to) pins the layers the script assigns to the two paths:
    // here shared/widgets counts as zyv_ui, while a feature folder is a layer of its own.
    QTest::newRow("shared widget includes a feature") << "shared/widgets/pin.cpp" << "features/maps/repo.h"
                                                      << false << "(zyv_ui -> features/maps)";
    QTest::newRow("feature includes another feature") << "features/read/pane.cpp" << "features/lexicon/html.h"
                                                      << false << "(features/read -> features/lexicon)";
    // The include is written relative to features/read, yet the expected message names
    // features/lexicon/html.h, so the script must resolve the path before it judges and reports
    // it.
    QTest::newRow("feature includes a sibling by a relative path")
        << "features/read/pane.cpp" << "../lexicon/html.h" << false << "includes features/lexicon/html.h";
    QTest::newRow("feature includes the composition root") << "features/read/screen.cpp" << "app/zyv_app.h"
                                                           << false << "(features/read -> zyv_app)";
    QTest::newRow("feature includes the frame kit") << "features/read/screen.cpp" << "ui/navigator.h" << true << "";
    // The allowed rows guard against a check that is too strict: folders below one feature, such
    // as view and pane under features/read, belong to the same layer.
    QTest::newRow("feature includes its own subfolder") << "features/read/view/view.cpp"
                                                        << "features/read/pane/pane.h" << true << "";
    QTest::newRow("services include the corpus") << "core/user_data/x.cpp" << "data/bible_repository.h" << true
                                                 << "";
    QTest::newRow("same layer, other folder") << "utils/terms.cpp" << "models/verse_word.h" << true << "";
    QTest::newRow("composition root includes a feature") << "app/zyv_app.cpp" << "features/read/read_feature.h"
                                                         << true << "";
    QTest::newRow("game includes another game") << "games/zidiz/screen.cpp" << "games/rizuz/rizuz_game.h" << false
                                                << "(games/zidiz -> games/rizuz)";
    QTest::newRow("play kit includes a game") << "features/play/game_flow/dispatch.cpp" << "games/zidiz/screen.h"
                                              << false << "(features/play -> games/zidiz)";
    QTest::newRow("game includes the composition root") << "games/zidiz/screen.cpp" << "app/zyv_app.h" << false
                                                        << "(games/zidiz -> zyv_app)";
    QTest::newRow("game includes the play kit") << "games/zidiz/screen.cpp" << "features/play/game_flow/frame.h"
                                                << true << "";
    QTest::newRow("game includes its own subfolder") << "games/zidiz/review/card.cpp" << "games/zidiz/zidiz_game.h"
                                                     << true << "";
    QTest::newRow("composition root includes a game") << "app/registration/play.cpp" << "games/zidiz/zidiz_registration.h"
                                                      << true << "";
    // A name without a slash gets no header file in the temporary tree, so this row shows that an
    // include which matches no project file is accepted.
    QTest::newRow("system header") << "platform/a.cpp" << "QWidget" << true << "";
}

void TestCheckLayers::includeDirection()
{
    QFETCH(QString, file);
    QFETCH(QString, include);
    QFETCH(bool, allowed);
    QFETCH(QString, named);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The tree lives in a QTemporaryDir, which removes it when the row ends, so no row sees the
    // files of another.
    const QString src = dir.filePath(QStringLiteral("src"));
    // Every included header exists, so the check resolves it as the compiler would.
    const QString target = include.startsWith(QLatin1String(".."))
                               ? QFileInfo(src + QLatin1Char('/') + QFileInfo(file).path() + QLatin1Char('/') + include)
                                     .absoluteFilePath()
                               : src + QLatin1Char('/') + include;
    if (include.contains(QLatin1Char('/')))
        writeFile(target, "#pragma once\n");
    // With platform/sqlite/db.cpp and ui/navigator.h this writes a comment line and then the
    // include, which gives the expected "platform/sqlite/db.cpp:2: includes ui/navigator.h".
    writeFile(src + QLatin1Char('/') + file, "// a source\n#include \"" + include.toUtf8() + "\"\n");

    const auto result = runCheck(src);
    // A refusal must be exactly 1, not just non-zero, so that a script that breaks with another
    // code or never finishes does not pass as a found violation.
    QCOMPARE(result.exitCode, allowed ? 0 : 1);
    if (!allowed)
        QVERIFY2(result.output.contains(named), qPrintable(result.output));
}

// Applies the same script to the real src folder. A forbidden include anywhere in the project that
// the script detects fails here, with the script's own output as the message.
void TestCheckLayers::projectSourcesKeepTheirLayers()
{
    const auto result = runCheck(sourceDir() + QStringLiteral("/src"));
    QVERIFY2(result.exitCode == 0, qPrintable(result.output));
}

ZYV_TEST_MAIN(TestCheckLayers)
} // namespace tst_check_layers
#include "tst_check_layers.moc"
