// The detail card's pure rules: headlines, years read from date labels, claim filters, canonical
// reference order and folding, family labels, roles, notes and description duplicates.
#include "features/maps/maps_screen/map_detail_rules.h"
#include "support/test_main.h"

#include <QTest>

using namespace zyv;
namespace rules = zyv::map_detail_rules;

namespace {

// A bare call gives a default claim with no display label and no structured value. The entity id
// is always "e", although the tests pair these claims with entities of other ids: the rules take
// the list as it is given and do not match ids.
HistoricalEntityClaim claim(const QString& id, const QString& type, std::optional<QString> text, bool isDefault = true,
                            std::optional<QString> displayLabel = std::nullopt,
                            std::optional<QString> structured = std::nullopt)
{
    HistoricalEntityClaim c;
    c.claimId = id;
    c.entityId = QStringLiteral("e");
    c.claimType = type;
    c.textValue = std::move(text);
    c.isDefault = isDefault;
    c.displayLabel = std::move(displayLabel);
    c.structuredValue = std::move(structured);
    return c;
}

// The reference id keeps the book's case while the link raises it. "gen" and "GEN" at 1:1 thus get
// the ids gen1_1 and GEN1_1 but one and the same link, so the ids alone would not reveal them as
// duplicates.
HistoricalEntityReference ref(const QString& book, int chapter, int verse, const QString& display = {})
{
    HistoricalEntityReference r;
    r.referenceId = book + QString::number(chapter) + QLatin1Char('_') + QString::number(verse);
    r.entityId = QStringLiteral("e");
    r.bookCode = book;
    r.chapter = chapter;
    r.verse = verse;
    // Left unset, not set to an empty text, so that a test can reach the case where the chip falls
    // back on the link.
    if (!display.isEmpty())
        r.displayReference = display;
    r.appLink = QStringLiteral("zyv://verse/%1/%2/%3").arg(book.toUpper()).arg(chapter).arg(verse);
    return r;
}

// Labels are the ids in capitals, so a result shows which of the two was used: "B" is the label,
// "b" the id.
HistoricalPersonRelationship rel(const QString& subject, const QString& type, const QString& object, int order = 0,
                                 std::optional<QString> objectLabel = std::nullopt)
{
    HistoricalPersonRelationship r;
    r.subjectPersonId = subject;
    r.relationshipType = type;
    r.objectPersonId = object;
    r.sortOrder = order;
    r.subjectLabel = subject.toUpper();
    // Leaving out the argument gives the capital label. Passing QString() gives an optional that
    // holds an empty text, which is kept as it is; that is how familyPriorities() makes a relative
    // without a label.
    r.objectLabel = objectLabel ? objectLabel : std::optional<QString>(object.toUpper());
    return r;
}

// Keeps the order of the claims, so comparisons made with it check the order as well as the
// selection.
QStringList claimIds(const std::vector<HistoricalEntityClaim>& claims)
{
    QStringList out;
    for (const auto& c : claims)
        out << c.claimId;
    return out;
}

QStringList chipTexts(const std::vector<rules::DisplayBibleReference>& chips)
{
    QStringList out;
    for (const auto& c : chips)
        out << c.text;
    return out;
}

// Joins relation and name as "Father: B", so one string covers both the wording and the choice
// between label and id.
QStringList familyLabels(const std::vector<rules::FamilyLink>& links)
{
    QStringList out;
    for (const auto& l : links)
        out << l.relationLabel + QStringLiteral(": ") + l.name;
    return out;
}

} // namespace

class TestMapDetailRules : public QObject {
    Q_OBJECT
private slots:
    void headlineTypes()
    {
        HistoricalRegion kingdom;
        // Spaces around the kind are trimmed before it is used.
        kingdom.kind = QStringLiteral(" kingdom ");
        QCOMPARE(rules::entityHeadlineType(kingdom), QStringLiteral("kingdom"));
        HistoricalRegion blank;
        // A kind of nothing but spaces counts as none, and the headline falls back on the record's
        // own type.
        blank.kind = QStringLiteral("  ");
        QCOMPARE(rules::entityHeadlineType(blank), QStringLiteral("region"));
        QCOMPARE(rules::entityHeadlineType(HistoricalPlace{}), QStringLiteral("place"));
        HistoricalPlace city;
        city.kind = QStringLiteral("city");
        QCOMPARE(rules::entityHeadlineType(city), QStringLiteral("city"));
        QCOMPARE(rules::entityHeadlineType(HistoricalPerson{}), QStringLiteral("person"));
        QCOMPARE(rules::entityHeadlineType(HistoricalRoute{}), QStringLiteral("route"));
    }

