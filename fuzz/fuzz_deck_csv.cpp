// Deck CSV files from spreadsheets and other learners: parsing gives rows or the CSV's own error,
// and rows written back out as CSV parse to the same cells.

#include "core/user_data/vocab_deck_csv.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace zyv;
    std::vector<VocabDeckCsvRow> rows;
    try {
        rows = parseVocabDeckCsv(fuzz::text(data, size));
    } catch (const VocabDeckCsvException&) {
        return 0;
    }
    QString written;
    for (const VocabDeckCsvRow& row : rows) {
        QStringList cells;
        for (const QString& cell : row.cells)
            cells << writeVocabDeckCsvCell(cell);
        written += cells.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    }
    const auto again = parseVocabDeckCsv(written);
    ZYV_FUZZ_CHECK(again.size() == rows.size(), written);
    for (size_t i = 0; i < rows.size(); ++i)
        ZYV_FUZZ_CHECK(again[i].cells == rows[i].cells, written);
    return 0;
}
