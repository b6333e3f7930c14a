#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace zyv {

struct VerseWord;

// A verse's English text from its words' fragments, in word order. Words that English renders
// together (a run) each carry the run's whole chunk, so a fragment equal to the one kept before
// it is the same chunk again and is left out; fragments are trimmed, blank ones skipped, and
// joined with one blank (white space inside collapsed). The corpus builder checks its verse
// texts with this same rule, for the WEB and the KJV fragments alike.
QString joinedEnglishFragments(const QStringList& fragments);

// The WEB fragments of a verse's words, joined as above.
QString joinedWebFragments(const std::vector<VerseWord>& words);

} // namespace zyv
