#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace zyv {

// Where an accent's mark is written on a word.
enum class DizoVizMarkPlacement {
    medial,        // inside the word
    prePositive,   // after the first letter and its points
    postPositive,  // after the last letter
    sofPassuk,     // the verse-end sign
};

// "DizoVizMarkPlacement.medial" …
QString toString(DizoVizMarkPlacement placement);

// One cantillation accent of the prose system: its names, the character(s) that write it in Bible
// text, its rank (1 to 5) and where the mark sits.
struct DizoVizMark {
    QString id;
    QString hebrewName;    // pointed, without its own accent
    QString markedName;    // with its own mark(s) in place
    QString englishName;
    QString marks;         // one code point; two for "shene-pashtin"
    int level = 1;
    DizoVizMarkPlacement placement = DizoVizMarkPlacement::medial;

    // This accent's Hebrew name written with the mark of `other`, placed where `other` belongs.
    QString displayNameWithReplacement(const DizoVizMark& other) const;

    // The steps of the above, public for their tests. Positions are UTF-16 units.
    struct MarkRemoval {
        QString text;
        std::optional<qsizetype> insertionIndex;   // where the first removed mark stood
    };
    MarkRemoval displayNameWithOwnMarksRemoved() const;
    QString insertMedial(const QString& text, const QString& inserted, std::optional<qsizetype> index) const;
    static qsizetype medialFallbackInsertionIndex(const QString& text);
    static QString insertPrePositive(const QString& text, const QString& inserted);
    static qsizetype prePositiveInsertionIndex(const QString& text);
    static QString insertPostPositive(const QString& text, const QString& inserted);
    QString withSofPassuk(const QString& text, std::optional<qsizetype> index) const;

    bool operator==(const DizoVizMark& other) const { return id == other.id; }
};

// The 27 accents in their fixed order: the order breaks ties in accent detection and is the order
// in which the games filter the table.
const std::vector<DizoVizMark>& dizoVizMarks();

// The registry's name in scoring records.
inline const QString kDizoVizMarksRegistryId = QStringLiteral("dizo-viz-marks-v1");

// The registry row with that id, or null.
const DizoVizMark* dizoVizMarkById(const QString& id);

// The code points of a text, surrogate pairs decoded.
std::vector<char32_t> dizoVizCodePoints(const QString& text);

} // namespace zyv
