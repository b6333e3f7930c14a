/*
 * Turns the raw records of a map entity into the texts, links and filtered lists that its detail
 * card shows, without touching widgets. Claims pass through claimSectionsFor, which sets
 * descriptions, dates and locations apart, drops dates that repeat the entity's own, and splits
 * the rest into evidence and alternates. References are made unique and sorted before runs are
 * folded, because folding compares neighbours. Family relationships are first seen from the viewed
 * person's side, then cut down to one link per relative. What outlives a call is constant, namely
 * patterns and tables built on first use, so calls need no set order.
 */
#include "features/maps/maps_screen/map_detail_rules.h"

#include "features/maps/maps_screen/map_links.h"
#include "features/maps/maps_screen/map_year_labels.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace zyv::map_detail_rules {

namespace {

// Makes \w, \s and \b go by Unicode properties. Without it \W would match accented, Greek or
// Hebrew letters, and the normalising functions below would blank them out.
constexpr auto kUnicode = QRegularExpression::UseUnicodePropertiesOption;
constexpr auto kNoCase = QRegularExpression::CaseInsensitiveOption;

// An absent kind and one of blanks both give the fallback, so the headline type of a region or
// place is not left empty.
QString trimmedKind(const std::optional<QString>& kind, const char* fallback)
{
    const QString k = kind.value_or(QString()).trimmed();
    return k.isEmpty() ? QString::fromLatin1(fallback) : k;
}

// Tests for emptiness only: a text made of blanks counts as present.
bool present(const std::optional<QString>& text)
{
    return text && !text->isEmpty();
}

// The text a claim says: its text value, else its structured value, else nothing.
QString claimText(const HistoricalEntityClaim& claim)
{
    // A text value that is set but empty still wins; the structured value is read only when the
    // text value is absent.
    if (claim.textValue)
        return *claim.textValue;
    return claim.structuredValue.value_or(QString());
}

bool isDescriptionClaim(const HistoricalEntityClaim& claim)
{
    return claim.claimType == QLatin1String("description");
}

bool isPersonPlaceClaim(const HistoricalEntityClaim& claim)
{
    return claim.claimType == QLatin1String("birth_place") || claim.claimType == QLatin1String("death_place");
}

// The app link stands in for a missing display text, so that a chip has something to show.
QString referenceText(const HistoricalEntityReference& r)
{
    return present(r.displayReference) ? *r.displayReference : r.appLink;
}

// The form two claim texts are compared in: no "Theographic", lower case, single blanks.
QString claimForm(const QString& text)
{
    // Underscores count as blanks, so the type "birth_place" and the text "Birth Place" both
    // become "birth place" and compare equal.
    static const QRegularExpression runs(QStringLiteral("[_\\s]+"), kUnicode);
    return cleanClaimLabel(text).toLower().replace(runs, QStringLiteral(" ")).trimmed();
}

} // namespace

// ---- title and dates ----

QString entityHeadlineType(const HistoricalMapEntityRecord& entity)
{
    if (const auto* region = std::get_if<HistoricalRegion>(&entity))
        return trimmedKind(region->kind, "region");
    if (const auto* place = std::get_if<HistoricalPlace>(&entity))
        return trimmedKind(place->kind, "place");
    return entityTypeOf(entity);
}

QList<int> parsedTimelineYears(const std::optional<QString>& text)
{
    const QString t = text.value_or(QString()).trimmed();
    if (t.isEmpty())
        return {};
    // The era is optional, and the first alternative that fits is taken: "586 BCE" captures BC and
    // passes over the E, which gives the same sign.
    static const QRegularExpression pattern(QStringLiteral("([0-9]{1,4})(?:\\s*(BC|BCE|AD|CE))?"), kNoCase | kUnicode);
    static const QRegularExpression ordinal(QStringLiteral("^(st|nd|rd|th)"), kNoCase);
    struct Match {
        int year;
        QString era;
    };
    QList<Match> matches;
    auto it = pattern.globalMatch(t);
    while (it.hasNext()) {
        const auto m = it.next();
        // "10th century BC": an ordinal names no year, and its era word belongs to no number.
        if (ordinal.match(t.mid(m.capturedEnd(1), 2)).hasMatch())
            continue;
        matches.push_back({m.captured(1).toInt(), m.captured(2).toUpper()});
    }
    QList<int> out;
    // A number without an era borrows that of the next match. In "1000-931 BC" 1000 takes BC from
    // 931, giving -1000 and -931. In "4 BC - AD 30" 4 has its own BC, while 30 has no era after it
    // and no next match, so it stays positive: -4 and 30.
    for (qsizetype i = 0; i < matches.size(); ++i) {
        QString era = matches[i].era;
        if (era.isEmpty() && i + 1 < matches.size())
            era = matches[i + 1].era;
        const bool before = era == QLatin1String("BC") || era == QLatin1String("BCE");
        out << (before ? -matches[i].year : matches[i].year);
    }
    return out;
}

