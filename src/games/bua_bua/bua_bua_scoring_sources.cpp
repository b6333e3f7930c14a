/*
 * Loads the lexical inventory and the source rules for scoring and refuses bytes whose SHA-256
 * differs from the pinned one. The inventory comes first, because the source rules must hold a
 * binding for each of its units. The rules are read by a fast reader that works directly on the
 * bytes; if it gives nothing, the general JSON path reads the same text again and reports the
 * errors. Both paths have to apply the same rules, so a change to one belongs in the other as
 * well. Bindings and reviews end in a shared body that is looked up by unit id.
 */
#include "games/bua_bua/bua_bua_scoring_sources.h"

#include "core/progression/scoring_v2/scoring_errors.h"
#include "core/progression/scoring_v2/scoring_json.h"
#include "platform/crypto/crypto.h"
#include "platform/json/plain_text.h"

#include "scoring_asset_digests.h"


#include <algorithm>
#include <string>
#include <utility>

namespace zyv {

namespace {

// Marked noreturn, so callers can go on to use a pointer or optional right after the test that
// calls this.
[[noreturn]] void failBuaBuaSource(const QString& message)
{
    throw ScoringFormatError(message);
}

// A text value; any other JSON type is the platform's type error.
QString buaBuaText(const json& value)
{
    return QString::fromStdString(value.get<std::string>());
}

// Null is a permitted absence; anything else must be text, or the type error follows.
std::optional<QString> buaBuaOptionalText(const json& value)
{
    if (value.is_null())
        return std::nullopt;
    return buaBuaText(value);
}

json buaBuaSortedList(const QStringList& texts)
{
    // Works on a copy, so the stored order of the caller's list stays as it was.
    QStringList sorted = texts;
    std::sort(sorted.begin(), sorted.end());
    return jsonTextList(sorted);
}

bool buaBuaNumberIs(const json& doc, const char* key, int64_t expected)
{
    const json* value = jsonutil::member(doc, key);
    // The type is tested before the value is read: a missing key, "3" as text or 3.0 gives false
    // instead of an exception.
    return value && value->is_number_integer() && value->get<int64_t>() == expected;
}

bool buaBuaTextIs(const json& doc, const char* key, const QString& expected)
{
    const json* value = jsonutil::member(doc, key);
    // Another JSON type counts as a mismatch here, unlike in buaBuaText(), which throws.
    return value && value->is_string() && buaBuaText(*value) == expected;
}

// The ids of a JSON array, or none when one repeats or the array is empty. The lists hold a few
// ids each, thousands of them in a file: a scan of the ids so far costs less than a set per list.
std::optional<QStringList> buaBuaDistinctIds(const json& list, const BuaBuaLexicalInventory& inventory)
{
    QStringList ids;
    ids.reserve(qsizetype(list.size()));
    for (const json& value : list) {
        // unitId() returns the inventory's own string for a known id, so thousands of lists share
        // it. A value that is not a string goes to buaBuaText() for its type error.
        QString id = value.is_string() ? inventory.unitId(value.get_ref<const std::string&>()) : buaBuaText(value);
        if (ids.contains(id))
            return std::nullopt;
        ids << std::move(id);
    }
    if (ids.isEmpty())
        return std::nullopt;
    // Ascending order lets lists be compared with == whatever order the file gives them in.
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Texts that recur across thousands of entries (a language code, a source system, an exclusion
// reason) share one string each rather than holding a copy per entry; a text beyond the first
// few distinct ones is read as it is.
class BuaBuaRecurringTexts {
public:
    QString text(const json& value)
    {
        if (!value.is_string())
            return buaBuaText(value);   // the platform's type error
        return text(std::string_view(value.get_ref<const std::string&>()));
    }
    QString text(std::string_view text)
    {
        // A linear scan over at most eight texts. Returning the stored QString shares its data
        // instead of copying the characters.
        for (const auto& [known, shared] : m_texts)
            if (known == text)
                return shared;
        QString read = QString::fromUtf8(text.data(), qsizetype(text.size()));
        // Once eight distinct texts are kept, a ninth is still returned correctly but is built
        // anew each time, which keeps the scan short.
        if (m_texts.size() < kKept)
            m_texts.emplace_back(std::string(text), read);
        return read;
    }

private:
    static constexpr size_t kKept = 8;
    std::vector<std::pair<std::string, QString>> m_texts;
};

// 64 lower-case hexadecimal digits.
bool isLowerHexDigest(const QString& text)
{
    // Upper-case digits are refused too, so a digest has a single spelling and can be compared as
    // text.
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](QChar c) {
               return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
           });
}

json buaBuaUnapproved(json record)
{
    // The record is taken by value and returned with these fixed values, so the diagnostics of a
    // witness and of a review state alike that nothing is approved.
    record["answerEquivalenceApproved"] = false;
    record["approvedMembership"] = nullptr;
    record["approvedContribution"] = nullptr;
    return record;
}


} // namespace

// The shipped source rules read in one pass over their bytes, as the tool writes them: the keys
// in its order, strings without escapes, integers, no key twice. Building and freeing the whole
// document costs more than everything else a game load does with these files. Any other text,
// and any file these rules would refuse, gives none, and the document reader then judges it, so
// its errors and their order stay the only ones.
class BuaBuaSourceRulesReader {
public:
    // Only pointers into the bytes are kept, so the byte array has to outlive the reader and stay
    // unchanged meanwhile.
    explicit BuaBuaSourceRulesReader(const QByteArray& text)
        : m_at(text.constData()), m_end(text.constData() + text.size())
    {
    }

