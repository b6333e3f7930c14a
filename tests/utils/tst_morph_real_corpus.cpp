// The label resolver against the built corpus: every word's code must read as something.
#include "models/morph_code_interpretation.h"
#include "platform/sqlite/database.h"
#include "support/test_home.h"
#include "utils/morph_label_resolver.h"
#include "widgets/morph_code_explainer.h"

#include <QApplication>
#include <QFileInfo>
#include <QTest>

using namespace zyv;

// Runs three checks over one read-only database that initTestCase opens once and leaves in m_db.
// Each check builds its own resolver from the stored interpretation rows, so they don't depend on
// one another's order. The first two walk the distinct codes of verse_words; the third uses one
// fixed code but still needs the database for those rows.
class TestMorphRealCorpus : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void everyWordCodeHasALabel();
    void everyWordReadsInTheLanguageOfItsCode();
    void suffixKeepsItsOwnValues();

private:
    std::shared_ptr<MorphLabelResolver> resolver() const;

    // Stays null when initTestCase skips. Qt Test then runs none of the test slots, so they use it
    // without a check.
    std::unique_ptr<sql::Database> m_db;
};

void TestMorphRealCorpus::initTestCase()
{
    const QString path = qEnvironmentVariable("ZYV_DATA_DIR") + QStringLiteral("/assets/db/zyv.sqlite");
    // The variable is tested on its own because an unset one leaves the path as
    // /assets/db/zyv.sqlite, which could exist at the root of the disk.
    if (qEnvironmentVariableIsEmpty("ZYV_DATA_DIR") || !QFileInfo::exists(path))
        QSKIP(qPrintable(QStringLiteral("no corpus at %1: build it first (zyv-corpus-build)").arg(path)));
    m_db = sql::Database::open(path, {sql::OpenMode::ReadOnly});
}

std::shared_ptr<MorphLabelResolver> TestMorphRealCorpus::resolver() const
{
    const QStringList systems = MorphCodeExplainer::sourceSystems();
    QString marks;
    std::vector<sql::Value> params;
    // Builds one placeholder per system and binds the values in the same order: three systems give
    // ?,?,? and three params. An empty list would give IN (), which SQLite accepts and which
    // matches no row; everyWordCodeHasALabel would then fail on its check for interpretations.
    for (const QString& system : systems) {
        marks += marks.isEmpty() ? QStringLiteral("?") : QStringLiteral(",?");
        params.emplace_back(system);
    }
    std::vector<MorphCodeInterpretation> interpretations;
    for (const auto& row : m_db->query(QStringLiteral("SELECT * FROM morph_code_interpreter WHERE source_system IN (")
                                           + marks + QStringLiteral(") ORDER BY source_system, sort_order"),
                                       params))
        interpretations.push_back(MorphCodeInterpretation::fromMap(row));
    return MorphLabelResolver::create(std::move(interpretations));
}

void TestMorphRealCorpus::everyWordCodeHasALabel()
{
    // Held in a local so that the resolver outlives the reference taken from it.
    const auto resolverPtr = this->resolver();
    const MorphLabelResolver& resolver = *resolverPtr;
    QVERIFY(!resolver.interpretations().empty());
    const auto codes = m_db->query(QStringLiteral(
        "SELECT DISTINCT morphology FROM verse_words WHERE morphology IS NOT NULL AND TRIM(morphology) <> ''"));
    QVERIFY(!codes.empty());
    int fullyResolved = 0, everySegmentFound = 0;
    QStringList examples;
    for (const auto& row : codes) {
        const QString code = row.text(QStringLiteral("morphology"));
        const auto resolution = resolver.resolve(code);
        QVERIFY2(!resolution.compactLabel().trimmed().isEmpty(), qPrintable(code));
        for (const auto& token : resolution.tokens())
            QVERIFY2(!token.label.trimmed().isEmpty(), qPrintable(code + QStringLiteral(" ") + name(token.dimension)));
        // Turns false at the first segment without an interpretation; a code with no segments at
        // all would count as found.
        bool found = true;
        for (const auto& segment : resolution.segments)
            found = found && segment.interpretation.has_value();
        everySegmentFound += found ? 1 : 0;
        // Unresolved tokens are only counted, with up to ten samples for the log: a code that
        // falls back still passes as long as its labels aren't blank.
        if (resolution.unresolvedTokens().empty())
            ++fullyResolved;
        else if (examples.size() < 10)
            examples << code;
    }
    // The check above that codes isn't empty keeps this divisor over zero. The percentages are
    // shares of distinct codes, not of words.
    const double total = double(codes.size());
    qInfo("%lld distinct codes; %.2f%% resolved without falling back to a stored label or the code, "
          "%.2f%% with an interpretation for every segment",
          qlonglong(codes.size()), 100.0 * fullyResolved / total, 100.0 * everySegmentFound / total);
    if (!examples.isEmpty())
        qInfo("codes with unresolved pieces, for example: %s", qPrintable(examples.join(QStringLiteral(", "))));
}