std::optional<int> firstParsedTimelineYear(const std::optional<QString>& text)
{
    // First in the order of the text, not the earliest year.
    const auto years = parsedTimelineYears(text);
    return years.isEmpty() ? std::nullopt : std::optional<int>(years.first());
}

std::optional<int> lastParsedTimelineYear(const std::optional<QString>& text)
{
    const auto years = parsedTimelineYears(text);
    return years.isEmpty() ? std::nullopt : std::optional<int>(years.last());
}

std::optional<QString> timelineDateRangeLinkForEntity(const HistoricalMapEntity& entity)
{
    // Each end falls back to the representative year and then to the opposite end, so one known
    // year fills both: an entity with only an end year of -931 links to the range -931 to -931. It
    // follows that the date label below is parsed only when the entity has none of the three
    // years.
    auto start = entity.startYear ? entity.startYear : entity.representativeYear ? entity.representativeYear : entity.endYear;
    auto end = entity.endYear ? entity.endYear : entity.representativeYear ? entity.representativeYear : entity.startYear;
    if (!start)
        start = firstParsedTimelineYear(entity.dateLabel);
    if (!end)
        end = lastParsedTimelineYear(entity.dateLabel);
    // Reached when the entity has no years and its label names none either, as with "10th century
    // BC".
    if (!start || !end)
        return std::nullopt;
    return map_links::timelineDateRangeLink(*start, *end, entity.id);
}

std::optional<QString> lifeFactText(std::optional<int> yearStart, std::optional<int> yearEnd,
                                    const std::optional<QString>& dateLabel, bool approximate)
{
    // A date label that is not blank is returned as it stands, without trimming and without the
    // "c. " prefix, even when the fact is approximate.
    if (dateLabel && !dateLabel->trimmed().isEmpty())
        return dateLabel;
    if (!yearStart && !yearEnd)
        return std::nullopt;
    // Equal ends are written as one year, so a birth from -1010 to -1010 does not read as a range.
    const QString years = yearStart && yearEnd && *yearStart == *yearEnd
                              ? map_year_labels::formatYear(*yearStart)
                              : map_year_labels::dateLineFromYears(yearStart, yearEnd);
    return approximate ? QStringLiteral("c. ") + years : years;
}

std::optional<QString> timelineDateRangeLinkForLifeFact(const HistoricalMapEntity& person, std::optional<int> yearStart,
                                                        std::optional<int> yearEnd, const std::optional<QString>& dateLabel)
{
    // Works as the entity's link does but has no representative year to fall back on. The link
    // carries the person's id, since a birth or death is no entity of its own here.
    auto start = yearStart ? yearStart : yearEnd;
    auto end = yearEnd ? yearEnd : yearStart;
    if (!start)
        start = firstParsedTimelineYear(dateLabel);
    if (!end)
        end = lastParsedTimelineYear(dateLabel);
    if (!start || !end)
        return std::nullopt;
    return map_links::timelineDateRangeLink(*start, *end, person.id);
}

// ---- claims ----

bool isTimelineClaim(const HistoricalEntityClaim& claim)
{
    static const QSet<QString> types{QStringLiteral("date"), QStringLiteral("birth_date"), QStringLiteral("death_date"),
                                     QStringLiteral("written_date")};
    return types.contains(claim.claimType);
}

bool isLocationClaim(const HistoricalEntityClaim& claim)
{
    static const QSet<QString> types{QStringLiteral("coordinate"), QStringLiteral("feature"), QStringLiteral("location")};
    return types.contains(claim.claimType);
}

