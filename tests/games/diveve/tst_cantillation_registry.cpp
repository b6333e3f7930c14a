// The accent table both cantillation games share, the accent a verse word carries, and accent
// names written with another accent's mark; checked against the accents of the built corpus.
#include "features/play/cantillation/taam_cat_game.h"
#include "games/diveve/diveve_game.h"
#include "platform/sqlite/database.h"
#include "support/real_corpus.h"
#include "support/test_main.h"

#include <QFileInfo>
#include <QHash>
#include <QTest>

using namespace zyv;
using test::realCorpusPath;

// Qt Test keeps a column's values by metatype, so the enum must be declared as one before
// addColumn and QFETCH can carry a placement.
Q_DECLARE_METATYPE(DizoVizMarkPlacement)

namespace {

// Aborts the whole run on an unknown id, because QVERIFY expands to a plain return and cannot be
// used in a function that returns a reference. The reference is to the looked-up entry, so the id
// string need not outlive the call.
const DizoVizMark& mark(const char* id)
{
    const DizoVizMark* found = dizoVizMarkById(QString::fromLatin1(id));
    if (!found)
        qFatal("no accent %s", id);
    return *found;
}

// Spells marks as hex code units, since combining marks are hard to read or tell apart in source.
// The order given is kept, and each mark used here fits in one UTF-16 unit, so {0x0599, 0x05A8}
// gives a string of length 2.
QString cps(std::initializer_list<char16_t> units)
{
    QString out;
    for (char16_t u : units)
        out.append(QChar(u));
    return out;
}

} // namespace

