/*
 * Runs scripts/build-corpus under bash in a small temporary repository and checks when it builds,
 * when it copies from its cache and when it leaves a build folder alone. A fake builder logs its
 * calls and stamps its files with a tag, so the call count shows whether anything was built and
 * the stamp shows which run made it. Every test starts with a new repository and an empty cache,
 * then alternates run() with builderCalls(), which reports the calls since it was last asked.
 */
#include "support/test_main.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace tst_build_corpus {

// scripts/build-corpus and its corpus cache, run in a small copy of the repository with a fake
// builder that writes stand-in files and logs each call.
namespace {

// Whoever starts the tests must set this variable to the repository's folder; otherwise init()
// finds no script to copy and the test stops there.
QString sourceDir() { return qEnvironmentVariable("ZYV_SOURCE_DIR"); }

bool writeText(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text);
    return true;
}

// A file that cannot be opened reads as empty. A log not yet written thus counts as no calls, but
// two missing files would also compare as equal, which is why the cache test first checks that the
// copy is not empty.
QByteArray readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The options decide which of three steps a call stands for: headings, audio, or otherwise the
// corpus with its metadata file beside it. Options it does not know are skipped. A call appends a
// single line to the log, which builderCalls() relies on.
const char* kFakeBuilder = R"SH(#!/usr/bin/env bash
echo "$*" >> "$FAKE_BUILDER_LOG"
out=""; headings=""; audio=""
while [ $# -gt 0 ]; do
  case "$1" in
    --output) out="$2"; shift ;;
    --pericope-headings) headings="$2"; shift ;;
    --audio) audio="$2"; shift ;;
  esac
  shift
done
if [ -n "$headings" ]; then
  mkdir -p "$(dirname "$headings")"; echo "headings $FAKE_CORPUS_TAG" > "$headings"
elif [ -n "$audio" ]; then
  mkdir -p "$audio/server/content/audio/lexicon/greek"
  echo "audio $FAKE_CORPUS_TAG" > "$audio/server/content/audio/lexicon/greek/manifest.json"
else
  mkdir -p "$(dirname "$out")"; echo "corpus $FAKE_CORPUS_TAG" > "$out"
  echo "meta $FAKE_CORPUS_TAG" > "$(dirname "$out")/zyv.metadata.json"
fi
)SH";

} // namespace

class TestBuildCorpus : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cacheServesEveryBuildFolder();
    void partialEntryIsRebuilt();
    void changedSourcesBuildAnew();

private:
    // Runs the script for a build folder of the fake repository; the builder's calls since the last
    // run are counted.
    int run(const QString& buildName, const QByteArray& tag = "first");
    int builderCalls();
    QString buildPath(const QString& name) const { return m_root.filePath(name); }
    // Has to match the folder the script makes under XDG_CACHE_HOME, which run() sets to "cache"
    // in the temporary home.
    QString cacheRoot() const { return m_home.filePath(QStringLiteral("cache/morrowlark/corpus")); }
    QStringList cacheEntries() const
    {
        // Hidden folders are listed too, so a leftover working folder with a dot name would upset
        // the expected counts.
        return QDir(cacheRoot()).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    // Owns the folder on disk; m_root and m_home are only paths inside it. Assigning a new one in
    // init() deletes the tree of the previous test.
    std::unique_ptr<QTemporaryDir> m_tmp;
    QDir m_root;
    QDir m_home;
    int m_seenCalls = 0;
};

void TestBuildCorpus::init()
{
    m_tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_tmp->isValid());
    m_root = QDir(m_tmp->filePath(QStringLiteral("repo")));
    m_home = QDir(m_tmp->filePath(QStringLiteral("home")));
    QVERIFY(QDir().mkpath(m_root.filePath(QStringLiteral("scripts"))));
    QVERIFY(QDir().mkpath(m_home.path()));
    const QString script = m_root.filePath(QStringLiteral("scripts/build-corpus"));
    // The script runs from inside the small repository, so the builder.cpp written below is the
    // source it watches, and a test can change that file freely.
    QVERIFY(QFile::copy(sourceDir() + QStringLiteral("/scripts/build-corpus"), script));
    QVERIFY(writeText(m_root.filePath(QStringLiteral("tools/corpus/builder.cpp")), "int main() {}\n"));
    QVERIFY(writeText(m_tmp->filePath(QStringLiteral("fake-builder")), kFakeBuilder));
    // A newly written file is not executable, and the script has to run the builder by its path.
    // The copied script needs no such permission, as it is passed to bash.
    QFile::setPermissions(m_tmp->filePath(QStringLiteral("fake-builder")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The log starts empty in the new folder, so the count of lines already seen must start over
    // with it.
    m_seenCalls = 0;
}

int TestBuildCorpus::run(const QString& buildName, const QByteArray& tag)
{
    QProcess process;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZYV_CORPUS_BUILDER"), m_tmp->filePath(QStringLiteral("fake-builder")));
    env.insert(QStringLiteral("FAKE_BUILDER_LOG"), m_tmp->filePath(QStringLiteral("builder.log")));
    env.insert(QStringLiteral("FAKE_CORPUS_TAG"), QString::fromLatin1(tag));
    // Keeps the cache inside the temporary home, so a run neither reads nor fills the cache of the
    // user who runs the tests.
    env.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral("cache")));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("bash"),
                  {m_root.filePath(QStringLiteral("scripts/build-corpus")), buildPath(buildName)});
    if (!process.waitForFinished(60000))
        return -1;
    if (process.exitCode() != 0)
        qWarning("%s", process.readAll().constData());
    return process.exitCode();
}