bool isGeneratedClaimText(const std::optional<QString>& text)
{
    // Anchored at both ends, so that only a text that is wholly the placeholder matches; a real
    // description that merely mentions Theographic is kept.
    static const QRegularExpression pattern(
        QStringLiteral("^Theographic\\s+\\w+\\s+with\\s+[0-9]+\\s+Bible reference\\(s\\)\\.?$"), kNoCase | kUnicode);
    const QString t = text.value_or(QString()).trimmed();
    return !t.isEmpty() && pattern.match(t).hasMatch();
}

std::vector<HistoricalEntityClaim> descriptionClaimsFrom(const std::vector<HistoricalEntityClaim>& claims)
{
    std::vector<HistoricalEntityClaim> out;
    for (const auto& c : claims) {
        // Either value being a placeholder is enough to drop the claim, whatever the other one
        // says.
        if (isDescriptionClaim(c) && !isGeneratedClaimText(c.textValue) && !isGeneratedClaimText(c.structuredValue))
            out.push_back(c);
    }
    return out;
}

QStringList claimTextValues(const std::vector<HistoricalEntityClaim>& claims)
{
    QStringList out;
    for (const auto& c : claims) {
        const QString text = claimText(c);
        // Blanks are trimmed for the test only; the text goes out as it was stored.
        if (!text.trimmed().isEmpty())
            out << text;
    }
    return out;
}

QString cleanClaimLabel(const QString& text)
{
    // Only a leading word is removed: "Theographic birth date" becomes "birth date", while the
    // same word further on stays. The copy is needed because remove() edits the string in place.
    static const QRegularExpression leading(QStringLiteral("^\\s*theographic\\s*"), kNoCase | kUnicode);
    return QString(text).remove(leading).trimmed();
}

bool hasChronologyDecisionLabel(const HistoricalEntityClaim& claim)
{
    // A label that starts with "alternative" or "preferred", in either case, marks a choice
    // between chronologies. Such a claim is exempt from the duplicate test and keeps its own label
    // in claimLineParts, so this prefix governs both.
    if (!claim.displayLabel)
        return false;
    const QString label = claim.displayLabel->toLower();
    return label.startsWith(QLatin1String("alternative")) || label.startsWith(QLatin1String("preferred"));
}

QString normalizeTimelineText(const QString& text)
{
    static const QRegularExpression circa(QStringLiteral("\\bcirca\\b|\\bc\\."), kUnicode);
    static const QRegularExpression punctuation(QStringLiteral("[\\W_]+"), kUnicode);
    static const QRegularExpression blanks(QStringLiteral("\\s+"), kUnicode);
    // The order matters. The text is lowered first because the circa pattern is case-sensitive,
    // and circa is replaced before the punctuation because "c." is recognised by its dot. "C.
    // 1010–970 BC" becomes "c. 1010–970 bc", then "c 1010–970 bc", then "c 1010 970 bc".
    QString t = text.toLower();
    t.replace(circa, QStringLiteral("c"));
    t.replace(punctuation, QStringLiteral(" "));
    t.replace(blanks, QStringLiteral(" "));
    return t.trimmed();
}

// True when a claim tells nothing beyond the entity's own dates, judged first by text and then by
// years. The entity's date text must already have gone through normalizeTimelineText, as it is
// compared with a normalised claim text.
bool isDuplicateTimelineClaim(const HistoricalEntityClaim& claim, const QString& entityDateText,
                              const QSet<int>& entityYears)
{
    if (hasChronologyDecisionLabel(claim))
        return false;
    const QString text = claimText(claim);
    const QString normalized = normalizeTimelineText(text);
    // A claim with no letters or digits in its text has nothing to show, so it is treated as a
    // duplicate and falls away.
    if (normalized.isEmpty())
        return true;
    // Containment counts in both directions: "1010" is a duplicate of "c 1010 970 bc". The
    // emptiness check comes first because each string contains the empty one, so an undated entity
    // would otherwise lose all its timeline claims.
    if (!entityDateText.isEmpty()
        && (entityDateText == normalized || entityDateText.contains(normalized) || normalized.contains(entityDateText)))
        return true;
    const QList<int> years = parsedTimelineYears(text);
    // Without years on both sides there is nothing to compare and the claim stays. The check also
    // matters because all_of is true for an empty list.
    if (years.isEmpty() || entityYears.isEmpty())
        return false;
    // One new year is enough to keep the claim. Against the years -1010 and -970, a claim of
    // "1010-965 BC" stays because of -965, while one that names only 970 BC goes.
    return std::all_of(years.begin(), years.end(), [&](int y) { return entityYears.contains(y); });
}

