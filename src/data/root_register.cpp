/*
 * Keeps a root register for each connection it is attached to and answers searches and entry
 * lookups from it. Search terms are folded once when a register is built, and a search compares
 * folded keys in memory. Details are read from the database in one job on the connection's worker,
 * going from the entry's analysis to the roots, alternatives and evidence that the records name. A
 * process-wide list behind one mutex ties registers to connections, and entries of closed
 * connections are swept whenever a register is attached or looked up.
 */
#include "data/root_register.h"

#include <QRegularExpression>

#include <algorithm>
#include <map>
#include <mutex>

namespace zyv {

namespace {

// The connection is held weakly so that the list does not keep it open. The register is held
// strongly and lives at least until its entry is swept or replaced.
struct Attached {
    std::weak_ptr<DbWorker> connection;
    std::shared_ptr<RootRegister> reg;
};

// Keyed by the connection's control block, never by its address: a later connection can reuse
// the address of one that closed.
std::mutex& registryMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Callers hold `registryMutex` for as long as they use the returned list.
std::vector<Attached>& registry()
{
    static std::vector<Attached> entries;
    return entries;
}

// Two pointers share an owner when neither sorts before the other, which also works once they have
// expired. The stored weak pointer keeps the old control block allocated, so a new connection
// cannot be mistaken for a closed one.
bool sameOwner(const std::weak_ptr<DbWorker>& a, const std::weak_ptr<DbWorker>& b)
{
    return !a.owner_before(b) && !b.owner_before(a);
}

void dropExpired(std::vector<Attached>& entries)
{
    std::erase_if(entries, [](const Attached& e) { return e.connection.expired(); });
}

// `what` only names the kind of record in the error. Lists and bare values are refused because the
// callers look keys up in the result.
json decodeRecord(const QString& text, const char* what)
{
    json record = jsonutil::parse(text);
    if (!record.is_object())
        throw RootRegisterError(std::string(what) + " record is not a JSON object");
    return record;
}

using jsonutil::isTrue;

// A missing key and a value that is not text both give an empty string, so callers need one
// emptiness test.
QString textOf(const json& obj, const char* key)
{
    auto it = obj.find(key);
    return it != obj.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// The texts of a list value, in order; anything else gives none.
std::vector<QString> textList(const json& obj, const char* key)
{
    std::vector<QString> out;
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_array())
        return out;
    for (const auto& v : *it)
        if (v.is_string())
            out.push_back(QString::fromStdString(v.get<std::string>()));
    return out;
}

// Keeps the order of first appearance, which sets the order roots and evidence are read in: R1, R2
// followed by R2, R3 gives R1, R2, R3.
void appendUnique(std::vector<QString>& into, const std::vector<QString>& values)
{
    for (const auto& v : values)
        if (std::find(into.begin(), into.end(), v) == into.end())
            into.push_back(v);
}

QString withoutFinalQuestionMark(QString text)
{
    if (text.endsWith(QLatin1Char('?')))
        text.chop(1);
    return text;
}

// Reads records for a single lookup. Roots are cached because the display and the root list can
// both ask for the same one; evidence is read anew on each call.
class RecordReader {
public:
    explicit RecordReader(sql::Database& db) : m_db(db) {}

    // The reference points into a map, whose nodes do not move, so it stays valid while further
    // roots are added and the reader lives.
    const json& root(const QString& rootId)
    {
        if (auto it = m_roots.find(rootId); it != m_roots.end())
            return it->second;
        auto row = m_db.queryOne(QStringLiteral("SELECT record_json FROM root_register_roots WHERE root_id = ?"),
                                 {rootId});
        if (!row)
            throw RootRegisterError("root " + rootId.toStdString() + " is not in the register");
        return m_roots.emplace(rootId, decodeRecord(row->text(QStringLiteral("record_json")), "root")).first->second;
    }

    json evidence(const QString& evidenceId)
    {
        auto row = m_db.queryOne(
            QStringLiteral("SELECT record_json FROM root_register_evidence WHERE evidence_id = ?"), {evidenceId});
        if (!row)
            throw RootRegisterError("evidence " + evidenceId.toStdString() + " is not in the register");
        return decodeRecord(row->text(QStringLiteral("record_json")), "evidence");
    }

