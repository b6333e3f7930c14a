/*
 * Checks the value types behind a study scope: what their JSON accepts and writes, which filter a
 * scope turns into, how copies change or clear fields, and how a stimulus text is measured. Most
 * scopes are built from JSON literals, so the reader's rules for defaults and bad values also
 * shape the filter and copy tests. Small helpers flatten several optional fields into one string,
 * which lets a single data column state a whole result. The full default JSON is kept once and
 * serves both as the expected output and as proof that deck keys stay out of storage.
 */
#include "features/play/study_scope/required_stimulus.h"
#include "features/play/study_scope/saved_study_scope.h"
#include "features/play/study_scope/study_scope.h"
#include "core/progression/scoring_v2/scoring_json.h"
#include "models/verse_word.h"
#include "platform/crypto/crypto.h"
#include "support/test_main.h"

#include <QTest>

using namespace zyv;
using namespace Qt::StringLiterals;

namespace {

json parse(const QString& text)
{
    return jsonutil::parse(text);
}

// An absent value becomes "-", so it cannot be mistaken for a real 0.
QString optionalInt(const std::optional<int>& v)
{
    return v ? QString::number(*v) : u"-"_s;
}

// Two ranges give "1-5,40-43" and an empty list gives an empty string, so a bounds text without
// ranges ends right after the bar.
QString rangesText(const std::vector<CorpusRange>& ranges)
{
    QStringList parts;
    for (const auto& r : ranges)
        parts << optionalInt(r.startBook) + u'-' + optionalInt(r.endBook);
    return parts.join(u',');
}

// "start book, start chapter, end book, end chapter | corpus ranges"
QString boundsText(const StudyScopeFilter& f)
{
    // For the corpora list holding only torah the whole text is "1 - 5 - | 1-5". Before the bar
    // each dash is an absent chapter; after it the dash joins the first and last book.
    return QStringList{optionalInt(f.startBook), optionalInt(f.startChapter), optionalInt(f.endBook),
                       optionalInt(f.endChapter)}
               .join(u' ') +
           u" | "_s + rangesText(f.corpusRanges);
}

// Compared as exact text, so the order of the keys and the explicit nulls are part of the
// expectation. A field added to the stored form, renamed or moved has to be changed here too.
const QString kDefaultJson =
    u"{\"morphologyPattern\":null,\"languageCode\":null,\"languageCodes\":[],\"partOfSpeechCode\":null,"
    "\"partOfSpeechCodes\":[],\"stemCode\":null,\"tenseFormCode\":null,\"voiceCode\":null,\"moodCode\":null,"
    "\"personCode\":null,\"genderCode\":null,\"numberCode\":null,\"caseCode\":null,\"stateCode\":null,"
    "\"properTypeCode\":null,\"minFrequency\":null,\"maxFrequency\":null,\"frequencyRanges\":[],"
    "\"excludeProperNouns\":true,\"corpus\":\"all\",\"corpora\":[],\"customStartBook\":null,"
    "\"customStartChapter\":null,\"customEndBook\":null,\"customEndChapter\":null,\"difficulty\":\"adaptive\","
    "\"formSource\":\"lexical\",\"playMode\":\"play\",\"source\":\"focus\",\"deckId\":null}"_s;

} // namespace

// Keeps no state between slots. Rows that expect a type error use the word "error" in place of a
// value, and the slot then checks for the exception instead of a result.
class TestStudyScopeModel : public QObject {
    Q_OBJECT
private slots:
    void defaultRoundTrip();
    void fromJson_data();
    void fromJson();
    void savedScopeFromJson_data();
    void savedScopeFromJson();
    void toFilterBounds_data();
    void toFilterBounds();
    void focusFilterFields();
    void deckFilter();
    void copyWithClearFlags();
    void toDeckFilterScope();
    void requiredStimulus_data();
    void requiredStimulus();
    void requiredStimulusWordIds();
};

void TestStudyScopeModel::defaultRoundTrip()
{
    const StudyScope scope;
    QCOMPARE(scope.toJsonText(), kDefaultJson);
    const StudyScope back = StudyScope::fromJson(decodeScoringJson(scope.toJsonText()));
    QCOMPARE(back.toJsonText(), kDefaultJson);
    // Equality is checked besides the text because a scope also has fields that are not written to
    // JSON, such as its deck keys.
    QVERIFY(back == scope);
}

