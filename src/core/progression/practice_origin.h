#pragma once

#include <QString>

#include <optional>

namespace zyv {

// Where a session's practice material comes from.
enum class PracticeSource { focus, deck, ownContent };

inline QString practiceSourceText(PracticeSource source)
{
    switch (source) {
    case PracticeSource::focus:
        return QStringLiteral("PracticeSource.focus");
    case PracticeSource::deck:
        return QStringLiteral("PracticeSource.deck");
    case PracticeSource::ownContent:
        return QStringLiteral("PracticeSource.ownContent");
    }
    return {};
}

// The origin of a game session; the deck id is set only for deck practice.
struct PracticeOrigin {
    PracticeSource source = PracticeSource::focus;
    std::optional<QString> deckId;

    static PracticeOrigin focusOrigin() { return {}; }
    static PracticeOrigin ownContentOrigin() { return {PracticeSource::ownContent, std::nullopt}; }
    static PracticeOrigin deckOrigin(QString deckId) { return {PracticeSource::deck, std::move(deckId)}; }

    bool operator==(const PracticeOrigin&) const = default;
};

} // namespace zyv
