/*
 * Rewrites Hebrew, Aramaic and Greek morphology codes into one notation and reads that notation
 * back as labelled dimensions. The two convert functions build codes from tagged source data.
 * interpretMorphology sends "G:" codes to the Greek reader and the rest, segment by segment, to
 * the Hebrew and Aramaic one. Both readers fill a MorphInterpretation through set and setText,
 * whose table lookups decide whether a code counts as recognised. Converters and readers share
 * conventions, such as c plus person for a cohortative, so a change on one side needs its match on
 * the other. The only shared state is constant tables.
 */
#include "morphology_codes.h"

#include <QHash>
#include <QSet>

namespace zyv::corpus {

namespace {

using Labels = QHash<QChar, const char*>;

// Hebrew (and, where they differ, Aramaic) letters of the OSHB notation.
const Labels kOtPos = {{'A', "Adjective"}, {'C', "Conjunction"}, {'D', "Adverb"}, {'N', "Noun"},
                       {'P', "Pronoun"}, {'R', "Preposition"}, {'S', "Suffix"}, {'T', "Particle"}, {'V', "Verb"}};
// Kept apart from the Aramaic table because a letter can name a different stem in each language: u
// is Hothpaal here but Hithpeel there. The caller must pick the table by the language letter.
const Labels kHebrewStems = {
    {'q', "Qal"}, {'N', "Niphal"}, {'p', "Piel"}, {'P', "Pual"}, {'h', "Hiphil"}, {'H', "Hophal"},
    {'t', "Hithpael"}, {'o', "Polel"}, {'O', "Polal"}, {'r', "Hithpolel"}, {'m', "Poel"}, {'M', "Poal"},
    {'k', "Palel"}, {'K', "Pulal"}, {'Q', "Qal passive"}, {'l', "Pilpel"}, {'L', "Polpal"},
    {'f', "Hithpalpel"}, {'D', "Nithpael"}, {'j', "Pealal"}, {'i', "Pilel"}, {'u', "Hothpaal"},
    {'c', "Tiphil"}, {'v', "Hishtaphel"}, {'w', "Nithpalel"}, {'y', "Nithpoel"}, {'z', "Hithpoel"}};
const Labels kAramaicStems = {
    {'q', "Peal"}, {'Q', "Peil"}, {'u', "Hithpeel"}, {'p', "Pael"}, {'P', "Ithpaal"}, {'M', "Hithpaal"},
    {'a', "Aphel"}, {'h', "Haphel"}, {'s', "Saphel"}, {'e', "Shaphel"}, {'H', "Hophal"}, {'i', "Itpeel"},
    {'t', "Hishtaphel"}, {'v', "Ishtaphel"}, {'w', "Hithaphel"}, {'o', "Polel"}, {'z', "Hithpoel"},
    {'r', "Hithpolel"}, {'f', "Hithpalpel"}, {'b', "Hephal"}, {'c', "Tiphel"}, {'m', "Poel"},
    {'l', "Palpel"}, {'L', "Ithpalpal"}, {'O', "Ithpolel"}, {'G', "Ittaphal"}};
// The entry for c covers only the infinitive construct. A cohortative written with c is caught in
// interpretOtSegment before this table is consulted.
const Labels kOtForms = {{'p', "Perfect"}, {'q', "Sequential perfect"}, {'i', "Imperfect"},
                         {'w', "Sequential imperfect"}, {'h', "Cohortative"}, {'j', "Jussive"},
                         {'v', "Imperative"}, {'r', "Participle active"}, {'s', "Participle passive"},
                         {'a', "Infinitive absolute"}, {'c', "Infinitive construct"}, {'u', "Conjunctive imperfect"}};
const Labels kPersons = {{'1', "First person"}, {'2', "Second person"}, {'3', "Third person"}};
// Location and Title are not genders, but a proper noun carries its kind in the gender position,
// so "Npl" is looked up here with l.
const Labels kOtGenders = {{'m', "Masculine"}, {'f', "Feminine"}, {'b', "Both (common)"}, {'c', "Common"},
                           {'l', "Location"}, {'t', "Title"}};
const Labels kOtNumbers = {{'s', "Singular"}, {'p', "Plural"}, {'d', "Dual"}};
const Labels kOtStates = {{'a', "Absolute"}, {'c', "Construct"}, {'d', "Determined"}};
// Type letters allowed after each part of speech. A part with no entry, such as C or D, takes no
// type letter, so extra letters after it leave the segment unrecognised.
const QHash<QChar, Labels> kOtTypes = {
    {'A', {{'a', "Common"}, {'c', "Numerical"}, {'g', "Gentilic"}, {'o', "Numerical position"}}},
    {'N', {{'c', "Common"}, {'g', "Gentilic"}, {'p', "Proper"}, {'t', "Title"}}},
    {'P', {{'d', "Demonstrative"}, {'f', "Indefinite"}, {'i', "Interrogative"}, {'p', "Personal"}, {'r', "Relative"}}},
    {'R', {{'d', "Definite"}}},
    {'S', {{'d', "Directional"}, {'h', "Paragogic Hé"}, {'n', "Paragogic Nun"}, {'p', "Personal"}}},
    {'T', {{'a', "Affirmation"}, {'d', "Definite article"}, {'e', "Exhortation"}, {'i', "Interrogative"},
           {'j', "Interjection"}, {'m', "Demonstrative"}, {'n', "Negative"}, {'o', "Object indicator"},
           {'r', "Relative"}, {'c', "Conditional"}}}};

// Greek (Robinson-style) parts.
const QHash<QString, const char*> kGreekPos = {
    {"A", "Adjective"}, {"ADV", "Adverb"}, {"ARAM", "Aramaic transliterated word"}, {"C", "Reciprocal pronoun"},
    {"COND", "Conjunction"}, {"CONJ", "Conjunction"}, {"D", "Demonstrative pronoun"}, {"F", "Reflexive pronoun"},
    {"I", "Interrogative pronoun"}, {"INJ", "Interjection"}, {"K", "Correlative pronoun"}, {"N", "Noun"},
    {"NUI", "Adjective"}, {"P", "Personal pronoun"}, {"PREP", "Preposition"}, {"PRT", "Negative Particle"},
    {"Q", "Correlative or Interrogative pronoun"}, {"R", "Relative pronoun"}, {"S", "Possessive pronoun"},
    {"T", "Definite article"}, {"V", "Verb"}, {"X", "Indefinite pronoun"}};
const QHash<QString, const char*> kGreekTenses = {
    {"P", "Present"}, {"I", "Imperfect"}, {"F", "Future"}, {"A", "Aorist"}, {"R", "Perfect"}, {"L", "Pluperfect"},
    {"2A", "2nd Aorist"}, {"2F", "2nd Future"}, {"2R", "2nd Perfect"}, {"2L", "2nd Pluperfect"}, {"2P", "2nd Present"}};
const Labels kGreekVoices = {{'A', "Active"}, {'M', "Middle"}, {'P', "Passive"}, {'D', "Middle Deponent"},
                             {'O', "Passive Deponent"}, {'N', "Middle or Passive Deponent"}, {'E', "Middle or Passive"}};
const Labels kGreekMoods = {{'I', "Indicative"}, {'S', "Subjunctive"}, {'O', "Optative"}, {'M', "Imperative"},
                            {'N', "Infinitive"}, {'P', "Participle"}};
const Labels kGreekCases = {{'N', "Nominative"}, {'G', "Genitive"}, {'D', "Dative"}, {'A', "Accusative"},
                            {'V', "Vocative"}};
const Labels kGreekNumbers = {{'S', "Singular"}, {'P', "Plural"}};
const Labels kGreekGenders = {{'M', "Masculine"}, {'F', "Feminine"}, {'N', "Neuter"}};
// For Greek, the ProperType dimension takes whatever qualifier follows the inflection: degree,
// negation and dialect as well as kinds of name.
const QHash<QString, const char*> kGreekSuffixes = {
    {"C", "Comparative"}, {"S", "Superlative"}, {"N", "Negative"}, {"I", "Interrogative"}, {"T", "Title"},
    {"P", "Person"}, {"L", "Location"}, {"G", "Gentilic"}, {"PG", "Person gentilic"}, {"LG", "Location gentilic"},
    {"TG", "Title gentilic"}, {"LI", "Letter indeclinable"}, {"PRI", "Proper indeclinable"}, {"NUI", "Indeclinable number"},
    {"ARAM", "Aramaic"}, {"HEB", "Hebrew"}, {"ATT", "Attic"}, {"OI", "Other indeclinable"}};

// Stores the raw letter even when the table has no label for it, so an unknown code can still be
// seen in codes while its label stays empty. The result reports whether the letter was known;
// callers combine it into recognised.
bool set(MorphInterpretation& m, MorphDim dim, QChar code, const Labels& labels)
{
    const auto it = labels.constFind(code);
    m.codes[static_cast<int>(dim)] = QString(code);
    if (it == labels.constEnd())
        return false;
    m.labels[static_cast<int>(dim)] = QString::fromUtf8(it.value());
    return true;
}

// Works as set does, for keys that can be longer than one letter, such as "2A" or "PREP".
bool setText(MorphInterpretation& m, MorphDim dim, const QString& code, const QHash<QString, const char*>& labels)
{
    const auto it = labels.constFind(code);
    m.codes[static_cast<int>(dim)] = code;
    if (it == labels.constEnd())
        return false;
    m.labels[static_cast<int>(dim)] = QString::fromUtf8(it.value());
    return true;
}

// One Hebrew or Aramaic segment without its language letter ("Vqp3ms", "Ncfsa", "Sp3ms").
MorphInterpretation interpretOtSegment(const QString& seg, QChar lang)
{
    MorphInterpretation m;
    m.codes[0] = QString(lang);
    m.labels[0] = lang == QLatin1Char('A') ? QStringLiteral("Aramaic") : QStringLiteral("Hebrew");
    // recognised is still false here, so an empty segment yields the language alone and counts as
    // not understood.
    if (seg.isEmpty())
        return m;
    // Results are combined with &=, which does not short-circuit, so later dimensions are still
    // filled after an unknown letter.
    bool ok = set(m, MorphDim::PartOfSpeech, seg.at(0), kOtPos);
    const QChar pos = seg.at(0);
    QString rest = seg.mid(1);
    if (pos == QLatin1Char('V')) {
        // A verb needs both a stem and a form letter. This check guards the two at() calls below
        // and returns with recognised false.
        if (rest.size() < 2)
            return m;
        ok &= set(m, MorphDim::Stem, rest.at(0), lang == QLatin1Char('A') ? kAramaicStems : kHebrewStems);
        const QChar form = rest.at(1);
        const QString tail = rest.mid(2);
        // The letter c is ambiguous, and the length of the tail settles it. "Vqc" and "Vqcc" leave
        // a tail of 0 or 1 letters and are infinitives; "Vqc1cs" leaves "1cs" and is a
        // cohortative.
        const bool infinitive = (form == QLatin1Char('c') || form == QLatin1Char('a')) && tail.size() <= 1;
        if (form == QLatin1Char('c') && !infinitive) {
            // Written by hand because looking up c in kOtForms would give the label "Infinitive
            // construct".
            m.codes[static_cast<int>(MorphDim::TenseForm)] = QStringLiteral("c");
            m.labels[static_cast<int>(MorphDim::TenseForm)] = QStringLiteral("Cohortative");
        } else {
            ok &= set(m, MorphDim::TenseForm, form, kOtForms);
        }
        if (infinitive) {
            // The infinitive's state letter goes into the Gender slot, not State. For "Vqcc" the
            // Gender code is c with the label "Construct", so code that reads Gender must allow
            // for infinitives.
            if (tail.size() == 1) {
                m.codes[static_cast<int>(MorphDim::Gender)] = tail;
                m.labels[static_cast<int>(MorphDim::Gender)] =
                    tail == QLatin1String("c") ? QStringLiteral("Construct") : QStringLiteral("Absolute");
            }
        } else if (tail.size() == 3 && tail.at(0).isDigit()) {
            // A leading digit marks a finite form: in "Vqp3ms" the tail "3ms" gives third person,
            // masculine, singular.
            ok &= set(m, MorphDim::Person, tail.at(0), kPersons);
            ok &= set(m, MorphDim::Gender, tail.at(1), kOtGenders);
            ok &= set(m, MorphDim::Number, tail.at(2), kOtNumbers);
        } else if (tail.size() == 3) {
            // Three letters with no digit are a participle's gender, number and state: "Vqrmsa"
            // ends in "msa", masculine singular absolute.
            ok &= set(m, MorphDim::Gender, tail.at(0), kOtGenders);
            ok &= set(m, MorphDim::Number, tail.at(1), kOtNumbers);
            ok &= set(m, MorphDim::State, tail.at(2), kOtStates);
        } else if (!tail.isEmpty()) {
            ok = false;
        }
        m.recognised = ok;
        return m;
    }
    // The type letter is taken off here, so the branches below see only inflection. "Ncfsa"
    // becomes type c and rest "fsa".
    if (!rest.isEmpty() && kOtTypes.contains(pos)) {
        ok &= set(m, MorphDim::ProperType, rest.at(0), kOtTypes.value(pos));
        rest = rest.mid(1);
    }
    if (pos == QLatin1Char('P') || pos == QLatin1Char('S')) {
        // Person, gender and number come together or not at all: "Sp3ms" leaves "3ms", while a
        // directional suffix "Sd" leaves nothing and is still valid.
        if (rest.size() == 3) {
            ok &= set(m, MorphDim::Person, rest.at(0), kPersons);
            ok &= set(m, MorphDim::Gender, rest.at(1), kOtGenders);
            ok &= set(m, MorphDim::Number, rest.at(2), kOtNumbers);
        } else if (!rest.isEmpty()) {
            ok = false;
        }
    } else if (pos == QLatin1Char('N') || pos == QLatin1Char('A')) {
        // Nouns and adjectives may stop early, so each position is read only if present. "Npm"
        // fills gender alone, and "Ncfsa" fills gender, number and state.
        if (rest.size() >= 1)
            ok &= set(m, MorphDim::Gender, rest.at(0), kOtGenders);
        if (rest.size() >= 2)
            ok &= set(m, MorphDim::Number, rest.at(1), kOtNumbers);
        if (rest.size() >= 3)
            ok &= set(m, MorphDim::State, rest.at(2), kOtStates);
        if (rest.size() > 3)
            ok = false;
        // Tests seg rather than rest, because the type letter has already been removed from rest.
        // The first letter of rest is then the name's kind: l sets isLocation, m or f sets
        // isPerson, and a bare "Np" sets neither.
        if (pos == QLatin1Char('N') && seg.size() > 1 && seg.at(1) == QLatin1Char('p')) {
            m.isProperName = true;
            m.isLocation = rest.startsWith(QLatin1Char('l'));
            m.isPerson = rest.startsWith(QLatin1Char('m')) || rest.startsWith(QLatin1Char('f'));
        }
    } else if (!rest.isEmpty()) {
        ok = false;
    }
    m.recognised = ok;
    return m;
}

MorphInterpretation interpretGreek(const QString& code)
{
    MorphInterpretation m;
    m.codes[0] = QStringLiteral("G");
    m.labels[0] = QStringLiteral("Greek");
    // Drops the "G:" prefix, so "G:V-PAI-3S" gives "V", "PAI" and "3S". Missing parts are read
    // with value(), which returns an empty string instead of going out of range.
    const QStringList parts = code.mid(2).split(QLatin1Char('-'));
    const QString pos = parts.value(0);
    bool ok = setText(m, MorphDim::PartOfSpeech, pos, kGreekPos);
    // Reads a case, number and gender group such as "NSM". The length check must come first, since
    // at() needs three letters.
    auto cng = [&](const QString& t) {
        if (t.size() != 3)
            return false;
        bool good = set(m, MorphDim::Case, t.at(0), kGreekCases);
        good &= set(m, MorphDim::Number, t.at(1), kGreekNumbers);
        good &= set(m, MorphDim::Gender, t.at(2), kGreekGenders);
        return good;
    };
    // Index of the first part not yet used as inflection; what stands from there on is the suffix.
    // It stays 1 for codes without inflection, so "PRT-N" has the suffix N.
    qsizetype suffixFrom = 1;
    if (pos == QLatin1String("V")) {
        const QString tvm = parts.value(1);
        // Second tenses take two characters: "2AAI" splits into tense "2A" and voice and mood
        // "AI", while "PAI" splits into "P" and "AI".
        const QString tense = tvm.startsWith(QLatin1Char('2')) ? tvm.left(2) : tvm.left(1);
        ok &= setText(m, MorphDim::TenseForm, tense, kGreekTenses);
        const QString vm = tvm.mid(tense.size());
        if (vm.size() == 2) {
            ok &= set(m, MorphDim::Voice, vm.at(0), kGreekVoices);
            ok &= set(m, MorphDim::Mood, vm.at(1), kGreekMoods);
        } else {
            ok = false;
        }
        // Two letters are person and number ("3S"), and three are a participle's case, number and
        // gender ("NSM"). An infinitive such as "V-PAN" has no such part, which is not an error.
        const QString pn = parts.value(2);
        if (pn.size() == 2) {
            ok &= set(m, MorphDim::Person, pn.at(0), kPersons);
            ok &= set(m, MorphDim::Number, pn.at(1), kGreekNumbers);
        } else if (pn.size() == 3) {
            ok &= cng(pn);
        }
        suffixFrom = 3;
    } else if (pos == QLatin1String("P") || pos == QLatin1String("F") || pos == QLatin1String("S")) {
        QString t = parts.value(1);
        // The person digit is optional. "P-1GS" gives person 1 and leaves "GS", case and number
        // without gender, while "P-NSM" has no digit and leaves Person empty.
        if (!t.isEmpty() && t.at(0).isDigit()) {
            ok &= set(m, MorphDim::Person, t.at(0), kPersons);
            t = t.mid(1);
        }
        // In "S-1SNSM" the digit is already gone and "SNSM" remains. Dropping its first letter
        // leaves "NSM", which describes the noun; the possessor's number is not stored.
        if (pos == QLatin1String("S") && t.size() == 4)
            t = t.mid(1);   // possessor's number, then the noun's case, number and gender
        if (t.size() == 2) {
            ok &= set(m, MorphDim::Case, t.at(0), kGreekCases);
            ok &= set(m, MorphDim::Number, t.at(1), kGreekNumbers);
        } else if (!t.isEmpty()) {
            ok &= cng(t);
        }
        suffixFrom = 2;
    } else if (QSet<QString>{"N", "A", "T", "D", "R", "I", "X", "K", "Q", "C"}.contains(pos) && parts.size() > 1
               && parts.at(1).size() == 3) {
        ok &= cng(parts.at(1));
        suffixFrom = 2;
    }
    const QString suffix = parts.mid(suffixFrom).join(QLatin1Char('-'));
    if (!suffix.isEmpty()) {
        const QString first = parts.value(suffixFrom);
        // Only the first suffix part is looked up, because there is a single slot for it.
        // "A-NSM-C" therefore gets the label "Comparative" in ProperType.
        ok &= setText(m, MorphDim::ProperType, first, kGreekSuffixes);
        static const QSet<QString> proper = {"P", "L", "G", "PG", "LG", "TG", "T", "PRI", "LI"};
        // Suffixes outside this set, such as the degree C or the dialect ATT, leave the name flags
        // false.
        if (proper.contains(first)) {
            m.isProperName = true;
            m.isLocation = first.startsWith(QLatin1Char('L'));
            m.isPerson = first.startsWith(QLatin1Char('P'));
        }
    }
    m.recognised = ok;
    return m;
}

// Joins the labels in MorphDim order and skips empty ones, so "HVqp3ms" reads "Hebrew, Verb, Qal,
// Perfect, Third person, Masculine, Singular". A letter without a label does not show up here;
// only codes and recognised reveal it.
QString display(const MorphInterpretation& m)
{
    QStringList parts;
    for (int i = 0; i < kMorphDimCount; ++i)
        if (!m.labels[static_cast<size_t>(i)].isEmpty())
            parts << m.labels[static_cast<size_t>(i)];
    return parts.join(QStringLiteral(", "));
}

// This and the next three sets match lemmas character by character. A lemma with another accent or
// another Unicode normalisation does not match and falls into the general class.
const QSet<QString> kNegatives = {"οὐ", "μή", "οὐχί", "μήτι", "οὔ", "μήγε"};
const QSet<QString> kConditionals = {"εἰ", "ἐάν", "εἴπερ", "ἐάνπερ", "κἄν"};
const QSet<QString> kCorrelatives = {"τοιοῦτος", "τοσοῦτος", "τηλικοῦτος", "τοιόσδε"};
const QSet<QString> kCorrelativeInterrogatives = {"ποῖος", "πόσος", "πηλίκος", "ποταπός"};

} // namespace

QString convertOshbMorphology(const QString& code, const QStringList& properNounPos)
{
    // Too short to hold a language letter and a segment, so it is returned unchanged.
    if (code.size() < 2)
        return code;
    const QChar lang = code.at(0);
    QStringList segs = code.mid(1).split(QLatin1Char('/'));
    // Segments are edited in place. Empty ones are skipped but kept in the list, so the final join
    // restores the same slashes.
    for (QString& seg : segs) {
        if (seg.isEmpty())
            continue;
        const QChar pos = seg.at(0);
        if (pos == QLatin1Char('V') && seg.size() >= 3) {
            const QChar form = seg.at(2);
            // Only the three-letter form is extended: "Vqc" becomes "Vqcc" and "Vqa" becomes
            // "Vqaa". A code that already has its state letter is longer and passes through, so
            // converting twice does not add another.
            if ((form == QLatin1Char('c') || form == QLatin1Char('a')) && seg.size() == 3)
                seg += form;                       // infinitive: its state letter
            else if (form == QLatin1Char('h') && seg.size() > 3)
                seg[2] = QLatin1Char('c');         // cohortative
        } else if ((pos == QLatin1Char('P') || pos == QLatin1Char('S')) && seg.size() == 5
                   && seg.at(2) == QLatin1Char('1') && seg.at(3) == QLatin1Char('c')) {
            // "Sp1cs" becomes "Sp1bs". Other persons keep their gender letter.
            seg[3] = QLatin1Char('b');
        } else if (seg == QLatin1String("Np")) {
            QChar kind;
            // The first entry that names a kind wins and others are passed over: "n-pr" followed
            // by "n-pr-loc" gives "Npl". If none matches, the segment stays "Np".
            for (const QString& p : properNounPos) {
                if (p == QLatin1String("n-pr-m")) kind = QLatin1Char('m');
                else if (p == QLatin1String("n-pr-f")) kind = QLatin1Char('f');
                else if (p == QLatin1String("n-pr-loc")) kind = QLatin1Char('l');
                if (!kind.isNull())
                    break;
            }
            if (!kind.isNull())
                seg += kind;
        }
    }
    return QString(lang) + segs.join(QLatin1Char('/'));
}

QString convertMorphGntMorphology(const QString& pos, const QString& parse, const QString& lemma)
{
    const QString p = parse.leftJustified(8, QLatin1Char('-'));
    const QChar person = p.at(0), tense = p.at(1), voice = p.at(2), mood = p.at(3);
    const QString cng = QString(p.at(4)) + p.at(5) + p.at(6);
    const QChar degree = p.at(7);
    // The parse writes perfect as X and pluperfect as Y, while kGreekTenses knows them as R and L.
    auto tenseLetter = [](QChar t) { return t == QLatin1Char('X') ? QChar('R') : t == QLatin1Char('Y') ? QChar('L') : t; };
    const QString head = QStringLiteral("G:");
    if (pos == QLatin1String("V-")) {
        const QString tv = QString(tenseLetter(tense)) + voice;
        // Mood decides what follows the tense and voice. An infinitive ends there ("V-AAN"), a
        // participle adds case, number and gender ("V-PAP-NSM"), and other moods add person and
        // number ("V-PAI-3S").
        if (mood == QLatin1Char('N'))
            return head + QStringLiteral("V-") + tv + QLatin1Char('N');
        if (mood == QLatin1Char('P'))
            return head + QStringLiteral("V-") + tv + QStringLiteral("P-") + cng;
        // The parse marks the imperative with D, which kGreekMoods does not contain, so "2AAD-P--"
        // becomes "V-AAM-2P".
        const QChar m = mood == QLatin1Char('D') ? QChar('M') : mood;
        return head + QStringLiteral("V-") + tv + m + QLatin1Char('-') + person + p.at(5);
    }
    if (pos == QLatin1String("N-"))
        return head + QStringLiteral("N-") + cng;
    if (pos == QLatin1String("A-")) {
        QString out = head + QStringLiteral("A-") + cng;
        if (degree == QLatin1Char('C') || degree == QLatin1Char('S'))
            out += QLatin1Char('-') + QString(degree);
        // These lemmas are tagged as adjectives but belong to pronoun classes. The lemma takes
        // priority over the adjective code built above, and the degree is dropped.
        if (kCorrelatives.contains(lemma))
            return head + QStringLiteral("K-") + cng;
        if (kCorrelativeInterrogatives.contains(lemma))
            return head + QStringLiteral("Q-") + cng;
        return out;
    }
    if (pos == QLatin1String("RA"))
        return head + QStringLiteral("T-") + cng;
    if (pos == QLatin1String("RD"))
        return head + (kCorrelatives.contains(lemma) ? QStringLiteral("K-") : QStringLiteral("D-")) + cng;
    if (pos == QLatin1String("RR"))
        return head + QStringLiteral("R-") + cng;
    // The tag covers both interrogative and indefinite pronouns, so the accented lemma alone
    // selects I; other lemmas become X.
    if (pos == QLatin1String("RI"))
        return head + (lemma == QStringLiteral("τίς") ? QStringLiteral("I-") : QStringLiteral("X-")) + cng;
    if (pos == QLatin1String("RP")) {
        // First and second person pronouns have no gender, so only case and number follow the
        // digit, as in "P-1GS". Reflexives keep the gender ("F-3GSM"), and the remaining pronouns
        // carry no person digit ("P-NSM").
        const QString cn = QString(p.at(4)) + p.at(5);
        if (lemma == QStringLiteral("ἐγώ") || lemma == QStringLiteral("κἀγώ"))
            return head + QStringLiteral("P-1") + cn;
        if (lemma == QStringLiteral("σύ"))
            return head + QStringLiteral("P-2") + cn;
        if (lemma == QStringLiteral("ἐμαυτοῦ"))
            return head + QStringLiteral("F-1") + cng;
        if (lemma == QStringLiteral("σεαυτοῦ"))
            return head + QStringLiteral("F-2") + cng;
        if (lemma == QStringLiteral("ἑαυτοῦ"))
            return head + QStringLiteral("F-3") + cng;
        if (lemma == QStringLiteral("ἀλλήλων"))
            return head + QStringLiteral("C-") + cng;
        return head + QStringLiteral("P-") + cng;
    }
    // Both codes are labelled "Conjunction" by kGreekPos, so the distinction survives only in the
    // code itself.
    if (pos == QLatin1String("C-"))
        return head + (kConditionals.contains(lemma) ? QStringLiteral("COND") : QStringLiteral("CONJ"));
    if (pos == QLatin1String("D-"))
        return head + (kNegatives.contains(lemma) ? QStringLiteral("PRT-N") : QStringLiteral("ADV"));
    if (pos == QLatin1String("P-"))
        return head + QStringLiteral("PREP");
    if (pos == QLatin1String("I-"))
        return head + QStringLiteral("INJ");
    if (pos == QLatin1String("X-"))
        return head + (kNegatives.contains(lemma) ? QStringLiteral("PRT-N") : QStringLiteral("PRT"));
    // An unlisted tag is passed on behind the prefix rather than dropped, leaving interpretGreek
    // to judge whether it is known.
    return head + pos;
}

QStringList morphologySegments(const QString& code)
{
    // Greek codes are not compounds, and a code without a slash already carries its language
    // letter, so both come back as a single entry.
    if (code.startsWith(QLatin1String("G:")) || !code.contains(QLatin1Char('/')))
        return {code};
    QStringList segments = code.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QChar language = code.at(0);
    if (language != u'H' && language != u'A')
        return segments;
    // Starts at 1 because the first segment still holds the letter from the whole code:
    // "HR/Ncmsa/Sp3ms" gives "HR", "HNcmsa" and "HSp3ms".
    for (qsizetype i = 1; i < segments.size(); ++i)
        segments[i].prepend(language);
    return segments;
}

MorphInterpretation interpretMorphology(const QString& code)
{
    if (code.startsWith(QLatin1String("G:"))) {
        auto m = interpretGreek(code);
        m.displayLabel = display(m);
        return m;
    }
    // The default result has no codes or labels and recognised false.
    if (code.isEmpty())
        return {};
    const QChar lang = code.at(0);
    const QString body = code.mid(1);
    // Skipping empty parts guarantees that each segment has a first letter for the at(0) calls
    // below.
    const QStringList segs = body.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (segs.size() <= 1) {
        auto m = interpretOtSegment(body, lang);
        m.displayLabel = display(m);
        return m;
    }
    // A compound word answers for its main segment: the first that is neither a prefix
    // (conjunction, preposition, article) nor a suffix; else the last that is no suffix.
    MorphInterpretation main;
    bool found = false;
    bool recognised = true;
    QStringList labels;
    for (const QString& s : segs) {
        auto part = interpretOtSegment(s, lang);
        // One segment that is not understood makes the whole word unrecognised, even when its main
        // segment reads well.
        recognised &= part.recognised;
        labels << display(part);
        const QChar pos = s.at(0);
        // Only the exact article "Td" counts as a prefix among particles. In "HTo/Sp3ms" the
        // object indicator is therefore the main segment.
        const bool prefix = pos == QLatin1Char('C') || pos == QLatin1Char('R') || s == QLatin1String("Td");
        if (!found && !prefix && pos != QLatin1Char('S')) {
            main = part;
            found = true;
        }
    }
    // Reached when a word has only prefixes and suffixes. The loop has no break, so the last
    // non-suffix wins: "HC/R/Sp3ms" answers for R. If every segment is a suffix, the dimensions
    // stay empty.
    if (!found) {
        for (const QString& s : segs)
            if (s.at(0) != QLatin1Char('S'))
                main = interpretOtSegment(s, lang);
    }
    // Set last, because copying a segment into main would overwrite these whole-word values. The
    // name flags still come from the main segment, while the label covers every segment, joined
    // with " + ".
    main.isCompound = true;
    main.recognised = recognised;
    main.displayLabel = labels.join(QStringLiteral(" + "));
    return main;
}

} // namespace zyv::corpus
