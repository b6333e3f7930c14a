#pragma once

#include <QString>

namespace zyv::corpus {

struct MorphologyAssetsReport {
    int profiles = 0;
    int simpleProfiles = 0;   // without exclusions
    int units = 0;
    qsizetype proposalBytes = 0;
    qsizetype censusBytes = 0;
    int records[4] = {};      // real records per census section
};

// DikDuk's pinned scoring assets from a built corpus: the source census
// (v2_morphology_sources.bin), the morphology proposal (v2_morphology_proposal.json) and the
// corpus digest they pin (v2_corpus.sha256), written into `outputDir`.
MorphologyAssetsReport writeMorphologyAssets(const QString& corpusPath, const QString& outputDir);

} // namespace zyv::corpus
