#pragma once

#include "core/links/app_link.h"
#include "core/links/app_link_route_target.h"

#include <optional>

namespace zyv {

// Turns a link into the route that opens it. Pure and stateless: it is also the one test of
// whether a link is supported (stores and validators ask it). Needs no database.
class AppLinkResolver {
public:
    static const AppLinkResolver& instance();

    std::optional<AppLinkRouteTarget> resolve(const QString& text) const;
    std::optional<AppLinkRouteTarget> resolveLink(const AppLink& link) const;
};

// The first route and its page: "/read" for verse and word links, and so on.
namespace routes {
inline const QString root = QStringLiteral("/");
inline const QString read = QStringLiteral("/read");
inline const QString maps = QStringLiteral("/maps");
inline const QString play = QStringLiteral("/play");
inline const QString home = QStringLiteral("/home");
inline const QString learn = QStringLiteral("/learn");
inline const QString discuss = QStringLiteral("/discuss");
inline const QString admin = QStringLiteral("/admin");
inline const QString game = QStringLiteral("/game");
inline const QString studyScope = QStringLiteral("/study-scope");
inline const QString vocabDecks = QStringLiteral("/vocab-decks");
inline const QString placementTest = QStringLiteral("/placement-test");
inline const QString lexicon = QStringLiteral("/lexicon");
inline const QString formsExplorer = QStringLiteral("/forms-explorer");
inline const QString settings = QStringLiteral("/settings");
inline const QString updates = QStringLiteral("/updates");
inline const QString audio = QStringLiteral("/audio");
} // namespace routes

} // namespace zyv
