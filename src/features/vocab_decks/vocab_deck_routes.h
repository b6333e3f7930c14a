#pragma once

namespace zyv {

class RouteTable;

// The deck library's page: "/vocab-decks", its argument a deck to select or a shared deck to offer.
void registerVocabDeckRoutes(RouteTable& table);

} // namespace zyv