std::vector<HistoricalEntityClaim> visibleTimelineClaimsForDetails(const HistoricalMapEntity& entity,
                                                                   const std::vector<HistoricalEntityClaim>& timelineClaims)
{
    if (timelineClaims.empty())
        return {};
    QSet<int> years;
    for (const auto& y : {entity.startYear, entity.endYear, entity.representativeYear}) {
        if (y)
            years.insert(*y);
    }
    // The label may name years that the three fields lack, so both sources go into the set.
    for (int y : parsedTimelineYears(entity.dateLabel))
        years.insert(y);
    // Compared with the same date line that map_year_labels writes for the entity, in normalised
    // form, as isDuplicateTimelineClaim expects.
    const QString dateText = normalizeTimelineText(map_year_labels::dateLine(entity));
    std::vector<HistoricalEntityClaim> out;
    for (const auto& c : timelineClaims) {
        if (!isDuplicateTimelineClaim(c, dateText, years))
            out.push_back(c);
    }
    return out;
}

bool hasMeaningfulAlternateClaimText(const HistoricalEntityClaim& claim)
{
    const QString text = claimText(claim).trimmed();
    if (text.isEmpty() || isGeneratedClaimText(text))
        return false;
    // A text that opens with a brace or bracket is taken for serialised data rather than words to
    // read.
    if (text.startsWith(QLatin1Char('{')) || text.startsWith(QLatin1Char('[')))
        return false;
    const QString form = claimForm(text);
    // A text that only repeats the claim's type or label says nothing new. With type
    // "birth_place", the text "Theographic Birth Place" has the form "birth place" and is refused.
    return form != claimForm(claim.claimType) && form != claimForm(claim.displayLabel.value_or(claim.claimType));
}

ClaimSections claimSectionsFor(const HistoricalMapEntity& entity, bool isPerson,
                               const std::vector<HistoricalEntityClaim>& claims)
{
    // Ids of the claims that may not appear as evidence or alternates. The set must be complete
    // before the last loop reads it, and it works by id, so claims that share an id are left out
    // together.
    QSet<QString> excluded;
    for (const auto& c : descriptionClaimsFrom(claims))
        excluded.insert(c.claimId);
    std::vector<HistoricalEntityClaim> timeline;
    for (const auto& c : claims) {
        if (isTimelineClaim(c)) {
            timeline.push_back(c);
            // Excluded even if visibleTimelineClaimsForDetails later drops it, so that a date
            // hidden as a duplicate does not come back as evidence.
            excluded.insert(c.claimId);
        }
        // Birth and death places are held back for a person only; for other entities they stay
        // ordinary claims.
        if (isLocationClaim(c) || (isPerson && isPersonPlaceClaim(c)))
            excluded.insert(c.claimId);
    }
    ClaimSections out;
    out.timeline = visibleTimelineClaimsForDetails(entity, timeline);
    for (const auto& c : claims) {
        if (excluded.contains(c.claimId))
            continue;
        if (c.isDefault) {
            // The limit sits inside the default branch, so a ninth default claim is dropped and
            // does not slip into the alternates.
            if (out.evidence.size() < 8)
                out.evidence.push_back(c);
        } else if (hasMeaningfulAlternateClaimText(c)) {
            out.alternates.push_back(c);
        }
    }
    return out;
}