// Three rules run through the rows. An absent or null field takes its default, a plain field of
// the wrong type is an error, and an unknown name for a corpus or difficulty falls back to the
// default choice.
void TestStudyScopeModel::fromJson_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");   // the key's value in the read scope's JSON, or "error"

    QTest::newRow("empty object") << u"{}"_s << u"excludeProperNouns"_s << u"true"_s;
    QTest::newRow("null exclude flag") << u"{\"excludeProperNouns\":null}"_s << u"excludeProperNouns"_s << u"true"_s;
    QTest::newRow("false exclude flag") << u"{\"excludeProperNouns\":false}"_s << u"excludeProperNouns"_s
                                        << u"false"_s;
    QTest::newRow("exclude flag as text") << u"{\"excludeProperNouns\":\"no\"}"_s << u"excludeProperNouns"_s
                                          << u"error"_s;
    QTest::newRow("minFrequency as text") << u"{\"minFrequency\":\"5\"}"_s << u"minFrequency"_s << u"error"_s;
    // A whole number written as a real is refused too, so 5.0 does not pass for 5.
    QTest::newRow("minFrequency as real") << u"{\"minFrequency\":5.0}"_s << u"minFrequency"_s << u"error"_s;
    QTest::newRow("maxFrequency as flag") << u"{\"maxFrequency\":true}"_s << u"maxFrequency"_s << u"error"_s;
    // This is 2 to the power of 32. Narrowed to a 32-bit int it would wrap to 0, so it must be
    // refused before the conversion.
    QTest::newRow("book past int range") << u"{\"customEndBook\":4294967296}"_s << u"customEndBook"_s
                                         << u"error"_s;
    QTest::newRow("null minFrequency") << u"{\"minFrequency\":null}"_s << u"minFrequency"_s << u"null"_s;
    QTest::newRow("code as number") << u"{\"stemCode\":4}"_s << u"stemCode"_s << u"error"_s;
    QTest::newRow("deck id as list") << u"{\"deckId\":[]}"_s << u"deckId"_s << u"error"_s;
    // The single code is also taken up as a one-element list, so code that reads the list sees
    // older-style input as well.
    QTest::newRow("single language fills the list") << u"{\"languageCode\":\"H\"}"_s << u"languageCodes"_s
                                                    << u"[\"H\"]"_s;
    // Of four elements two remain: " H " is trimmed, null and the empty text are dropped, and the
    // number 7 is turned into text.
    QTest::newRow("language list cleaned") << u"{\"languageCodes\":[\" H \",null,\"\",7]}"_s
                                           << u"languageCodes"_s << u"[\"H\",\"7\"]"_s;
    // More lenient than the single codes: a list field of the wrong type reads as empty and raises
    // no error.
    QTest::newRow("language list not a list") << u"{\"languageCodes\":\"H\"}"_s << u"languageCodes"_s << u"[]"_s;
    QTest::newRow("unknown corpus") << u"{\"corpus\":\"atlantis\"}"_s << u"corpus"_s << u"\"all\""_s;
    // A number is treated like an unknown name here, although the same mistake in stemCode above
    // is an error.
    QTest::newRow("corpus as number") << u"{\"corpus\":3}"_s << u"corpus"_s << u"\"all\""_s;
    // An unknown element turns into "all" and is not dropped. The scope thus becomes wider, which
    // toFilterBounds_data checks from the filter's side.
    QTest::newRow("unknown corpora kept as all") << u"{\"corpora\":[\"torah\",\"atlantis\"]}"_s << u"corpora"_s
                                                 << u"[\"torah\",\"all\"]"_s;
    QTest::newRow("unknown difficulty") << u"{\"difficulty\":\"insane\"}"_s << u"difficulty"_s
                                        << u"\"adaptive\""_s;
    QTest::newRow("deck source") << u"{\"source\":\"deck\",\"deckId\":\"d1\"}"_s << u"source"_s << u"\"deck\""_s;
    // The 5 is skipped because it is not an object. The other two are written back with both
    // bounds, so a missing or null end appears as null.
    QTest::newRow("ranges skip non-objects") << u"{\"frequencyRanges\":[5,{\"max\":5},{\"min\":100,\"max\":null}]}"_s
                                             << u"frequencyRanges"_s
                                             << u"[{\"min\":null,\"max\":5},{\"min\":100,\"max\":null}]"_s;
    // Skipping covers only elements that are not objects. Inside an object a bound of the wrong
    // type fails the whole read.
    QTest::newRow("range bound as text") << u"{\"frequencyRanges\":[{\"min\":\"1\"}]}"_s << u"frequencyRanges"_s
                                         << u"error"_s;
    QTest::newRow("not an object") << u"[]"_s << u"corpus"_s << u"error"_s;
}

