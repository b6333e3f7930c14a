// zyv-viv-iva-build FACTS --tables-cpp FILE --assignments FILE [--dump FILE]: expands VIV-IVA's
// authored preposition facts into the game's built-in tables and its visual assignments, after
// checking every invariant and stated total; nothing is written when one fails.
#include "platform/json/json.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QMap>
#include <QSaveFile>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

using zyv::json;

namespace {

// The position in this list is the number tablesCpp writes for a kind: state 0, motion 1, action
// 2. Reordering or inserting entries changes the numbers in the generated rows, so append instead,
// or change the readers with it.
const QStringList kKinds{QStringLiteral("state"), QStringLiteral("motion"), QStringLiteral("action")};
// As with the kinds, tablesCpp writes a language as its position here (hebrew 0, aramaic 1, greek
// 2). The same words are the keys looked up in the stated totals, so a language added here needs
// its own totals as well.
const QStringList kLanguages{QStringLiteral("hebrew"), QStringLiteral("aramaic"), QStringLiteral("greek")};
// Used only as a membership test for Greek governed cases, so the order carries no meaning.
const QStringList kCases{QStringLiteral("dative"), QStringLiteral("accusative"), QStringLiteral("genitive")};

// Carries one message to the handler in main, which prints it and exits with 1. Throwing it
// anywhere before the first write keeps the output files untouched.
struct FactsError : std::runtime_error {
    explicit FactsError(const QString& text) : std::runtime_error(text.toStdString()) {}
};

// Looks the key up without inserting it and rejects a missing key, another JSON type and an empty
// string alike, so later code can rely on ids and names being non-empty. The where prefix names
// the row in the message.
QString text(const json& object, const char* key, const QString& where)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string() || it->get<std::string>().empty())
        throw FactsError(where + QStringLiteral(": \"") + QLatin1String(key) + QStringLiteral("\" must be a non-empty text"));
    return QString::fromStdString(it->get<std::string>());
}

// Accepts only numbers the parser stored as integers: 2 passes, while 2.0 and "2" are refused.
int integer(const json& object, const char* key, const QString& where)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer())
        throw FactsError(where + QStringLiteral(": \"") + QLatin1String(key) + QStringLiteral("\" must be an integer"));
    return it->get<int>();
}

// An empty list is accepted, and so are empty items. Callers that need more check it themselves:
// readTables refuses an empty semanticIds, while an empty closeContrasts is fine.
QStringList texts(const json& object, const char* key, const QString& where)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_array())
        throw FactsError(where + QStringLiteral(": \"") + QLatin1String(key) + QStringLiteral("\" must be a list"));
    QStringList out;
    for (const json& item : *it) {
        if (!item.is_string())
            throw FactsError(where + QStringLiteral(": \"") + QLatin1String(key) + QStringLiteral("\" must hold texts"));
        out << QString::fromStdString(item.get<std::string>());
    }
    return out;
}

// Returns a reference into the facts rather than a copy, so the facts document must outlive every
// use of the result. main keeps it alive for the whole run.
const json& list(const json& facts, const char* key)
{
    const auto it = facts.find(key);
    if (it == facts.end() || !it->is_array())
        throw FactsError(QStringLiteral("the facts need a list \"") + QLatin1String(key) + QLatin1Char('"'));
    return *it;
}

// One meaning. sceneId and closeContrasts refer to other rows by id and are checked only once both
// lists are read. The gloss does not go into the meaning's own generated row; readTables copies it
// into each mapping of the meaning.
struct Semantic {
    QString id, label, kind, sceneId, family, gloss;
    QStringList closeContrasts;
};

// One scene template. sceneFor, shapeFor and movementFor turn its id, style, count and path into
// what the diagram draws.
struct Scene {
    QString id, kind, referenceStyle, cameraAngle, path;
    int referenceCount = 1;
};

// One preposition form paired with one of its meanings. An empty governedCase means that no case
// applies, and is written as nullptr in the C++ tables and null in the dump.
struct Mapping {
    QString id, language, form, semanticId, gloss, lemma;
    std::optional<QString> governedCase;
    int sequence = 0, level = 1;
};

