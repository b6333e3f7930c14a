#pragma once

#include "english_sources.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace zyv::corpus {

// One original word's share of an English verse.
struct WordAlignment {
    QString fragment;    // the chunk of its run; empty when the English has nothing for it
    QString rendering;   // the tagged English that renders this word itself (for glosses)
    bool anchored = false;   // a token tagged with its key is anchored to it
    bool covered = false;    // its chunk holds a token tagged with its key (its own or its run's)
    bool ownChunk = false;   // its run is this word alone, with English in it
};

// Cuts an English verse into consecutive chunks, one per run of consecutive original words
// (a monotone phrase alignment). A tagged token anchors to a word of its key, chosen by
// relative position and word order (a token whose only candidates lie far back is taken as
// a noisy tag and left free); `other`, the same verse in the other English version, lends
// its tags to words both versions share. Where the English order crosses the original order
// the crossing words form one run and share its chunk; untagged text joins a neighbouring
// chunk (after a comma or full stop the next one, object pronouns the previous one).
// The chunks joined in word order, a repeated chunk once, give the verse text.
// `noisyTags`: the text tags its words one by one and often tags a function word ("and",
// "the") with a neighbour's key (the WEB module); such tags weigh less.
std::vector<WordAlignment> alignVerse(const std::vector<QString>& wordKeys, const EnglishVerse& verse,
                                      const EnglishVerse* other = nullptr, bool noisyTags = false);

} // namespace zyv::corpus