void TestStudyScopeModel::fromJson()
{
    QFETCH(QString, input);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    if (expected == u"error"_s) {
        QVERIFY_THROWS_EXCEPTION(StudyScopeFormatError, StudyScope::fromJson(parse(input)));
        return;
    }
    const StudyScope scope = StudyScope::fromJson(parse(input));
    // The value is encoded again as JSON, which is why expected texts carry their own quotes, as
    // in "\"all\"".
    QCOMPARE(encodeScoringJson(scope.toJson().at(key.toStdString())), expected);
}

// The name and the scope differ in strictness. A missing or null name gets a stock name and a
// scope that is not an object gives the default one, but a numeric name is an error.
void TestStudyScopeModel::savedScopeFromJson_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("name");   // "error" for a type error
    QTest::addColumn<QString>("corpus");
    QTest::newRow("full") << u"{\"name\":\"Torah\",\"scope\":{\"corpus\":\"torah\"}}"_s << u"Torah"_s << u"torah"_s;
    QTest::newRow("missing name") << u"{\"scope\":{}}"_s << u"Saved Scope"_s << u"all"_s;
    QTest::newRow("null name") << u"{\"name\":null}"_s << u"Saved Scope"_s << u"all"_s;
    QTest::newRow("name as number") << u"{\"name\":3}"_s << u"error"_s << QString();
    QTest::newRow("scope not an object") << u"{\"name\":\"A\",\"scope\":\"torah\"}"_s << u"A"_s << u"all"_s;
    // An error inside the nested scope passes out of the outer read, so a saved entry is not kept
    // with half of its scope replaced by defaults.
    QTest::newRow("bad scope") << u"{\"name\":\"A\",\"scope\":{\"minFrequency\":\"x\"}}"_s << u"error"_s << QString();
}

void TestStudyScopeModel::savedScopeFromJson()
{
    QFETCH(QString, input);
    QFETCH(QString, name);
    if (name == u"error"_s) {
        QVERIFY_THROWS_EXCEPTION(StudyScopeFormatError, SavedStudyScope::fromJson(parse(input)));
        return;
    }
    const auto saved = SavedStudyScope::fromJson(parse(input));
    QCOMPARE(saved.name, name);
    QTEST(toWireId(saved.scope.corpus), "corpus");
    // Writing and reading again must give an equal value, including for the rows where the name or
    // the scope was filled in by default.
    QCOMPARE(SavedStudyScope::fromJson(saved.toJson()), saved);
}

