#pragma once

#include <QByteArray>
#include <QString>

namespace zyv::test {

// A small corpus database built with the real corpus schema: Genesis 1:1-2 (Hebrew), Psalm
// 119:1, Daniel 2:4 (Aramaic), John 1:1-2 (Greek), their lexicon entries, Strong's summaries,
// forms, interpreter rows and one versification mapping. It passes the corpus opening probe.
// Overwrites any file at `path`. `withSearchVerses` adds Genesis 1:3-5 (light and darkness),
// 1:31 and 2:1 (a pair across a chapter edge) and the entries of light and darkness, after the
// other rows.
void writeFixtureCorpus(const QString& path, bool withSearchVerses = false);

// Metadata JSON of the fixture ("sourceRevision", "supersedesRevisions", ...).
QByteArray fixtureCorpusMetadata(const QString& sourceRevision = QStringLiteral("2024.01.15.1"),
                                 const QStringList& supersedes = {});
// Writes fixtureCorpusMetadata to `path`.
void writeFixtureCorpusMetadata(const QString& path,
                                const QString& sourceRevision = QStringLiteral("2024.01.15.1"),
                                const QStringList& supersedes = {});

// Known facts of the fixture, for assertions.
constexpr int kFixtureGenesis11WordCount = 7;
constexpr int kFixtureJohn11WordCount = 17;

} // namespace zyv::test
