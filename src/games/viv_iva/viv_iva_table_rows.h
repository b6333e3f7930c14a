#pragma once

#include <span>

namespace zyv {

// The built-in tables as the table tool writes them (viv_iva_tables.cpp): plain constant rows,
// turned into records once by viv_iva_content.
struct VivIvaSemanticRow {
    const char* id;
    const char* label;
    int kind;                    // VivIvaRelationshipKind
    const char* sceneId;
    const char* family;
    const char* closeContrasts;  // semantic ids joined by ","
};

struct VivIvaSceneRow {
    const char* id;
    int kind;
    int referenceCount;
    const char* referenceStyle;
    const char* cameraAngle;
    const char* path;
};

struct VivIvaMappingRow {
    const char* id;
    int language;                // BiblicalLanguage
    const char* form;
    const char* semanticId;
    const char* gloss;
    int sequence;
    int curriculumLevel;
    const char* lemma;
    const char* governedCase;    // null for Hebrew and Aramaic
};

std::span<const VivIvaSemanticRow> vivIvaSemanticRows();
std::span<const VivIvaSceneRow> vivIvaSceneRows();
std::span<const VivIvaMappingRow> vivIvaMappingRows();

} // namespace zyv