void TestStudyScopeModel::toFilterBounds_data()
{
    QTest::addColumn<QString>("scope");
    QTest::addColumn<QString>("bounds");
    QTest::newRow("whole Bible") << u"{}"_s << u"- - - - | "_s;
    // A lone corpus sets the first and last book and leaves the range list empty. The same corpus
    // given through corpora, in the next row, fills both.
    QTest::newRow("corpus torah") << u"{\"corpus\":\"torah\"}"_s << u"1 - 5 - | "_s;
    QTest::newRow("corpora torah") << u"{\"corpora\":[\"torah\"]}"_s << u"1 - 5 - | 1-5"_s;
    // The list takes precedence: "paul" in the single field has no effect once corpora names the
    // gospels.
    QTest::newRow("corpora win over corpus") << u"{\"corpus\":\"paul\",\"corpora\":[\"gospels\"]}"_s
                                             << u"40 - 43 - | 40-43"_s;
    // With two corpora the single start and end stay absent. One span from 1 to 43 would also let
    // in books 6 to 39, so only the ranges can express the choice.
    QTest::newRow("two corpora") << u"{\"corpora\":[\"torah\",\"gospels\"]}"_s << u"- - - - | 1-5,40-43"_s;
    // "atlantis" reads as "all", and one "all" in the list lifts the limit altogether, including
    // the 1-5 of torah.
    QTest::newRow("unknown corpus widens") << u"{\"corpora\":[\"torah\",\"atlantis\"]}"_s << u"- - - - | "_s;
    // A custom range counts only when it stands alone. Beside torah it adds nothing, so start book
    // 40 does not appear, though with two entries the single bounds stay absent.
    QTest::newRow("custom beside torah ignored")
        << u"{\"corpora\":[\"custom\",\"torah\"],\"customStartBook\":40}"_s << u"- - - - | 1-5"_s;
    // A start book without an end book means that one book, so 40 becomes both the start and the
    // end.
    QTest::newRow("custom start book alone") << u"{\"corpus\":\"custom\",\"customStartBook\":40}"_s
                                             << u"40 - 40 - | "_s;
    // Not the mirror image of the row above: an end book alone leaves the start open, so the scope
    // runs up to book 5.
    QTest::newRow("custom end book alone") << u"{\"corpus\":\"custom\",\"customEndBook\":5}"_s << u"- - 5 - | "_s;
    // A chapter means nothing without its book, so it is dropped and the scope has no bounds.
    QTest::newRow("custom start chapter alone") << u"{\"corpus\":\"custom\",\"customStartChapter\":3}"_s
                                                << u"- - - - | "_s;
    QTest::newRow("custom full range")
        << u"{\"corpora\":[\"custom\"],\"customStartBook\":1,\"customStartChapter\":2,\"customEndBook\":3,"
           "\"customEndChapter\":4}"_s
        << u"1 2 3 4 | "_s;
    // Custom bounds may stay stored while another corpus is chosen. They must not reach the filter
    // until the corpus is "custom".
    QTest::newRow("custom bounds without custom corpus") << u"{\"customStartBook\":40}"_s << u"- - - - | "_s;
}

void TestStudyScopeModel::toFilterBounds()
{
    QFETCH(QString, scope);
    QTEST(boundsText(StudyScope::fromJson(parse(scope)).toFilter()), "bounds");
}

void TestStudyScopeModel::focusFilterFields()
{
    const auto f = StudyScope::fromJson(parse(
                                           u"{\"morphologyPattern\":\"HV*\",\"languageCode\":\"H\",\"partOfSpeechCode\":\"N\","
                                           "\"properTypeCode\":\"p\",\"minFrequency\":3,\"formSource\":\"context\","
                                           "\"excludeProperNouns\":false}"_s))
                       .toFilter();
    QCOMPARE(f.morphologyPattern, std::optional(u"HV*"_s));
    // The scope was given single codes, yet they arrive in the filter's lists, so a user of the
    // filter can rely on the lists for both forms.
    QCOMPARE(f.languageCodes, QStringList{u"H"_s});
    QCOMPARE(f.partOfSpeechCodes, QStringList{u"N"_s});
    QCOMPARE(f.properTypeCode, std::optional(u"p"_s));
    QCOMPARE(f.minFrequency, std::optional(3));
    QVERIFY(f.useContextForms);
    QVERIFY(!f.excludeProperNouns);
    // Keys belong to deck scopes alone; a focus scope must leave them empty so that the other
    // fields do the selecting.
    QVERIFY(f.strongsKeys.isEmpty());
}

