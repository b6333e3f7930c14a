#pragma once

#include "core/user_data/user_data_enums.h"
#include "models/lexicon_entry.h"
#include "models/search_types.h"
#include "models/strongs_records.h"
#include "models/text_version.h"

#include <QFont>
#include <QHash>
#include <QWidget>

#include <functional>
#include <memory>

class QToolButton;

namespace zyv {

class BibleRepository;

// What the detail panes take from the screen.
struct LexiconDetailContext {
    std::shared_ptr<BibleRepository> repository;
    QHash<int, TextVersion> versions;
    QFont glossFont;          // the gloss text size
    QColor glossColor;        // invalid: the palette's text colour
    std::function<void(VerseReference)> openVerse;   // Verses: "Open in Read"
};

// The panes beside the results: a lexicon entry with its actions, definition and forms; a
// corpus word; a verse.
QWidget* buildEntryDetail(const LexiconEntry& entry, const LexiconDetailContext& context);
QWidget* buildWordDetail(const BibleSearchResult& result, const LexiconDetailContext& context);
QWidget* buildVerseDetail(const VerseSearchResult& result, const LexiconDetailContext& context);

// Greek for corpus 2, else Aramaic for an "A" morphology code, else Hebrew.
BiblicalLanguage languageForCorpusAndMorphology(int corpusId, const std::optional<QString>& morphology);

// The original-language font: "SBL Hebrew" at 1.5 times the size for corpus 1, "Noto Serif" else.
QFont originalLanguageFont(const QFont& base, int corpusId);

// Loads the font engines the detail panes draw with at this gloss font, for Latin, Greek and Hebrew
// text and their fallbacks, once per process and font: the first pane of a script would otherwise
// find and open them while the learner waits for it.
void prepareDetailFonts(const QFont& glossFont);

// One attested form: its text and a subtitle; expanding it shows one chip per reference, each
// opening the verse in the reader. The chips are built on the first expansion.
class LexiconFormTile : public QWidget {
    Q_OBJECT
public:
    LexiconFormTile(StrongsForm form, int corpusId, const QFont& font, QWidget* parent = nullptr);
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    QString title() const;
    QString subtitle() const;
    // The reference chips' labels (empty until expanded).
    QStringList chipLabels() const;

private:
    StrongsForm m_form;
    int m_corpusId;
    QFont m_font;
    bool m_expanded = false;
    QToolButton* m_header = nullptr;
    QWidget* m_chips = nullptr;
};

} // namespace zyv
