#include "glosses.h"

#include <QRegularExpression>
#include <QSet>

#include <tuple>

namespace zyv::corpus {

namespace {

const QSet<QString>& stopWords()
{
    static const QSet<QString> words = [] {
        QSet<QString> s;
        for (const char* w : {"the", "a", "an", "of", "to", "in", "into", "and", "that", "which", "who", "whom",
                              "unto", "upon", "on", "for", "with", "by", "from", "at", "as", "he", "she", "it",
                              "they", "them", "his", "her", "its", "their", "him", "i", "me", "my", "mine", "we",
                              "us", "our", "you", "your", "ye", "thee", "thou", "thy", "thine", "o", "oh", "shall",
                              "will", "should", "would", "may", "might", "let", "s", "not", "no", "or", "so"})
            s.insert(QString::fromLatin1(w));
        return s;
    }();
    return words;
}

const QHash<QString, QString>& irregularForms()
{
    static const QHash<QString, QString> forms = [] {
        QHash<QString, QString> h;
        const std::pair<const char*, const char*> pairs[] = {
            {"said", "say"}, {"saith", "say"}, {"spake", "speak"}, {"spoke", "speak"}, {"spoken", "speak"},
            {"was", "be"}, {"were", "be"}, {"is", "be"}, {"are", "be"}, {"am", "be"}, {"been", "be"},
            {"being", "be"}, {"art", "be"}, {"wast", "be"}, {"had", "have"}, {"hath", "have"}, {"has", "have"},
            {"hast", "have"}, {"did", "do"}, {"doth", "do"}, {"done", "do"}, {"doeth", "do"}, {"didst", "do"},
            {"made", "make"}, {"came", "come"}, {"went", "go"}, {"gone", "go"}, {"gave", "give"},
            {"given", "give"}, {"took", "take"}, {"taken", "take"}, {"saw", "see"}, {"seen", "see"},
            {"brought", "bring"}, {"sent", "send"}, {"smote", "smite"}, {"smitten", "smite"}, {"slew", "slay"},
            {"slain", "slay"}, {"knew", "know"}, {"known", "know"}, {"sat", "sit"}, {"stood", "stand"},
            {"found", "find"}, {"heard", "hear"}, {"told", "tell"}, {"left", "leave"}, {"built", "build"},
            {"begat", "beget"}, {"begotten", "beget"}, {"ate", "eat"}, {"eaten", "eat"}, {"drank", "drink"},
            {"drunk", "drink"}, {"fled", "flee"}, {"bare", "bear"}, {"bore", "bear"}, {"born", "bear"},
            {"borne", "bear"}, {"kept", "keep"}, {"led", "lead"}, {"written", "write"}, {"wrote", "write"},
            {"men", "man"}, {"women", "woman"}, {"children", "child"}, {"brethren", "brother"},
            {"feet", "foot"}, {"thought", "think"}, {"sought", "seek"}, {"taught", "teach"},
            {"caught", "catch"}, {"bought", "buy"}, {"fell", "fall"}, {"fallen", "fall"}, {"rose", "rise"},
            {"risen", "rise"}, {"arose", "arise"}, {"chose", "choose"}, {"chosen", "choose"}, {"laid", "lay"},
            {"held", "hold"}, {"ran", "run"}, {"began", "begin"}, {"begun", "begin"}, {"forsook", "forsake"},
            {"forsaken", "forsake"}, {"hid", "hide"}, {"hidden", "hide"}, {"dwelt", "dwell"}, {"lay", "lie"},
            {"lain", "lie"}, {"sware", "swear"}, {"sworn", "swear"}, {"understood", "understand"},
            {"cast", "cast"}, {"put", "put"}, {"set", "set"}, {"shut", "shut"}, {"struck", "strike"},
            {"wept", "weep"}, {"slept", "sleep"}, {"meant", "mean"}, {"lost", "lose"}, {"met", "meet"},
            {"whosoever", "whoever"}, {"yahweh", "lord"}, {"paid", "pay"}, {"sold", "sell"}, {"won", "win"}, {"wore", "wear"}, {"worn", "wear"},
        };
        for (const auto& [from, to] : pairs)
            h.insert(QString::fromLatin1(from), QString::fromLatin1(to));
        return h;
    }();
    return forms;
}

QStringList englishWords(const QString& text)
{
    static const QRegularExpression nonLetters(QStringLiteral("[^\\p{L}]+"));
    QStringList out;
    for (const QString& w : text.split(nonLetters, Qt::SkipEmptyParts))
        if (w.size() > 1 || w.compare(QLatin1String("I"), Qt::CaseInsensitive) == 0)
            out << w;
    return out;
}

QStringList contentWords(const QStringList& words)
{
    QStringList out;
    for (const QString& w : words)
        if (!stopWords().contains(w.toLower()))
            out << w;
    return out.isEmpty() ? words : out;
}

// Removes bracketed notes at any depth: "create (creator)" -> "create ", "[idiom] great" -> " great".
QString withoutBrackets(const QString& s)
{
    QString out;
    int depth = 0;
    for (QChar c : s) {
        if (c == QLatin1Char('(') || c == QLatin1Char('[')) {
            ++depth;
        } else if (c == QLatin1Char(')') || c == QLatin1Char(']')) {
            depth = std::max(0, depth - 1);
        } else if (depth == 0) {
            out += c;
        }
    }
    return out;
}

} // namespace

bool isEnglishStopWord(const QString& lowerWord)
{
    return stopWords().contains(lowerWord);
}

QString englishStem(const QString& word)
{
    QString w = word.toLower();
    if (auto it = irregularForms().constFind(w); it != irregularForms().constEnd())
        w = *it;
    auto cut = [&w](const char* ending, qsizetype minRest) {
        const auto e = QLatin1String(ending);
        if (w.endsWith(e) && w.size() - e.size() >= minRest) {
            w.chop(e.size());
            return true;
        }
        return false;
    };
    if (w.size() > 4 && w.endsWith(QLatin1String("ies"))) {
        w.chop(3);
        w += QLatin1Char('y');
    } else if (!cut("eth", 3) && !cut("est", 3) && !cut("ing", 3) && !cut("ed", 3)) {
        if (!w.endsWith(QLatin1String("ss")))
            cut("s", 3);
    }
    if (w.size() > 3 && w.endsWith(QLatin1Char('e')))
        w.chop(1);
    return w;
}

void RenderingCounts::add(const QString& englishText, int weight)
{
    for (const QString& w : contentWords(englishWords(englishText))) {
        m_stems[englishStem(w)] += weight;
        m_forms[w.toLower()] += weight;
        if (w.front().isUpper())
            m_capitalized[w.toLower()] += weight;
    }
}

QStringList glossOptions(const QString& lexiconText)
{
    QString text = lexiconText;
    text.replace(QLatin1String(":--"), QLatin1String(","));
    text.replace(QChar(0x00D7), QLatin1Char(' '));   // × marks a rendering the English adds
    text.replace(QLatin1Char('+'), QLatin1Char(' '));
    text.replace(QLatin1Char('"'), QLatin1Char(' '));
    text.replace(QStringLiteral("i.e."), QStringLiteral(","));
    // Split at commas, semicolons, colons and full stops outside brackets.
    QStringList pieces;
    QString cur;
    int depth = 0;
    for (QChar c : text) {
        if (c == QLatin1Char('(') || c == QLatin1Char('['))
            ++depth;
        else if (c == QLatin1Char(')') || c == QLatin1Char(']'))
            depth = std::max(0, depth - 1);
        if (depth == 0 && (c == QLatin1Char(',') || c == QLatin1Char(';') || c == QLatin1Char(':')
                           || c == QLatin1Char('.'))) {
            pieces << cur;
            cur.clear();
        } else {
            cur += c;
        }
    }
    pieces << cur;

    static const QRegularExpression leading(
        QStringLiteral("^(?:(?:properly|figuratively|literally|specifically|generally|especially|by implication|"
                       "by extension|as noun|also|usually|often|or|and|i e|e g)(?:\\s+|$))+"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression article(QStringLiteral("^(?:to|a|an|the)\\s+(?=\\S)"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression bad(QStringLiteral("[0-9=<>/\\\\]|^-|-$"));
    QStringList out;
    for (const QString& piece : pieces) {
        QString p = withoutBrackets(piece).simplified();
        while (p.startsWith(QLatin1Char('\'')) || p.startsWith(QChar(0x2018)))   // 'now', not God's
            p.remove(0, 1);
        while (p.endsWith(QLatin1Char('\'')) || p.endsWith(QChar(0x2019)))
            p.chop(1);
        p.remove(leading);
        p.remove(article);
        p = p.simplified();
        if (p.isEmpty() || p.contains(bad) || p.split(QLatin1Char(' ')).size() > 4)
            continue;
        if (!out.contains(p))
            out << p;
    }
    return out;
}

namespace {

struct Choice {
    QString option;
    std::tuple<int, int, int> score{0, 0, 0};   // stem count, form count, fewer words
};

Choice bestOption(const QStringList& options, const RenderingCounts& renderings)
{
    Choice best;
    for (const QString& option : options) {
        const QStringList words = englishWords(option);
        if (words.isEmpty())
            continue;
        int stem = 0, form = 0;
        QStringList content = contentWords(words);
        // "be conspicuous" is not rendered by every "was".
        if (content.size() > 1)
            content.removeAll(QStringLiteral("be"));
        for (const QString& w : content) {
            const int s = renderings.stemCount(englishStem(w));
            const int f = renderings.formCount(w.toLower());
            if (std::tie(s, f) > std::tie(stem, form)) {
                stem = s;
                form = f;
            }
        }
        const std::tuple<int, int, int> score{stem, form, -static_cast<int>(words.size())};
        if (stem > 0 && (best.option.isEmpty() || score > best.score))
            best = {option, score};
    }
    return best;
}

QString casedAsRendered(const QString& gloss, const RenderingCounts& renderings)
{
    if (gloss.size() >= 2 && gloss == gloss.toUpper())
        return gloss.left(1) + gloss.mid(1).toLower();
    const QStringList words = englishWords(gloss);
    if (!gloss.isEmpty() && gloss.front().isUpper() && !words.isEmpty()) {
        const QString first = words.front().toLower();
        const int forms = renderings.formCount(first);
        if (forms > 0 && renderings.capitalizedCount(first) * 2 < forms)
            return gloss.left(1).toLower() + gloss.mid(1);
    }
    return gloss;
}

} // namespace

QString chooseGloss(const QStringList& senses, const QStringList& listed, const RenderingCounts& renderings,
                    const QString& fallback)
{
    Choice sense = bestOption(senses, renderings);
    if (!senses.isEmpty() && sense.option != senses.front()) {
        const Choice headword = bestOption({senses.front()}, renderings);
        const bool longer = std::get<2>(headword.score) < std::get<2>(sense.score);
        const QStringList headwordWords = englishWords(headword.option);
        const bool completes = headwordWords.size() == 2 && headwordWords.contains(sense.option, Qt::CaseInsensitive);   // "go out" for "out"
        if (!headword.option.isEmpty() && (!longer || completes)
            && std::get<0>(headword.score) * 4 >= std::get<0>(sense.score)
            && std::get<1>(headword.score) * 4 >= std::get<1>(sense.score))
            sense = headword;
    }
    const Choice other = bestOption(listed, renderings);
    QString gloss = fallback;
    if (!sense.option.isEmpty() && std::get<0>(sense.score) * 3 >= std::get<0>(other.score))
        gloss = sense.option;
    else if (!other.option.isEmpty())
        gloss = other.option;
    return casedAsRendered(gloss, renderings);
}

std::optional<QString> functionWordGloss(const QString& key)
{
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> h;
        const std::pair<const char*, const char*> rows[] = {
            // Hebrew and Aramaic
            {"H853", "(object marker)"}, {"H834", "who, which, that"}, {"H3588", "for, that, because"},
            {"H413", "to, toward"}, {"H5921", "on, over"}, {"H4480", "from"}, {"H5973", "with"}, {"H854", "with"},
            {"H3808", "not"}, {"H408", "not"}, {"H369", "there is not"}, {"H3426", "there is"},
            {"H3605", "all, every"}, {"H1571", "also"}, {"H518", "if"}, {"H3651", "so, thus"}, {"H2088", "this"},
            {"H1931", "he, she, it"}, {"H1992", "they"}, {"H859", "you"}, {"H589", "I"}, {"H595", "I"},
            {"H587", "we"}, {"H2009", "behold"}, {"H5704", "until"}, {"H4100", "what?"}, {"H4310", "who?"},
            {"H8033", "there"}, {"H6258", "now"}, {"H3541", "thus"}, {"H1768", "which, that"}, {"H176", "or"},
            {"H389", "surely, only"}, {"H637", "also"}, {"H3644", "like, as"}, {"H8478", "under, instead of"},
            {"H3068", "Yahweh"}, {"H3069", "Yahweh"}, {"H1157", "for, behind"},
            // Greek
            {"G3588", "the"}, {"G2532", "and"}, {"G1161", "but, and"}, {"G846", "he, she, it; self"},
            {"G1473", "I"}, {"G4771", "you"}, {"G2249", "we"}, {"G5210", "you (plural)"}, {"G3778", "this"},
            {"G1565", "that"}, {"G3739", "who, which"}, {"G3754", "that, because"}, {"G2443", "in order that"},
            {"G1063", "for"}, {"G235", "but"}, {"G3767", "therefore"}, {"G1722", "in"}, {"G1519", "into"},
            {"G1537", "out of, from"}, {"G1909", "on, upon"}, {"G4314", "to, toward"}, {"G1223", "through"},
            {"G3326", "with, after"}, {"G2596", "according to"}, {"G5259", "by, under"}, {"G3844", "beside, from"},
            {"G4012", "about, concerning"}, {"G575", "from"}, {"G5228", "for, above"}, {"G4253", "before"},
            {"G4862", "with"}, {"G473", "instead of"}, {"G3756", "not"}, {"G3361", "not"}, {"G1437", "if"},
            {"G1487", "if"}, {"G5613", "as"}, {"G2531", "just as"}, {"G5620", "so that"}, {"G3704", "so that"},
            {"G5101", "who? what?"}, {"G5100", "someone, something"}, {"G3956", "all, every"}, {"G1510", "be"},
            {"G302", "(conditional particle)"}, {"G3303", "indeed"}, {"G5037", "and, both"}, {"G2228", "or"},
            {"G1438", "himself, herself, itself"}, {"G240", "one another"}, {"G3748", "whoever"},
            {"G3779", "thus, so"}, {"G3568", "now"}, {"G5119", "then"}, {"G2400", "behold"}, {"G2193", "until"},
            {"G3761", "neither, nor"}, {"G3762", "no one, nothing"},
            // verbs the English renders mostly by the copula
            {"G1096", "become, be"},
        };
        for (const auto& [k, g] : rows)
            h.insert(QString::fromLatin1(k), QString::fromUtf8(g));
        return h;
    }();
    if (auto it = table.constFind(key); it != table.constEnd())
        return *it;
    return std::nullopt;
}

} // namespace zyv::corpus
