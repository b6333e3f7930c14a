/*
 * Keeps each card's learning state in the abagada_card_progress table and works out from it which
 * band is current and which cards to practise next. An answer or exposure reads the card's row,
 * derives a changed copy through AbagadaCardProgress and writes the whole row back inside one
 * transaction. Choosing a loop runs from the pack: its bands are listed for the language, trimmed
 * by the level limit and summed into progress ratios, then the chosen band's cards are picked by
 * need. A card without a readable row counts as untouched throughout.
 */
#include "games/abagada/abagada_progress_repository.h"

#include "core/user_data/user_data_backup_rows.h"
#include "core/user_data/user_database.h"
#include "platform/records/unreadable_records.h"

#include <QSet>

#include <algorithm>

namespace zyv {

namespace {

// The thirteen columns stand in the order in which toMap() lists its values; the binding is by
// position, so a column added or moved here must be added or moved there too. REPLACE writes a
// whole new row, which is why callers read the old one first.
const char* const kAbagadaUpsert =
    "INSERT OR REPLACE INTO abagada_card_progress (card_id, band, exposure_count, correct_count, miss_count, "
    "no_transliteration_correct_count, audio_to_original_correct_count, confidence, review_due, correct_streak, "
    "mastered, last_practiced_at, updated_at) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)";

// Checks the stored type before converting, because toLongLong() would quietly turn text such as
// "12" into 12 and hide a damaged row.
int64_t abagadaRequiredInteger(const sql::Row& row, const char* column)
{
    const sql::Value& value = row.value(QString::fromLatin1(column));
    const auto type = value.typeId();
    if (type != QMetaType::LongLong && type != QMetaType::Int)
        throw AbagadaProgressFormatError(QStringLiteral("ABAGADA progress column %1 must be an integer.").arg(column));
    return value.toLongLong();
}

// NULL reads as 0, but a value of another type is still refused, so an unset column is told apart
// from a damaged one.
int64_t abagadaOptionalInteger(const sql::Row& row, const char* column)
{
    const sql::Value& value = row.value(QString::fromLatin1(column));
    if (value.isNull())
        return 0;
    const auto type = value.typeId();
    if (type != QMetaType::LongLong && type != QMetaType::Int)
        throw AbagadaProgressFormatError(QStringLiteral("ABAGADA progress column %1 must be an integer.").arg(column));
    return value.toLongLong();
}

UtcTime abagadaParseTime(const QString& text, const char* column)
{
    auto parsed = UtcTime::parse(text);
    if (!parsed)
        throw AbagadaProgressFormatError(QStringLiteral("ABAGADA progress column %1 is not an ISO-8601 time.").arg(column));
    return *parsed;
}

double abagadaClamp(double value, double low, double high)
{
    return std::clamp(value, low, high);
}

} // namespace

// The epoch as updatedAt makes an untouched card older than one practised since, so it comes first
// wherever cards are ordered by age.
AbagadaCardProgress AbagadaCardProgress::empty(int64_t cardId, int64_t band)
{
    AbagadaCardProgress p;
    p.cardId = cardId;
    p.band = band;
    p.updatedAt = UtcTime::fromMicros(0);
    return p;
}

// Mastery outranks the stored confidence. The clamp matters because fromMap() takes confidence as
// it finds it, and the band sums need a share between 0 and 1.
double AbagadaCardProgress::readiness() const
{
    return mastered ? 1.0 : abagadaClamp(confidence, 0.0, 1.0);
}

// Counts a showing without judging it: confidence, streak and review state stay as they were. The
// raised exposureCount is enough to make the card introduced for its band.
AbagadaCardProgress AbagadaCardProgress::expose(UtcTime now) const
{
    AbagadaCardProgress p = *this;
    ++p.exposureCount;
    p.lastPracticedAt = now;
    p.updatedAt = now;
    return p;
}

// Works on a copy and returns it; storing it is the caller's task. Without transliteration two
// correct answers take a new card from 0 to 0.5 to 1.0 and so to mastery. With transliteration
// shown, outside the audioToOriginal mode, the steps are 0.25, 0.5 and 0.6, where it stops.
AbagadaCardProgress AbagadaCardProgress::record(bool correct, UtcTime now, const QString& promptMode,
                                                bool transliterationShown) const
{
    AbagadaCardProgress p = *this;
    const bool audioToOriginal = promptMode == AbagadaPromptMode::audioToOriginal;
    ++p.exposureCount;
    const double r = readiness();
    double next = 0.0;
    if (correct) {
        ++p.correctCount;
        ++p.correctStreak;
        if (!transliterationShown)
            ++p.noTransliterationCorrectCount;
        if (audioToOriginal)
            ++p.audioToOriginalCorrectCount;
        // A sound picked with its transliteration in view proves little: it can carry a card only so far.
        next = (!audioToOriginal && transliterationShown) ? abagadaClamp(r + 0.25, 0.0, 0.6) : abagadaClamp(r + 0.5, 0.0, 1.0);
    } else {
        // A miss costs less than an unaided correct answer gains: 0.5 falls to 0.15, and 0.2 falls
        // to 0 rather than below it.
        ++p.missCount;
        p.correctStreak = 0;
        next = abagadaClamp(r - 0.35, 0.0, 1.0);
    }
    // Mastery is kept once reached. A miss on a mastered card gives a next of 0.65, yet the card
    // stays mastered with confidence 1.0; the miss shows just in missCount and the reset streak.
    p.mastered = mastered || next >= 1.0;
    // A miss makes an unmastered card due for review. Correct originalToSound answers clear that
    // at the second in a row, while a correct answer in another mode clears it at once. For
    // example, miss, correct, correct with transliteration shown in originalToSound leaves the
    // card due after the first correct answer and clear after the second.
    if (p.mastered)
        p.reviewDue = false;
    else if (!correct)
        p.reviewDue = true;
    else
        p.reviewDue = reviewDue && promptMode == AbagadaPromptMode::originalToSound && p.correctStreak < 2;
    p.confidence = p.mastered ? 1.0 : next;
    p.lastPracticedAt = now;
    p.updatedAt = now;
    return p;
}

// Throws AbagadaProgressFormatError when a checked column has the wrong type or a time does not
// parse; readable() turns that into a missing row.
AbagadaCardProgress AbagadaCardProgress::fromMap(const sql::Row& row)
{
    AbagadaCardProgress p;
    p.cardId = abagadaRequiredInteger(row, "card_id");
    p.band = abagadaRequiredInteger(row, "band");
    p.exposureCount = abagadaRequiredInteger(row, "exposure_count");
    p.correctCount = abagadaRequiredInteger(row, "correct_count");
    p.missCount = abagadaRequiredInteger(row, "miss_count");
    p.correctStreak = abagadaRequiredInteger(row, "correct_streak");
    // These columns may be NULL and then count as 0. For the two flags exactly 1 means true, so
    // another integer reads as false.
    p.noTransliterationCorrectCount = abagadaOptionalInteger(row, "no_transliteration_correct_count");
    p.audioToOriginalCorrectCount = abagadaOptionalInteger(row, "audio_to_original_correct_count");
    p.reviewDue = abagadaOptionalInteger(row, "review_due") == 1;
    p.mastered = abagadaOptionalInteger(row, "mastered") == 1;
    const sql::Value& confidence = row.value(QStringLiteral("confidence"));
    p.confidence = confidence.isNull() ? 0.0 : confidence.toDouble();
    // NULL and empty text both mean that the card has no practice time yet; other text must parse.
    const QString last = row.value(QStringLiteral("last_practiced_at")).toString();
    if (!last.isEmpty())
        p.lastPracticedAt = abagadaParseTime(last, "last_practiced_at");
    // The time of the last change is required, since the choice of the next cards orders by it.
    const sql::Value& updated = row.value(QStringLiteral("updated_at"));
    if (updated.typeId() != QMetaType::QString)
        throw AbagadaProgressFormatError(QStringLiteral("ABAGADA progress column updated_at must be text."));
    p.updatedAt = abagadaParseTime(updated.toString(), "updated_at");
    return p;
}

// Values follow the column order of kAbagadaUpsert. Flags go out as 1 or 0, the form fromMap()
// compares against, and a missing practice time goes out as NULL.
std::vector<sql::Value> AbagadaCardProgress::toMap() const
{
    return {QVariant::fromValue<qlonglong>(cardId), QVariant::fromValue<qlonglong>(band),
            QVariant::fromValue<qlonglong>(exposureCount), QVariant::fromValue<qlonglong>(correctCount),
            QVariant::fromValue<qlonglong>(missCount), QVariant::fromValue<qlonglong>(noTransliterationCorrectCount),
            QVariant::fromValue<qlonglong>(audioToOriginalCorrectCount), confidence, reviewDue ? 1 : 0,
            QVariant::fromValue<qlonglong>(correctStreak), mastered ? 1 : 0,
            lastPracticedAt ? QVariant(lastPracticedAt->toIso()) : QVariant(), updatedAt.toIso()};
}

double AbagadaBandProgress::introductionRatio() const
{
    return cardCount < 1 ? 0.0 : abagadaClamp(double(introducedCount) / double(cardCount), 0.0, 1.0);
}

double AbagadaBandProgress::readinessRatio() const
{
    return cardCount < 1 ? 0.0 : abagadaClamp(readinessSum / double(cardCount), 0.0, 1.0);
}

// The weaker of the two ratios decides, so showing many cards cannot make up for poor recall.
// Readiness counts as full at 0.85: with 10 cards, 8 introduced and a readiness sum of 5.1, the
// ratios are 0.8 and 0.51 / 0.85 = 0.6, giving 0.6.
double AbagadaBandProgress::advanceProgressRatio() const
{
    if (cardCount < 1)
        return 0.0;
    return abagadaClamp(std::min(introductionRatio(), readinessRatio() / 0.85), 0.0, 1.0);
}

AbagadaProgressRepository::AbagadaProgressRepository(UserDatabase& database, Clock clock)
    : m_database(database)
    , m_clock(std::move(clock))
{
}

sql::Database& AbagadaProgressRepository::db()
{
    return m_database.database();
}

// An injected clock takes precedence; without one the system time is used.
UtcTime AbagadaProgressRepository::now() const
{
    return m_clock ? m_clock() : UtcTime::now();
}

namespace {

// A row that does not read is left out (and noted): the card starts afresh, and the next answer
// writes a sound row in its place. One bad row must not block the game for its language.
std::optional<AbagadaCardProgress> readable(const sql::Row& row)
{
    try {
        return AbagadaCardProgress::fromMap(row);
    } catch (const AbagadaProgressFormatError& error) {
        UnreadableRecords::note(QStringLiteral("ABAGADA progress"), error);
        return std::nullopt;
    }
}

// Backups bring rows of this table too: they are read as this store reads them.
const bool kBackupReaderAdded = [] {
    backuprows::addTableReader(QStringLiteral("abagada_card_progress"),
                               [](const sql::Row& row) { (void)AbagadaCardProgress::fromMap(row); });
    return true;
}();

} // namespace

// An empty result means either no row or one that cannot be read; callers treat both as a fresh
// card.
std::optional<AbagadaCardProgress> AbagadaProgressRepository::readRow(int64_t cardId)
{
    auto row = db().queryOne(QStringLiteral("SELECT * FROM abagada_card_progress WHERE card_id = ? LIMIT 1"),
                             {QVariant::fromValue<qlonglong>(cardId)});
    if (!row)
        return std::nullopt;
    return readable(*row);
}

void AbagadaProgressRepository::writeRow(const AbagadaCardProgress& progress)
{
    db().exec(QString::fromLatin1(kAbagadaUpsert), progress.toMap());
}

// The read and the write share a transaction so that the raised count rests on the row it
// replaces. The returned progress is the one written.
AbagadaCardProgress AbagadaProgressRepository::recordCardExposure(const AbagadaCard& card)
{
    const UtcTime at = now();
    AbagadaCardProgress result;
    db().transaction([&] {
        result = readRow(card.id).value_or(AbagadaCardProgress::empty(card.id, card.band())).expose(at);
        writeRow(result);
    });
    return result;
}

AbagadaCardProgress AbagadaProgressRepository::recordCardResult(const AbagadaCard& card, bool correct,
                                                                const QString& promptMode, bool transliterationShown)
{
    const UtcTime at = now();
    AbagadaCardProgress result;
    db().transaction([&] {
        result = readRow(card.id)
                     .value_or(AbagadaCardProgress::empty(card.id, card.band()))
                     .record(correct, at, promptMode, transliterationShown);
        writeRow(result);
    });
    return result;
}

// Cards without a readable row are absent from the result, so callers supply
// AbagadaCardProgress::empty() themselves. Each distinct id takes one bound value, so the list
// must stay within the database's limit for a statement.
QHash<int64_t, AbagadaCardProgress> AbagadaProgressRepository::progressForCards(const std::vector<int64_t>& cardIds)
{
    QHash<int64_t, AbagadaCardProgress> out;
    std::vector<sql::Value> ids;
    QSet<int64_t> seen;
    for (int64_t id : cardIds)
        if (!seen.contains(id)) {
            seen.insert(id);
            ids.push_back(QVariant::fromValue<qlonglong>(id));
        }
    if (ids.empty())
        return out;
    const auto rows = db().query(
        QStringLiteral("SELECT * FROM abagada_card_progress WHERE card_id IN (") + sql::placeholders(qsizetype(ids.size())) + QLatin1Char(')'),
        ids);
    for (const auto& row : rows) {
        if (const auto progress = readable(row))
            out.insert(progress->cardId, *progress);
    }
    return out;
}

// Expects a normalised language, as the comparison is exact. Bands outside the listed numbers fall
// to level 5: Greek 650 is level 1 but 750 is level 5, and for other languages 1400 is level 2 but
// 1300 is level 5.
int AbagadaProgressRepository::curriculumLevelForBand(const QString& language, int64_t band)
{
    if (language == AbagadaCardLanguage::greek) {
        if (band >= 500 && band <= 699)
            return 1;
        if (band == 700)
            return 2;
        if (band == 800)
            return 3;
        return 5;
    }
    if (band >= 100 && band <= 499)
        return 1;
    if (band == 1000 || band == 1400)
        return 2;
    if (band == 1100 || band == 1500)
        return 3;
    if (band == 1200)
        return 4;
    return 5;
}

// An explicit order in the pack wins and is followed by band number alone; numbers without an
// entry are skipped. Without such an order, entries are matched by language and sorted by number,
// with equal numbers kept in pack order.
std::vector<AbagadaBandPackEntry> AbagadaProgressRepository::bandsForLanguage(const AbagadaCardPack& pack,
                                                                              const QString& language)
{
    const QString normalized = AbagadaCardLanguage::normalize(language);
    std::vector<AbagadaBandPackEntry> out;
    const auto order = pack.languageBandOrder.value(normalized);
    if (!order.empty()) {
        for (int64_t number : order) {
            const AbagadaBandPackEntry* found = nullptr;
            for (const auto& entry : pack.bands)
                if (entry.band == number)
                    found = &entry;   // the last of a shared number wins
            if (found)
                out.push_back(*found);
        }
        return out;
    }
    for (const auto& entry : pack.bands)
        if (AbagadaCardLanguage::normalize(entry.language) == normalized)
            out.push_back(entry);
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.band < b.band; });
    return out;
}

