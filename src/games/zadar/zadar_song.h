#pragma once

#include "platform/errors/user_facing_error.h"
#include "platform/json/json.h"
#include "platform/time/utc_time.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace zyv {

// A failure of the song pack itself: a wrong kind, a missing song file, a failed lookup.
class ZadarSongPackException : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

// A pack file whose shape is not the pack format's ("Expected songs to be a JSON array.").
class ZadarFormatError : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

// A number key holding something no integer stands for.
class ZadarTypeError : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

enum class ZadarSongLanguage { hebrew, aramaic, greek, english };
enum class ZadarTextDirection { ltr, rtl };

QString toWireId(ZadarSongLanguage language);
QString toWireId(ZadarTextDirection direction);
// Trimmed and lower-cased; anything unknown is Hebrew, respectively left to right.
ZadarSongLanguage zadarSongLanguageFromId(const QString& id);
ZadarTextDirection zadarTextDirectionFromId(const QString& id);

struct ZadarWord {
    QString wordId;
    int64_t index = 0;
    QString text;
    QString normalized;
    int64_t startMs = 0;   // sounding from here (inclusive)
    int64_t endMs = 0;     // to here (exclusive)
    bool challengeEligible = false;

    static ZadarWord fromJson(const json& map);
    json toJson() const;
};

struct ZadarLine {
    QString lineId;
    int64_t order = 0;
    int64_t startMs = 0;
    int64_t endMs = 0;
    std::vector<ZadarWord> words;

    json toJson() const;
};

struct ZadarAudio {
    QString file;
    int64_t durationMs = 0;
    QString checksum;
    QString mimeType;

    static ZadarAudio fromJson(const json& map);
    json toJson() const;
};

struct ZadarSongReference {
    QString kind;
    QString ref;
    QString label;
    QString link;
    json range = json::object();   // an object, empty when the file's value is none
    QString note;
    QString approvedSuggestionId;

    // The link when it is not blank, else the plain reference.
    QString openTarget() const;

    static ZadarSongReference fromJson(const json& map);
    json toJson() const;
};

struct ZadarSong {
    int64_t schemaVersion = 0;
    QString songId;
    QString title;
    QString subtitle;
    ZadarSongLanguage language = ZadarSongLanguage::hebrew;
    ZadarTextDirection direction = ZadarTextDirection::ltr;
    QString category;
    QString sourceNote;
    ZadarAudio audio;
    std::vector<ZadarSongReference> references;
    std::vector<ZadarLine> lines;

    // Every word, lines in order and words in order within each line.
    std::vector<ZadarWord> words() const;
    // The word sounding at `positionMs`: the first line holding the position (ends included),
    // and in it the first word sounding; a line without one hands on to the later lines.
    std::optional<ZadarWord> wordAt(int64_t positionMs) const;
    const ZadarLine* lineForWord(const ZadarWord& word) const;

    // The text answers are compared in: decomposed, Hebrew marks, combining marks, direction
    // controls and anything but Hebrew, Greek, ASCII letters, digits and blanks removed, blanks
    // collapsed, trimmed, lower case.
    static QString normalizeText(const QString& text);

    // A song file's document, read as the pack format says; fails with ZadarFormatError or
    // ZadarTypeError.
    static ZadarSong fromJson(const json& doc);
    json toJson() const;
};

// One row of the manifest's song list.
struct ZadarSongPackEntry {
    QString songId;
    QString title;
    QString category;
    QString manifest;   // the song file, relative to the pack folder
    QString audio;      // the audio file, relative to the pack folder

    static ZadarSongPackEntry fromJson(const json& map);
};

struct ZadarSongPack {
    QString rootPath;
    std::optional<UtcTime> generatedAt;
    std::vector<ZadarSongPackEntry> songs;

    // "manifest.json"'s document as the pack in `rootPath`.
    static ZadarSongPack fromManifest(const json& manifest, const QString& rootPath);
};

namespace zadar_json {
// A present number key truncated toward zero; absent gives `fallback`; anything else fails.
int64_t integer(const json& map, const char* key, int64_t fallback = 0);
const json& expectObject(const json& value, const QString& name);
const json& expectArray(const json& value, const QString& name);
} // namespace zadar_json

} // namespace zyv
