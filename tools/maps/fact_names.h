#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

namespace zyv::mapsbuild {

// The names of an entity as the builder looks for them in a lexicon entry or a verse: the words of
// its label and English aliases, folded (accents off, æ as ae, lower case), without the words that
// say what kind of thing it is ("Mount", "River", "Sea of"), and each name of several words also
// written as one ("Beth-El" and "Bethel").
QSet<QString> entityNameTokens(const QString& label, const QStringList& aliases);

// Whether an English text (a definition, a gloss, a verse) holds one of the names.
bool textNamesEntity(const QString& text, const QSet<QString>& names);

} // namespace zyv::mapsbuild