// Equality is exact, without tolerance. assignmentsJson uses it to decide whether a point is
// written, which works because equal points here are copies of each other or come from the same
// facts values.
struct Point {
    double x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

// The rows keep the order of the facts. The two index maps hold positions in the vectors, so a row
// may be appended but not moved or erased once it is indexed.
struct Tables {
    std::vector<Semantic> semantics;
    std::vector<Scene> scenes;
    std::vector<Mapping> mappings;
    QMap<QString, int> semanticIndex, sceneIndex;
};

// Turns the zero-based index into the one-based row an author counts: index 0 of "scene" with id x
// gives "scene row 1 (x)". The id is filled in last, so a percent sign inside it is not taken for
// a placeholder.
QString rowName(const char* table, size_t index, const QString& id)
{
    return QStringLiteral("%1 row %2 (%3)").arg(QLatin1String(table)).arg(index + 1).arg(id);
}

// Reads in dependency order: meanings, scenes, the references between them, then prepositions,
// which need the meanings, and last the totals, which count everything read before. The first
// broken rule throws, so a returned Tables has passed them all.
Tables readTables(const json& facts)
{
    Tables t;
    const json& semantics = list(facts, "semanticValues");
    for (size_t i = 0; i < semantics.size(); ++i) {
        const json& row = semantics[i];
        // The id is read leniently here, with an empty default, so that the row can be named in an
        // error even when the id is missing. The text call just below is what refuses the missing
        // id.
        const QString where = rowName("meaning", i, row.value("id", std::string()).c_str());
        // The values fill the members by position, so this order must match the declaration of
        // Semantic. All but the last are strings, so the compiler would not notice two of them
        // swapped.
        Semantic s{text(row, "id", where), text(row, "label", where), text(row, "kind", where),
                   text(row, "sceneId", where), text(row, "family", where), text(row, "gloss", where),
                   texts(row, "closeContrasts", where)};
        if (!kKinds.contains(s.kind))
            throw FactsError(where + QStringLiteral(": unknown kind ") + s.kind);
        if (t.semanticIndex.contains(s.id))
            throw FactsError(where + QStringLiteral(": duplicate meaning id ") + s.id);
        // Inserted before the push_back, when the size is still the position the new row is about
        // to take: the first meaning gets 0.
        t.semanticIndex.insert(s.id, int(t.semantics.size()));
        t.semantics.push_back(s);
    }
    const json& scenes = list(facts, "sceneTemplates");
    for (size_t i = 0; i < scenes.size(); ++i) {
        const json& row = scenes[i];
        const QString where = rowName("scene", i, row.value("id", std::string()).c_str());
        Scene s{text(row, "id", where), text(row, "kind", where), text(row, "referenceStyle", where),
                text(row, "cameraAngle", where), text(row, "path", where), integer(row, "referenceCount", where)};
        if (!kKinds.contains(s.kind))
            throw FactsError(where + QStringLiteral(": unknown kind ") + s.kind);
        // sceneFor has a drawing for two and for three references and treats whatever is left as
        // one, so the range has to be held here.
        if (s.referenceCount < 1 || s.referenceCount > 3)
            throw FactsError(where + QStringLiteral(": the reference count must lie in 1 to 3"));
        if (t.sceneIndex.contains(s.id))
            throw FactsError(where + QStringLiteral(": duplicate scene id ") + s.id);
        // Same order as for the meanings: index first, then append.
        t.sceneIndex.insert(s.id, int(t.scenes.size()));
        t.scenes.push_back(s);
    }
    // A separate pass, because a meaning may name a scene or a close contrast that comes later in
    // the facts. After it, lookups through sceneIndex for these ids always hit.
    for (size_t i = 0; i < t.semantics.size(); ++i) {
        const Semantic& s = t.semantics[i];
        const QString where = rowName("meaning", i, s.id);
        if (!t.sceneIndex.contains(s.sceneId))
            throw FactsError(where + QStringLiteral(": unknown scene ") + s.sceneId);
        // A meaning may not contrast with itself: assignments compares the looks of both sides,
        // and a meaning always looks like itself.
        for (const QString& contrast : s.closeContrasts)
            if (!t.semanticIndex.contains(contrast) || contrast == s.id)
                throw FactsError(where + QStringLiteral(": unknown close contrast ") + contrast);
    }

    // Each preposition row gives one mapping per meaning it lists, in the order listed.
    const json& rows = list(facts, "prepositions");
    // Stems are unique per row and mapping ids per row and meaning. forms counts rows by language,
    // so a form with three meanings counts once there but gives three mappings.
    QSet<QString> mappingIds, stems;
    QMap<QString, int> forms;
    for (size_t i = 0; i < rows.size(); ++i) {
        const json& row = rows[i];
        const QString where = rowName("preposition", i, row.value("stem", std::string()).c_str());
        const QString language = text(row, "language", where);
        const QString stem = text(row, "stem", where);
        const QString form = text(row, "form", where);
        const QString lemma = text(row, "lemma", where);
        std::optional<QString> governedCase;
        // A missing key and an explicit null both mean no case. The null has to be caught here
        // because text would refuse it.
        if (const auto it = row.find("governedCase"); it != row.end() && !it->is_null())
            governedCase = text(row, "governedCase", where);
        const int sequence = integer(row, "sequence", where);
        const int level = integer(row, "level", where);
        const QStringList semanticIds = texts(row, "semanticIds", where);
        if (!kLanguages.contains(language))
            throw FactsError(where + QStringLiteral(": unknown language ") + language);
        if (stems.contains(stem))
            throw FactsError(where + QStringLiteral(": duplicate id stem ") + stem);
        stems.insert(stem);
        if (level < 1 || level > 5)
            throw FactsError(where + QStringLiteral(": the level must lie in 1 to 5"));
        // In Greek a plus sign in the form marks it as taking a case, which must then be one of
        // the three in kCases. The trimming serves only this test, and the stored case keeps its
        // spacing. A Greek form without a plus may leave the case out. In the other languages a
        // case is refused and the lemma must equal the form.
        if (language == QLatin1String("greek")) {
            if (form.contains(QLatin1Char('+')) && (!governedCase || !kCases.contains(governedCase->trimmed())))
                throw FactsError(where + QStringLiteral(": a Greek form with a case needs its governed case"));
        } else if (governedCase || lemma != form) {
            throw FactsError(where + QStringLiteral(": Hebrew and Aramaic forms are their own lemma, without a case"));
        }
        if (semanticIds.isEmpty())
            throw FactsError(where + QStringLiteral(": no meaning listed"));
        // Counted once per row, outside the loop over its meanings, to match the stated number of
        // forms. The first access to a language starts it at 0.
        ++forms[language];
        for (const QString& semanticId : semanticIds) {
            if (!t.semanticIndex.contains(semanticId))
                throw FactsError(where + QStringLiteral(": unknown meaning ") + semanticId);
            Mapping m;
            // The replacement runs on a copy, so semanticId keeps its underscores for the lookup
            // below. Stem "x" with meaning "from_before" gives "x-from-before".
            m.id = stem + QLatin1Char('-') + QString(semanticId).replace(QLatin1Char('_'), QLatin1Char('-'));
            // Unique stems are not enough. A row can list one meaning twice, and different pairs
            // can join to the same text: "a" with "b_c" and "a-b" with "c" both give "a-b-c".
            if (mappingIds.contains(m.id))
                throw FactsError(where + QStringLiteral(": duplicate mapping id ") + m.id);
            mappingIds.insert(m.id);
            m.language = language;
            m.form = form;
            m.semanticId = semanticId;
            // The gloss is copied from the meaning, so all mappings of one meaning share it. value
            // would return 0 for an unknown id and pick the first meaning, which the check at the
            // top of the loop rules out.
            m.gloss = t.semantics[size_t(t.semanticIndex.value(semanticId))].gloss;
            m.lemma = lemma;
            m.governedCase = governedCase;
            m.sequence = sequence;
            m.level = level;
            t.mappings.push_back(m);
        }
    }

    // The stated totals.
    const json& totals = facts.at("totals");
    // Compares a count with the stated one and names both in the error. A wrong total therefore
    // stops the run just as a wrong row does.
    const auto expect = [](const QString& what, qsizetype got, int want) {
        if (got != want)
            throw FactsError(QStringLiteral("%1: %2, expected %3").arg(what).arg(got).arg(want));
    };
    for (const QString& language : kLanguages) {
        const std::string key = language.toStdString();
        // value gives 0 for a language without rows, so a stated total of 0 passes.
        expect(language + QStringLiteral(" forms"), forms.value(language), totals.at("forms").at(key).get<int>());
        const json& levels = totals.at("mappingsByLevel").at(key);
        for (int level = 1; level <= 5; ++level) {
            // Level 1 is entry 0 of the list. A list may stop early, and the levels it leaves out
            // must then be empty: [10, 5] expects 10, 5, 0, 0, 0.
            const int want = level <= int(levels.size()) ? levels[size_t(level - 1)].get<int>() : 0;
            qsizetype got = 0;
            // Each comparison adds 0 or 1. Mappings are counted here, not rows, so a form at level
            // 2 with three meanings adds 3.
            for (const Mapping& m : t.mappings)
                got += m.language == language && m.level == level;
            expect(QStringLiteral("%1 mappings at level %2").arg(language).arg(level), got, want);
        }
        // Sequences run 1, 2, ... in row order, skipping only the stated gaps.
        QSet<int> gaps;
        // A language without an entry has no gaps, but the sequenceGaps object itself must be
        // there.
        if (const auto it = totals.at("sequenceGaps").find(key); it != totals.at("sequenceGaps").end())
            for (const json& gap : *it)
                gaps.insert(gap.get<int>());
        // With a stated gap of 3 the rows must carry 1, 2, 4, 5. Each language counts from 1 on
        // its own, and rows of different languages may be interleaved in the facts.
        int next = 1;
        for (size_t i = 0; i < rows.size(); ++i) {
            if (QString::fromStdString(rows[i].at("language").get<std::string>()) != language)
                continue;
            // A loop rather than a single test, so neighbouring gaps are skipped together: after
            // 2, gaps 3 and 4 lead to 5.
            while (gaps.contains(next))
                ++next;
            const int sequence = rows[i].at("sequence").get<int>();
            // Demanding the exact next number catches duplicates, numbers out of order and gaps
            // that were not stated, all in one comparison.
            if (sequence != next)
                throw FactsError(rowName("preposition", i, QString::fromStdString(rows[i].at("stem").get<std::string>()))
                                 + QStringLiteral(": sequence %1, expected %2").arg(sequence).arg(next));
            ++next;
        }
    }
    expect(QStringLiteral("meanings"), qsizetype(t.semantics.size()), totals.at("semanticValues").get<int>());
    expect(QStringLiteral("scenes"), qsizetype(t.scenes.size()), totals.at("sceneTemplates").get<int>());
    expect(QStringLiteral("mappings"), qsizetype(t.mappings.size()), totals.at("mappings").get<int>());
    // A meaning that no mapping uses would still get a scene and an assignment, so it is refused.
    // An id in closeContrasts does not count as use.
    for (size_t i = 0; i < t.semantics.size(); ++i) {
        bool mapped = false;
        for (const Mapping& m : t.mappings)
            mapped = mapped || m.semanticId == t.semantics[i].id;
        if (!mapped)
            throw FactsError(rowName("meaning", i, t.semantics[i].id) + QStringLiteral(": no preposition expresses it"));
    }
    return t;
}

// The fallback positions the diagram uses, as the facts give them: a table of (ids, point) rows
// and a default for any other id.
QMap<QString, Point> positions(const json& facts, const char* key, const Tables& t)
{
    QMap<QString, Point> out;
    const json& rows = list(facts, key);
    for (size_t i = 0; i < rows.size(); ++i) {
        // These rows have no id of their own, so the message names the list and row number with
        // empty brackets, as in "heartPositions row 1 ()".
        const QString where = rowName(key, i, QString());
        const Point p{double(integer(rows[i], "x", where)), double(integer(rows[i], "y", where))};
        for (const QString& id : texts(rows[i], "semanticIds", where)) {
            if (!t.semanticIndex.contains(id))
                throw FactsError(where + QStringLiteral(": unknown meaning ") + id);
            // Inserting replaces an earlier entry, so a meaning listed in two rows takes the point
            // of the later one.
            out.insert(id, p);
        }
    }
    return out;
}

// For the two default points, which must exist: a missing key throws the JSON library's own
// exception, which main reports like the others. Unlike the table rows read by positions,
// fractions are accepted.
Point point(const json& object, const char* key)
{
    const json& p = object.at(key);
    return {p.at("x").get<double>(), p.at("y").get<double>()};
}

// How one meaning is drawn. heart is where the heart ends up or rests, and target follows it.
// start, control and end describe the path and matter only when the heart moves.
struct Assignment {
    QString semanticId, scene, behavior, movement, referenceShape;
    Point target, heart, control, start, end;
    int otherHearts = 0;
    bool showBoundary = false, heartBehindReference = false, heartFadesOut = false;
};

// The order of the tests decides. A scene whose id starts with two_hearts_ is a heart pair
// whatever its style or count, and a boundary plane is a boundary even with two or three
// references.
QString sceneFor(const Scene& scene)
{
    if (scene.id.startsWith(QLatin1String("two_hearts_")))
        return QStringLiteral("heart_pair");
    if (scene.referenceStyle == QLatin1String("boundary_plane"))
        return QStringLiteral("boundary");
    if (scene.referenceCount == 2)
        return QStringLiteral("two_shapes");
    if (scene.referenceCount == 3)
        return QStringLiteral("three_shapes");
    return QStringLiteral("single_box");
}

// The style is searched for a word, not compared whole. If a style held both words, "transparent"
// would win because it is tested first.
QString shapeFor(const Scene& scene)
{
    if (scene.referenceStyle.contains(QLatin1String("transparent")))
        return QStringLiteral("hollow_cube_open_front");
    if (scene.referenceStyle.contains(QLatin1String("outlined")))
        return QStringLiteral("container");
    return QStringLiteral("box");
}

// The kind comes before the path, so a state stays still even if its scene names a path. A path
// that is neither the orbit nor a quadratic one falls through to a straight line.
QString movementFor(const Semantic& semantic, const Scene& scene)
{
    if (semantic.kind == QLatin1String("state"))
        return QStringLiteral("none");
    if (scene.path == QLatin1String("orbitClockwise"))
        return QStringLiteral("circle");
    if (scene.path.startsWith(QLatin1String("quadratic")))
        return QStringLiteral("curve");
    return QStringLiteral("straight");
}

// Changes only what the override names; everything else keeps the value assignments derived from
// the scene. Nothing is derived again afterwards, so switching the movement to "curve" here does
// not compute a bend, and the override has to give the control point itself.
void applyOverride(Assignment& a, const json& o, const QString& where)
{
    const auto number = [&](const char* key, double& into) {
        if (const auto it = o.find(key); it != o.end()) {
            if (!it->is_number())
                throw FactsError(where + QStringLiteral(": \"") + QLatin1String(key) + QStringLiteral("\" must be a number"));
            into = it->get<double>();
        }
    };
    const auto flag = [&](const char* key, bool& into) {
        if (const auto it = o.find(key); it != o.end())
            into = it->get<bool>();
    };
    if (o.contains("movement"))
        a.movement = text(o, "movement", where);
    if (o.contains("scene"))
        a.scene = text(o, "scene", where);
    if (o.contains("referenceShape"))
        a.referenceShape = text(o, "referenceShape", where);
    // True when exactly one of the two is present. Mixing an authored coordinate with a default
    // one would put the heart at a place nobody chose.
    if (o.contains("heartX") != o.contains("heartY"))
        throw FactsError(where + QStringLiteral(": the heart needs both coordinates"));
    number("heartX", a.heart.x);
    number("heartY", a.heart.y);
    // The target moves with the heart, but control and end stay where they were. With a default
    // heart of (10, 20) and an override to (30, 40), the path still ends at (10, 20) unless endX
    // and endY are given too.
    a.target = a.heart;
    // The path coordinates may be given singly, so an override can shift just one axis of a point.
    number("controlX", a.control.x);
    number("controlY", a.control.y);
    number("startX", a.start.x);
    number("startY", a.start.y);
    number("endX", a.end.x);
    number("endY", a.end.y);
    if (const auto it = o.find("otherHearts"); it != o.end())
        a.otherHearts = it->get<int>();
    flag("showBoundary", a.showBoundary);
    flag("heartBehindReference", a.heartBehindReference);
    flag("heartFadesOut", a.heartFadesOut);
}

// What the diagram puts on screen for an assignment: two meanings with the same look cannot be
// told apart. A resting heart draws no path, so its path points do not count.
QString look(const Assignment& a, const Semantic& s, const Scene& scene)
{
    const auto p = [](const Point& q) { return QStringLiteral("%1,%2").arg(q.x).arg(q.y); };
    // These meanings look different by their id alone, not by a field of the assignment. The ids
    // are spelled out, so renaming one in the facts needs the same change here.
    const bool frontMarker = QStringList{QStringLiteral("before"), QStringLiteral("behind"), QStringLiteral("opposite"),
                                         QStringLiteral("from_before")}
                                 .contains(s.id);
    // Everything visible is joined into one text, so two looks match only if every part does. A
    // new field that changes the drawing belongs here too, or assignments will report distinct
    // drawings as the same.
    QString out = QStringList{a.scene, a.referenceShape, scene.referenceStyle, p(a.heart),
                              QString::number(a.otherHearts), QString::number(a.showBoundary),
                              QString::number(a.heartBehindReference), QString::number(a.heartFadesOut),
                              QString::number(frontMarker)}
                      .join(QLatin1Char('|'));
    // Two resting meanings that differ only in their path points give the same text and so count
    // as alike.
    if (s.kind == QLatin1String("state"))
        return out + QStringLiteral("|ring");
    // "around" and "each" go by a path name of their own instead of their movement, which keeps
    // them apart from meanings that share the movement and the points.
    const QString path = s.id == QLatin1String("around") ? QStringLiteral("circle")
        : s.id == QLatin1String("each")                  ? QStringLiteral("each")
                                                         : a.movement;
    return out + QLatin1Char('|') + QStringList{path, p(a.start), p(a.control), p(a.end)}.join(QLatin1Char('|'));
}

// Gives exactly one assignment per meaning, in the same order, so out[i] belongs to t.semantics[i]
// and semanticIndex serves both. It works in three passes: defaults from the scene, then
// overrides, then the comparison of close contrasts.
std::vector<Assignment> assignments(const json& facts, const Tables& t)
{
    const QMap<QString, Point> hearts = positions(facts, "heartPositions", t);
    const QMap<QString, Point> starts = positions(facts, "pathStarts", t);
    const Point defaultHeart = point(facts, "defaultHeart");
    const Point defaultStart = point(facts, "defaultPathStart");
    std::vector<Assignment> out;
    for (const Semantic& s : t.semantics) {
        // An id missing from the index would silently pick scene 0. readTables has already checked
        // every sceneId, so these Tables must come from there.
        const Scene& scene = t.scenes[size_t(t.sceneIndex.value(s.sceneId))];
        Assignment a;
        a.semanticId = s.id;
        a.scene = sceneFor(scene);
        a.behavior = s.kind;
        a.movement = movementFor(s, scene);
        a.referenceShape = shapeFor(scene);
        // Target, control and end all begin at the heart: by default the movement arrives where
        // the heart rests.
        a.heart = hearts.value(s.id, defaultHeart);
        a.target = a.heart;
        a.control = a.heart;
        a.end = a.heart;
        // Must be set before the control point, which takes its height. With start (20, 30) and
        // heart (50, 60) a curve gets control (50, 30), while any other movement leaves the
        // control on the heart.
        a.start = starts.value(s.id, defaultStart);
        // A quadratic path bends through the corner of its start's height and its end's place:
        // over and down onto a top, out and up from under.
        if (a.movement == QLatin1String("curve"))
            a.control = {a.end.x, a.start.y};
        a.otherHearts = a.scene == QLatin1String("heart_pair") ? 2 : 0;
        // Taken from the style and not from a.scene, so a heart pair on a boundary plane shows the
        // boundary too.
        a.showBoundary = scene.referenceStyle == QLatin1String("boundary_plane");
        a.heartFadesOut = scene.path == QLatin1String("fadeCompanion");
        out.push_back(a);
    }
    const json& overrides = list(facts, "overrides");
    QSet<QString> seen;
    for (size_t i = 0; i < overrides.size(); ++i) {
        const QString id = text(overrides[i], "semanticId", rowName("override", i, QString()));
        const QString where = rowName("override", i, id);
        if (!t.semanticIndex.contains(id))
            throw FactsError(where + QStringLiteral(": unknown meaning ") + id);
        // A second override would partly overwrite the first, with the result depending on their
        // order, so each meaning gets one at most.
        if (seen.contains(id))
            throw FactsError(where + QStringLiteral(": a second override of ") + id);
        seen.insert(id);
        applyOverride(out[size_t(t.semanticIndex.value(id))], overrides[i], where);
    }
    // Runs only after all overrides are applied, since an override is the very means of telling
    // two meanings apart.
    for (size_t i = 0; i < t.semantics.size(); ++i) {
        const Semantic& s = t.semantics[i];
        const Scene& scene = t.scenes[size_t(t.sceneIndex.value(s.sceneId))];
        const QString mine = look(out[i], s, scene);
        // Sameness works both ways, so it is enough that one meaning of a pair lists the other.
        for (const QString& contrast : s.closeContrasts) {
            const size_t j = size_t(t.semanticIndex.value(contrast));
            const Scene& other = t.scenes[size_t(t.sceneIndex.value(t.semantics[j].sceneId))];
            if (look(out[j], t.semantics[j], other) == mine)
                throw FactsError(rowName("meaning", i, s.id) + QStringLiteral(": drawn like its close contrast ") + contrast
                                 + QStringLiteral("; give one of them an override"));
        }
    }
    return out;
}

// Builds a C++ string literal from the UTF-8 bytes in one pass, so an added backslash is not
// escaped again: a"b becomes "a\"b". Bytes of non-ASCII letters are copied as they are.
QByteArray cppText(const QString& s)
{
    QByteArray out = "\"";
    for (const char c : s.toUtf8()) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + '"';
}

// Each generated brace list fills its row struct by position. The order of the columns must
// therefore follow the structs in viv_iva_table_rows.h, and a change there needs the same change
// here.
QByteArray tablesCpp(const Tables& t)
{
    QByteArray out;
    out += "// generated by zyv-viv-iva-build from tools/viv_iva/viv_iva_facts.json; edit the facts, not this file\n";
    out += "#include \"games/viv_iva/viv_iva_table_rows.h\"\n\n#include <iterator>\n\nnamespace zyv {\n\nnamespace {\n\n";
    out += "const VivIvaSemanticRow kSemanticRows[] = {\n";
    // Close contrasts become one text joined by commas, such as "a,b", or an empty text when there
    // are none. The ids must therefore hold no comma if a reader is to split them again.
    for (const Semantic& s : t.semantics)
        out += "    {" + cppText(s.id) + ", " + cppText(s.label) + ", " + QByteArray::number(kKinds.indexOf(s.kind)) + ", "
            + cppText(s.sceneId) + ", " + cppText(s.family) + ", " + cppText(s.closeContrasts.join(QLatin1Char(',')))
            + "},\n";
    out += "};\n\nconst VivIvaSceneRow kSceneRows[] = {\n";
    for (const Scene& s : t.scenes)
        out += "    {" + cppText(s.id) + ", " + QByteArray::number(kKinds.indexOf(s.kind)) + ", "
            + QByteArray::number(s.referenceCount) + ", " + cppText(s.referenceStyle) + ", " + cppText(s.cameraAngle) + ", "
            + cppText(s.path) + "},\n";
    out += "};\n\nconst VivIvaMappingRow kMappingRows[] = {\n";
    // The language goes out as its index in kLanguages, which readTables has checked, so indexOf
    // cannot give -1 here.
    for (const Mapping& m : t.mappings)
        out += "    {" + cppText(m.id) + ", " + QByteArray::number(kLanguages.indexOf(m.language)) + ", " + cppText(m.form)
            + ", " + cppText(m.semanticId) + ", " + cppText(m.gloss) + ", " + QByteArray::number(m.sequence) + ", "
            + QByteArray::number(m.level) + ", " + cppText(m.lemma) + ", "
            + (m.governedCase ? cppText(*m.governedCase) : QByteArray("nullptr")) + "},\n";
    out += "};\n\n} // namespace\n\n";
    // The arrays sit in an unnamed namespace, so other source files reach the rows through these
    // three functions. std::size takes the length from the array, and no count has to be
    // generated.
    out += "std::span<const VivIvaSemanticRow> vivIvaSemanticRows()\n{\n    return {kSemanticRows, std::size(kSemanticRows)};\n}\n\n";
    out += "std::span<const VivIvaSceneRow> vivIvaSceneRows()\n{\n    return {kSceneRows, std::size(kSceneRows)};\n}\n\n";
    out += "std::span<const VivIvaMappingRow> vivIvaMappingRows()\n{\n    return {kMappingRows, std::size(kMappingRows)};\n}\n\n";
    out += "} // namespace zyv\n";
    return out;
}

// Goes through a UTF-8 std::string, the text type the JSON library stores.
json str(const QString& s)
{
    return s.toStdString();
}

// Writes whole values without a fraction: 12.0 becomes 12, while 12.5 stays 12.5.
json jsonNumber(double v)
{
    return v == double(qint64(v)) ? json(qint64(v)) : json(v);
}

// Keeps the order of the meanings. The heart and control points are written only where they differ
// from the target.
json assignmentsJson(const std::vector<Assignment>& list)
{
    json items = json::array();
    for (const Assignment& a : list) {
        json o = json::object();
        o["semanticId"] = str(a.semanticId);
        o["scene"] = str(a.scene);
        o["behavior"] = str(a.behavior);
        o["movement"] = str(a.movement);
        o["referenceShape"] = str(a.referenceShape);
        o["targetAnchor"] = "center";
        o["targetX"] = jsonNumber(a.target.x);
        o["targetY"] = jsonNumber(a.target.y);
        if (!(a.heart == a.target)) {
            o["heartX"] = jsonNumber(a.heart.x);
            o["heartY"] = jsonNumber(a.heart.y);
        }
        // A straight path keeps its control on the target, so the keys are left out. The same
        // happens to a curve whose start is level with its end: start (20, 60) and end (50, 60)
        // put the control at (50, 60).
        if (!(a.control == a.target)) {
            o["controlX"] = jsonNumber(a.control.x);
            o["controlY"] = jsonNumber(a.control.y);
        }
        o["startX"] = jsonNumber(a.start.x);
        o["startY"] = jsonNumber(a.start.y);
        o["endX"] = jsonNumber(a.end.x);
        o["endY"] = jsonNumber(a.end.y);
        o["otherHearts"] = a.otherHearts;
        o["showBoundary"] = a.showBoundary;
        o["heartBehindReference"] = a.heartBehindReference;
        o["heartFadesOut"] = a.heartFadesOut;
        items.push_back(std::move(o));
    }
    // The two mapping lists go out empty, so the document has the same three keys on every run.
    json doc = json::object();
    doc["assignments"] = std::move(items);
    doc["mappingAssignments"] = json::array();
    doc["excludedMappingIds"] = json::array();
    return doc;
}

// The same rows as tablesCpp, but with kinds and languages as words instead of indexes and the
// contrasts as a list. The meaning's gloss shows up only in its mappings, and level goes under the
// key curriculumLevel.
json dumpJson(const Tables& t)
{
    json semantics = json::array(), scenes = json::array(), mappings = json::array();
    for (const Semantic& s : t.semantics) {
        json contrasts = json::array();
        for (const QString& c : s.closeContrasts)
            contrasts.push_back(str(c));
        semantics.push_back({{"id", str(s.id)}, {"label", str(s.label)}, {"kind", str(s.kind)},
                             {"sceneId", str(s.sceneId)}, {"family", str(s.family)},
                             {"closeContrasts", std::move(contrasts)}});
    }
    for (const Scene& s : t.scenes)
        scenes.push_back({{"id", str(s.id)}, {"kind", str(s.kind)}, {"referenceCount", s.referenceCount},
                          {"referenceStyle", str(s.referenceStyle)}, {"cameraAngle", str(s.cameraAngle)},
                          {"path", str(s.path)}});
    for (const Mapping& m : t.mappings)
        mappings.push_back({{"id", str(m.id)}, {"language", str(m.language)}, {"form", str(m.form)},
                            {"semanticId", str(m.semanticId)}, {"gloss", str(m.gloss)}, {"sequence", m.sequence},
                            {"curriculumLevel", m.level}, {"lemma", str(m.lemma)},
                            {"governedCase", m.governedCase ? str(*m.governedCase) : json(nullptr)}});
    json doc = json::object();
    doc["semanticValues"] = std::move(semantics);
    doc["sceneTemplates"] = std::move(scenes);
    doc["mappings"] = std::move(mappings);
    return doc;
}

// QSaveFile writes to a temporary file and replaces the target only on commit. A failed open, a
// short write or a failed commit throws, and the file that was there before stays as it was.
void write(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error(("cannot write " + path).toStdString());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Builds VIV-IVA's preposition tables and visual assignments."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("facts"), QStringLiteral("The authored facts (JSON)."));
    QCommandLineOption tablesOption(QStringLiteral("tables-cpp"), QStringLiteral("The C++ tables to write."),
                                    QStringLiteral("file"));
    QCommandLineOption assignmentsOption(QStringLiteral("assignments"),
                                         QStringLiteral("The visual assignments to write."), QStringLiteral("file"));
    QCommandLineOption dumpOption(QStringLiteral("dump"), QStringLiteral("The three tables as JSON."),
                                  QStringLiteral("file"));
    parser.addOptions({tablesOption, assignmentsOption, dumpOption});
    // Handles --help and unknown options itself and ends the program there, so the code below sees
    // only options that parsed.
    parser.process(app);
    // Wrong usage exits with 2, to be told apart from the 1 that bad facts or a failed write give.
    if (parser.positionalArguments().size() != 1 || !parser.isSet(tablesOption) || !parser.isSet(assignmentsOption)) {
        std::fprintf(stderr, "zyv-viv-iva-build: FACTS, --tables-cpp and --assignments are required\n");
        return 2;
    }
    try {
        QFile in(parser.positionalArguments().constFirst());
        if (!in.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read the facts");
        const json facts = zyv::jsonutil::parse(in.readAll());
        // Both the tables and the assignments are complete before the first write, so facts that
        // break a rule leave every output alone. A new check has to go above the writes to keep
        // this.
        const Tables tables = readTables(facts);
        const std::vector<Assignment> visual = assignments(facts, tables);
        write(parser.value(tablesOption), tablesCpp(tables));
        write(parser.value(assignmentsOption), zyv::jsonutil::pretty(assignmentsJson(visual)) + '\n');
        if (parser.isSet(dumpOption))
            write(parser.value(dumpOption), zyv::jsonutil::pretty(dumpJson(tables)) + '\n');
        // Printed only once every requested file is written. The assignment count equals the
        // number of meanings, as assignments makes one for each.
        std::printf("viv-iva: %zu meanings, %zu scenes, %zu mappings, %zu assignments\n", tables.semantics.size(),
                    tables.scenes.size(), tables.mappings.size(), visual.size());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zyv-viv-iva-build: %s\n", e.what());
        return 1;
    }
}
