#pragma once

#include "features/read/pane/reader_pane_mode.h"
#include "models/lexicon_entry.h"
#include "models/verse_word.h"

#include <QColor>
#include <QFont>
#include <QFrame>
#include <QPointer>

#include <optional>
#include <tuple>

class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace zyv {

class BibleRepository;
class DisplaySettings;
class ReadLexiconContent;
class ReadNotesContent;
class VersionsContent;

// The pane's first height before the learner drags it.
constexpr double kInitialReaderPaneHeight = 220;

// The tallest the pane may be over a body `bodyHeight` high: 0.65 of it, or with an on-screen
// keyboard taking `keyboardInset`, 0.55 of it less 32 (never below 0).
double readerPaneMaxHeight(double bodyHeight, double keyboardInset);
// The height the pane is drawn at: the stored height clamped between min(180, maximum) and the
// maximum.
double readerPaneHeight(double stored, double bodyHeight, double keyboardInset);
// The height a drag of the handle asks for: from the pointer down to the pane's bottom edge (both
// in screen coordinates), clamped between min(180, maximum) and the maximum.
double draggedReaderPaneHeight(double paneBottom, double pointerY, double maxHeight);

// What the Read screen hands the pane at each redraw.
struct InfoPaneContext {
    double height = kInitialReaderPaneHeight;
    double maxHeight = 0;
    ReaderPaneMode mode = ReaderPaneMode::lexicon;
    std::optional<QString> abbreviation;
    std::optional<int> bookId;
    std::optional<int> chapter;
    std::optional<int> verse;
    std::optional<LexiconLookup> lookup;
    bool lookupPending = false;   // the selected word's entry is being looked up
    std::optional<VerseWord> selectedWord;
    std::optional<QString> userNote;
    QString english;
    QString notes;
    QString resourceNotes;
};

// The information pane under the reading area: a drag handle, the Lexicon, Versions and Notes
// tabs with a close button, and the current tab's content, scrolling. It only reports drags, tab
// choices, saves and closing; the screen decides and hands a new context back. A new context
// rebuilds only what it changed, so typing in the note field and a running versions query survive
// redraws of the screen.
class InfoPane : public QFrame {
    Q_OBJECT
public:
    InfoPane(BibleRepository* repository, DisplaySettings* settings, QWidget* parent = nullptr);

    void setContext(InfoPaneContext context);
    const InfoPaneContext& context() const { return m_context; }

    // The content's default text style: the reader's gloss size and colour.
    const QFont& contentStyle() const { return m_style; }
    const QColor& contentColor() const { return m_color; }

    QWidget* dragHandle() const { return m_handle; }
    QToolButton* tabButton(ReaderPaneMode mode) const;
    QToolButton* closeButton() const { return m_close; }
    QScrollArea* scrollArea() const { return m_scroll; }
    // The tab contents; null until their tab was shown.
    ReadLexiconContent* lexiconContent() const { return m_lexicon; }
    VersionsContent* versionsContent() const { return m_versions; }
    ReadNotesContent* notesContent() const { return m_notes; }

    // What a drag of the handle to `pointerGlobalY` reports.
    void dragTo(double pointerGlobalY);

signals:
    void heightChangeRequested(double height);
    void modeChosen(ReaderPaneMode mode);
    void saveNoteRequested(QString text);
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applySettings();
    void refreshTabs();
    void showContent();

    BibleRepository* m_repository;
    QPointer<DisplaySettings> m_settings;
    InfoPaneContext m_context;
    bool m_hasContext = false;
    QFont m_style;
    QColor m_color;

    QWidget* m_handle = nullptr;
    QToolButton* m_tabs[3] = {nullptr, nullptr, nullptr};
    QToolButton* m_close = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_host = nullptr;
    QVBoxLayout* m_hostLayout = nullptr;

    ReadLexiconContent* m_lexicon = nullptr;
    VersionsContent* m_versions = nullptr;
    ReadNotesContent* m_notes = nullptr;
    // What the lexicon tab was built from.
    std::optional<int64_t> m_lexiconWordId;
    std::optional<std::tuple<int64_t, QString, bool>> m_lexiconLookupKey;
    std::optional<QString> m_lexiconAbbreviation;
    bool m_lexiconPending = false;
};

} // namespace zyv
