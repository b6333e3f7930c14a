#pragma once

#include <QString>

namespace zyv {

// Display form of a Greek word: a lower-case sigma that ends a word becomes the final sigma.
// The corpus and the lexicon store the medial form throughout, so every Greek text shown to the
// learner goes through here.
QString displayGreekForm(const QString& text);

} // namespace zyv