std::vector<AbagadaBandPackEntry> AbagadaProgressRepository::limitedBandsForLanguage(const AbagadaCardPack& pack,
                                                                                     const QString& language,
                                                                                     std::optional<int> levelLimit)
{
    auto bands = bandsForLanguage(pack, language);
    if (!levelLimit || *levelLimit < 1 || bands.empty())
        return bands;
    const QString normalized = AbagadaCardLanguage::normalize(language);
    std::vector<AbagadaBandPackEntry> out;
    for (const auto& band : bands)
        if (curriculumLevelForBand(normalized, band.band) <= *levelLimit)
            out.push_back(band);
    // A limit below every band's level still leaves the first band, so a language that has bands
    // does not end up with nothing to play.
    if (out.empty())
        out.push_back(bands.front());
    return out;
}

// Returns one entry per band in the same order, which lets currentLevelForLanguage() use one index
// for both lists. All ids are fetched in a single query.
std::vector<AbagadaBandProgress> AbagadaProgressRepository::bandProgressForBands(const std::vector<AbagadaBandPackEntry>& bands)
{
    std::vector<int64_t> ids;
    for (const auto& band : bands)
        ids.insert(ids.end(), band.cardIds.begin(), band.cardIds.end());
    const auto stored = progressForCards(ids);
    std::vector<AbagadaBandProgress> out;
    for (const auto& band : bands) {
        AbagadaBandProgress progress{band.band, band.cardCount, 0, 0.0};
        for (int64_t id : band.cardIds) {
            const auto p = stored.value(id, AbagadaCardProgress::empty(id, band.band));
            // Readiness is summed for introduced cards alone, while the ratios divide by the full
            // cardCount, so unseen cards pull the band's readiness down.
            if (p.exposureCount > 0) {
                ++progress.introducedCount;
                progress.readinessSum += p.readiness();
            }
        }
        out.push_back(progress);
    }
    return out;
}