    void parsedYears_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QList<int>>("years");
        // The hyphen separates two years and is not a minus sign. The single era at the end
        // applies to both, and BC makes them negative: -1000 and -931.
        QTest::newRow("range with one era") << "1000-931 BC" << QList<int>{-1000, -931};
        // Here each number has its own era, once after the number and once before it, so BC must
        // not spread to the 30.
        QTest::newRow("two eras") << "c. 4 BC - AD 30" << QList<int>{-4, 30};
        QTest::newRow("circa AD") << "c. 30 AD" << QList<int>{30};
        QTest::newRow("BCE in lower case") << "586 bce" << QList<int>{-586};
        // An ordinal names a century, not a year: no range and no link.
        QTest::newRow("ordinal century") << "10th century BC" << QList<int>{};
        // Ordinals are skipped one by one and do not spoil the whole label: 1st and 2nd go, 55
        // stays.
        QTest::newRow("ordinals around a year") << "1st or 2nd century, 55 AD" << QList<int>{55};
        QTest::newRow("no digits") << "During the monarchy" << QList<int>{};
        QTest::newRow("blank") << "   " << QList<int>{};
    }
    void parsedYears()
    {
        QFETCH(QString, label);
        QFETCH(QList<int>, years);
        QCOMPARE(rules::parsedTimelineYears(label), years);
    }

    // Sources in order of preference: the entity's own years, then the years read from its label.
    // If neither yields a year there is no link.
    void dateRangeLinks()
    {
        HistoricalPlace p;
        // The space is there to show that the id is escaped in the query part, as tel%20arad.
        p.id = QStringLiteral("tel arad");
        p.startYear = -1000;
        p.endYear = -931;
        QCOMPARE(rules::timelineDateRangeLinkForEntity(p),
                 std::optional<QString>(QStringLiteral("zyv://timeline/date_range/-1000/-931?entity=tel%20arad")));
        HistoricalPlace fromLabel;
        fromLabel.id = QStringLiteral("x");
        fromLabel.dateLabel = QStringLiteral("c. 30 AD");
        QCOMPARE(rules::timelineDateRangeLinkForEntity(fromLabel),
                 std::optional<QString>(QStringLiteral("zyv://timeline/date_range/30/30?entity=x")));
        fromLabel.dateLabel = QStringLiteral("10th century BC");
        QCOMPARE(rules::timelineDateRangeLinkForEntity(fromLabel), std::nullopt);
        // With only one end known, that year serves as both start and end, so the link still
        // describes a complete range.
        HistoricalPlace onlyEnd;
        onlyEnd.id = QStringLiteral("y");
        onlyEnd.endYear = 70;
        QCOMPARE(rules::timelineDateRangeLinkForEntity(onlyEnd),
                 std::optional<QString>(QStringLiteral("zyv://timeline/date_range/70/70?entity=y")));
        HistoricalPerson person;
        person.id = QStringLiteral("david");
        // The year and the label disagree on purpose. The link has -1035, so the number wins and
        // the label's 1040 is not read.
        QCOMPARE(rules::timelineDateRangeLinkForLifeFact(person, std::nullopt, -1035, QStringLiteral("c. 1040 BC")),
                 std::optional<QString>(QStringLiteral("zyv://timeline/date_range/-1035/-1035?entity=david")));
        // No year is given and "unknown" contains no digits, so nothing is left to link to.
        QCOMPARE(rules::timelineDateRangeLinkForLifeFact(person, std::nullopt, std::nullopt, QStringLiteral("unknown")),
                 std::nullopt);
    }

    void lifeFactTexts_data()
    {
        // QVariant is used because an invalid one can stand for a year that is not known; 0 or any
        // other number could not be told from a real value.
        QTest::addColumn<QVariant>("start");
        QTest::addColumn<QVariant>("end");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("approximate");
        QTest::addColumn<QString>("text");
        // Equal start and end are written as one year. Only different years, as in the next row,
        // make a span, and there each year carries its own era.
        QTest::newRow("one year, as the facts give it") << QVariant(-1040) << QVariant(-1040) << "" << false << "1040 BC";
        QTest::newRow("a span") << QVariant(-1040) << QVariant(-1030) << "" << false << "1040 BC-1030 BC";
        QTest::newRow("only an end") << QVariant() << QVariant(30) << "" << false << "30 AD";
        // The flag adds "c. " to text made from years. A label is taken as written, so its own "c.
        // " is not doubled.
        QTest::newRow("approximate") << QVariant(-970) << QVariant(-970) << "" << true << "c. 970 BC";
        QTest::newRow("the label wins") << QVariant(-1040) << QVariant(-1040) << "c. 1040 BC" << false << "c. 1040 BC";
        // A label of one space passes the isEmpty() check in the test and does reach the rule,
        // which must treat it as no label.
        QTest::newRow("nothing") << QVariant() << QVariant() << " " << false << "";
    }
    void lifeFactTexts()
    {
        QFETCH(QVariant, start);
        QFETCH(QVariant, end);
        QFETCH(QString, label);
        QFETCH(bool, approximate);
        QFETCH(QString, text);
        const auto year = [](const QVariant& v) { return v.isValid() ? std::optional<int>(v.toInt()) : std::nullopt; };
        const auto out = rules::lifeFactText(year(start), year(end),
                                             label.isEmpty() ? std::nullopt : std::optional<QString>(label), approximate);
        // No text and an empty text compare alike here; the table has no column to tell them
        // apart.
        QCOMPARE(out.value_or(QString()), text);
    }

    void generatedTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("generated");
        QTest::newRow("placeholder") << "Theographic place with 12 Bible reference(s)." << true;
        // Case, outer spaces and the final full stop do not matter for recognising a placeholder.
        QTest::newRow("any case, no full stop") << "  theographic PERSON with 3 bible REFERENCE(S) " << true;
        QTest::newRow("a sentence") << "The city of the great king." << false;
        // The pattern allows exactly one word for the kind, so a sentence that merely resembles it
        // is kept as real text.
        QTest::newRow("two words for the kind") << "Theographic holy place with 2 Bible reference(s)." << false;
        QTest::newRow("empty") << "" << false;
    }
    void generatedTexts()
    {
        QFETCH(QString, text);
        QFETCH(bool, generated);
        QCOMPARE(rules::isGeneratedClaimText(text), generated);
    }

    void descriptionClaimsSkipPlaceholders()
    {
        // The third claim has a good text but a placeholder as its structured value, and that
        // alone is enough to drop it. The last one has the wrong type.
        const std::vector<HistoricalEntityClaim> claims = {
            claim("real", "description", QStringLiteral("A city.")),
            claim("placeholder", "description", QStringLiteral("Theographic place with 12 Bible reference(s).")),
            claim("structured placeholder", "description", QStringLiteral("A sentence."), true, std::nullopt,
                  QStringLiteral("Theographic place with 2 Bible reference(s)")),
            claim("blank", "description", QStringLiteral("  ")),
            claim("date", "date", QStringLiteral("1000 BC"))};
        const auto descriptions = rules::descriptionClaimsFrom(claims);
        // The blank claim is still in this list. It goes only in the next step, when
        // claimTextValues() collects the texts, so a caller that uses the claims directly has to
        // expect blank ones.
        QCOMPARE(claimIds(descriptions), (QStringList{"real", "blank"}));
        QCOMPARE(rules::claimTextValues(descriptions), QStringList{"A city."});
    }

    void timelineTexts()
    {
        // Letters are lowered, "circa" becomes "c", and punctuation turns into spaces. "B.C."
        // therefore ends as two words and does not equal "bc" in the next line.
        QCOMPARE(rules::normalizeTimelineText(QStringLiteral("Circa 1000 B.C.")), QStringLiteral("c 1000 b c"));
        QCOMPARE(rules::normalizeTimelineText(QStringLiteral("c. 1000 BC")), QStringLiteral("c 1000 bc"));
        // The c at the end of "arc." is no circa, so the short form is recognised only as a word
        // of its own. Hebrew letters are kept, while the dash and the underscore act as gaps.
        QCOMPARE(rules::normalizeTimelineText(QStringLiteral("arc. 30 — ירושלים_x")), QStringLiteral("arc 30 ירושלים x"));
    }

    // Which date claims add something to the entity's own dates.
    void duplicateTimelineClaims_data()
    {
        QTest::addColumn<std::optional<int>>("start");
        QTest::addColumn<std::optional<int>>("end");
        QTest::addColumn<QString>("dateLabel");
        QTest::addColumn<QString>("claimText");
        QTest::addColumn<QString>("claimLabel");
        QTest::addColumn<bool>("shown");
        const std::optional<int> none;
        // The text has no label to be compared with, but its year, -1000, equals the start year,
        // so the claim adds nothing.
        QTest::newRow("1000 BC on -1000") << std::optional<int>(-1000) << none << "" << "1000 BC" << "" << false;
        // No years are set, so the match is made on text: both sides normalise to "c 1000 bc".
        QTest::newRow("circa and c.") << none << none << "c. 1000 BC" << "circa 1000 BC" << "" << false;
        // 990 BC falls inside the range but is neither of its ends. Being covered by the range
        // does not make a claim a duplicate.
        QTest::newRow("990 BC shown") << std::optional<int>(-1000) << std::optional<int>(-931) << "1000-931 BC"
                                      << "990 BC" << "" << true;
        // The text would be a duplicate, as in the first row. The label overrides that.
        QTest::newRow("Preferred always shown") << std::optional<int>(-1000) << none << "" << "1000 BC"
                                                << "Preferred date" << true;
        // Only dots and spaces, so nothing is left after normalising, and a line without content
        // is not shown.
        QTest::newRow("empty text") << none << none << "c. 1000 BC" << "  ..  " << "" << false;
        // Without a year or a matching label there is nothing to call this a duplicate of, so it
        // is shown.
        QTest::newRow("no years either side") << none << none << "" << "In the days of the judges" << "" << true;
        // The number is the same but the era is not: 30 against -30. Comparing digits alone would
        // hide this claim.
        QTest::newRow("the same years in AD") << std::optional<int>(-30) << none << "" << "30 AD" << "" << true;
    }
    void duplicateTimelineClaims()
    {
        QFETCH(std::optional<int>, start);
        QFETCH(std::optional<int>, end);
        QFETCH(QString, dateLabel);
        QFETCH(QString, claimText);
        QFETCH(QString, claimLabel);
        QFETCH(bool, shown);
        HistoricalEvent e;
        e.id = QStringLiteral("e");
        e.startYear = start;
        e.endYear = end;
        if (!dateLabel.isEmpty())
            e.dateLabel = dateLabel;
        const auto c = claim("c", "date", claimText, true,
                             claimLabel.isEmpty() ? std::nullopt : std::optional<QString>(claimLabel));
        // One claim goes in, so the size of the result is simply whether it was kept.
        QCOMPARE(rules::visibleTimelineClaimsForDetails(e, {c}).size(), size_t(shown ? 1 : 0));
    }

    void claimLines()
    {
        // "Alternative" fills in for a missing label on a claim that is not the default. A label
        // of its own takes precedence, as the third case below shows.
        const auto alternative = rules::claimLineParts(claim("a", "date", QStringLiteral("990 BC"), false));
        QCOMPARE(alternative.label, QStringLiteral("Alternative"));
        QCOMPARE(alternative.value, QStringLiteral("990 BC"));
        QCOMPARE(rules::claimLineParts(claim("d", "date", QStringLiteral("990 BC"), true)).label, QString());
        QCOMPARE(rules::claimLineParts(claim("p", "date", QStringLiteral("990 BC"), false, QStringLiteral("Preferred date")))
                     .label,
                 QStringLiteral("Preferred date"));
        // The source's name is cut from the label and the spaces around it go too, which leaves
        // "well".
        QCOMPARE(rules::claimLineParts(claim("t", "feature", QStringLiteral("Spring"), true, QStringLiteral("Theographic  well")))
                     .label,
                 QStringLiteral("well"));
        // The structured value is JSON. Its displayLabel replaces the text, so "Ridge" is shown
        // and not "Hill", and precision and scope are joined into the detail.
        auto location = claim("l", "location", QStringLiteral("Hill"), true, std::nullopt,
                              QStringLiteral(R"({"displayLabel":"Ridge","precision":"approximate","locationScope":"site"})"));
        const auto parts = rules::claimLineParts(location);
        // With no display label, a location line is headed by its type, whereas the default date
        // and description claims in this test stay without a label.
        QCOMPARE(parts.label, QStringLiteral("location"));
        QCOMPARE(parts.value, QStringLiteral("Ridge"));
        QCOMPARE(parts.detail, QStringLiteral("approximate - site"));
        QCOMPARE(rules::claimLineParts(claim("desc", "description", QStringLiteral("Text"))).label, QString());
    }

    void meaningfulAlternates_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("displayLabel");
        QTest::addColumn<bool>("meaningful");
        // Bare JSON is data for the program and says nothing to a reader, whether it is an object
        // or an array.
        QTest::newRow("empty JSON object") << "identification" << "{}" << "" << false;
        QTest::newRow("JSON array") << "identification" << "[1]" << "" << false;
        // Underscores count as spaces and case is ignored, so "Birth Place" only repeats the type
        // birth_place.
        QTest::newRow("text equal to its type") << "birth_place" << "Birth Place" << "" << false;
        // Runs of spaces are folded as well: both sides come down to "traditional site".
        QTest::newRow("text equal to its label") << "identification" << "traditional  site" << "Traditional_site" << false;
        QTest::newRow("placeholder") << "note" << "Theographic place with 1 Bible reference(s)" << "" << false;
        QTest::newRow("says something") << "identification" << "Tell el-Ful" << "traditional" << true;
    }
    void meaningfulAlternates()
    {
        QFETCH(QString, type);
        QFETCH(QString, text);
        QFETCH(QString, displayLabel);
        QFETCH(bool, meaningful);
        const auto c = claim("c", type, text, false, displayLabel.isEmpty() ? std::nullopt : std::optional<QString>(displayLabel));
        QCOMPARE(rules::hasMeaningfulAlternateClaimText(c), meaningful);
    }

    void evidenceAndAlternates()
    {
        HistoricalPerson person;
        person.id = QStringLiteral("p");
        std::vector<HistoricalEntityClaim> claims;
        // Nine facts, one more than the evidence list takes. The positions matter further down:
        // after these, "desc" is at 9, "loc" at 10 and "birth" at 11.
        for (int i = 0; i < 9; ++i)
            claims.push_back(claim(QStringLiteral("fact%1").arg(i), "identification", QStringLiteral("Fact %1").arg(i)));
        claims.push_back(claim("desc", "description", QStringLiteral("About")));
        claims.push_back(claim("loc", "coordinate", QStringLiteral("31.7, 35.2")));
        claims.push_back(claim("birth", "birth_place", QStringLiteral("Bethlehem")));
        claims.push_back(claim("date", "date", QStringLiteral("1000 BC")));
        claims.push_back(claim("alt", "identification", QStringLiteral("Another site"), false));
        claims.push_back(claim("alt birth", "birth_place", QStringLiteral("Hebron"), false));
        const auto forPerson = rules::claimSectionsFor(person, true, claims);
        // The limit keeps the first eight in their given order, fact0 to fact7, and fact8 is cut.
        QCOMPARE(forPerson.evidence.size(), size_t(8));
        QCOMPARE(forPerson.evidence.front().claimId, QStringLiteral("fact0"));
        // Two claims are not defaults, but the one about the birth place is left out for a person.
        QCOMPARE(claimIds(forPerson.alternates), QStringList{"alt"});
        QCOMPARE(claimIds(forPerson.timeline), QStringList{"date"});
        // A place keeps its birth place claims.
        HistoricalPlace place;
        const auto forPlace = rules::claimSectionsFor(place, false, claims);
        QCOMPARE(claimIds(forPlace.alternates), (QStringList{"alt", "alt birth"}));
        // Just "birth" and "alt birth". In the full list the nine facts use up the limit, so a
        // birth place could never be seen among the evidence; the short list makes room for it.
        std::vector<HistoricalEntityClaim> few = {claims[11], claims.back()};
        QCOMPARE(claimIds(rules::claimSectionsFor(place, false, few).evidence), QStringList{"birth"});
    }

    void canonicalOrder()
    {
        // The order is that of the Hebrew Bible, followed by the New Testament: Ruth stands
        // between the Song of Songs and Lamentations, and 2 Chronicles comes before Matthew.
        QVERIFY(rules::canonicalBookOrder(QStringLiteral("EXO")) > rules::canonicalBookOrder(QStringLiteral("GEN")));
        QVERIFY(rules::canonicalBookOrder(QStringLiteral("MAT")) > rules::canonicalBookOrder(QStringLiteral("2CH")));
        QVERIFY(rules::canonicalBookOrder(QStringLiteral("RUT")) > rules::canonicalBookOrder(QStringLiteral("SNG")));
        QVERIFY(rules::canonicalBookOrder(QStringLiteral("RUT")) < rules::canonicalBookOrder(QStringLiteral("LAM")));
        QCOMPARE(rules::canonicalBookOrder(QStringLiteral("gen")), 0);
        // A book that is not in the list gets 1000, which sorts it behind all the known ones
        // without dropping it.
        QCOMPARE(rules::canonicalBookOrder(QStringLiteral("TOB")), 1000);
        // Given out of order with the unknown book first, so the expected list can come only from
        // sorting.
        const auto sorted = rules::uniqueSortedReferences(
            {ref("TOB", 1, 1), ref("MAT", 1, 1), ref("EXO", 3, 1), ref("GEN", 50, 26), ref("RUT", 1, 1), ref("SNG", 8, 14)});
        QStringList books;
        for (const auto& r : sorted)
            books << r.bookCode;
        QCOMPARE(books, (QStringList{"GEN", "EXO", "SNG", "RUT", "MAT", "TOB"}));
    }

    void compaction_data()
    {
        QTest::addColumn<std::vector<HistoricalEntityReference>>("references");
        QTest::addColumn<QStringList>("chips");
        // A run becomes one chip that names its first and last verse; verse 2 is no longer
        // mentioned.
        QTest::newRow("a run of three") << std::vector{ref("GEN", 1, 1, "Gen 1:1"), ref("GEN", 1, 2, "Gen 1:2"),
                                                       ref("GEN", 1, 3, "Gen 1:3")}
                                        << QStringList{"Gen 1:1 – Gen 1:3"};
        QTest::newRow("two stay two") << std::vector{ref("GEN", 1, 1, "Gen 1:1"), ref("GEN", 1, 2, "Gen 1:2")}
                                      << QStringList{"Gen 1:1", "Gen 1:2"};
        // Verse 3 is missing, so the run ends after two verses, too short to fold, and verse 4
        // stands alone.
        QTest::newRow("a gap") << std::vector{ref("GEN", 1, 1, "Gen 1:1"), ref("GEN", 1, 2, "Gen 1:2"), ref("GEN", 1, 4, "Gen 1:4")}
                               << QStringList{"Gen 1:1", "Gen 1:2", "Gen 1:4"};
        // Sorting comes before folding, so the input need not be in order.
        QTest::newRow("unsorted input") << std::vector{ref("GEN", 1, 3, "Gen 1:3"), ref("GEN", 1, 1, "Gen 1:1"),
                                                       ref("GEN", 1, 2, "Gen 1:2")}
                                        << QStringList{"Gen 1:1 – Gen 1:3"};
        // The same verse twice, apart from the case of the book code. The earlier entry stays,
        // with its own display text.
        QTest::newRow("gen and GEN") << std::vector{ref("gen", 1, 1, "first"), ref("GEN", 1, 1, "second")}
                                     << QStringList{"first"};
        // Runs are counted by verse number within one chapter. Going from 2:25 to 3:1 breaks the
        // run, even though the one verse follows the other in the text.
        QTest::newRow("chapters 2 and 3") << std::vector{ref("GEN", 2, 24, "Gen 2:24"), ref("GEN", 2, 25, "Gen 2:25"),
                                                         ref("GEN", 3, 1, "Gen 3:1")}
                                          << QStringList{"Gen 2:24", "Gen 2:25", "Gen 3:1"};
        QTest::newRow("no display reference") << std::vector{ref("JOS", 10, 1)} << QStringList{"zyv://verse/JOS/10/1"};
        QTest::newRow("none") << std::vector<HistoricalEntityReference>{} << QStringList{};
    }
    void compaction()
    {
        QFETCH(std::vector<HistoricalEntityReference>, references);
        QFETCH(QStringList, chips);
        const auto shown = rules::compactSequentialReferences(references);
        QCOMPARE(chipTexts(shown), chips);
        // A folded chip opens at its first verse, so its link must be that of the first sorted
        // reference. The check for empty is needed because front() on an empty vector is
        // undefined.
        if (!shown.empty())
            QCOMPARE(shown.front().appLink, rules::uniqueSortedReferences(references).front().appLink);
    }

    void familyLabelsBothWays()
    {
        HistoricalPersonProfile a;
        a.person.id = QStringLiteral("a");
        // The profile's person is the subject here, so the type is already the word for the
        // relative and is shown unchanged.
        a.relationships = {rel("a", "father", "b"), rel("a", "child", "c")};
        QCOMPARE(familyLabels(rules::familyLinksFor(a)), (QStringList{"Father: B", "Child: C"}));
        HistoricalPersonProfile b;
        b.person.id = QStringLiteral("b");
        // The same row seen from the other end. A has the father B, so on B's card the relation is
        // turned round and A is the child.
        b.relationships = {rel("a", "father", "b")};
        QCOMPARE(familyLabels(rules::familyLinksFor(b)), QStringList{"Child: A"});
        HistoricalPersonProfile c;
        c.person.id = QStringLiteral("c");
        // From the object's side "child" becomes "Parent", while a type without a known reverse
        // keeps its own words. The third row joins two other people and is left out.
        c.relationships = {rel("a", "child", "c"), rel("x", "Step_Father", "c"), rel("q", "sibling", "r")};
        QCOMPARE(familyLabels(rules::familyLinksFor(c)), (QStringList{"Parent: A", "Step Father: X"}));
    }

    void familyPriorities()
    {
        HistoricalPersonProfile a;
        a.person.id = QStringLiteral("a");
        // Sibling (5) wins over half sibling (6), whichever comes first.
        a.relationships = {rel("a", "half_sibling_same_mother", "b"), rel("a", "sibling", "b")};
        QCOMPARE(familyLabels(rules::familyLinksFor(a)), QStringList{"Sibling: B"});
        // Equal priority and order: the shorter label; equal lengths keep the first.
        a.relationships = {rel("a", "half_sibling_same_father", "b"), rel("a", "half_sibling_same_mother", "b")};
        QCOMPARE(familyLabels(rules::familyLinksFor(a)), QStringList{"Half sibling: B"});
        // "Ally Of" has seven letters and signs, "Friend" six, so the later row wins on length.
        a.relationships = {rel("a", "ally_of", "b"), rel("a", "friend", "b")};
        QCOMPARE(familyLabels(rules::familyLinksFor(a)), QStringList{"Friend: B"});
        // Three letters each, so the tie is broken by position.
        a.relationships = {rel("a", "foe", "b"), rel("a", "kin", "b")};
        QCOMPARE(familyLabels(rules::familyLinksFor(a)), QStringList{"Foe: B"});
        // A relative without a label shows its id.
        a.relationships = {rel("a", "partner", "b", 0, QString())};
        QCOMPARE(familyLabels(rules::familyLinksFor(a)), QStringList{"Partner: b"});
    }

    void fourteenLinksInOrder()
    {
        HistoricalPersonProfile p;
        p.person.id = QStringLiteral("p");
        // Listed from the least close relation to the closest, the reverse of the expected result,
        // so that leaving the input unsorted cannot pass.
        const char* types[] = {"uncle", "half_sibling_same_father", "sibling", "child", "partner", "mother", "father"};
        // Odd steps use the types in turn, 1 for uncle up to 13 for father. The seven even steps
        // point at p as a child and so read as "Parent". Each step has its own relative, r0 to
        // r13, so none are merged.
        for (int i = 0; i < 14; ++i)
            p.relationships.push_back(i % 2 ? rel("p", types[i / 2], QStringLiteral("r%1").arg(i))
                                            : rel(QStringLiteral("r%1").arg(i), "child", "p"));
        const auto links = rules::familyLinksFor(p);
        QCOMPARE(links.size(), size_t(14));   // the section shows the first twelve
        QStringList order;
        for (const auto& l : links) {
            // Neighbours with the same label are written once. The seven parents give one entry
            // only if they stand together; were they scattered, "Parent" would appear again and
            // the comparison would fail.
            if (order.isEmpty() || order.last() != l.relationLabel)
                order << l.relationLabel;
        }
        QCOMPARE(order, (QStringList{"Father", "Mother", "Parent", "Partner", "Child", "Sibling", "Half sibling", "Uncle"}));
    }

    void rolesAndNotes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("note");
        // Each text goes through both rules. A bare "participant" is no role worth showing, but as
        // a note it is kept, trimmed.
        QTest::newRow("participant") << "  Participant " << "" << "Participant";
        QTest::newRow("participants") << "PARTICIPANTS" << "" << "PARTICIPANTS";
        // Only the role is turned into words with capitals; the note is shown as it was written.
        QTest::newRow("chief priest") << "chief_priest" << "Chief Priest" << "chief_priest";
        // The opposite of the first row: this phrase is a placeholder among notes and is dropped
        // there, while the role rule lets it through.
        QTest::newRow("placeholder note") << "Theographic explicit event participant." << "Theographic explicit event participant."
                                          << "";
        QTest::newRow("placeholder, no stop") << " theographic EXPLICIT event participant " << "Theographic EXPLICIT event participant"
                                              << "";
        QTest::newRow("blank") << "   " << "" << "";
    }
    void rolesAndNotes()
    {
        QFETCH(QString, text);
        QFETCH(QString, role);
        QFETCH(QString, note);
        QCOMPARE(rules::displayParticipantRole(text).value_or(QString()), role);
        QCOMPARE(rules::displayEventNote(text).value_or(QString()), note);
    }

    void descriptionDuplicates_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("duplicate");
        // Punctuation becomes a space, so "God's" turns into "god s" and equals the second text.
        QTest::newRow("case and punctuation") << "The king after God's heart." << "the king after god s heart" << true;
        // A shorter text found within the longer one counts as a repeat, not only an equal one.
        QTest::newRow("contained") << "The king" << "David was the king after God's heart." << true;
        QTest::newRow("different") << "A shepherd." << "A king." << false;
        // The dots normalise to nothing. An empty text is contained in every other, so it has to
        // be excluded or it would match any description.
        QTest::newRow("empty") << "..." << "A king." << false;
    }
    void descriptionDuplicates()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, duplicate);
        QCOMPARE(rules::isDuplicateDescriptionText(a, b), duplicate);
    }

    void relatedEntityChips()
    {
        HistoricalRelatedEntity e;
        e.label = QStringLiteral("Judah");
        e.relationshipType = QStringLiteral("primary_place");
        e.dateLabel = QStringLiteral("1000-931 BC");
        e.summary = QStringLiteral("The southern kingdom");
        QCOMPARE(rules::relatedEntityChipLabel(e), QStringLiteral("Judah (1000-931 BC)"));
        // The parts are joined with " - " and the type is written in words, which leaves the chip
        // itself short.
        QCOMPARE(rules::relatedEntityTooltip(e), QStringLiteral("Primary Place - 1000-931 BC - The southern kingdom"));
        // The date is now present but empty, which must not leave an empty pair of brackets behind
        // the name.
        e.dateLabel = QString();
        QCOMPARE(rules::relatedEntityChipLabel(e), QStringLiteral("Judah"));
        const std::vector<HistoricalRelatedEntity> twice = {e, e};
        // The caller chooses what makes two entries equal, here the label, and one entry per key
        // remains.
        QCOMPARE(rules::uniqueBy<HistoricalRelatedEntity>(twice, [](const auto& r) { return r.label; }).size(), size_t(1));
    }
};

// The rules work on plain records and strings and no widget is created, so this program needs no
// GUI application.
ZYV_QTEST_GUILESS_MAIN(TestMapDetailRules)
#include "tst_map_detail_rules.moc"