    std::optional<BuaBuaScoringSources::Body> read(const BuaBuaLexicalInventory& inventory, const BuaBuaScoringPins& pins)
    {
        BuaBuaScoringSources::Body body;
        // Views into the source bytes, turned into strings of their own only after the whole text
        // has been accepted.
        std::string_view reviewDigest;
        std::string_view answerReviewDigest;
        // The chain is the parser: every call consumes its part of the text, and && keeps the
        // order and stops at the first mismatch. Reordering two calls would make the shipped file
        // fail here and fall back to the slower path.
        const bool read = open('{') && number("schema") == 3
                          && text("policy") == "bua-bua-source-and-final-alternative-review-v3"
                          && text("admission") == "closed" && textIs("baselineChecksum", pins.baseline)
                          && textIs("catalogChecksum", pins.catalog) && textIs("resourceSha256", pins.corpus)
                          && textInto("reviewSha256", reviewDigest) && textInto("answerReviewSha256", answerReviewDigest)
                          && entries(body, inventory) && reviews(body, inventory) && close('}') && atEnd();
        // A half-filled body is dropped here, so the other path starts from nothing.
        if (!read)
            return std::nullopt;
        body.reviewDigest = QString::fromUtf8(reviewDigest.data(), qsizetype(reviewDigest.size()));
        body.answerReviewDigest = QString::fromUtf8(answerReviewDigest.data(), qsizetype(answerReviewDigest.size()));
        return body;
    }

private:
    bool entries(BuaBuaScoringSources::Body& body, const BuaBuaLexicalInventory& inventory)
    {
        // The comma before this key was already consumed with the field ahead of it.
        if (!key("entries") || !open('{'))
            return false;
        body.bindings.reserve(inventory.size());
        body.bindingOrder.reserve(inventory.size());
        BuaBuaRecurringTexts recurring;
        bool first = true;
        while (!next('}', first)) {
            std::string_view id;
            std::string_view language, system, record, definition;
            std::optional<std::string_view> prompt, shared;
            BuaBuaSourceBinding binding;
            // A row is a plain array without names, so position gives the meaning: language, three
            // integers, source system, two digests, two optional groups, and last the list of
            // exclusions. The document path reads the same positions 0 to 9.
            if (!string(id) || !expect(':') || !open('[') || !string(language) || !expect(',')
                || !integer(binding.lexiconId) || !expect(',') || !integer(binding.sourceIndex) || !expect(',')
                || !integer(binding.classifierId) || !expect(',') || !string(system) || !expect(',') || !string(record)
                || !expect(',') || !string(definition) || !expect(',') || !optionalString(prompt) || !expect(',')
                || !optionalString(shared) || !expect(',') || !open('['))
                return false;
            bool firstReason = true;
            while (!next(']', firstReason)) {
                std::string_view reason;
                if (!string(reason))
                    return false;
                // Exclusion reasons recur across many rows and are therefore shared.
                binding.exclusions << recurring.text(reason);
            }
            // next() also ends the loop on malformed text, so m_ok must be tested before the list
            // counts as closed.
            if (!m_ok || !close(']') || !close(']'))
                return false;
            const QString unit = inventory.unitId(id);
            binding.language = recurring.text(language);
            const QString name = buaBuaLanguageName(binding.language);
            // Unknown language code, unit not placed under that language, or a unit given twice:
            // each gives up the fast path.
            if (name.isEmpty() || !inventory.places(unit, name) || body.bindings.contains(unit))
                return false;
            binding.sourceSystem = recurring.text(system);
            binding.sourceRecordSha256 = utf16(record);
            binding.definitionSha256 = utf16(definition);
            if (prompt)
                binding.promptGroup = utf16(*prompt);
            if (shared)
                binding.sharedGlossGroup = utf16(*shared);
            // Kept beside the hash, which has no stable order of its own.
            body.bindingOrder << unit;
            body.bindings.emplace(unit, std::move(binding));
        }
        // Each unit was placed in the inventory and none was repeated, so equal counts mean that
        // no unit lacks a row.
        return m_ok && close('}') && body.bindings.size() == inventory.size();
    }

