/*
 * Builds a draft content patch in memory from a suggestion, choosing between two builders by the
 * suggestion's type. Both builders parse the payload JSON first and look up each part under
 * several accepted key names, then fall back to the suggestion's own links and notes. When a
 * required part is still missing they return none instead of a partial patch. A finished patch
 * holds a single operation and an id derived from the suggestion, so converting the same
 * suggestion again gives the same id.
 */
#include "core/admin/admin_suggestion_patch_conversion.h"

#include "core/admin/admin_records.h"

#include <QRegularExpression>
#include <QUrl>

#include <initializer_list>

namespace zyv {

namespace {

// Absent, blank, malformed and non-object payloads all become an empty object. The builders can
// then look up keys without checking the payload first.
json conversionPayload(const std::optional<QString>& text)
{
    if (!text || text->trimmed().isEmpty())
        return json::object();
    auto decoded = jsonutil::tryParse(text->toUtf8());
    if (!decoded || !decoded->is_object())
        return json::object();
    return std::move(*decoded);
}

// A payload value or a suggestion's text; an absent one counts as empty.
QString conversionText(const json& payload, const char* key)
{
    const json* value = jsonutil::member(payload, key);
    return value ? adminread::textForm(*value) : QString();
}

// Returns the first value that is not blank, trimmed. The fallback is returned exactly as given,
// and may itself be empty.
QString firstNonEmpty(std::initializer_list<QString> values, const QString& fallback = {})
{
    for (const QString& value : values)
        if (const QString t = value.trimmed(); !t.isEmpty())
            return t;
    return fallback;
}

// The order of the keys is their priority. A key whose text is blank is passed over, so
// {"fieldPath": " ", "field": "gloss"} yields "gloss". Use firstExisting instead where an empty
// text is a real value.
QString firstNonEmptyKey(const json& payload, std::initializer_list<const char*> keys, const QString& fallback = {})
{
    for (const char* key : keys)
        if (const QString t = conversionText(payload, key).trimmed(); !t.isEmpty())
            return t;
    return fallback;
}

// The value under the first key present; a present null hides the keys after it and reads as none.
std::optional<json> firstExisting(const json& payload, std::initializer_list<const char*> keys)
{
    for (const char* key : keys)
        if (payload.contains(key)) {
            const json& value = payload.at(key);
            if (value.is_null())
                return std::nullopt;
            // An empty text, false or 0 is returned as a value, which lets a correction start from
            // or end in an empty text.
            return value;
        }
    return std::nullopt;
}

QString safePatchId(const QString& key)
{
    static const QRegularExpression kUnsafe(QStringLiteral("[^a-z0-9_-]+"));
    static const QRegularExpression kEdgeDashes(QStringLiteral("^-+|-+$"));
    // The steps depend on their order: lowering comes first because the pattern only keeps a-z,
    // and the edges are cleaned last because the replacement can put dashes there. " Sug#42/A! "
    // becomes "sug#42/a!", then "sug-42-a-", then "sug-42-a".
    QString id = key.trimmed().toLower();
    id.replace(kUnsafe, QStringLiteral("-"));
    id.remove(kEdgeDashes);
    // A key with no usable character, such as "###", shrinks to a single dash and then to nothing,
    // so a fixed word keeps the patch id from ending in a bare dash.
    return id.isEmpty() ? QStringLiteral("suggestion") : id;
}

// Gives the target id a link stands for, or an empty text when the link does not fit the domain.
// The caller uses it only as a fallback for an id named in the payload.
QString targetIdFromAppLink(const QString& rawLink, AdminContentDomain domain)
{
    const QString link = rawLink.trimmed();
    static const QString kStrongsPrefix = QStringLiteral("zyv://strongs/");
    switch (domain) {
    case AdminContentDomain::strongs:
        if (!link.toLower().startsWith(kStrongsPrefix))
            return {};
        return link.mid(kStrongsPrefix.size()).remove(QLatin1Char('/')).toUpper();
    case AdminContentDomain::webText:
    case AdminContentDomain::bibleWord: {
        // QUrl lowers the scheme and host while parsing, so the comparisons below hold for any
        // letter case in the link.
        const QUrl url(link);
        if (!url.isValid() || url.scheme() != QLatin1String("zyv") || url.host() != QLatin1String("verse"))
            return {};
        QStringList segments;
        for (const QString& segment : url.path().split(QLatin1Char('/')))
            if (!segment.trimmed().isEmpty())
                segments << segment;
        return segments.join(QLatin1Char(':'));
    }
    // A pericope heading ends up here, so its correction needs a target id in the payload.
    default: return {};
    }
}

QString songIdFromTargetLink(const QString& rawLink)
{
    const QUrl url(rawLink.trimmed());
    if (!url.isValid() || url.scheme() != QLatin1String("zyv"))
        return {};
    const QStringList segments = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (url.host() == QLatin1String("zadar"))
        return segments.isEmpty() ? QString() : segments.last();
    if (url.host() == QLatin1String("game")) {
        const qsizetype at = segments.indexOf(QStringLiteral("zadar"));
        // A link that ends in "zadar" has no segment after it, so the bound is checked before
        // reading one.
        if (at >= 0 && at + 1 < segments.size())
            return segments.at(at + 1);
    }
    return {};
}

// The first of the keys whose value is present and not null.
std::optional<json> firstNotNull(const json& payload, std::initializer_list<const char*> keys)
{
    for (const char* key : keys)
        if (const json* value = jsonutil::member(payload, key))
            return *value;
    return std::nullopt;
}

// A range object in the payload is taken as it stands; otherwise one is put together from loose
// keys. Book and chapter are both required for that, while the verses are optional. {"book":
// "John", "chapter": 3, "verse_number": 16} gives book, chapter and a start_verse of 16, with no
// end_verse. An empty object means there is no range.
json rangeFromPayload(const json& payload)
{
    if (const json* range = jsonutil::member(payload, "range"); range && range->is_object())
        return *range;
    const QString book = firstNonEmptyKey(payload, {"book", "book_id", "bookId"});
    const json* chapter = jsonutil::member(payload, "chapter");
    if (book.isEmpty() || !chapter)
        return json::object();
    json range = json::object();
    range["book"] = book.toStdString();
    range["chapter"] = *chapter;
    if (const auto start = firstNotNull(payload, {"start_verse", "startVerse", "verse_number"}))
        range["start_verse"] = *start;
    if (const auto end = firstNotNull(payload, {"end_verse", "endVerse"}))
        range["end_verse"] = *end;
    return range;
}

// A kind named in the payload wins. Without one, web text is replaced as text and the other
// domains have a field set.
AdminPatchOperationKind operationKindFromPayload(const json& payload, AdminContentDomain domain)
{
    const QString id = firstNonEmptyKey(payload, {"operationKind", "kind"});
    if (!id.isEmpty())
        return adminPatchOperationKindFromId(id);
    return domain == AdminContentDomain::webText ? AdminPatchOperationKind::replaceText
                                                 : AdminPatchOperationKind::setField;
}

// The server's id is preferred over the device's, so the patch refers to the suggestion by the id
// the server uses once it has one.
QString suggestionKey(const UserSuggestion& s)
{
    return s.remoteId.value_or(s.id);
}

std::optional<AdminContentPatch> contentCorrectionPatch(const UserSuggestion& s, UtcTime createdAt,
                                                        const QString& createdBy)
{
    const json payload = conversionPayload(s.payloadJson);
    const QString domainId = firstNonEmptyKey(payload, {"adminDomain", "contentDomain", "domain"});
    // The domain has to be named in the payload; it is not inferred from the target link.
    if (domainId.isEmpty())
        return std::nullopt;
    const AdminContentDomain domain = adminContentDomainFromId(domainId);
    QString targetKind;
    // The resource to regenerate is the database unless the domain replaces it, as pericope
    // headings do below.
    QString resource = QStringLiteral("zyv.sqlite");
    switch (domain) {
    case AdminContentDomain::strongs: targetKind = QStringLiteral("strongs_entry"); break;
    case AdminContentDomain::bibleWord: targetKind = QStringLiteral("bible_word"); break;
    case AdminContentDomain::webText: targetKind = QStringLiteral("verse"); break;
    case AdminContentDomain::pericopeHeading:
        targetKind = QStringLiteral("pericope_heading");
        resource = QStringLiteral("pericope_headings.json");
        break;
    default: return std::nullopt;
    }
    const QString fieldPath = firstNonEmptyKey(payload, {"fieldPath", "field", "column"});
    const QString targetId = firstNonEmptyKey(payload, {"targetId", "target_id"},
                                              targetIdFromAppLink(s.targetAppLink, domain));
    const auto oldValue = firstExisting(payload, {"oldValue", "currentValue", "originalValue", "existingValue"});
    const auto newValue = firstExisting(payload, {"newValue", "proposedValue", "replacement", "correctedValue"});
    // The old value is as necessary as the new one. A payload that has no old value, or has null
    // there, yields no patch, while an empty old text is accepted.
    if (targetId.isEmpty() || fieldPath.isEmpty() || !oldValue || !newValue)
        return std::nullopt;

    const QString userNote = s.userNote.value_or(QString());
    const QString typeId = toWireId(s.type);
    AdminPatchOperation op;
    op.kind = operationKindFromPayload(payload, domain);
    op.fieldPath = fieldPath;
    op.oldValue = oldValue;
    op.newValue = newValue;
    // The payload's own reason comes first, then the learner's note, then a generated sentence, so
    // the operation never lacks a reason.
    op.reason = firstNonEmpty({conversionText(payload, "reason"), userNote},
                              QStringLiteral("Approve user-suggested ") + fieldPath + QStringLiteral(" correction."));

    AdminContentPatch patch;
    patch.patchId = QStringLiteral("patch-") + toWireId(domain) + QLatin1Char('-') + safePatchId(suggestionKey(s));
    patch.domain = domain;
    patch.targetKind = targetKind;
    patch.targetId = targetId;
    patch.targetRef = firstNonEmpty({conversionText(payload, "targetRef")}, targetId);
    patch.operations = {std::move(op)};
    patch.sourceFile = firstNonEmptyKey(payload, {"sourceFile"});
    patch.generatedResourceIds = {resource};
    patch.createdByUserId = createdBy;
    patch.createdAt = createdAt;
    patch.adminNote = firstNonEmpty({conversionText(payload, "adminNote"), userNote},
                                    QStringLiteral("Created from ") + typeId + QStringLiteral(" suggestion."));
    patch.previewSummary = QStringLiteral("Update %1 %2 %3.").arg(toWireId(domain), targetId, fieldPath);
    return patch;
}

std::optional<AdminContentPatch> zadarReferencePatch(const UserSuggestion& s, UtcTime createdAt,
                                                     const QString& createdBy)
{
    const json payload = conversionPayload(s.payloadJson);
    const QString songId = firstNonEmptyKey(payload, {"songId", "song_id", "targetSongId"},
                                            songIdFromTargetLink(s.targetAppLink));
    const QString reference = firstNonEmptyKey(payload, {"ref", "reference", "verse", "passage"});
    // The payload's link keys come first, then the proposed link, then the source link. The target
    // link is not tried, since it serves to find the song.
    const QString link = firstNonEmpty({conversionText(payload, "link"), conversionText(payload, "app_link"),
                                        conversionText(payload, "appLink"), s.proposedAppLink.value_or(QString()),
                                        s.sourceAppLink.value_or(QString())});
    if (songId.isEmpty() || reference.isEmpty() || link.isEmpty())
        return std::nullopt;
    const QString label = firstNonEmptyKey(payload, {"label", "title"}, reference);
    const QString note = firstNonEmpty({conversionText(payload, "note"), s.userNote.value_or(QString())});
    // Here "kind" describes the reference being added. The kind of patch operation is fixed to
    // addLink further down and is not read from the payload.
    const QString kind = firstNonEmptyKey(payload, {"kind", "type"}, QStringLiteral("bible"));
    const json range = rangeFromPayload(payload);

    json value = json::object();
    value["kind"] = kind.toStdString();
    value["ref"] = reference.toStdString();
    value["label"] = label.toStdString();
    value["link"] = link.toStdString();
    // An empty range or note is left out of the stored reference instead of being written as an
    // empty value.
    if (!range.empty())
        value["range"] = range;
    if (!note.isEmpty())
        value["note"] = note.toStdString();
    // Keeps the unmodified suggestion key in the reference, so it can be traced to its suggestion;
    // the patch id holds only the cleaned form.
    value["approved_suggestion_id"] = suggestionKey(s).toStdString();

    AdminPatchOperation op;
    op.kind = AdminPatchOperationKind::addLink;
    // The reference is added to the song's list, so the operation carries a new value and no old
    // one.
    op.fieldPath = QStringLiteral("references");
    op.newValue = std::move(value);
    op.reason = QStringLiteral("Approve user-suggested ZADAR Bible reference.");

    AdminContentPatch patch;
    patch.patchId = QStringLiteral("patch-zadar-reference-") + safePatchId(suggestionKey(s));
    patch.domain = AdminContentDomain::zadarSong;
    patch.targetKind = QStringLiteral("zadar_song");
    patch.targetId = songId;
    patch.targetRef = songId;
    patch.operations = {std::move(op)};
    patch.generatedResourceIds = {QStringLiteral("zadar-song-pack.zip")};
    patch.createdByUserId = createdBy;
    patch.createdAt = createdAt;
    patch.adminNote = QStringLiteral("Created from ZADAR song reference suggestion.");
    patch.previewSummary = QStringLiteral("Add Bible reference %1 to ZADAR song %2.").arg(reference, songId);
    return patch;
}

} // namespace

std::optional<AdminContentPatch> adminContentPatchFromSuggestion(const UserSuggestion& suggestion, UtcTime createdAt,
                                                                 const QString& createdByUserId)
{
    // Any other type is tried as a content correction, which returns none unless its payload names
    // a supported domain.
    if (suggestion.type == SuggestionType::zadarSongReference)
        return zadarReferencePatch(suggestion, createdAt, createdByUserId);
    return contentCorrectionPatch(suggestion, createdAt, createdByUserId);
}

} // namespace zyv
