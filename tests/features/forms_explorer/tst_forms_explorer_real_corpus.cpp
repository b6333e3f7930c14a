// The Forms Explorer on the built corpus: verb families whose words are all of one language read
// in that language, in their axes, in their values and in the titles of their stem tables.
#include "data/bible_repository.h"
#include "features/forms_explorer/forms_display_options.h"
#include "features/forms_explorer/forms_explorer_builder.h"
#include "features/forms_explorer/forms_explorer_chart.h"
#include "features/forms_explorer/forms_explorer_data_source.h"
#include "platform/async/db_worker.h"
#include "support/task_runner.h"
#include "support/test_home.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace zyv;
using zyv::test::runTask;
using D = MorphLabelDimension;

namespace tst_forms_explorer_real_corpus {

namespace {

// Gathers the distinct labels the form groups carry for one dimension, in group order. Groups
// without that dimension are passed over, so an empty list means no group has it, and a list of
// one means the groups that have it agree.
QStringList valueLabels(const FormsExplorerModel& model, D dimension)
{
    QStringList out;
    for (const auto& group : model.formGroups)
        if (const auto* value = group->values.find(dimension); value && !out.contains(value->label))
            out << value->label;
    return out;
}

QStringList axisNames(const FormsExplorerModel& model)
{
    QStringList out;
    for (auto axis : model.axes)
        out << name(axis);
    return out;
}

} // namespace

class TestFormsExplorerRealCorpus : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // With ZYV_DATA_DIR unset the path starts at the root directory, where normally no corpus
        // lies, so the run ends in the skip below rather than in an error. Skipping here skips the
        // test functions too.
        const QString path = qEnvironmentVariable("ZYV_DATA_DIR") + QStringLiteral("/assets/db/zyv.sqlite");
        if (!QFileInfo(path).isFile())
            QSKIP(qPrintable(QStringLiteral("real corpus not built at %1: run scripts/build-corpus").arg(path)));
        auto worker = std::make_shared<DbWorker>(sql::Database::open(path, {sql::OpenMode::ReadOnly}));
        // The worker is handed to the coroutine as a parameter, which is copied into its frame. A
        // captured worker would belong to the lambda object and could be gone by the time the
        // coroutine runs.
        m_repo = std::make_shared<BibleRepository>(PendingCorpusConnection(
            [](CorpusConnection w) -> QCoro::Task<CorpusConnection> { co_return w; }(worker)));
        m_source = std::make_unique<FormsExplorerDataSource>(m_repo);
    }

    void oneLanguageFamilies_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("language");   // as sent when opened from one of its words
        QTest::addColumn<QString>("languageLabel");
        QTest::addColumn<QString>("stem");         // a stem the family must show
        QTest::addColumn<QStringList>("foreignStems");
        // The foreign stems are names from the other language's system: an Aramaic family must not
        // show Qal or Piel, nor a Hebrew one Peal or Pael.
        QTest::newRow("H560 say (Aramaic)") << "H560" << "A" << "Aramaic" << "Peal" << QStringList{"Qal", "Piel"};
        QTest::newRow("H8130 hate (Hebrew)") << "H8130" << "H" << "Hebrew" << "Piel" << QStringList{"Pael", "Peal"};
        QTest::newRow("H1961 be (Hebrew)") << "H1961" << "H" << "Hebrew" << "Qal" << QStringList{"Peal", "Pael"};
    }
    void oneLanguageFamilies()
    {
        QFETCH(QString, key);
        QFETCH(QString, language);
        QFETCH(QString, languageLabel);
        QFETCH(QString, stem);
        QFETCH(QStringList, foreignStems);
        StudyScopeFilter filter;
        filter.languageCode = language;
        filter.strongsKeys = {key};
        auto data = runTask(m_source->load(filter));
        QVERIFY(data.has_value());
        FormsExplorerLoadResult result;
        // The resolver is moved out of the loaded data, so from here on only the details may be
        // read from it. The builder stays in the result because the chart is built from builder
        // and model together.
        result.builder = std::make_shared<FormsExplorerBuilder>(std::move(data->resolver));
        result.model = std::make_shared<const FormsExplorerModel>(result.builder->buildForDetails(data->details));
        const auto& model = *result.model;
        QVERIFY(model.hasForms());

        QCOMPARE(valueLabels(model, D::language), QStringList{languageLabel});
        // One language: no Language axis to choose, let alone one shown.
        QVERIFY(std::find(model.availableDimensions.begin(), model.availableDimensions.end(), D::language)
                == model.availableDimensions.end());
        // Compared as a whole list, so an extra axis or another order fails as well. Stem has to
        // come third, since the values of the third axis become the table titles checked below.
        QCOMPARE(axisNames(model), (QStringList{name(D::subjectPgn), name(D::tenseForm), name(D::stem)}));
        const QStringList stems = valueLabels(model, D::stem);
        QVERIFY2(stems.contains(stem), qPrintable(stems.join(u',')));
        for (const QString& foreign : foreignStems)
            QVERIFY2(!stems.contains(foreign), qPrintable(stems.join(u',')));

        // What the learner reads: the table titles of the chart.
        FormsDisplayOptions options(2);
        // The options are declared before the chart that gets their address, so they are destroyed
        // after it.
        FormsChartFlags flags;
        std::unique_ptr<QWidget> chart(buildFormsChart(result, flags, &options));
        QStringList titles;
        for (auto* label : chart->findChildren<QLabel*>())
            if (label->objectName() == u"formsTableTitle" || label->objectName() == u"formsTableGroupTitle")
                titles << label->text();
        QVERIFY2(!titles.isEmpty(), qPrintable(axisNames(model).join(u',')));
        for (const QString& title : titles) {
            // Case is ignored because group titles are shown in capitals, and a plain comparison
            // would miss a foreign stem there.
            for (const QString& foreign : foreignStems)
                QVERIFY2(!title.contains(foreign, Qt::CaseInsensitive), qPrintable(titles.join(u'|')));
            QVERIFY2(!title.contains(QStringLiteral("Aramaic"), Qt::CaseInsensitive) || language == u"A",
                     qPrintable(titles.join(u'|')));
        }
        // This asks for a title equal to the stem, not one that merely contains it.
        QVERIFY2(titles.contains(stem), qPrintable(titles.join(u'|')));
    }

    void cleanupTestCase()
    {
        // The source was built over the repository, so it lets go first. Both are gone before the
        // test home, a member, is destroyed.
        m_source.reset();
        m_repo.reset();
    }

private:
    test::TestHome m_home;
    std::shared_ptr<BibleRepository> m_repo;
    std::unique_ptr<FormsExplorerDataSource> m_source;
};

ZYV_TEST_MAIN(TestFormsExplorerRealCorpus)
} // namespace tst_forms_explorer_real_corpus
#include "tst_forms_explorer_real_corpus.moc"