    bool reviews(BuaBuaScoringSources::Body& body, const BuaBuaLexicalInventory& inventory)
    {
        // entries() stops right after its closing brace, so the comma between the two keys is
        // still to be read here.
        if (!expect(',') || !key("finalAlternativeReviews") || !open('{'))
            return false;
        bool first = true;
        while (!next('}', first)) {
            std::string_view id;
            BuaBuaFinalAlternativeReview review;
            QStringList covered;
            QStringList glosses;
            if (!string(id) || !expect(':') || !open('{') || !key("alternatives") || !ids(review.alternatives, inventory)
                || !expect(',') || !key("witnesses") || !open('['))
                return false;
            bool firstWitness = true;
            while (!next(']', firstWitness)) {
                BuaBuaFinalAlternativeWitness witness;
                std::string_view gloss, cue, sha, decision;
                // textInto() demands a comma after the value. The decision is the last field and
                // has none, so it is read with key() and string() instead.
                if (!open('{') || !key("alternatives") || !ids(witness.alternatives, inventory) || !expect(',')
                    || !textInto("conflictingGloss", gloss) || !textInto("missingCue", cue) || !textInto("witnessSha256", sha)
                    || !key("decision") || !string(decision) || !close('}'))
                    return false;
                witness.conflictingGloss = utf16(gloss);
                witness.missingCue = utf16(cue);
                witness.witnessSha256 = utf16(sha);
                // Within one review each conflicting gloss may occur only once, the cue must not
                // be empty, and the decision must be the one known constant.
                if (witness.conflictingGloss.isEmpty() || glosses.contains(witness.conflictingGloss)
                    || witness.missingCue.isEmpty() || !isLowerHexDigest(witness.witnessSha256)
                    || decision != BuaBuaFinalAlternativeWitness::kDecision)
                    return false;
                glosses << witness.conflictingGloss;
                covered << witness.alternatives;
                review.witnesses.push_back(std::move(witness));
            }
            if (!m_ok || !close(']') || !close('}'))
                return false;
            const QString unit = inventory.unitId(id);
            const auto own = body.bindings.constFind(unit);
            // Only a unit that has a binding without exclusions may carry a review, and the review
            // needs at least one witness.
            if (own == body.bindings.constEnd() || !own->exclusions.isEmpty() || review.witnesses.empty()
                || body.reviews.contains(unit))
                return false;
            // Witnesses may overlap: lists of H1, H2 and H2, H3 join to H1, H2, H3. The review's
            // own list was sorted by ids(), so == compares the two as sets.
            std::sort(covered.begin(), covered.end());
            covered.erase(std::unique(covered.begin(), covered.end()), covered.end());
            if (covered != review.alternatives)
                return false;
            for (const QString& other : std::as_const(review.alternatives)) {
                const auto binding = body.bindings.constFind(other);
                // An alternative must be another unit than the reviewed one, with a binding in the
                // same language.
                if (other == unit || binding == body.bindings.constEnd() || binding->language != own->language)
                    return false;
            }
            body.reviewOrder << unit;
            body.reviews.emplace(unit, std::move(review));
        }
        return m_ok && close('}');
    }