ClaimLineParts claimLineParts(const HistoricalEntityClaim& claim)
{
    ClaimLineParts out;
    // The label depends on the kind of claim. A description has none; a date claim without a
    // chronology label has none when it is the default and "Alternative" when it is not; the
    // others show their display label, or their type if that is absent.
    const bool timeline = isTimelineClaim(claim);
    if (isDescriptionClaim(claim))
        out.label.clear();
    else if (!timeline || hasChronologyDecisionLabel(claim))
        out.label = cleanClaimLabel(claim.displayLabel.value_or(claim.claimType));
    else
        out.label = claim.isDefault ? QString() : QStringLiteral("Alternative");
    // The display label of a claim's location, when there is one, is shown in place of the claim's
    // own text.
    const auto location = claim.locationClaim();
    if (location && location->displayLabel)
        out.value = *location->displayLabel;
    else
        out.value = claimText(claim);
    // Precision and scope are joined from whichever is present, so no stray dash appears when one
    // is missing. Date claims get no detail.
    if (!timeline && location) {
        QStringList parts;
        for (const auto& p : {location->precision, location->locationScope}) {
            if (present(p))
                parts << *p;
        }
        out.detail = parts.join(QStringLiteral(" - "));
    }
    return out;
}

// ---- references ----

int canonicalBookOrder(const QString& bookCode)
{
    // A code's rank is its place in this list, from GEN at 0 through MAT at 39 to REV at 65.
    // Moving or inserting a code shifts all those after it.
    static const QHash<QString, int> ranks = [] {
        static const char* const codes[] = {
            "GEN", "EXO", "LEV", "NUM", "DEU", "JOS", "JDG", "1SA", "2SA", "1KI", "2KI", "ISA", "JER", "EZK",
            "HOS", "JOL", "AMO", "OBA", "JON", "MIC", "NAM", "HAB", "ZEP", "HAG", "ZEC", "MAL", "PSA", "PRO",
            "JOB", "SNG", "RUT", "LAM", "ECC", "EST", "DAN", "EZR", "NEH", "1CH", "2CH", "MAT", "MRK", "LUK",
            "JHN", "ACT", "ROM", "1CO", "2CO", "GAL", "EPH", "PHP", "COL", "1TH", "2TH", "1TI", "2TI", "TIT",
            "PHM", "HEB", "JAS", "1PE", "2PE", "1JN", "2JN", "3JN", "JUD", "REV"};
        QHash<QString, int> out;
        int rank = 0;
        for (const char* code : codes)
            out.insert(QString::fromLatin1(code), rank++);
        return out;
    }();
    // The lookup ignores case. Unknown codes share the rank 1000, which puts them after REV.
    return ranks.value(bookCode.toUpper(), 1000);
}

std::vector<HistoricalEntityReference> uniqueSortedReferences(const std::vector<HistoricalEntityReference>& references)
{
    std::vector<HistoricalEntityReference> out;
    QSet<QString> seen;
    for (const auto& r : references) {
        // The separators keep chapter 1 verse 12 apart from chapter 11 verse 2, and upper case
        // makes "Gen" and "GEN" one book.
        const QString key = r.bookCode.toUpper() + QLatin1Char(':') + QString::number(r.chapter) + QLatin1Char(':')
                            + QString::number(r.verse);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        out.push_back(r);
    }
    // Listed books have distinct ranks and repeated verses are already gone, so the comparison by
    // text decides only between unknown books, which share one rank.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        const int ra = canonicalBookOrder(a.bookCode), rb = canonicalBookOrder(b.bookCode);
        if (ra != rb)
            return ra < rb;
        if (a.chapter != b.chapter)
            return a.chapter < b.chapter;
        if (a.verse != b.verse)
            return a.verse < b.verse;
        return referenceText(a) < referenceText(b);
    });
    return out;
}

