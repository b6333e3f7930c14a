/*
 * Converts the record of a saved game result to JSON and back, strictly on the way back. Writing
 * derives the schema number from the optional parts that are present; reading takes that number
 * first and demands that the other members agree with it before it fills the record. The row
 * readers at the end check the operation id, the fingerprint and the payload's size before they
 * hand the payload to the same reader. A refusal is thrown, so a half-read record never reaches a
 * caller.
 */
#include "core/progression/play_result_commit.h"

#include "core/progression/scoring_v2/scoring_errors.h"
#include "core/progression/scoring_v2/scoring_json.h"
#include "core/user_data/user_data_enums.h"
#include "platform/records/row_fields.h"

#include <QRegularExpression>

namespace zyv {

namespace {

[[noreturn]] void unknownCommit()
{
    throw ScoringFormatError(QStringLiteral("Unknown result commit"));
}

[[noreturn]] void conflictingVersion()
{
    throw ScoringFormatError(QStringLiteral("Conflicting result policy version"));
}

// The index must exist, so callers check the array's size first. A number written with a fraction,
// such as 3.0, is refused as well.
int64_t integerAt(const json& array, size_t index)
{
    const json& v = array.at(index);
    if (!v.is_number_integer())
        unknownCommit();
    return v.get<int64_t>();
}

QString commitTextAt(const json& map, const char* key)
{
    const json* v = jsonutil::member(map, key);
    if (!v || !v->is_string())
        unknownCommit();
    return textOf(*v);
}

// A record without the member counts as legacyV1, but a name that is present and unknown is
// refused rather than taken for the old version.
ScoreVersion versionNamed(const json& map)
{
    const json* v = jsonutil::member(map, "scoringVersion");
    if (!v)
        return ScoreVersion::legacyV1;
    if (!v->is_string())
        unknownCommit();
    const QString name = textOf(*v);
    for (const ScoreVersion version : {ScoreVersion::legacyV1, ScoreVersion::vocabularyV2Fixture}) {
        if (scoreVersionName(version) == name)
            return version;
    }
    unknownCommit();
}

LanguageSkillProgressionChange languageChangeOf(const json& entry)
{
    // The seven positions mirror the array that toMap writes; both sides must change together. The
    // size test also covers the integer reads by index further down.
    if (!entry.is_array() || entry.size() != 7 || !entry.at(0).is_string() || !entry.at(1).is_string()
        || !entry.at(2).is_number())
        unknownCommit();
    LanguageSkillProgressionChange c;
    try {
        c.language = biblicalLanguageFromId(textOf(entry.at(0)));
        c.skill = languageSkillFromId(textOf(entry.at(1)));
    } catch (const NoElementError&) {
        // An unknown language or skill id becomes the same format error as other damage, so
        // callers need not handle NoElementError.
        unknownCommit();
    }
    c.weight = entry.at(2).get<double>();
    c.previousScore = integerAt(entry, 3);
    c.newScore = integerAt(entry, 4);
    c.previousSampleCount = integerAt(entry, 5);
    c.newSampleCount = integerAt(entry, 6);
    return c;
}

} // namespace

int PlayResultCommit::schema() const
{
    // Awards take precedence over the identity, so a schema 3 record may come with or without a
    // policy identity, while schema 2 implies one.
    if (awards)
        return 3;
    return policyIdentity ? 2 : 1;
}

json PlayResultCommit::toMap() const
{
    json map = json::object();
    map["schema"] = schema();
    map["scoringVersion"] = scoreVersionName(scoringVersion).toStdString();
    if (policyIdentity)
        map["policyIdentity"] = policyIdentity->toMap();
    if (awards) {
        // Both members go together: the reader refuses either of them in schemas 1 and 2, and
        // needs the flag in schema 3.
        map["awards"] = awards->toMap();
        map["awardsComplete"] = awardsComplete;
    }
    map["score"] = rowfields::columnsToJson(score.toMap());
    map["game"] = jsonText(progression.gameId);
    map["session"] = jsonText(progression.sessionId);
    json languages = json::array();
    for (const LanguageSkillProgressionChange& c : progression.languageChanges)
        languages.push_back(json::array({toWireId(c.language).toStdString(), toWireId(c.skill).toStdString(),
                                         static_cast<double>(c.weight), c.previousScore, c.newScore,
                                         c.previousSampleCount, c.newSampleCount}));
    map["languages"] = std::move(languages);
    if (const auto& c = progression.contextChange) {
        // Left out when there is none; the reader then keeps the field's default of 0.
        if (c->contextKnowledgeXp > 0)
            map["contextKnowledgeXp"] = c->contextKnowledgeXp;
        map["context"] = json::array({c->previousXp, c->newXp, c->previousLevel, c->newLevel, c->xpGained});
    }
    return map;
}

PlayResultCommit PlayResultCommit::fromMap(const json& map)
{
    if (!map.is_object())
        unknownCommit();
    const json* schemaValue = jsonutil::member(map, "schema");
    if (!schemaValue || !schemaValue->is_number_integer())
        unknownCommit();
    const int64_t schema = schemaValue->get<int64_t>();
    if (schema < 1 || schema > 3)
        unknownCommit();

    PlayResultCommit out;
    const json* identity = jsonutil::member(map, "policyIdentity");
    if (schema != 1 && identity)
        out.policyIdentity = ScoreOperationIdentity::fromMap(*identity);
    // Each schema admits its own members: 1 has no identity, 2 must have one, 1 and 2 have no
    // award members, and 3 needs a boolean "awardsComplete". Missing awards in schema 3 are not
    // caught here but passed on to the awards reader as a null value.
    if ((schema == 1 && map.contains("policyIdentity")) || (schema == 2 && !out.policyIdentity)
        || (schema != 3 && (map.contains("awards") || map.contains("awardsComplete")))
        || (schema == 3 && !(map.contains("awardsComplete") && map.at("awardsComplete").is_boolean())))
        conflictingVersion();
    // The version is stored twice, by name and inside the identity, and the two must agree. A
    // missing name stands for legacyV1 here too.
    if (out.policyIdentity) {
        const json& named = jsonutil::memberOrNull(map, "scoringVersion");
        const QString name = named.is_string() ? textOf(named) : named.is_null() ? scoreVersionName(ScoreVersion::legacyV1) : QString();
        if (scoreVersionName(out.policyIdentity->version()) != name)
            conflictingVersion();
    }

    const json* score = jsonutil::member(map, "score");
    if (!score || !score->is_object())
        unknownCommit();
    out.score = UserGameScore::fromMap(rowfields::rowFromJson(*score));
    out.progression.gameId = commitTextAt(map, "game");
    out.progression.sessionId = commitTextAt(map, "session");
    const json* languages = jsonutil::member(map, "languages");
    // The list may be missing, which leaves no language changes; a member of another type is
    // refused.
    if (languages) {
        if (!languages->is_array())
            unknownCommit();
        for (const json& entry : *languages)
            out.progression.languageChanges.push_back(languageChangeOf(entry));
    }
    if (const json* context = jsonutil::member(map, "context")) {
        if (!context->is_array() || context->size() != 5)
            unknownCommit();
        ContextProgressionChange c;
        c.previousXp = integerAt(*context, 0);
        c.newXp = integerAt(*context, 1);
        c.previousLevel = integerAt(*context, 2);
        c.newLevel = integerAt(*context, 3);
        c.xpGained = integerAt(*context, 4);
        // Looked at only inside a context change, since it is a part of that change's gained XP.
        if (const json* xp = jsonutil::member(map, "contextKnowledgeXp")) {
            if (!xp->is_number_integer())
                unknownCommit();
            c.contextKnowledgeXp = xp->get<int64_t>();
        }
        out.progression.contextChange = c;
    }
    out.scoringVersion = versionNamed(map);
    if (schema == 3) {
        // A lasting null value lets both branches yield a reference, so the awards are not copied
        // just to be read.
        static const json missing;
        const json* awards = jsonutil::member(map, "awards");   // read in place: recovery reads thousands
        out.awards = FrozenAchievementAwards::fromMap(awards ? *awards : missing);
        out.awardsComplete = map.at("awardsComplete").get<bool>();
    }
    // A decoded record was written earlier, so it must not pass for one of the current
    // transaction.
    out.committedNow = false;
    return out;
}

namespace playresultrows {

json identity(const QString& operationId)
{
    // The id is itself a JSON array, and only its first element, the owner, may be null.
    const json id = decodeScoringJson(operationId);
    if (!id.is_array() || id.size() != 3 || !(id.at(0).is_null() || id.at(0).is_string()) || !id.at(1).is_string()
        || !id.at(2).is_string())
        throw ScoringFormatError(QStringLiteral("Invalid result recovery identity"));
    return id;
}

namespace {

json payloadObject(const QByteArray& utf8)
{
    json map = decodeScoringJsonUtf8(utf8);   // bounded in depth by the JSON reader
    if (!map.is_object())
        throw ScoringFormatError(QStringLiteral("Unknown result commit"));
    return map;
}

[[noreturn]] void tooLarge()
{
    throw ScoringFormatError(QStringLiteral("Result record too large"));
}

} // namespace

json payload(const QString& text)
{
    // Checked before the conversion and the parsing, so an oversized text costs neither.
    if (text.size() > kMaxPayloadLength)
        tooLarge();
    return payloadObject(text.toUtf8());
}

// The byte count is the cheap first test, and only a payload above it is decoded to count its
// units. For example, 2,500,000 two-byte characters take 5,000,000 bytes, over the limit of
// 4,194,304, but count as 2,500,000 units and pass.
json payload(const QByteArray& utf8)
{
    // The bound counts UTF-16 units, as for the text: never more than the bytes.
    if (utf8.size() > kMaxPayloadLength && QString::fromUtf8(utf8).size() > kMaxPayloadLength)
        tooLarge();
    return payloadObject(utf8);
}

PlayResultCommit read(const QString& operationId, const QString& fingerprint, const QString& payloadText)
{
    // Called for its checks alone; the decoded id is dropped.
    identity(operationId);
    static const QRegularExpression digest(QStringLiteral("^[a-f0-9]{64}$"));
    if (!digest.match(fingerprint).hasMatch())
        throw ScoringFormatError(QStringLiteral("Invalid result fingerprint"));
    return PlayResultCommit::fromMap(payload(payloadText));
}

} // namespace playresultrows

} // namespace zyv