// bandIndex is a position in the limited list, not a band number, and is clamped: 9 among four
// bands gives 3, and -1 gives 0. Without it the first band not ready to advance is taken.
AbagadaCurrentLevel AbagadaProgressRepository::currentLevelForLanguage(const AbagadaCardPack& pack, const QString& language,
                                                                       std::optional<int> bandIndex,
                                                                       std::optional<int> levelLimit)
{
    const auto bands = limitedBandsForLanguage(pack, language, levelLimit);
    if (bands.empty())
        throw AbagadaProgressException(QStringLiteral("No ABAGADA %1 levels are available.").arg(language));
    const auto progress = bandProgressForBands(bands);
    size_t index = 0;
    bool complete = false;
    if (!bandIndex) {
        // One past the end marks that no unfinished band was found. Then the last band is played
        // again and the level is reported complete.
        index = bands.size();
        for (size_t i = 0; i < progress.size(); ++i)
            if (!progress[i].advanceReady()) {
                index = i;
                break;
            }
        if (index == bands.size()) {
            index = bands.size() - 1;
            complete = true;
        }
    } else {
        index = static_cast<size_t>(std::clamp(*bandIndex, 0, static_cast<int>(bands.size()) - 1));
        complete = progress[index].advanceReady();
    }
    return {bands[index], progress[index], progress, complete};
}