// Asking moves the mark, so ask once after each run: with 3 calls in the first run and 3 in the
// second, the log has 6 lines and the second answer is 6 - 3 = 3.
int TestBuildCorpus::builderCalls()
{
    const int total = readText(m_tmp->filePath(QStringLiteral("builder.log"))).count('\n');
    const int since = total - m_seenCalls;
    m_seenCalls = total;
    return since;
}

void TestBuildCorpus::cacheServesEveryBuildFolder()
{
    QCOMPARE(run(QStringLiteral("build-a")), 0);
    QCOMPARE(builderCalls(), 3);   // corpus, headings, audio
    QCOMPARE(cacheEntries().size(), 1);
    QVERIFY(QFile::exists(cacheRoot() + QLatin1Char('/') + cacheEntries().front() + QStringLiteral("/complete")));

    // Another build folder of the same sources copies the cached corpus; the builder is not run.
    QCOMPARE(run(QStringLiteral("build-b"), "second"), 0);
    QCOMPARE(builderCalls(), 0);
    for (const char* file : {"data/assets/db/zyv.sqlite", "data/assets/db/zyv.metadata.json",
                             "data/assets/content/pericope_headings/headings.json",
                             "data/server/content/audio/lexicon/greek/manifest.json"}) {
        const QString name = QString::fromLatin1(file);
        QVERIFY2(!readText(buildPath(QStringLiteral("build-b/") + name)).isEmpty(), file);
        QCOMPARE(readText(buildPath(QStringLiteral("build-b/") + name)),
                 readText(buildPath(QStringLiteral("build-a/") + name)));
    }
    // And a build folder that is current is left as it is.
    QCOMPARE(run(QStringLiteral("build-b"), "third"), 0);
    QCOMPARE(builderCalls(), 0);
    QVERIFY(readText(buildPath(QStringLiteral("build-b/data/assets/db/zyv.sqlite"))).startsWith("corpus first"));
}

void TestBuildCorpus::partialEntryIsRebuilt()
{
    QCOMPARE(run(QStringLiteral("build-a")), 0);
    QCOMPARE(builderCalls(), 3);
    // An entry without its completion marker (an interrupted copy) is never used.
    const QString entry = cacheRoot() + QLatin1Char('/') + cacheEntries().front();
    QVERIFY(QFile::remove(entry + QStringLiteral("/complete")));
    // The database goes as well as the marker, so the checks at the end can pass only if the entry
    // was filled again. The sources are unchanged, so the rebuilt entry keeps its name and the
    // same path stays valid.
    QVERIFY(QFile::remove(entry + QStringLiteral("/zyv.sqlite")));
    QCOMPARE(run(QStringLiteral("build-b"), "rebuilt"), 0);
    QCOMPARE(builderCalls(), 3);
    QVERIFY(readText(buildPath(QStringLiteral("build-b/data/assets/db/zyv.sqlite"))).startsWith("corpus rebuilt"));
    QVERIFY(QFile::exists(entry + QStringLiteral("/complete")));
    QVERIFY(readText(entry + QStringLiteral("/zyv.sqlite")).startsWith("corpus rebuilt"));
}

void TestBuildCorpus::changedSourcesBuildAnew()
{
    QCOMPARE(run(QStringLiteral("build-a")), 0);
    QCOMPARE(builderCalls(), 3);
    // Only the content of a source file changes, while the build folder stays the same. That must
    // be enough to make both the folder and the cached corpus out of date.
    QVERIFY(writeText(m_root.filePath(QStringLiteral("tools/corpus/builder.cpp")), "int main() { return 0; }\n"));
    QCOMPARE(run(QStringLiteral("build-a"), "changed"), 0);
    QCOMPARE(builderCalls(), 3);
    QVERIFY(readText(buildPath(QStringLiteral("build-a/data/assets/db/zyv.sqlite"))).startsWith("corpus changed"));
    // The entry for the old sources stays beside the new one instead of being replaced.
    QCOMPARE(cacheEntries().size(), 2);
}

ZYV_QTEST_GUILESS_MAIN(TestBuildCorpus)
} // namespace tst_build_corpus
#include "tst_build_corpus.moc"
