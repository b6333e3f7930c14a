/*
 * Holds the fixed table of 66 Bible books and finds a book by id, OSIS code or SWORD name. The
 * table's order is the data's backbone: a row's position yields the book's id, its corpus and its
 * source file or number. The first lookup turns the table into one shared index, and all public
 * functions read from it. Lookups return pointers into that index, or null when nothing matches.
 */
#include "corpus_books.h"

#include <QHash>

namespace zyv::corpus {

namespace {

// The literals are UTF-8 and are decoded when the index is built. The id is not stored but follows
// from the row's position, so inserting or moving a row renumbers the books after it.
struct Row {
    const char* osis;
    const char* name;
    const char* original;
    const char* sword;
};

// Old Testament in the order of the printed Hebrew Bible (Ruth among the Writings,
// Chronicles last), then the New Testament.
const Row kRows[] = {
    {"Gen", "Genesis", "בְּרֵאשִׁית", "Genesis"}, {"Exod", "Exodus", "שְׁמוֹת", "Exodus"},
    {"Lev", "Leviticus", "וַיִּקְרָא", "Leviticus"}, {"Num", "Numbers", "בְּמִדְבַּר", "Numbers"},
    {"Deut", "Deuteronomy", "דְּבָרִים", "Deuteronomy"}, {"Josh", "Joshua", "יְהוֹשֻׁעַ", "Joshua"},
    {"Judg", "Judges", "שֹׁפְטִים", "Judges"}, {"1Sam", "1 Samuel", "שְׁמוּאֵל א", "I Samuel"},
    {"2Sam", "2 Samuel", "שְׁמוּאֵל ב", "II Samuel"}, {"1Kgs", "1 Kings", "מְלָכִים א", "I Kings"},
    {"2Kgs", "2 Kings", "מְלָכִים ב", "II Kings"}, {"Isa", "Isaiah", "יְשַׁעְיָהוּ", "Isaiah"},
    {"Jer", "Jeremiah", "יִרְמְיָהוּ", "Jeremiah"}, {"Ezek", "Ezekiel", "יְחֶזְקֵאל", "Ezekiel"},
    {"Hos", "Hosea", "הוֹשֵׁעַ", "Hosea"}, {"Joel", "Joel", "יוֹאֵל", "Joel"},
    {"Amos", "Amos", "עָמוֹס", "Amos"}, {"Obad", "Obadiah", "עֹבַדְיָה", "Obadiah"},
    {"Jonah", "Jonah", "יוֹנָה", "Jonah"}, {"Mic", "Micah", "מִיכָה", "Micah"},
    {"Nah", "Nahum", "נַחוּם", "Nahum"}, {"Hab", "Habakkuk", "חֲבַקּוּק", "Habakkuk"},
    {"Zeph", "Zephaniah", "צְפַנְיָה", "Zephaniah"}, {"Hag", "Haggai", "חַגַּי", "Haggai"},
    {"Zech", "Zechariah", "זְכַרְיָה", "Zechariah"}, {"Mal", "Malachi", "מַלְאָכִי", "Malachi"},
    {"Ps", "Psalms", "תְּהִלִּים", "Psalms"}, {"Prov", "Proverbs", "מִשְׁלֵי", "Proverbs"},
    {"Job", "Job", "אִיּוֹב", "Job"}, {"Song", "Song of Songs", "שִׁיר הַשִּׁירִים", "Song of Solomon"},
    {"Ruth", "Ruth", "רוּת", "Ruth"}, {"Lam", "Lamentations", "אֵיכָה", "Lamentations"},
    {"Eccl", "Ecclesiastes", "קֹהֶלֶת", "Ecclesiastes"}, {"Esth", "Esther", "אֶסְתֵּר", "Esther"},
    {"Dan", "Daniel", "דָּנִיֵּאל", "Daniel"}, {"Ezra", "Ezra", "עֶזְרָא", "Ezra"},
    {"Neh", "Nehemiah", "נְחֶמְיָה", "Nehemiah"}, {"1Chr", "1 Chronicles", "דִּבְרֵי הַיָּמִים א", "I Chronicles"},
    {"2Chr", "2 Chronicles", "דִּבְרֵי הַיָּמִים ב", "II Chronicles"},
    {"Matt", "Matthew", "ΚΑΤΑ ΜΑΘΘΑΙΟΝ", "Matthew"}, {"Mark", "Mark", "ΚΑΤΑ ΜΑΡΚΟΝ", "Mark"},
    {"Luke", "Luke", "ΚΑΤΑ ΛΟΥΚΑΝ", "Luke"}, {"John", "John", "ΚΑΤΑ ΙΩΑΝΝΗΝ", "John"},
    {"Acts", "Acts", "ΠΡΑΞΕΙΣ ΑΠΟΣΤΟΛΩΝ", "Acts"}, {"Rom", "Romans", "ΠΡΟΣ ΡΩΜΑΙΟΥΣ", "Romans"},
    {"1Cor", "1 Corinthians", "ΠΡΟΣ ΚΟΡΙΝΘΙΟΥΣ Α", "I Corinthians"},
    {"2Cor", "2 Corinthians", "ΠΡΟΣ ΚΟΡΙΝΘΙΟΥΣ Β", "II Corinthians"},
    {"Gal", "Galatians", "ΠΡΟΣ ΓΑΛΑΤΑΣ", "Galatians"}, {"Eph", "Ephesians", "ΠΡΟΣ ΕΦΕΣΙΟΥΣ", "Ephesians"},
    {"Phil", "Philippians", "ΠΡΟΣ ΦΙΛΙΠΠΗΣΙΟΥΣ", "Philippians"}, {"Col", "Colossians", "ΠΡΟΣ ΚΟΛΟΣΣΑΕΙΣ", "Colossians"},
    {"1Thess", "1 Thessalonians", "ΠΡΟΣ ΘΕΣΣΑΛΟΝΙΚΕΙΣ Α", "I Thessalonians"},
    {"2Thess", "2 Thessalonians", "ΠΡΟΣ ΘΕΣΣΑΛΟΝΙΚΕΙΣ Β", "II Thessalonians"},
    {"1Tim", "1 Timothy", "ΠΡΟΣ ΤΙΜΟΘΕΟΝ Α", "I Timothy"}, {"2Tim", "2 Timothy", "ΠΡΟΣ ΤΙΜΟΘΕΟΝ Β", "II Timothy"},
    {"Titus", "Titus", "ΠΡΟΣ ΤΙΤΟΝ", "Titus"}, {"Phlm", "Philemon", "ΠΡΟΣ ΦΙΛΗΜΟΝΑ", "Philemon"},
    {"Heb", "Hebrews", "ΠΡΟΣ ΕΒΡΑΙΟΥΣ", "Hebrews"}, {"Jas", "James", "ΙΑΚΩΒΟΥ", "James"},
    {"1Pet", "1 Peter", "ΠΕΤΡΟΥ Α", "I Peter"}, {"2Pet", "2 Peter", "ΠΕΤΡΟΥ Β", "II Peter"},
    {"1John", "1 John", "ΙΩΑΝΝΟΥ Α", "I John"}, {"2John", "2 John", "ΙΩΑΝΝΟΥ Β", "II John"},
    {"3John", "3 John", "ΙΩΑΝΝΟΥ Γ", "III John"}, {"Jude", "Jude", "ΙΟΥΔΑ", "Jude"},
    {"Rev", "Revelation", "ΑΠΟΚΑΛΥΨΙΣ ΙΩΑΝΝΟΥ", "Revelation of John"},
};

// The hashes store positions in `books` rather than pointers, because the vector may move its
// elements while it grows.
struct Index {
    std::vector<BookInfo> books;
    QHash<QString, int> byOsis, bySword;
};

// Built on the first call, which C++ guarantees to run once even with several threads, and not
// changed afterwards. Pointers into it therefore stay valid until the program shuts down.
const Index& index()
{
    static const Index idx = [] {
        Index i;
        int id = 0;
        for (const auto& r : kRows) {
            BookInfo b;
            b.id = ++id;
            // The first 39 rows are the Old Testament, so the limit here and below must change
            // together with the table.
            b.corpusId = id <= 39 ? 1 : 2;
            b.osis = QString::fromUtf8(r.osis);
            b.nameEn = QString::fromUtf8(r.name);
            b.nameOriginal = QString::fromUtf8(r.original);
            b.swordName = QString::fromUtf8(r.sword);
            // Just one of the two source fields is set per book: id 1 gets "Gen.xml", while ids 40
            // to 66 get the numbers 61 to 87.
            if (id <= 39)
                b.oshbFile = b.osis + QStringLiteral(".xml");
            else
                b.morphgntNumber = id + 21;   // Matthew is 61
            // Taken before push_back, the size is the position the book is about to get; for
            // Genesis that is 0.
            i.byOsis.insert(b.osis, static_cast<int>(i.books.size()));
            i.bySword.insert(b.swordName, static_cast<int>(i.books.size()));
            i.books.push_back(b);
        }
        return i;
    }();
    return idx;
}

} // namespace

const std::vector<BookInfo>& corpusBooks() { return index().books; }

// The match is exact and case-sensitive: "Gen" is found, "gen" gives null. The book belongs to the
// index, so callers must not delete it.
const BookInfo* bookByOsis(const QString& osis)
{
    auto it = index().byOsis.constFind(osis);
    return it == index().byOsis.constEnd() ? nullptr : &index().books[static_cast<size_t>(it.value())];
}

// Expects the table's last column, which can differ from the English name: "I Samuel" matches, "1
// Samuel" does not.
const BookInfo* bookBySwordName(const QString& name)
{
    auto it = index().bySword.constFind(name);
    return it == index().bySword.constEnd() ? nullptr : &index().books[static_cast<size_t>(it.value())];
}

const BookInfo* bookById(int id)
{
    // Ids start at 1, so 1 maps to position 0 and 66 to position 65, while 0, negative ids and 67
    // give null. The check must come before the cast, which would turn a negative value into a
    // huge position.
    if (id < 1 || id > static_cast<int>(index().books.size()))
        return nullptr;
    return &index().books[static_cast<size_t>(id - 1)];
}

} // namespace zyv::corpus