std::vector<DisplayBibleReference> compactSequentialReferences(const std::vector<HistoricalEntityReference>& references)
{
    // Runs are found by comparing neighbours, so the list must be sorted and free of repeats; a
    // repeated verse would break a run.
    const auto sorted = uniqueSortedReferences(references);
    std::vector<DisplayBibleReference> out;
    const auto closeRun = [&](size_t from, size_t to) {   // [from, to)
        // Two verses stay two chips. Verses 1, 2, 3 and 5 of a chapter give one chip for 1 to 3
        // and one for 5, and the folded chip opens the link of its first verse.
        if (to - from >= 3) {
            out.push_back({sorted[from].appLink,
                           referenceText(sorted[from]) + QStringLiteral(" – ") + referenceText(sorted[to - 1])});
            return;
        }
        for (size_t i = from; i < to; ++i)
            out.push_back({sorted[i].appLink, referenceText(sorted[i])});
    };
    size_t runStart = 0;
    // Runs one step past the end so that the last run is closed too; the bounds check stands first
    // in the condition so that this step reads no element. An empty list skips the loop.
    for (size_t i = 1; i <= sorted.size(); ++i) {
        const bool continues = i < sorted.size()
                               && sorted[i].bookCode.compare(sorted[i - 1].bookCode, Qt::CaseInsensitive) == 0
                               && sorted[i].chapter == sorted[i - 1].chapter
                               && sorted[i].verse == sorted[i - 1].verse + 1;
        if (!continues) {
            if (i > runStart)
                closeRun(runStart, i);
            runStart = i;
        }
    }
    return out;
}

// ---- people, events and related entities ----

QString humanizeRelationship(const QString& text)
{
    static const QRegularExpression separators(QStringLiteral("[_-]+"));
    QStringList parts;
    // Only the first letter of each part is changed and the rest keeps its case. Empty parts are
    // skipped, so leading or doubled separators leave no extra blanks.
    for (const QString& part : text.split(separators, Qt::SkipEmptyParts))
        parts << part.left(1).toUpper() + part.mid(1);
    return parts.join(QLatin1Char(' '));
}

std::optional<QString> displayParticipantRole(const std::optional<QString>& role)
{
    const QString r = role.value_or(QString()).trimmed();
    const QString lower = r.toLower();
    // A bare "participant" tells the reader nothing that the list of participants does not, so it
    // is shown as no role.
    if (r.isEmpty() || lower == QLatin1String("participant") || lower == QLatin1String("participants"))
        return std::nullopt;
    return humanizeRelationship(r);
}

std::optional<QString> displayEventNote(const std::optional<QString>& note)
{
    const QString n = note.value_or(QString()).trimmed();
    const QString lower = n.toLower();
    // The import's stock sentence is dropped with or without its full stop; other notes are
    // returned trimmed.
    if (n.isEmpty() || lower == QLatin1String("theographic explicit event participant.")
        || lower == QLatin1String("theographic explicit event participant"))
        return std::nullopt;
    return n;
}

QString normalizeDescriptionText(const QString& text)
{
    static const QRegularExpression punctuation(QStringLiteral("[\\W_]+"), kUnicode);
    static const QRegularExpression blanks(QStringLiteral("\\s+"), kUnicode);
    QString t = text.toLower();
    t.replace(punctuation, QStringLiteral(" "));
    t.replace(blanks, QStringLiteral(" "));
    return t.trimmed();
}

bool isDuplicateDescriptionText(const QString& a, const QString& b)
{
    const QString x = normalizeDescriptionText(a), y = normalizeDescriptionText(b);
    // The empty text is contained in each text, so without this check a missing description would
    // count as a repeat of any other.
    if (x.isEmpty() || y.isEmpty())
        return false;
    // Containment is by characters, in either direction, so a short text found inside a longer one
    // counts as a duplicate of it.
    return x == y || x.contains(y) || y.contains(x);
}

// Names the relative as seen from the viewed person. A "father" record says that the object is the
// subject's father: viewed from the subject the relative is "Father", viewed from the object it is
// "Child". The type must come trimmed and in lower case, as familyLinkFor passes it; types not
// listed are humanised.
QString relativeFamilyLabel(const QString& relationshipType, bool personIsSubject)
{
    if (relationshipType == QLatin1String("father"))
        return personIsSubject ? QStringLiteral("Father") : QStringLiteral("Child");
    if (relationshipType == QLatin1String("mother"))
        return personIsSubject ? QStringLiteral("Mother") : QStringLiteral("Child");
    if (relationshipType == QLatin1String("child"))
        return personIsSubject ? QStringLiteral("Child") : QStringLiteral("Parent");
    if (relationshipType == QLatin1String("partner"))
        return QStringLiteral("Partner");
    if (relationshipType == QLatin1String("sibling"))
        return QStringLiteral("Sibling");
    if (relationshipType == QLatin1String("half_sibling_same_father")
        || relationshipType == QLatin1String("half_sibling_same_mother"))
        return QStringLiteral("Half sibling");
    return humanizeRelationship(relationshipType);
}