    // Older alternative displays listed each candidate with its own "?"; they become one line.
    json presentation(json display)
    {
        const bool alternatives = textOf(display, "kind") == QLatin1String("root_alternatives");
        // A display without a numeric version counts as current and is returned untouched, as is
        // one of another kind.
        double version = 2;
        if (auto it = display.find("version"); it != display.end() && it->is_number())
            version = it->get<double>();
        if (!alternatives || version >= 2)
            return display;
        QStringList hebrew;
        QStringList latin;
        auto parts = display.find("parts");
        if (parts != display.end() && parts->is_array()) {
            for (auto& part : *parts) {
                if (!part.is_object())
                    continue;
                const QString rootId = textOf(part, "root_id");
                // A part is uncertain by its own flag or by its root's record. The root is looked
                // up just when the part is not flagged and names one, and a root missing from the
                // register then fails the lookup.
                const bool uncertain = isTrue(part, "uncertain")
                                       || (!rootId.isEmpty() && isTrue(root(rootId), "historical_assignment_uncertain"));
                if (!uncertain) {
                    part["hebrew"] = withoutFinalQuestionMark(textOf(part, "hebrew")).toStdString();
                    part["latin"] = withoutFinalQuestionMark(textOf(part, "latin")).toStdString();
                }
                // Read after the marks were taken off: a certain "abc?" and an uncertain "abd?"
                // join as "abc / abd?". Without a usable list of parts both lines end up empty.
                hebrew << textOf(part, "hebrew");
                latin << textOf(part, "latin");
            }
        }
        display["hebrew"] = hebrew.join(QStringLiteral(" / ")).toStdString();
        display["latin"] = latin.join(QStringLiteral(" / ")).toStdString();
        display["label"] = "Alternative roots — no preferred candidate";
        // Marks the display as rebuilt, so passing it through here again would change nothing.
        display["version"] = 2;
        return display;
    }

private:
    sql::Database& m_db;
    std::map<QString, json> m_roots;
};

} // namespace

RootRegister::RootRegister(const CorpusConnection& connection, std::vector<RootSearchTerm> terms)
    : m_connection(connection)
{
    // Terms of any other kind are dropped. The rest are folded by the rule of their kind, the same
    // one `search` applies to the query.
    for (const auto& t : terms) {
        const bool alias = t.termKind == QLatin1String("hebrew_alias");
        if (!alias && t.termKind != QLatin1String("historical_exact"))
            continue;
        m_terms.push_back({alias, rootSearchKey(t.term, alias), t.lexiconId});
    }
}

std::shared_ptr<RootRegister> RootRegister::attach(const CorpusConnection& connection, std::vector<RootSearchTerm> terms)
{
    // Built before the lock is taken, so folding a long list of terms does not hold up other
    // callers.
    auto reg = std::make_shared<RootRegister>(connection, std::move(terms));
    std::lock_guard lock(registryMutex());
    auto& entries = registry();
    dropExpired(entries);
    const std::weak_ptr<DbWorker> key = connection;
    // Leaves at most one entry per connection, which lets `forDatabase` stop at its first match.
    // Whoever still holds the replaced register can go on using it.
    std::erase_if(entries, [&](const Attached& e) { return sameOwner(e.connection, key); });
    entries.push_back({key, reg});
    return reg;
}

std::shared_ptr<RootRegister> RootRegister::forDatabase(const CorpusConnection& connection)
{
    std::lock_guard lock(registryMutex());
    auto& entries = registry();
    // Swept before the null test, so a call without a connection clears closed entries too.
    dropExpired(entries);
    if (!connection)
        return nullptr;
    const std::weak_ptr<DbWorker> key = connection;
    for (const auto& e : entries)
        if (sameOwner(e.connection, key))
            return e.reg;
    return nullptr;
}

// Keys must be equal as a whole; a prefix does not match. An entry with several matching terms is
// listed once.
std::vector<int64_t> RootRegister::search(const QString& query, bool alias) const
{
    const QString key = rootSearchKey(query, alias);
    std::vector<int64_t> ids;
    for (const auto& t : m_terms) {
        if (t.alias == alias && t.key == key && std::find(ids.begin(), ids.end(), t.lexiconId) == ids.end())
            ids.push_back(t.lexiconId);
    }
    return ids;
}

QCoro::Task<std::optional<RootEntryDetails>> RootRegister::details(int64_t lexiconId) const
{
    // The locked pointer stays in the coroutine frame and keeps the connection open until the job
    // ends. The job captures nothing but the id, so it does not touch the register.
    CorpusConnection worker = m_connection.lock();
    if (!worker)
        co_return std::nullopt;
    co_return co_await worker->run([lexiconId](sql::Database& db) { return readDetails(db, lexiconId); });
}

std::optional<RootEntryDetails> RootRegister::readDetails(sql::Database& db, int64_t lexiconId)
{
    const auto rows = db.query(QStringLiteral("SELECT a.record_json, p.display_root, p.latin_root "
                                              "FROM root_register_projections p "
                                              "JOIN root_register_analyses a ON a.analysis_id = p.analysis_id "
                                              "WHERE p.lexicon_id = ?"),
                               {QVariant::fromValue<qint64>(lexiconId)});
    if (rows.empty())
        return std::nullopt;
    // Refused rather than settled by taking the first row, as nothing here ranks one analysis
    // above another.
    if (rows.size() > 1)
        throw RootRegisterError("lexicon entry " + std::to_string(lexiconId) + " has several root analyses");

    RootEntryDetails out;
    const auto& row = rows.front();
    out.analysis = decodeRecord(row.text(QStringLiteral("record_json")), "analysis");
    out.displayRoot = row.text(QStringLiteral("display_root"));
    out.latinRoot = row.text(QStringLiteral("latin_root"));
    // One reader serves the whole lookup, so a root read for the display is reused for the root
    // list.
    RecordReader reader(db);

    // The id for the display and alternative lookups comes from the record itself, not from the
    // joined column.
    const auto analysisIdValue = out.analysis.find("analysis_id");
    const QString analysisId = analysisIdValue != out.analysis.end() ? jsonutil::toQString(*analysisIdValue) : QString();
    // The displays table is optional: without it the details simply have no presentation.
    if (db.hasTable(QStringLiteral("root_register_analysis_displays"))) {
        auto display = db.queryOne(
            QStringLiteral("SELECT record_json FROM root_register_analysis_displays WHERE analysis_id = ?"),
            {analysisId});
        if (display)
            out.presentation = reader.presentation(decodeRecord(display->text(QStringLiteral("record_json")), "display"));
    }

    // Needs the presentation settled first, since that can name further roots. Components that are
    // not objects or have no "root_id" are skipped, but a named root that is missing throws.
    std::vector<QString> rootIds;
    if (auto components = out.analysis.find("components"); components != out.analysis.end() && components->is_array())
        for (const auto& c : *components)
            if (c.is_object())
                if (const QString id = textOf(c, "root_id"); !id.isEmpty())
                    appendUnique(rootIds, {id});
    if (out.presentation)
        appendUnique(rootIds, textList(*out.presentation, "alternative_root_ids"));
    for (const auto& id : rootIds)
        out.roots.push_back(reader.root(id));

    for (const auto& alt : db.query(QStringLiteral("SELECT record_json FROM root_register_alternatives "
                                                   "WHERE parent_analysis_id = ? ORDER BY alternative_id"),
                                    {analysisId}))
        out.alternatives.push_back(decodeRecord(alt.text(QStringLiteral("record_json")), "alternative"));

    // Runs after the roots and alternatives are filled because both contribute ids. An alternative
    // keeps its list one level down, under "detail".
    std::vector<QString> evidenceIds = textList(out.analysis, "evidence_ids");
    for (const auto& r : out.roots)
        appendUnique(evidenceIds, textList(r, "evidence_ids"));
    for (const auto& alt : out.alternatives)
        if (auto detail = alt.find("detail"); detail != alt.end() && detail->is_object())
            appendUnique(evidenceIds, textList(*detail, "evidence_ids"));
    for (const auto& id : evidenceIds)
        out.evidence.push_back(reader.evidence(id));
    return out;
}

QString RootRegister::rootSearchKey(const QString& text, bool alias)
{
    QString key = text.trimmed().toLower();
    if (alias) {
        // Both ranges leave out U+05BE, the maqaf that joins words, so it stays in the key. A bet
        // followed by a dagesh (U+05BC) folds to the bare bet.
        key.removeIf([](QChar c) {
            const char16_t u = c.unicode();
            return (u >= 0x0591 && u <= 0x05BD) || (u >= 0x05BF && u <= 0x05C7);
        });
        return key;
    }
    // Each pair is a lower-case letter and one combining mark, which suffices because the text is
    // already lowered: "H" with U+0323 becomes "h" with U+0323 and then U+1E25, equal to the
    // composed spelling.
    static const std::pair<const char16_t*, char16_t> kComposed[] = {
        {u"h\u0323", u'\u1E25'}, {u"h\u032E", u'\u1E2B'}, {u"t\u0323", u'\u1E6D'}, {u"s\u0323", u'\u1E63'},
        {u"s\u030C", u'\u0161'}, {u"s\u0301", u'\u015B'}, {u"d\u0331", u'\u1E0F'}, {u"t\u0331", u'\u1E6F'},
        {u"d\u0323", u'\u1E0D'}, {u"z\u0323", u'\u1E93'}, {u"g\u0307", u'\u0121'},
    };
    // The length 2 is fixed for the whole table; a longer sequence added there would be cut short.
    for (const auto& [pair, letter] : kComposed)
        key.replace(QString::fromUtf16(pair, 2), QString(QChar(letter)));
    return key;
}

std::optional<std::pair<bool, QString>> RootRegister::parseRootRegisterQuery(const QString& query)
{
    static const QRegularExpression pattern(QStringLiteral("^root-(exact|alias):\\s*(.+)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const auto match = pattern.match(query.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    QString term = match.captured(2).trimmed();
    // The length test keeps a lone quote from counting as both ends. Spaces inside the quotes stay
    // in the term until `rootSearchKey` trims them.
    if (term.size() >= 2 && term.startsWith(QLatin1Char('"')) && term.endsWith(QLatin1Char('"')))
        term = term.mid(1, term.size() - 2);
    // The pattern accepts any case, so the kind is lowered before the comparison: `ROOT-Alias:
    // "ab"` gives (true, ab).
    return std::pair{match.captured(1).toLower() == QLatin1String("alias"), term};
}

} // namespace zyv