AbagadaPracticeLoop AbagadaProgressRepository::nextLoopForLanguage(const AbagadaCardPack& pack, const QString& language,
                                                                   std::optional<int> bandIndex,
                                                                   std::optional<int> levelLimit)
{
    AbagadaCurrentLevel level = currentLevelForLanguage(pack, language, bandIndex, levelLimit);
    const auto stored = progressForCards(level.band.cardIds);
    std::vector<AbagadaCardProgress> cards;
    for (int64_t id : level.band.cardIds)
        cards.push_back(stored.value(id, AbagadaCardProgress::empty(id, level.band.band)));
    const auto staler = [](const AbagadaCardProgress& a, const AbagadaCardProgress& b) {
        if (a.updatedAt != b.updatedAt)
            return a.updatedAt < b.updatedAt;
        return a.cardId < b.cardId;
    };
    std::vector<AbagadaCardProgress> chosen;
    // A finished level is played in rotation: the cards changed longest ago come first, and
    // recording them moves them to the back. The id settles equal times.
    if (level.complete) {
        chosen = cards;
        std::stable_sort(chosen.begin(), chosen.end(), staler);
    } else {
        // Due reviews come first, then unseen cards, then unmastered cards from the weakest up. A
        // later group is tried when the earlier ones gave nothing and does not top them up, so a
        // single due card makes a loop of one.
        for (const auto& p : cards)
            if (p.reviewDue && !p.mastered)
                chosen.push_back(p);
        if (chosen.empty())
            for (const auto& p : cards)
                if (p.exposureCount == 0)
                    chosen.push_back(p);
        if (chosen.empty()) {
            for (const auto& p : cards)
                if (!p.mastered)
                    chosen.push_back(p);
            std::stable_sort(chosen.begin(), chosen.end(), [](const auto& a, const auto& b) {
                if (a.confidence != b.confidence)
                    return a.confidence < b.confidence;
                return a.updatedAt < b.updatedAt;
            });
        }
    }
    if (chosen.size() > size_t(kLoopSize))
        chosen.resize(size_t(kLoopSize));
    AbagadaPracticeLoop loop{level.band, level, {}};
    for (const auto& p : chosen)
        loop.cardIds.push_back(p.cardId);
    return loop;
}

// Marks the given cards mastered whatever their earlier confidence, in one transaction for the
// whole set. Exposure and answer counts stay as stored.
void AbagadaProgressRepository::retirePerfectSet(const std::vector<AbagadaCard>& cards)
{
    std::vector<AbagadaCard> unique;
    for (const auto& card : cards) {
        auto it = std::find_if(unique.begin(), unique.end(), [&](const AbagadaCard& c) { return c.id == card.id; });
        if (it != unique.end())
            *it = card;   // the last given wins
        else
            unique.push_back(card);
    }
    if (unique.empty())
        return;
    const UtcTime at = now();
    db().transaction([&] {
        for (const auto& card : unique) {
            AbagadaCardProgress p = readRow(card.id).value_or(AbagadaCardProgress::empty(card.id, card.band()));
            p.confidence = 1.0;
            p.reviewDue = false;
            // Two is the streak at which record() drops a review; a longer streak is kept.
            p.correctStreak = std::max<int64_t>(p.correctStreak, 2);
            p.mastered = true;
            if (!p.lastPracticedAt)
                p.lastPracticedAt = at;
            p.updatedAt = at;
            writeRow(p);
        }
    });
}

} // namespace zyv