int familyRelationshipPriority(const QString& relationLabel)
{
    // The keys must match the labels of relativeFamilyLabel letter for letter, "Half sibling" with
    // its small s included. A label that is not found ranks 9, after all of these.
    static const QHash<QString, int> priorities{
        {QStringLiteral("Father"), 0}, {QStringLiteral("Mother"), 1},  {QStringLiteral("Parent"), 2},
        {QStringLiteral("Partner"), 3}, {QStringLiteral("Child"), 4},  {QStringLiteral("Sibling"), 5},
        {QStringLiteral("Half sibling"), 6}};
    return priorities.value(relationLabel, 9);
}

std::optional<FamilyLink> familyLinkFor(const QString& personId, const HistoricalPersonRelationship& relationship)
{
    const bool subject = relationship.subjectPersonId == personId;
    // A relationship that has the person on neither side gives no link.
    if (!subject && relationship.objectPersonId != personId)
        return std::nullopt;
    FamilyLink link;
    link.relationLabel = relativeFamilyLabel(relationship.relationshipType.trimmed().toLower(), subject);
    link.personId = subject ? relationship.objectPersonId : relationship.subjectPersonId;
    // The label is taken from the same side as the id, the one opposite the viewed person, and the
    // id itself serves as the name when the label is missing.
    const auto& label = subject ? relationship.objectLabel : relationship.subjectLabel;
    link.name = present(label) ? *label : link.personId;
    link.priority = familyRelationshipPriority(link.relationLabel);
    link.sortOrder = relationship.sortOrder;
    return link;
}

std::vector<FamilyLink> familyLinksFor(const HistoricalPersonProfile& profile)
{
    std::vector<FamilyLink> kept;
    // Maps a relative's id to a position in kept. Positions are stored rather than pointers
    // because push_back may move the elements.
    QHash<QString, size_t> byRelative;
    for (const auto& relationship : profile.relationships) {
        const auto link = familyLinkFor(profile.person.id, relationship);
        if (!link)
            continue;
        const auto it = byRelative.constFind(link->personId);
        if (it == byRelative.constEnd()) {
            byRelative.insert(link->personId, kept.size());
            kept.push_back(*link);
            continue;
        }
        FamilyLink& old = kept[*it];
        // Lower priority wins, then lower sort order, then the shorter label; on a full tie the
        // earlier link stays. A relative recorded as sibling (5) and again as partner (3) ends up
        // as partner.
        const bool closer =
            link->priority < old.priority
            || (link->priority == old.priority
                && (link->sortOrder < old.sortOrder
                    || (link->sortOrder == old.sortOrder && link->relationLabel.size() < old.relationLabel.size())));
        // Overwritten in place, so the stored position remains right.
        if (closer)
            old = *link;
    }
    // Sorting has to wait until the merging is done, since it makes the positions in byRelative
    // meaningless.
    std::stable_sort(kept.begin(), kept.end(), [](const FamilyLink& a, const FamilyLink& b) {
        if (a.priority != b.priority)
            return a.priority < b.priority;
        if (a.sortOrder != b.sortOrder)
            return a.sortOrder < b.sortOrder;
        return a.name < b.name;
    });
    return kept;
}

QString relatedEntityChipLabel(const HistoricalRelatedEntity& entity)
{
    if (!present(entity.dateLabel))
        return entity.label;
    // With the label "David" and the date label "1010 BC" the chip reads "David (1010 BC)".
    return entity.label + QStringLiteral(" (") + *entity.dateLabel + QLatin1Char(')');
}

QString relatedEntityTooltip(const HistoricalRelatedEntity& entity)
{
    QStringList parts;
    const QString relation = humanizeRelationship(entity.relationshipType);
    if (!relation.isEmpty())
        parts << relation;
    if (present(entity.dateLabel))
        parts << *entity.dateLabel;
    if (present(entity.summary))
        parts << *entity.summary;
    return parts.join(QStringLiteral(" - "));
}

} // namespace zyv::map_detail_rules
