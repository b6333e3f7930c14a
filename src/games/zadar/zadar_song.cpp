/*
 * Turns the JSON documents of a song pack into plain value types and back, and answers timing and
 * text questions about a loaded song. ZadarSongPack::fromManifest reads the song list, while
 * ZadarSong::fromJson reads one song and builds its lines, words, audio and references from the
 * nested objects. Texts pass through textOf, which limits their length, numbers through
 * zadar_json::integer, and lists are counted before their items are read. A failed check throws,
 * so the caller gets a whole song or pack, or nothing. No state is kept between calls.
 */
#include "games/zadar/zadar_song.h"

#include "features/play/services/game_pack_lookup.h"
#include "platform/records/pack_files.h"

namespace zyv {

namespace {

// Every text a pack gives is capped far above real content: a hostile pack's huge title would
// freeze the window laying it out, or crash it.
QString textOf(const json& map, const char* key, qsizetype limit = packlimits::kNameChars)
{
    const json* value = jsonutil::member(map, key);
    // Measured in UTF-8 bytes before the text is converted, so a huge string is refused without
    // being copied. One UTF-16 unit takes at most three bytes in UTF-8, so four times the limit
    // cannot refuse a text that fits.
    if (value && value->is_string() && qsizetype(value->get_ref<const std::string&>().size()) > 4 * limit)
        throw PackLimitError(QStringLiteral("ZADAR song %1").arg(QLatin1String(key)) +
                             QStringLiteral(" is longer than any pack holds."));
    // An absent key gives an empty text. The converted text is measured again because the byte
    // test is loose: with a limit of 100 it would let 400 ASCII letters through.
    QString text = value ? jsonutil::toQString(*value) : QString();
    requirePackText(text, QStringLiteral("ZADAR song %1").arg(QLatin1String(key)), limit);
    return text;
}

bool inRange(char16_t c, char16_t low, char16_t high)
{
    // Both ends belong to the range.
    return c >= low && c <= high;
}

} // namespace

namespace zadar_json {

int64_t integer(const json& map, const char* key, int64_t fallback)
{
    const json* value = jsonutil::member(map, key);
    if (!value)
        return fallback;
    if (const auto number = gamePackInteger(*value))
        return *number;
    throw ZadarTypeError(QStringLiteral("Expected %1 to be a finite number.").arg(QLatin1String(key)));
}

// Hands back the reference it was given, so the check can be wrapped around a lookup. The result
// lives no longer than the document it points into.
const json& expectObject(const json& value, const QString& name)
{
    if (!value.is_object())
        throw ZadarFormatError(QStringLiteral("Expected %1 to be a JSON object.").arg(name));
    return value;
}

const json& expectArray(const json& value, const QString& name)
{
    if (!value.is_array())
        throw ZadarFormatError(QStringLiteral("Expected %1 to be a JSON array.").arg(name));
    return value;
}

} // namespace zadar_json

QString toWireId(ZadarSongLanguage language)
{
    switch (language) {
    case ZadarSongLanguage::aramaic: return QStringLiteral("aramaic");
    case ZadarSongLanguage::greek: return QStringLiteral("greek");
    case ZadarSongLanguage::english: return QStringLiteral("english");
    // Hebrew leaves the switch and shares the final return, so a value outside the enum also
    // yields a valid id. With no default label, a compiler can warn when a language is added but
    // not handled here.
    case ZadarSongLanguage::hebrew: break;
    }
    return QStringLiteral("hebrew");
}

QString toWireId(ZadarTextDirection direction)
{
    return direction == ZadarTextDirection::rtl ? QStringLiteral("rtl") : QStringLiteral("ltr");
}

ZadarSongLanguage zadarSongLanguageFromId(const QString& id)
{
    // The ids must stay in step with toWireId, or a saved song would come back as Hebrew. " Greek
    // " becomes "greek" and matches.
    const QString key = id.trimmed().toLower();
    if (key == QLatin1String("aramaic"))
        return ZadarSongLanguage::aramaic;
    if (key == QLatin1String("greek"))
        return ZadarSongLanguage::greek;
    if (key == QLatin1String("english"))
        return ZadarSongLanguage::english;
    return ZadarSongLanguage::hebrew;
}

ZadarTextDirection zadarTextDirectionFromId(const QString& id)
{
    // Direction is not derived from the language: a document that names neither loads as Hebrew,
    // left to right.
    return id.trimmed().toLower() == QLatin1String("rtl") ? ZadarTextDirection::rtl : ZadarTextDirection::ltr;
}

// ---- words, lines, audio, references

ZadarWord ZadarWord::fromJson(const json& map)
{
    ZadarWord word;
    word.wordId = textOf(map, "word_id");
    word.index = zadar_json::integer(map, "index");
    word.text = textOf(map, "text");
    word.normalized = textOf(map, "normalized");
    // Times are taken as the pack gives them, and a missing one is 0. wordAt needs startMs <=
    // position < endMs, so a word whose end is not after its start is never found there.
    word.startMs = zadar_json::integer(map, "start_ms");
    word.endMs = zadar_json::integer(map, "end_ms");
    word.challengeEligible = jsonutil::isTrue(map, "challenge_eligible");
    return word;
}

json ZadarWord::toJson() const
{
    return json{{"word_id", wordId.toStdString()}, {"index", index},   {"text", text.toStdString()},
                {"normalized", normalized.toStdString()}, {"start_ms", startMs}, {"end_ms", endMs},
                {"challenge_eligible", challengeEligible}};
}

json ZadarLine::toJson() const
{
    json list = json::array();
    for (const auto& word : words)
        list.push_back(word.toJson());
    return json{{"line_id", lineId.toStdString()}, {"order", order}, {"start_ms", startMs}, {"end_ms", endMs},
                {"words", std::move(list)}};
}

ZadarAudio ZadarAudio::fromJson(const json& map)
{
    ZadarAudio audio;
    audio.file = textOf(map, "file");
    audio.durationMs = zadar_json::integer(map, "duration_ms");
    audio.checksum = textOf(map, "checksum");
    audio.mimeType = textOf(map, "mime_type");
    return audio;
}

json ZadarAudio::toJson() const
{
    json doc{{"file", file.toStdString()}, {"duration_ms", durationMs}};
    // Empty optional texts are left out. Reading an absent key gives an empty text again, so
    // nothing is lost on the way back.
    if (!checksum.isEmpty())
        doc["checksum"] = checksum.toStdString();
    if (!mimeType.isEmpty())
        doc["mime_type"] = mimeType.toStdString();
    return doc;
}

QString ZadarSongReference::openTarget() const
{
    // Trimming serves the test only; a link that is not blank is returned with its spaces.
    return link.trimmed().isEmpty() ? ref : link;
}

ZadarSongReference ZadarSongReference::fromJson(const json& map)
{
    ZadarSongReference reference;
    reference.kind = textOf(map, "kind");
    reference.ref = textOf(map, "ref");
    reference.label = textOf(map, "label");
    reference.link = textOf(map, "link");
    // A range of another type is ignored rather than refused. The field then keeps its empty
    // object, which toJson recognises and leaves out.
    if (const json* range = jsonutil::member(map, "range"); range && range->is_object())
        reference.range = *range;
    reference.note = textOf(map, "note");
    reference.approvedSuggestionId = textOf(map, "approved_suggestion_id");
    return reference;
}

json ZadarSongReference::toJson() const
{
    json doc{{"kind", kind.toStdString()}, {"ref", ref.toStdString()}};
    // A label that only repeats the reference is not written, so it reads back as empty.
    if (!label.isEmpty() && label != ref)
        doc["label"] = label.toStdString();
    if (!link.isEmpty())
        doc["link"] = link.toStdString();
    if (!range.empty())
        doc["range"] = range;
    if (!note.isEmpty())
        doc["note"] = note.toStdString();
    if (!approvedSuggestionId.isEmpty())
        doc["approved_suggestion_id"] = approvedSuggestionId.toStdString();
    return doc;
}

// ---- song

std::vector<ZadarWord> ZadarSong::words() const
{
    // The words are copied, so the result stays valid after the song is gone, and each call walks
    // the whole song again.
    std::vector<ZadarWord> all;
    for (const auto& line : lines)
        all.insert(all.end(), line.words.begin(), line.words.end());
    return all;
}

std::optional<ZadarWord> ZadarSong::wordAt(int64_t positionMs) const
{
    for (const auto& line : lines) {
        // Line ends count as inside, word ends do not. Take a line of 1000 to 2000 ms with words
        // at 1000 to 1500 and 1500 to 2000: 1500 gives the second word, while 2000 passes this
        // test but matches no word, so a later line starting at 2000 still gets its turn.
        if (positionMs < line.startMs || positionMs > line.endMs)
            continue;
        for (const auto& word : line.words)
            if (word.startMs <= positionMs && positionMs < word.endMs)
                return word;
    }
    return std::nullopt;
}

const ZadarLine* ZadarSong::lineForWord(const ZadarWord& word) const
{
    // Words are matched by id alone, so with repeated ids the first line wins. The pointer refers
    // into this song's lines and is valid only while they are neither changed nor destroyed.
    for (const auto& line : lines)
        for (const auto& candidate : line.words)
            if (candidate.wordId == word.wordId)
                return &line;
    return nullptr;
}

QString ZadarSong::normalizeText(const QString& input)
{
    // Decomposed first: a precomposed polytonic Greek letter (U+1F00…) would otherwise be deleted
    // whole, and words that differ only in it would compare equal.
    const QString decomposed = input.normalized(QString::NormalizationForm_D);
    QString kept;
    kept.reserve(decomposed.size());
    for (const QChar ch : decomposed) {
        const char16_t c = ch.unicode();
        // Decomposition has split letters from their marks, so dropping the marks keeps the
        // letters: U+03AC becomes alpha plus U+0301, and alpha stays. The first range also holds
        // the Hebrew maqaf, U+05BE, so two words joined by it close up into one.
        if (inRange(c, 0x0591, 0x05C7) || inRange(c, 0x0300, 0x036F) || inRange(c, 0x200B, 0x200F)
            || inRange(c, 0x202A, 0x202E) || inRange(c, 0x2066, 0x2069))
            continue;
        const bool ascii = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
        // Other characters vanish without leaving a blank: "don't" becomes "dont". Blanks must
        // pass here, since the final step needs them to keep words apart.
        if (!inRange(c, 0x0590, 0x05FF) && !inRange(c, 0x0370, 0x03FF) && !ascii && !ch.isSpace())
            continue;
        kept += ch;
    }
    return kept.simplified().toLower();
}

ZadarSong ZadarSong::fromJson(const json& doc)
{
    ZadarSong song;
    // Audio and lines are required and are checked before anything is built; references may be
    // absent.
    const json& audio = zadar_json::expectObject(jsonutil::memberOrNull(doc, "audio"), QStringLiteral("audio"));
    const json& lines = zadar_json::expectArray(jsonutil::memberOrNull(doc, "lines"), QStringLiteral("lines"));
    requirePackCount(lines.size(), QStringLiteral("ZADAR song lines"));
    for (const auto& item : lines) {
        if (!item.is_object())
            throw ZadarFormatError(QStringLiteral("Expected line to be a JSON object."));
        const json& words = jsonutil::memberOrNull(item, "words");
        if (!words.is_array())
            throw ZadarFormatError(QStringLiteral("Expected words to be a JSON array."));
        // Counted for each line before its words are built, so one overlong line is refused early.
        requirePackCount(words.size(), QStringLiteral("ZADAR song line"));
        ZadarLine line;
        for (const auto& word : words) {
            if (!word.is_object())
                throw ZadarFormatError(QStringLiteral("Expected word to be a JSON object."));
            line.words.push_back(ZadarWord::fromJson(word));
        }
        line.lineId = textOf(item, "line_id");
        line.order = zadar_json::integer(item, "order");
        line.startMs = zadar_json::integer(item, "start_ms");
        line.endMs = zadar_json::integer(item, "end_ms");
        // Lines stay in the file's sequence. Their order value is stored but not sorted by, and
        // words() and wordAt() follow the sequence in the vector.
        song.lines.push_back(std::move(line));
    }
    // An absent list leaves the song without references, but a present value that is not an array
    // fails the whole song.
    if (const json* references = jsonutil::member(doc, "references")) {
        zadar_json::expectArray(*references, QStringLiteral("list"));
        requirePackCount(references->size(), QStringLiteral("ZADAR song references"));
        for (const auto& item : *references) {
            if (!item.is_object())
                throw ZadarFormatError(QStringLiteral("Expected reference to be a JSON object."));
            song.references.push_back(ZadarSongReference::fromJson(item));
        }
    }
    song.audio = ZadarAudio::fromJson(audio);
    song.schemaVersion = zadar_json::integer(doc, "schema_version");
    song.songId = textOf(doc, "song_id");
    song.title = textOf(doc, "title");
    song.subtitle = textOf(doc, "subtitle");
    // An unknown language or direction does not fail the song; the lookups fall back to their
    // defaults.
    song.language = zadarSongLanguageFromId(textOf(doc, "language"));
    song.direction = zadarTextDirectionFromId(textOf(doc, "direction"));
    song.category = textOf(doc, "category");
    // Measured against kTextChars, unlike the other texts of a song, which use the default
    // kNameChars.
    song.sourceNote = textOf(doc, "source_note", packlimits::kTextChars);
    return song;
}

json ZadarSong::toJson() const
{
    json doc{{"schema_version", schemaVersion},
             {"song_id", songId.toStdString()},
             {"title", title.toStdString()}};
    if (!subtitle.isEmpty())
        doc["subtitle"] = subtitle.toStdString();
    doc["language"] = toWireId(language).toStdString();
    doc["direction"] = toWireId(direction).toStdString();
    doc["category"] = category.toStdString();
    if (!sourceNote.isEmpty())
        doc["source_note"] = sourceNote.toStdString();
    doc["audio"] = audio.toJson();
    // Left out when empty, which fromJson reads back as no references.
    if (!references.empty()) {
        json list = json::array();
        for (const auto& reference : references)
            list.push_back(reference.toJson());
        doc["references"] = std::move(list);
    }
    json list = json::array();
    for (const auto& line : lines)
        list.push_back(line.toJson());
    // Written even when empty, because fromJson refuses a song without a lines array.
    doc["lines"] = std::move(list);
    return doc;
}

// ---- pack

ZadarSongPackEntry ZadarSongPackEntry::fromJson(const json& map)
{
    ZadarSongPackEntry entry;
    entry.songId = textOf(map, "song_id");
    entry.title = textOf(map, "title");
    entry.category = textOf(map, "category");
    // Both paths are kept as the pack wrote them. ZadarSongPackRepository resolves them against
    // the pack folder when they are used.
    entry.manifest = textOf(map, "manifest");
    entry.audio = textOf(map, "audio");
    // Read for their type only: the list shows the title, the song file tells the rest.
    for (const char* key : {"duration_ms", "line_count", "word_count", "challenge_word_count"})
        (void)zadar_json::integer(map, key);
    return entry;
}

ZadarSongPack ZadarSongPack::fromManifest(const json& manifest, const QString& rootPath)
{
    zadar_json::expectObject(manifest, QStringLiteral("ZADAR pack manifest"));
    // The kind is checked before the songs, so another sort of pack is reported as such and not as
    // a malformed song list.
    if (textOf(manifest, "pack_kind") != QLatin1String("zadar_song_pack"))
        throw ZadarSongPackException(QStringLiteral("ZADAR pack manifest has the wrong kind."));
    const json& songs = zadar_json::expectArray(jsonutil::memberOrNull(manifest, "songs"), QStringLiteral("songs"));
    requirePackCount(songs.size(), QStringLiteral("ZADAR song pack"));
    ZadarSongPack pack;
    pack.rootPath = rootPath;
    for (const auto& item : songs) {
        if (!item.is_object())
            throw ZadarFormatError(QStringLiteral("Expected song to be a JSON object."));
        // One bad entry fails the whole pack. Entries keep the manifest's sequence, and repeated
        // song ids are not merged.
        pack.songs.push_back(ZadarSongPackEntry::fromJson(item));
    }
    // newestPack compares this date to choose between two packs; it may stay empty.
    pack.generatedAt = gamePackDate(jsonutil::member(manifest, "generated_at"));
    return pack;
}

} // namespace zyv
