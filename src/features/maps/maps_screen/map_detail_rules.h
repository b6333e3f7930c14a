#pragma once

#include "core/maps/map_detail_records.h"
#include "core/maps/map_query_records.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace zyv::map_detail_rules {

// ---- title and dates ----

// "person", "event", "period", "route"; a region's or place's own kind trimmed when not blank,
// else "region" or "place".
QString entityHeadlineType(const HistoricalMapEntityRecord& entity);
// The years a date label names, in order: "1000-931 BC" gives -1000, -931; an era word after a
// number applies to the numbers before it that have none. A number followed at once by st, nd, rd
// or th ("10th century BC") is an ordinal, not a year.
QList<int> parsedTimelineYears(const std::optional<QString>& text);
std::optional<int> firstParsedTimelineYear(const std::optional<QString>& text);
std::optional<int> lastParsedTimelineYear(const std::optional<QString>& text);
// The timeline range link of the entity's years, else of its date label; none without both ends.
std::optional<QString> timelineDateRangeLinkForEntity(const HistoricalMapEntity& entity);
std::optional<QString> timelineDateRangeLinkForLifeFact(const HistoricalMapEntity& person, std::optional<int> yearStart,
                                                        std::optional<int> yearEnd,
                                                        const std::optional<QString>& dateLabel);
// A birth or death as the card writes it: its date label, else its years ("c. 1010 BC",
// "1040 BC-1030 BC"); none when it has neither.
std::optional<QString> lifeFactText(std::optional<int> yearStart, std::optional<int> yearEnd,
                                    const std::optional<QString>& dateLabel, bool approximate);

// ---- claims ----

bool isTimelineClaim(const HistoricalEntityClaim& claim);
bool isLocationClaim(const HistoricalEntityClaim& claim);
// An import placeholder such as "Theographic place with 12 Bible reference(s)."
bool isGeneratedClaimText(const std::optional<QString>& text);
std::vector<HistoricalEntityClaim> descriptionClaimsFrom(const std::vector<HistoricalEntityClaim>& claims);
// Each claim's text value, else its structured value; absent and blank ones dropped, not trimmed.
QStringList claimTextValues(const std::vector<HistoricalEntityClaim>& claims);
QString cleanClaimLabel(const QString& text);
bool hasChronologyDecisionLabel(const HistoricalEntityClaim& claim);
// Lower case, "circa" and "c." as "c", punctuation and underscores as single blanks, trimmed.
QString normalizeTimelineText(const QString& text);
bool isDuplicateTimelineClaim(const HistoricalEntityClaim& claim, const QString& entityDateText,
                              const QSet<int>& entityYears);
// The timeline claims that add something to the entity's own dates.
std::vector<HistoricalEntityClaim> visibleTimelineClaimsForDetails(const HistoricalMapEntity& entity,
                                                                   const std::vector<HistoricalEntityClaim>& timelineClaims);
bool hasMeaningfulAlternateClaimText(const HistoricalEntityClaim& claim);

// The claims of the two claim sections, in claim order.
struct ClaimSections {
    std::vector<HistoricalEntityClaim> timeline;     // visible timeline claims
    std::vector<HistoricalEntityClaim> evidence;     // at most eight default claims
    std::vector<HistoricalEntityClaim> alternates;   // non-default claims that say something
};
ClaimSections claimSectionsFor(const HistoricalMapEntity& entity, bool isPerson,
                               const std::vector<HistoricalEntityClaim>& claims);

// One claim line: a label, a value and a detail, each possibly empty.
struct ClaimLineParts {
    QString label;
    QString value;
    QString detail;
};
ClaimLineParts claimLineParts(const HistoricalEntityClaim& claim);

// ---- references ----

struct DisplayBibleReference {
    QString appLink;
    QString text;
    bool operator==(const DisplayBibleReference&) const = default;
};

// The rank of a book code in the order of the Hebrew canon, then the New Testament; 1000 otherwise.
int canonicalBookOrder(const QString& bookCode);
// The first reference of each book, chapter and verse, sorted by book rank, chapter, verse, text.
std::vector<HistoricalEntityReference> uniqueSortedReferences(const std::vector<HistoricalEntityReference>& references);
// Runs of three or more consecutive verses of one chapter folded into one "first – last" chip.
std::vector<DisplayBibleReference> compactSequentialReferences(const std::vector<HistoricalEntityReference>& references);

// ---- people, events and related entities ----

// The items in order, the first of each key (trimmed, lower case); items with an empty key dropped.
template <typename T>
std::vector<T> uniqueBy(const std::vector<T>& items, const std::function<QString(const T&)>& key)
{
    std::vector<T> out;
    QSet<QString> seen;
    for (const auto& item : items) {
        const QString k = key(item).trimmed().toLower();
        if (k.isEmpty() || seen.contains(k))
            continue;
        seen.insert(k);
        out.push_back(item);
    }
    return out;
}

// half_brother → Half Brother.
QString humanizeRelationship(const QString& text);
std::optional<QString> displayParticipantRole(const std::optional<QString>& role);
std::optional<QString> displayEventNote(const std::optional<QString>& note);
QString normalizeDescriptionText(const QString& text);
bool isDuplicateDescriptionText(const QString& a, const QString& b);

struct FamilyLink {
    QString personId;
    QString name;
    QString relationLabel;
    int priority = 9;
    int sortOrder = 0;
};
QString relativeFamilyLabel(const QString& relationshipType, bool personIsSubject);
int familyRelationshipPriority(const QString& relationLabel);
std::optional<FamilyLink> familyLinkFor(const QString& personId, const HistoricalPersonRelationship& relationship);
// One link per relative, the closest relation kept, ordered by priority, sort order and name.
std::vector<FamilyLink> familyLinksFor(const HistoricalPersonProfile& profile);

// The label of a related entity's chip, with its date label in parentheses when it has one.
QString relatedEntityChipLabel(const HistoricalRelatedEntity& entity);
// The relationship humanised, the date label and the summary, those not empty, joined with " - ".
QString relatedEntityTooltip(const HistoricalRelatedEntity& entity);

} // namespace zyv::map_detail_rules