void TestStudyScopeModel::deckFilter()
{
    // Sets limits of several kinds on purpose. In a deck scope the deck decides the words, so none
    // of these may reach the filter.
    StudyScope scope = StudyScope::fromJson(
        parse(u"{\"source\":\"deck\",\"deckId\":\"d\",\"languageCode\":\"G\",\"partOfSpeechCode\":\"V\","
              "\"minFrequency\":5,\"frequencyRanges\":[{\"min\":1}],\"corpora\":[\"torah\"],\"corpus\":\"torah\"}"_s));
    // The keys have to be supplied separately, because the JSON holds only the deck id and not the
    // deck's contents.
    scope = scope.toDeckFilterScope({u"H1"_s});
    const auto f = scope.toFilter();
    QVERIFY(f.languageCodes.isEmpty() && !f.languageCode);
    QVERIFY(f.partOfSpeechCodes.isEmpty() && !f.partOfSpeechCode);
    QVERIFY(!f.minFrequency && f.frequencyRanges.empty());
    QVERIFY(!f.startBook && !f.endBook && f.corpusRanges.empty());
    // The scope itself still has the default, which excludes proper nouns. The filter must turn it
    // off, or names placed in the deck would vanish from it.
    QVERIFY(!f.excludeProperNouns);
    QVERIFY(!f.useContextForms);
    QCOMPARE(f.strongsKeys, QStringList{u"H1"_s});
    // The form source is the one focus setting checked here that still works for a deck. The lines
    // above show the lexical default, this one the context forms.
    QVERIFY(scope.copyWith({.formSource = StudyFormSource::context}).toFilter().useContextForms);
}

void TestStudyScopeModel::copyWithClearFlags()
{
    // Fills at least one field behind each clear flag used below. A flag that did nothing would
    // otherwise pass unnoticed on an empty scope.
    const StudyScope base = StudyScope::fromJson(parse(
        u"{\"languageCode\":\"H\",\"partOfSpeechCode\":\"N\",\"stemCode\":\"q\",\"properTypeCode\":\"p\","
        "\"morphologyPattern\":\"HN*\",\"minFrequency\":1,\"maxFrequency\":9,\"frequencyRanges\":[{\"min\":1}],"
        "\"customStartBook\":1,\"customEndChapter\":3,\"deckId\":\"d\"}"_s));

    // A clear flag wins over a value for the same field in the same call.
    const auto noLanguage = base.copyWith({.languageCodes = QStringList{u"G"_s}, .clearLanguage = true});
    // Both the effective list and the single code must be gone. If the old "H" stayed in the
    // single field, it could still count as a language.
    QVERIFY(noLanguage.effectiveLanguageCodes().isEmpty());
    QVERIFY(!noLanguage.languageCode);

    const auto noFrequency = base.copyWith({.clearFrequency = true});
    // One flag covers the two single bounds and the range list, because either form alone is
    // enough to limit the frequency.
    QVERIFY(!noFrequency.minFrequency && !noFrequency.maxFrequency && noFrequency.frequencyRanges.empty());

    const auto noCustom = base.copyWith({.clearCustomCorpus = true});
    QVERIFY(!noCustom.customStartBook && !noCustom.customEndChapter);

    const auto noDeck = base.toDeckFilterScope({u"H1"_s}).copyWith(
        {.deckTargetKeys = QStringList{u"H1"_s}, .clearDeck = true});
    // The deck keys go together with the id. Keys left behind would still describe a deck that is
    // no longer chosen.
    QVERIFY(!noDeck.deckId && noDeck.deckStrongKeys.isEmpty());
    QCOMPARE(noDeck.deckTargetKeys, std::optional(QStringList{u"H1"_s}));   // clearDeck leaves the targets

    // Changing languages or parts of speech drops the dependent codes, not the pattern or the parts.
    const auto dependents = base.clearMorphDependents();
    // The stem and the proper type depend on the language and the part of speech, so they could
    // contradict a new choice there.
    QVERIFY(!dependents.stemCode && !dependents.properTypeCode);
    QCOMPARE(dependents.morphologyPattern, std::optional(u"HN*"_s));
    QCOMPARE(dependents.effectivePartOfSpeechCodes(), QStringList{u"N"_s});

    // A field without a clear flag is replaced, and an absent argument keeps the old value.
    const auto replaced = base.copyWith({.excludeProperNouns = false, .corpus = StudyCorpus::paul});
    QVERIFY(!replaced.excludeProperNouns);
    QCOMPARE(replaced.corpus, StudyCorpus::paul);
    // Shows that a field not mentioned in the call keeps its value.
    QCOMPARE(replaced.stemCode, std::optional(u"q"_s));
}

void TestStudyScopeModel::toDeckFilterScope()
{
    // Five entries shrink to two: the first two are equal once trimmed, and the empty and the
    // blank one are dropped. The order of first appearance is kept.
    const auto scope = StudyScope().toDeckFilterScope({u"  H430 "_s, u"H430"_s, u""_s, u"G2316"_s, u"   "_s});
    QCOMPARE(scope.deckStrongKeys, (QStringList{u"H430"_s, u"G2316"_s}));
    QCOMPARE(scope.toJsonText(), kDefaultJson);   // the keys are never stored
}

