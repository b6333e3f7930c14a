#pragma once

#include "models/verse_word.h"
#include "ui/color_contrast.h"

#include <QColor>
#include <QCoroTask>
#include <QHash>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

namespace zyv {

class BibleRepository;

// A colour in the Oklab space.
struct Oklab {
    double L = 0, a = 0, b = 0;
    static Oklab fromColor(const QColor& color);
    // None for a colour outside the sRGB gamut.
    std::optional<QColor> toColor() const;
};

// Five colours from the base colour (band 0) to the full shift towards the target hue (band 4),
// each keeping the base's contrast against the background (capped at 4.5).
std::array<QColor, 5> frequencyGradient(const QColor& base, const QColor& background);

// How often each Strong's key occurs in one corpus, with the five frequency bands per language.
class ReaderVocabulary {
public:
    ReaderVocabulary(QHash<QString, int64_t> counts, QHash<QString, QString> languages);

    // One load per corpus connection, shared by concurrent and later callers; a failed load is
    // forgotten so that the next call queries again.
    static QCoro::Task<std::shared_ptr<const ReaderVocabulary>> load(BibleRepository* repository);
    // Drops every cached load (tests).
    static void clearLoads();

    const QHash<QString, int64_t>& counts() const { return m_counts; }
    const QHash<QString, QString>& languages() const { return m_languages; }
    // The counts summed per Strong's family (sense letters and padding folded away).
    const QHash<QString, int64_t>& familyCounts() const { return m_familyCounts; }

    // 0 (most frequent) to 4 (rarest); none without a count or a language for the key.
    std::optional<int> band(const std::optional<QString>& strongsKey) const;
    // The band's colour of `base` on `background`; gradients are cached per pair.
    static QColor color(const QColor& base, const QColor& background, int band);

    static constexpr int kMaxCachedGradients = 128;
    static qsizetype cachedGradientCount();

private:
    QHash<QString, int64_t> m_counts;
    QHash<QString, QString> m_languages;
    QHash<QString, int64_t> m_familyCounts;
};

// The best example verse for a vocabulary word: short, and with few other rare words.
QCoro::Task<std::optional<VerseReference>> findVocabularyExample(BibleRepository* repository, QString strongsKey);

} // namespace zyv