// Works from the table outwards: the table's rows are pinned first, then the lookup of a word's
// accent and the rewriting of names that depend on those rows, and last the lookup is run over
// stored verse words. Qt Test feeds each _data slot's rows to the slot of the same name. The cases
// share no state, and only the last needs the corpus on disk.
class TestCantillationRegistry : public QObject {
    Q_OBJECT

private slots:
    // Written out by hand rather than read from the table under test, so an accidental edit there
    // shows up. The order matters too: a row's position here is the index it must have in
    // dizoVizMarks().
    void registryRows_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("level");
        QTest::addColumn<DizoVizMarkPlacement>("placement");
        QTest::addColumn<QString>("marks");
        using P = DizoVizMarkPlacement;
        const struct {
            const char* id;
            int level;
            P placement;
            QString marks;
        } rows[] = {
            {"sof-passuk", 1, P::sofPassuk, cps({0x05C3})},      {"etnachta", 1, P::medial, cps({0x0591})},
            {"segol", 2, P::postPositive, cps({0x0592})},        {"shalshelet", 2, P::medial, cps({0x0593})},
            {"zakef-katan", 1, P::medial, cps({0x0594})},        {"zakef-gadol", 1, P::medial, cps({0x0595})},
            {"tifcha", 1, P::medial, cps({0x0596})},             {"revia", 3, P::medial, cps({0x0597})},
            {"zarka", 3, P::postPositive, cps({0x05AE})},        {"pashta", 3, P::postPositive, cps({0x0599})},
            {"shene-pashtin", 3, P::medial, cps({0x0599, 0x05A8})}, {"yetiv", 3, P::prePositive, cps({0x059A})},
            {"tevir", 3, P::medial, cps({0x059B})},              {"pazer", 4, P::medial, cps({0x05A1})},
            {"qarne-farah", 4, P::medial, cps({0x059F})},        {"telisha-gedola", 4, P::prePositive, cps({0x05A0})},
            {"geresh", 4, P::medial, cps({0x059C})},             {"gershayim", 4, P::medial, cps({0x059E})},
            {"paseq", 4, P::postPositive, cps({0x05C0})},        {"mercha", 5, P::medial, cps({0x05A5})},
            {"munach", 5, P::medial, cps({0x05A3})},             {"mahpach", 5, P::medial, cps({0x05A4})},
            {"darga", 5, P::medial, cps({0x05A7})},              {"kadma", 5, P::medial, cps({0x05A8})},
            {"telisha-ketana", 5, P::postPositive, cps({0x05A9})}, {"mercha-kefula", 5, P::medial, cps({0x05A6})},
            {"yerach-ben-yomo", 5, P::medial, cps({0x05AA})},
        };
        // Passed as the row column, so a failure is reported under the accent's id while the check
        // still goes by position.
        int i = 0;
        for (const auto& r : rows) {
            QTest::newRow(r.id) << i << QString::fromLatin1(r.id) << r.level << r.placement << r.marks;
            ++i;
        }
    }

    // Each row in its place, and its two names agree with its marks: the marked name is the plain
    // name with exactly its own marks added (the verse-end sign at the very end).
    void registryRows()
    {
        QFETCH(int, row);
        QFETCH(QString, id);
        QFETCH(int, level);
        QFETCH(DizoVizMarkPlacement, placement);
        QFETCH(QString, marks);
        // Checked before the indexing below, so a shortened table fails here instead of being read
        // past its end. With 27 rows listed above, it also catches an entry added to the table but
        // not here.
        QCOMPARE(dizoVizMarks().size(), size_t(27));
        const DizoVizMark& m = dizoVizMarks()[size_t(row)];
        QCOMPARE(m.id, id);
        QCOMPARE(m.level, level);
        // Compared as text so that a mismatch names both placements.
        QCOMPARE(toString(m.placement), toString(placement));
        QCOMPARE(m.marks, marks);
        QVERIFY(!m.englishName.isEmpty());
        // Each mark must occur exactly once before any is removed, because remove() drops all
        // occurrences and would hide a doubled mark. For shene-pashtin, both U+0599 and U+05A8 go,
        // and what is left must equal the plain name.
        QString stripped = m.markedName;
        for (const QChar c : marks)
            QVERIFY2(stripped.count(c) == 1, qPrintable(id));
        for (const QChar c : marks)
            stripped.remove(c);
        QCOMPARE(stripped, m.hebrewName);
        // Stripping cannot tell where the mark stood, so the verse-end sign's position is checked
        // separately.
        if (placement == DizoVizMarkPlacement::sofPassuk)
            QCOMPARE(m.markedName, m.hebrewName + QChar(0x05C3));
    }

    // The particulars a normalisation or a retyped name would lose.
    void registryParticulars()
    {
        // Six slots let levels 1 to 5 index directly, with slot 0 unused. The expected counts 5,
        // 2, 6, 6 and 8 add up to the 27 rows.
        int perLevel[6] = {};
        for (const DizoVizMark& m : dizoVizMarks())
            ++perLevel[m.level];
        QCOMPARE(QList<int>({perLevel[1], perLevel[2], perLevel[3], perLevel[4], perLevel[5]}),
                 QList<int>({5, 2, 6, 6, 8}));
        // The name ends in a space, which trimming would lose, and the accent belongs between the
        // final he and that space.
        const DizoVizMark& ketana = mark("telisha-ketana");
        QVERIFY(ketana.hebrewName.endsWith(QStringLiteral("\u05D4 ")));
        QVERIFY(ketana.markedName.endsWith(QStringLiteral("\u05D4\u05A9 ")));
        // Kadma inside the first word, pashta at the end.
        QCOMPARE(mark("shene-pashtin").markedName.indexOf(QChar(0x05A8)), 5);
        QVERIFY(mark("shene-pashtin").markedName.endsWith(QChar(0x0599)));
        // Dagesh comes before qamats here. Unicode normalisation sorts these two the other way
        // round, so a normalised name would fail.
        QVERIFY(mark("paseq").hebrewName.startsWith(QStringLiteral("\u05E4\u05BC\u05B8")));
        // This meteg is part of the plain name, and a replacement mark takes its place when
        // sof-passuk is the target.
        QVERIFY(mark("sof-passuk").hebrewName.contains(QChar(0x05BD)));
        QCOMPARE(toString(DizoVizMarkPlacement::prePositive), QStringLiteral("DizoVizMarkPlacement.prePositive"));
    }

    // The level is a ceiling: an accent counts when its own level is at or below it. Kadma is
    // level 5, so the same word gives nothing at 3 and kadma at 5.
    void markForWord_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("expected");
        const QString haaretz = QStringLiteral("\u05D4\u05B8\u05D0\u05BD\u05E8\u05B6\u05E5\u05C3");   // Gen 1:1
        // Carries kadma U+05A8 and pashta U+0599 together, the pair that makes up shene-pashtin.
        const QString both = QStringLiteral("\u05D5\u05B7\u05A8\u05D9\u05B0\u05D4\u05B4\u05D9\u0599");
        QTest::newRow("no accent") << QStringLiteral("\u05D0\u05B5\u05EA") << 5 << QString();
        QTest::newRow("sof pasuk at 1") << haaretz << 1 << "sof-passuk";
        QTest::newRow("sof pasuk before tifcha")
            << QStringLiteral("\u05D4\u05B8\u0596\u05D0\u05E8\u05B6\u05E5\u05C3") << 5 << "sof-passuk";
        // An exception to table order: sof-passuk is the first row, yet the pair wins once level 3
        // admits it. At 2 the pair is out of reach and sof-passuk is returned.
        QTest::newRow("sof pasuk yields to both pashtas at 3") << both + QChar(0x05C3) << 3 << "shene-pashtin";
        QTest::newRow("sof pasuk with both pashtas at 2") << both + QChar(0x05C3) << 2 << "sof-passuk";
        QTest::newRow("both pashtas at 2") << both << 2 << QString();
        QTest::newRow("both pashtas at 3") << both << 3 << "shene-pashtin";
        // Pashta's row comes before shene-pashtin's and kadma is also admitted at 5, so the pair
        // has to win over both of its single marks.
        QTest::newRow("both pashtas at 5") << both << 5 << "shene-pashtin";
        QTest::newRow("pashta alone") << QStringLiteral("\u05D5\u05B7\u05D9\u05B0\u05D4\u05B4\u05D9\u0599") << 3 << "pashta";
        QTest::newRow("kadma above the level") << QStringLiteral("\u05D5\u05B7\u05A8\u05D9") << 3 << QString();
        QTest::newRow("kadma at 5") << QStringLiteral("\u05D5\u05B7\u05A8\u05D9") << 5 << "kadma";
        QTest::newRow("etnachta at 1") << QStringLiteral("\u05D0\u05B1\u05DC\u05B9\u05D4\u05B4\u0591\u05D9\u05DD") << 1
                                       << "etnachta";
        QTest::newRow("zakef katan at 1") << QStringLiteral("\u05D8\u05D5\u05B9\u0594\u05D1") << 1 << "zakef-katan";
        QTest::newRow("zakef gadol at 1") << QStringLiteral("\u05D8\u05D5\u05B9\u0595\u05D1") << 1 << "zakef-gadol";
        QTest::newRow("tifcha at 1") << QStringLiteral("\u05D1\u05B0\u05BC\u05E8\u05B5\u05D0\u05E9\u05B4\u05C1\u0596\u05D9\u05EA")
                                     << 1 << "tifcha";
        QTest::newRow("segol not at 1") << QStringLiteral("\u05D4\u05B8\u05D0\u05B8\u05D3\u05B8\u05DD\u0592") << 1 << QString();
        // Munach comes first in the word, but etnachta is row 1 and munach row 20, so the table's
        // order decides, not the text's.
        QTest::newRow("munach and etnachta: registry order")
            << QStringLiteral("\u05D5\u05B7\u05A3\u05D9\u05BC\u05B9\u05D0\u05DE\u05B6\u0591\u05E8") << 5 << "etnachta";
        // U+0598 is in no row's marks, so even the highest level finds nothing.
        QTest::newRow("outside the registry") << QStringLiteral("\u05D5\u05B7\u0598\u05D9") << 5 << QString();
    }

    void markForWord()
    {
        QFETCH(QString, word);
        QFETCH(int, level);
        QFETCH(QString, expected);
        const std::optional<DizoVizMark> found = DiveveRound::markForWord(word, level);
        // No accent is compared as an empty string, matching the QString() in the data rows.
        QCOMPARE(found ? found->id : QString(), expected);
    }

    // The replaced accent's marks leave the name, and the other accent's placement decides where
    // its marks go: medial, at the front or at the end.
    void displayNameWithReplacement_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("other");
        QTest::addColumn<QString>("expected");
        QTest::newRow("itself") << "etnachta" << "etnachta" << mark("etnachta").markedName;
        // Sof-passuk brings two signs: U+05BD goes after the het's qamats, where tifcha stood, and
        // U+05C3 goes at the very end.
        QTest::newRow("sof pasuk: meteg where the mark stood")
            << "tifcha" << "sof-passuk" << QStringLiteral("\u05D8\u05B4\u05E4\u05B0\u05D7\u05B8\u05BD\u05D0\u05C3");
        QTest::newRow("sof pasuk's own meteg is the place")
            << "sof-passuk" << "tifcha"
            << QStringLiteral("\u05E1\u05D5\u05B9\u05E3 \u05E4\u05B8\u05BC\u05E1\u0596\u05D5\u05BC\u05E7");
        QTest::newRow("telisha ketana: before the space")
            << "telisha-ketana" << "pashta"
            << QStringLiteral("\u05EA\u05B0\u05BC\u05DC\u05B4\u05D9\u05E9\u05B8\u05D0 \u05E7\u05B0\u05D8\u05B7\u05E0\u05B8\u05BC\u05D4\u0599 ");
        // Segol's own mark stands at the end of the name, which is no place for a medial mark, so
        // tifcha lands after the vav's holam and before the lamed.
        QTest::newRow("segol with a medial mark: before the last letter")
            << "segol" << "tifcha" << QStringLiteral("\u05E1\u05B6\u05D2\u05BC\u05D5\u05B9\u0596\u05DC");
        QTest::newRow("yetiv after the first letter's points")
            << "tifcha" << "yetiv" << QStringLiteral("\u05D8\u05B4\u059A\u05E4\u05B0\u05D7\u05B8\u05D0");
        QTest::newRow("telisha gedola after the first letter's points")
            << "zakef-gadol" << "telisha-gedola"
            << QStringLiteral("\u05D6\u05B8\u05A0\u05E7\u05B5\u05E3 \u05D2\u05B8\u05BC\u05D3\u05D5\u05B9\u05DC");
        QTest::newRow("shene pashtin: kadma inside, pashta at the end")
            << "tifcha" << "shene-pashtin" << QStringLiteral("\u05D8\u05B4\u05E4\u05B0\u05D7\u05B8\u05A8\u05D0\u0599");
        // Unlike the segol row, the medial mark ends up after the last letter here, and both of
        // the name's own marks are gone.
        QTest::newRow("shene pashtin's own place clamps to the end")
            << "shene-pashtin" << "tifcha"
            << QStringLiteral("\u05E9\u05B0\u05C1\u05E0\u05B5\u05D9 \u05E4\u05B7\u05BC\u05E9\u05B0\u05C1\u05D8\u05B4\u05D9\u05DF\u0596");
    }

    void displayNameWithReplacement()
    {
        QFETCH(QString, target);
        QFETCH(QString, other);
        QFETCH(QString, expected);
        QCOMPARE(mark(target.toLatin1().constData()).displayNameWithReplacement(mark(other.toLatin1().constData())),
                 expected);
    }

    // Every accent of the table is found on words of the corpus's prose books: a mark that is off
    // by one code point, or shadowed by an earlier row, finds none.
    void realCorpusAccents()
    {
        if (!QFileInfo::exists(realCorpusPath()))
            QSKIP("the real corpus is not built");
        const auto db = sql::Database::open(realCorpusPath(), {sql::OpenMode::ReadOnly});
        QSet<int> poetic;
        auto books = db->prepare("SELECT book_id, corpus_id, name_en, name_original, abbrev FROM books");
        while (auto row = books.next()) {
            if (diveveIsEmetBook(Book::fromMap(*row)))
                poetic.insert(int(row->integer("book_id")));
        }
        // Guards the filter: if the book test matched nothing, poetic words would be counted and
        // could hide an accent missing from prose.
        QCOMPARE(poetic.size(), 3);
        QHash<QString, int> found;
        auto words = db->prepare("SELECT book_id, original_word FROM verse_words WHERE corpus_id = 1");
        while (auto row = words.next()) {
            if (poetic.contains(int(row->integer("book_id"))))
                continue;
            // Level 5 admits the whole table, and a word counts for one accent only, so a row that
            // always loses to another stays at zero.
            if (const auto m = DiveveRound::markForWord(row->text("original_word"), 5))
                ++found[m->id];
        }
        // value() gives 0 for an id that was never counted, so an accent found nowhere fails by
        // name.
        for (const DizoVizMark& m : dizoVizMarks())
            QVERIFY2(found.value(m.id) > 0, qPrintable(m.id));
    }
};

ZYV_QTEST_GUILESS_MAIN(TestCantillationRegistry)
#include "tst_cantillation_registry.moc"