    // A list of distinct unit ids, ascending; false when one repeats or there is none.
    bool ids(QStringList& out, const BuaBuaLexicalInventory& inventory)
    {
        if (!open('['))
            return false;
        bool first = true;
        while (!next(']', first)) {
            std::string_view id;
            if (!string(id))
                return false;
            QString unit = inventory.unitId(id);
            if (out.contains(unit))
                return false;
            out << std::move(unit);
        }
        if (!m_ok || !close(']') || out.isEmpty())
            return false;
        // Sorted only after all ids are read; the duplicate test above does not need the order.
        std::sort(out.begin(), out.end());
        return true;
    }

    static QString utf16(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

    void skipSpace()
    {
        while (m_at != m_end && (*m_at == ' ' || *m_at == '\n' || *m_at == '\r' || *m_at == '\t'))
            ++m_at;
    }
    bool expect(char c)
    {
        // Spaces are skipped even when the character then does not match; the character itself is
        // consumed only on a match.
        skipSpace();
        if (m_at == m_end || *m_at != c)
            return false;
        ++m_at;
        return true;
    }
    bool open(char c) { return expect(c); }
    bool close(char c) { return expect(c); }
    bool atEnd()
    {
        skipSpace();
        return m_at == m_end;
    }
    // True at the close of a list, which close() then reads; otherwise steps over the comma before every item
    // but the first. A text that is neither leaves m_ok false.
    bool next(char closing, bool& first)
    {
        // For the items a, b the first call steps over nothing, the second takes the comma, and
        // the third sees the closing sign and returns true. In a list ending with a comma the
        // comma is taken, and reading the missing item then fails. An empty list ends at once.
        skipSpace();
        if (m_at != m_end && *m_at == closing)
            return true;   // left for close()
        if (!first && !expect(',')) {
            // True ends the caller's loop, and the flag tells this end apart from a proper close.
            m_ok = false;
            return true;
        }
        first = false;
        return false;
    }
    // A key of the top level or of a small object, and its colon.
    bool key(std::string_view name)
    {
        std::string_view read;
        // The name has to match byte for byte, so a key in another order or with an escape makes
        // the fast path give up.
        return string(read) && read == name && expect(':');
    }
    bool textInto(std::string_view name, std::string_view& out) { return key(name) && string(out) && expectComma(); }
    std::string_view text(std::string_view name)
    {
        std::string_view out;
        return textInto(name, out) ? out : std::string_view("\n");   // no string here holds a line break
    }
    bool textIs(std::string_view name, const QString& expected)
    {
        std::string_view out;
        return textInto(name, out) && utf16(out) == expected;
    }
    int64_t number(std::string_view name)
    {
        int64_t value = -1;
        // -1 stands for any failure. That suffices because the caller compares with a fixed
        // positive schema number.
        return key(name) && integer(value) && expectComma() ? value : -1;
    }
    bool expectComma() { return expect(','); }

    // An unescaped string of valid UTF-8 without control characters.
    bool string(std::string_view& out)
    {
        if (!expect('"'))
            return false;
        const char* begin = m_at;
        // Each round skips a stretch of plain characters and stops at the closing quote, at the
        // end, or at a byte to be looked at. A byte from 0x80 up must start a valid sequence,
        // which utf8Sequence() steps over; any other ends the reading.
        for (m_at = jsonutil::plainTextEnd(m_at, m_end); m_at != m_end && *m_at != '"';
             m_at = jsonutil::plainTextEnd(m_at, m_end)) {
            if (static_cast<unsigned char>(*m_at) < 0x80 || !utf8Sequence())
                return false;   // an escape or a control character
        }
        // The text ended before a closing quote.
        if (m_at == m_end)
            return false;
        // The view excludes both quotes and points into the source bytes; nothing is copied.
        out = std::string_view(begin, size_t(m_at - begin));
        ++m_at;
        return true;
    }
    bool optionalString(std::optional<std::string_view>& out)
    {
        skipSpace();
        // The length is tested first, so the four-byte view cannot reach past the end.
        if (m_end - m_at >= 4 && std::string_view(m_at, 4) == "null") {
            m_at += 4;
            out.reset();
            return true;
        }
        std::string_view text;
        if (!string(text))
            return false;
        out = text;
        return true;
    }
    // One well-formed multi-byte sequence (no overlong forms, surrogates or code points past
    // U+10FFFF), stepped over.
    bool utf8Sequence()
    {
        const auto lead = static_cast<unsigned char>(*m_at);
        int length = 0;
        // The default range of a continuation byte; some lead bytes narrow it for the second byte
        // only.
        unsigned char low = 0x80, high = 0xBF;
        // C0 and C1 are left out because they could only begin overlong forms. The Hebrew letter
        // alef, D7 90, takes this branch with length 2.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0)
                low = 0xA0;
            if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                low = 0x90;
            if (lead == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is refused before its bytes are read.
        if (m_end - m_at < length)
            return false;
        for (int i = 1; i < length; ++i) {
            const auto byte = static_cast<unsigned char>(m_at[i]);
            // The narrowed range applies to i == 1. So E0 80 80 fails because 80 is below A0,
            // while E0 A0 80 passes.
            if (byte < (i == 1 ? low : 0x80) || byte > (i == 1 ? high : 0xBF))
                return false;
        }
        m_at += length;
        return true;
    }
    // A plain integer of up to 18 digits, as the document reader reads it.
    bool integer(int64_t& out)
    {
        skipSpace();
        const bool negative = m_at != m_end && *m_at == '-';
        const char* digits = negative ? m_at + 1 : m_at;
        const char* end = digits;
        while (end != m_end && *end >= '0' && *end <= '9')
            ++end;
        const auto count = end - digits;
        // 18 digits stay below the limit of int64_t, so the sum below cannot overflow. "0" is
        // accepted, "007" is not, and "1.5" or "1e3" is left to the document reader.
        if (count == 0 || count > 18 || (count > 1 && *digits == '0')
            || (end != m_end && (*end == '.' || *end == 'e' || *end == 'E')))
            return false;
        int64_t value = 0;
        for (const char* c = digits; c != end; ++c)
            value = value * 10 + (*c - '0');
        // For "-12" the digits give 12 and the sign is applied last. The position moves only on
        // success.
        out = negative ? -value : value;
        m_at = end;
        return true;
    }

    const char* m_at;
    const char* m_end;
    // Once false it stays false; the loops built on next() test it after they end.
    bool m_ok = true;
};

BuaBuaScoringPins BuaBuaScoringPins::compiled()
{
    // The values are assigned by position: baseline, catalog, source rules, corpus. All four are
    // texts, so swapping two would still compile and then make the checks fail.
    return {QString::fromLatin1(kScoringBaselineSha256), QString::fromLatin1(kBuaBuaContentCatalogSha256),
            QString::fromLatin1(kBuaBuaSourceRulesSha256), QString::fromLatin1(kCorpusDatabaseSha256)};
}

QString buaBuaLanguageName(const QString& code)
{
    if (code == QLatin1String("H"))
        return QStringLiteral("hebrew");
    if (code == QLatin1String("A"))
        return QStringLiteral("aramaic");
    if (code == QLatin1String("G"))
        return QStringLiteral("greek");
    // An empty text means an unknown code. Callers test for it, and the comparison is
    // case-sensitive.
    return {};
}

QString buaBuaLanguageCode(const QString& name)
{
    // The reverse of buaBuaLanguageName(); a language added to one has to be added to the other.
    if (name == QLatin1String("hebrew"))
        return QStringLiteral("H");
    if (name == QLatin1String("aramaic"))
        return QStringLiteral("A");
    if (name == QLatin1String("greek"))
        return QStringLiteral("G");
    return {};
}

BuaBuaLexicalInventory BuaBuaLexicalInventory::fromBaseline(const QByteArray& text, const BuaBuaScoringPins& pins)
{
    // The bytes are checked before they are decoded, so a wrong baseline is reported as unpinned,
    // whatever its content.
    if (crypto::sha256Hex(text) != pins.baseline)
        failBuaBuaSource(kUnpinned);
    const json doc = decodeScoringJsonUtf8(text);
    if (!doc.is_object() || !buaBuaTextIs(doc, "id", QStringLiteral("baseline-phase1-identity-v2")) || !buaBuaNumberIs(doc, "schema", 1))
        failBuaBuaSource(kUnsupported);
    const json* weights = jsonutil::member(doc, "weights");
    std::vector<std::pair<QString, QString>> keyed;
    QHash<QString, int> languagesPerUnit;
    // Without a weights object no unit is collected and the inventory is empty; this is not an
    // error here.
    if (weights && weights->is_object()) {
        keyed.reserve(weights->size());
        for (const auto& [key, value] : weights->items()) {
            // "<language code>:vocabulary:<unit>", read in place: the baseline has thousands.
            const std::string_view text(key);
            // In "H:vocabulary:H430" first is 1 and second is 12, so the middle part is the 10
            // characters from 2 and the unit starts at 13. A third colon or a missing one clears
            // threeParts.
            const size_t first = text.find(':');
            const size_t second = first == std::string_view::npos ? first : text.find(':', first + 1);
            const bool threeParts = second != std::string_view::npos && text.find(':', second + 1) == std::string_view::npos;
            const QString name = threeParts ? buaBuaLanguageName(QString::fromUtf8(text.data(), qsizetype(first))) : QString();
            // The name is tested first: it is empty whenever a colon is missing, so the positions
            // are used only when they are real. The last test refuses an empty unit.
            if (name.isEmpty() || text.substr(first + 1, second - first - 1) != "vocabulary" || second + 1 == text.size())
                failBuaBuaSource(kAmbiguous);
            const QString unit = QString::fromUtf8(text.data() + second + 1, qsizetype(text.size() - second - 1));
            keyed.emplace_back(unit, name);
            // Counts the entries per unit. One listed under both H and A reaches 2, and both of
            // its entries are left out below.
            languagesPerUnit[unit] += 1;
        }
    }
    // The shipped baseline lists a few units under both Hebrew and Aramaic, and its bytes are
    // frozen (stored evidence names it): those units are left out rather than refusing them all.
    std::vector<std::pair<QString, QString>> units;
    units.reserve(keyed.size());
    for (auto& unit : keyed)
        if (languagesPerUnit.value(unit.first) == 1)
            units.push_back(std::move(unit));
    return fromUnits(units);
}

QString BuaBuaLexicalInventory::unitId(std::string_view utf8) const
{
    // Ids are short ASCII ("H430"): looked up through a view of a buffer here, without a string
    // made only to be dropped.
    char16_t buffer[32];
    // Texts longer than the buffer or with non-ASCII bytes take the ordinary conversion. They are
    // returned without a lookup and therefore share no string with the inventory.
    if (utf8.size() > std::size(buffer)
        || !std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    std::transform(utf8.begin(), utf8.end(), buffer, [](char c) { return char16_t(static_cast<unsigned char>(c)); });
    // fromRawData() does not copy, so this string is valid only as long as the local buffer and
    // must not leave the function.
    const QString view = QString::fromRawData(reinterpret_cast<const QChar*>(buffer), qsizetype(utf8.size()));
    const auto known = m_body->languages.constFind(view);
    // A known id returns the stored key, which shares its data. An unknown one is built from
    // pointer and size, which copies the characters out of the buffer.
    return known != m_body->languages.constEnd() ? known.key() : QString(view.constData(), view.size());
}

BuaBuaLexicalInventory BuaBuaLexicalInventory::fromUnits(const std::vector<std::pair<QString, QString>>& units)
{
    auto body = std::make_shared<Body>();
    body->languages.reserve(qsizetype(units.size()));
    for (const auto& [unit, language] : units) {
        // The first language given for a unit stays; the order list gets each unit once, in the
        // order given.
        if (body->languages.contains(unit))
            continue;
        body->languages.insert(unit, language);
        body->order << unit;
    }
    BuaBuaLexicalInventory inventory;
    inventory.m_body = std::move(body);
    return inventory;
}

json BuaBuaSourceBinding::diagnostic() const
{
    json record = json::object();
    record["language"] = jsonText(language);
    record["lexiconId"] = lexiconId;
    record["sourceIndex"] = sourceIndex;
    record["classifierId"] = classifierId;
    record["sourceSystem"] = jsonText(sourceSystem);
    record["sourceRecordSha256"] = jsonText(sourceRecordSha256);
    record["definitionSha256"] = jsonText(definitionSha256);
    record["promptGroup"] = optionalText(promptGroup);
    record["sharedGlossGroup"] = optionalText(sharedGlossGroup);
    record["exclusions"] = jsonTextList(exclusions);
    // These three are constant, whatever the binding holds: it records where a text comes from,
    // not an approval.
    record["senseEquivalenceReviewed"] = false;
    record["approvedMembership"] = nullptr;
    record["approvedContribution"] = nullptr;
    return record;
}

json BuaBuaFinalAlternativeWitness::diagnostic() const
{
    json record = json::object();
    // The list is sorted on output too, so the record does not depend on how the witness was
    // filled.
    record["alternatives"] = buaBuaSortedList(alternatives);
    record["conflictingGloss"] = jsonText(conflictingGloss);
    record["missingCue"] = jsonText(missingCue);
    record["witnessSha256"] = jsonText(witnessSha256);
    record["decision"] = kDecision;
    return buaBuaUnapproved(std::move(record));
}

json BuaBuaFinalAlternativeReview::diagnostic() const
{
    json record = json::object();
    record["alternatives"] = buaBuaSortedList(alternatives);
    json list = json::array();
    for (const BuaBuaFinalAlternativeWitness& witness : witnesses)
        list.push_back(witness.diagnostic());
    record["witnesses"] = std::move(list);
    return buaBuaUnapproved(std::move(record));
}

BuaBuaScoringSources BuaBuaScoringSources::fromJson(const QByteArray& text, const BuaBuaLexicalInventory& inventory,
                                                    const BuaBuaScoringPins& pins)
{
    // Comes before both ways of reading, so neither sees bytes other than the pinned ones.
    if (crypto::sha256Hex(text) != pins.sourceRules)
        failBuaBuaSource(kUnpinned);
    // The normal way. An empty result is not yet an error: the text may merely be laid out
    // differently, or it may break a rule that the code below then names.
    if (std::optional<Body> read = BuaBuaSourceRulesReader(text).read(inventory, pins)) {
        BuaBuaScoringSources sources;
        sources.m_body = std::make_shared<const Body>(std::move(*read));
        return sources;
    }
    const json doc = decodeScoringJsonUtf8(text);
    if (!doc.is_object() || !buaBuaNumberIs(doc, "schema", 3)
        || !buaBuaTextIs(doc, "policy", QStringLiteral("bua-bua-source-and-final-alternative-review-v3"))
        || !buaBuaTextIs(doc, "admission", QStringLiteral("closed")) || !buaBuaTextIs(doc, "baselineChecksum", pins.baseline)
        || !buaBuaTextIs(doc, "catalogChecksum", pins.catalog) || !buaBuaTextIs(doc, "resourceSha256", pins.corpus))
        failBuaBuaSource(kUnsupported);

    auto body = std::make_shared<Body>();
    // A missing key throws the JSON library's own error, not one of the messages used here.
    const json& entries = doc.at("entries");
    if (!entries.is_object())
        failBuaBuaSource(kOutsideInventory);
    body->bindings.reserve(qsizetype(entries.size()));
    body->bindingOrder.reserve(qsizetype(entries.size()));
    BuaBuaRecurringTexts recurring;
    for (const auto& [key, row] : entries.items()) {
        const QString unit = inventory.unitId(key);
        // at() also throws for a row that is too short, so a position is not silently skipped.
        const QString language = recurring.text(row.at(0));
        const QString name = buaBuaLanguageName(language);
        if (name.isEmpty() || !inventory.places(unit, name))
            failBuaBuaSource(kOutsideInventory);
        BuaBuaSourceBinding binding;
        binding.language = language;
        binding.lexiconId = row.at(1).get<int64_t>();
        binding.sourceIndex = row.at(2).get<int64_t>();
        binding.classifierId = row.at(3).get<int64_t>();
        binding.sourceSystem = recurring.text(row.at(4));
        binding.sourceRecordSha256 = buaBuaText(row.at(5));
        binding.definitionSha256 = buaBuaText(row.at(6));
        binding.promptGroup = buaBuaOptionalText(row.at(7));
        binding.sharedGlossGroup = buaBuaOptionalText(row.at(8));
        // get_ref() throws if the value is not an array, where a plain loop would also accept an
        // object.
        for (const json& reason : row.at(9).get_ref<const json::array_t&>())
            binding.exclusions << recurring.text(reason);
        // Tested before the insert, so a unit enters the order list only once.
        if (!body->bindings.contains(unit))
            body->bindingOrder << unit;
        body->bindings.emplace(unit, std::move(binding));
    }
    // Each unit was found in the inventory, so a differing count means that some of its units have
    // no binding.
    if (body->bindings.size() != inventory.size())
        failBuaBuaSource(kIncomplete);

    const json& reviews = doc.at("finalAlternativeReviews");
    for (const auto& [key, value] : reviews.items()) {
        const QString unit = inventory.unitId(key);
        BuaBuaFinalAlternativeReview review;
        QStringList covered;
        QStringList glosses;   // a review has a witness or two: a scan beats a set
        for (const json& entry : value.at("witnesses").get_ref<const json::array_t&>()) {
            const json* alternatives = jsonutil::member(entry, "alternatives");
            // No list comes back for a missing key, another type, a repeated id or an empty array;
            // all four are refused as an invalid witness below.
            const std::optional<QStringList> ids =
                alternatives && alternatives->is_array() ? buaBuaDistinctIds(*alternatives, inventory) : std::nullopt;
            const json* gloss = jsonutil::member(entry, "conflictingGloss");
            const json* cue = jsonutil::member(entry, "missingCue");
            const json* sha = jsonutil::member(entry, "witnessSha256");
            const json* decision = jsonutil::member(entry, "decision");
            if (!ids || !gloss || !cue || !sha || !decision)
                failBuaBuaSource(kInvalidWitness);
            BuaBuaFinalAlternativeWitness witness;
            witness.alternatives = *ids;
            witness.conflictingGloss = buaBuaText(*gloss);
            witness.missingCue = buaBuaText(*cue);
            witness.witnessSha256 = buaBuaText(*sha);
            // The same conditions as in the fast reader: a non-empty gloss not used before in this
            // review, a non-empty cue, a lower-case digest and the fixed decision.
            if (witness.conflictingGloss.isEmpty() || glosses.contains(witness.conflictingGloss)
                || witness.missingCue.isEmpty() || !isLowerHexDigest(witness.witnessSha256)
                || buaBuaText(*decision) != QLatin1String(BuaBuaFinalAlternativeWitness::kDecision))
                failBuaBuaSource(kInvalidWitness);
            glosses << witness.conflictingGloss;
            covered << witness.alternatives;
            review.witnesses.push_back(std::move(witness));
        }
        const auto own = body->bindings.constFind(unit);
        const std::optional<QStringList> alternatives = buaBuaDistinctIds(value.at("alternatives"), inventory);
        // The reviewed unit needs a binding without exclusions, and the review needs distinct
        // alternatives and at least one witness. The optional is tested here, before it is read
        // below.
        if (own == body->bindings.constEnd() || !own->exclusions.isEmpty() || !alternatives || review.witnesses.empty())
            failBuaBuaSource(kInvalidReview);
        // The witnesses together name exactly the review's alternatives (distinct and ascending).
        std::sort(covered.begin(), covered.end());
        covered.erase(std::unique(covered.begin(), covered.end()), covered.end());
        if (covered != *alternatives)
            failBuaBuaSource(kInvalidReview);
        for (const QString& id : *alternatives) {
            const auto other = body->bindings.constFind(id);
            // A unit cannot be its own alternative, and alternatives must have a binding in the
            // same language.
            if (id == unit || other == body->bindings.constEnd() || other->language != own->language)
                failBuaBuaSource(kInvalidReview);
        }
        review.alternatives = *alternatives;
        if (!body->reviews.contains(unit))
            body->reviewOrder << unit;
        body->reviews.emplace(unit, std::move(review));
    }
    // Read last, so a fault in an entry or a review is reported before a missing digest.
    body->reviewDigest = buaBuaText(doc.at("reviewSha256"));
    body->answerReviewDigest = buaBuaText(doc.at("answerReviewSha256"));

    BuaBuaScoringSources sources;
    sources.m_body = std::move(body);
    return sources;
}

const BuaBuaSourceBinding* BuaBuaScoringSources::binding(const QString& unitId) const
{
    // Null means that the unit has no binding. The pointer leads into the shared body and is valid
    // only while a copy of these sources exists.
    const auto it = m_body->bindings.constFind(unitId);
    return it == m_body->bindings.constEnd() ? nullptr : &*it;
}

const BuaBuaFinalAlternativeReview* BuaBuaScoringSources::review(const QString& unitId) const
{
    // Null is the ordinary case of a unit without a review; the same lifetime applies as for a
    // binding.
    const auto it = m_body->reviews.constFind(unitId);
    return it == m_body->reviews.constEnd() ? nullptr : &*it;
}

} // namespace zyv