// Every segment of a word's code, prefixes and suffixes included, is labelled in the language
// its code begins with: an Aramaic participle after a conjunction is no Hebrew Qal.
void TestMorphRealCorpus::everyWordReadsInTheLanguageOfItsCode()
{
    const auto resolver = this->resolver();
    const auto codes = m_db->query(QStringLiteral(
        "SELECT morphology, COUNT(*) AS words FROM verse_words WHERE morphology IS NOT NULL AND TRIM(morphology) <> '' "
        "GROUP BY morphology"));
    QVERIFY(!codes.empty());
    qlonglong wrongWords = 0;
    QStringList wrong;
    for (const auto& row : codes) {
        const QString code = row.text(QStringLiteral("morphology")).trimmed();
        // Taken after the trim, or a leading blank would pass for the language letter. For
        // HVqrmsc/Sp1bs it is H, and the tokens of the suffix must carry H too.
        const QString letter = code.left(1);
        // A code with no language token would leave right at true, so labelled is needed to catch
        // that case.
        bool labelled = false, right = true;
        for (const auto& token : resolver->resolve(code).tokens()) {
            if (token.dimension != MorphLabelDimension::language)
                continue;
            labelled = true;
            right = right && token.code == letter;
        }
        if (!labelled || !right) {
            // Counts words, not codes: a wrong code used by 40 words adds 40. The samples stop at
            // 12, but the count goes on.
            wrongWords += row.integer(QStringLiteral("words"));
            if (wrong.size() < 12)
                wrong << code;
        }
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("%1 words read in another language or none, e.g. %2")
                                             .arg(wrongWords)
                                             .arg(wrong.join(QStringLiteral(", ")))));
}

// A participle with a suffix: the suffix's person, gender and number are its own, said even where
// the verb's are the same words ("Singular" twice), and the language once.
void TestMorphRealCorpus::suffixKeepsItsOwnValues()
{
    const auto resolution = resolver()->resolve(QStringLiteral("HVqrmsc/Sp1bs"));
    const QStringList lines = resolution.tooltipText().split(u'\n');
    // The suffix's heading is its segment with the language letter put in front, so Sp1bs is
    // looked up as HSp1bs. The index must be above 0: -1 means no such line, and 0 would leave no
    // lines for the verb ahead of it.
    const qsizetype suffix = lines.indexOf(QStringLiteral("HSp1bs"));
    QVERIFY2(suffix > 0, qPrintable(resolution.tooltipText()));
    QVERIFY2(lines.mid(suffix).contains(QStringLiteral("Number: Singular")), qPrintable(resolution.tooltipText()));
    QVERIFY(lines.mid(0, suffix).contains(QStringLiteral("Number: Singular")));
    QVERIFY(lines.mid(suffix).contains(QStringLiteral("Person: First person")));
    QCOMPARE(lines.count(QStringLiteral("Language: Hebrew")), 1);
    // One for the participle and one for the suffix; a label that dropped repeated words would
    // give 1.
    QCOMPARE(resolution.compactLabel().count(QStringLiteral("Singular")), 2);
}

ZYV_TEST_MAIN(TestMorphRealCorpus)
#include "tst_morph_real_corpus.moc"