// Characters are counted as code points of the text as given, so Hebrew points, blanks, brackets
// and maqaf each add one. Tokens are the parts separated by blanks or a maqaf.
void TestStudyScopeModel::requiredStimulus_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("characters");
    QTest::addColumn<int>("tokens");
    QTest::addColumn<QStringList>("flags");
    const QString bereshit = u"בְּרֵאשִׁית"_s;   // 6 letters, 5 points
    QTest::newRow("pointed word") << bereshit << 11 << 1 << QStringList();
    QTest::newRow("letter with two points") << u"שָׁ"_s << 3 << 1 << QStringList();
    // Six code points, one blank and eight code points make 15.
    QTest::newRow("two words, blank") << u"בָּרָא אֱלֹהִים"_s << 15 << 2 << QStringList();
    // The maqaf separates two tokens but still counts as a character: 3 + 1 + 7 = 11.
    QTest::newRow("two words, maqaf") << u"אֶת־הָאָרֶץ"_s << 11 << 2 << QStringList();
    // Nothing but a blank follows the maqaf, so it joins the word to something outside the text.
    // There is one token, and the flag marks the open end.
    QTest::newRow("closing maqaf") << u"כָּל־ "_s << 6 << 1 << QStringList{RequiredStimulus::kUnresolvedAdjacentSpan};
    QTest::newRow("bracket") << u"[καὶ] λόγος"_s << 11 << 2 << QStringList{RequiredStimulus::kUnreviewedSourceRange};
    // The flags come in a fixed order, the open span before the bracket, although the bracket
    // stands first in the text.
    QTest::newRow("both flags") << u"[עַל־"_s << 5 << 1
                                << QStringList{RequiredStimulus::kUnresolvedAdjacentSpan,
                                               RequiredStimulus::kUnreviewedSourceRange};
    // The blanks on both sides count as characters, 2 + 5 + 2 = 9, but do not produce empty
    // tokens.
    QTest::newRow("untrimmed count, trimmed tokens") << u"  λόγος  "_s << 9 << 1 << QStringList();
    // One code point outside the basic plane takes two UTF-16 units in a QString, so a count taken
    // from size() would give 2.
    QTest::newRow("astral code point") << u"\U0001D11E"_s << 1 << 1 << QStringList();
    QTest::newRow("empty") << QString() << 0 << 0 << QStringList();
}

void TestStudyScopeModel::requiredStimulus()
{
    QFETCH(QString, text);
    const auto s = RequiredStimulus::measure(text);
    QTEST(s.characterCount, "characters");
    QTEST(s.tokenCount, "tokens");
    QTEST(s.reviewFlags, "flags");
    // The hash covers the UTF-8 bytes of the text as passed in, outer blanks included, so two
    // texts that differ only in those blanks have different hashes.
    QCOMPARE(s.textSha256, crypto::sha256Hex(text.toUtf8()));
    // No word was passed to measure(), so there is no id to attach.
    QVERIFY(s.wordIds.isEmpty());
}

void TestStudyScopeModel::requiredStimulusWordIds()
{
    VerseWord word;
    word.wordId = 1234;
    // Ends in a blank, while the text measured below begins with one. They still match, so outer
    // blanks do not count in the comparison.
    word.originalWord = u"אֱלֹהִים "_s;
    QCOMPARE(RequiredStimulus::measure(u" אֱלֹהִים"_s, &word).wordIds, QStringList{u"1234"_s});
    // The text holds a further word besides this one, so the id of a single word would not
    // describe it and the list stays empty.
    QVERIFY(RequiredStimulus::measure(u"אֱלֹהִים בָּרָא"_s, &word).wordIds.isEmpty());
    // Empty text still gets a hash, the standard SHA-256 of zero bytes, so the field is filled for
    // any input.
    QCOMPARE(RequiredStimulus::measure(u""_s).textSha256,
             u"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"_s);
}

ZYV_QTEST_GUILESS_MAIN(TestStudyScopeModel)
#include "tst_study_scope_model.moc"
