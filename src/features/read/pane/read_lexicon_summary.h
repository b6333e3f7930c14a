#pragma once

#include "models/lexicon_entry.h"
#include "models/verse_word.h"

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QWidget>

#include <optional>

class QBoxLayout;
class QVBoxLayout;

namespace zyv {

class BibleRepository;
class FlowLayout;
class LexiconEntryActions;

// A Strong's key is Hebrew or Aramaic when, trimmed and upper-cased, it starts with "H".
bool isHebrewOrAramaicStrongs(const std::optional<QString>& key);
Qt::LayoutDirection originalTextDirectionForStrongs(const std::optional<QString>& key);
QString originalFontFamilyForStrongs(const std::optional<QString>& key);
// The family with its installed stand-in: "SBL Hebrew" is not packaged here, "Ezra SIL" is.
QStringList originalFontFamiliesForStrongs(const std::optional<QString>& key);
// `base` in "SBL Hebrew" at 1.5 times its size (14 px when it has none) for corpus 1, else in
// "Noto Serif" at its size.
QFont originalWordFont(const QFont& base, int corpusId);
// The pixel size of a text style, 14 when it has none.
double stylePixelSize(const QFont& font, double fallback = 14);

// "Gen 1:1": the trimmed abbreviation, or the book id when it is missing or blank.
QString selectedWordReferenceLabel(const std::optional<QString>& abbreviation, const VerseWord& word);
// Word, gloss, Strong's key, morphology and the entry's lemma, trimmed, blanks left out, " | ".
QString wordCopyBlock(const VerseWord& word, const std::optional<LexiconEntry>& entry);

// "H430  אֱלֹהִים": the entry's key, two spaces and its lemma in the lemma's script; the key alone
// without a lemma. Always one left-to-right line.
class LexiconEntryHeadingText : public QLabel {
    Q_OBJECT
public:
    LexiconEntryHeadingText(const LexiconEntry& entry, const QFont& style, QWidget* parent = nullptr);
    // The text as read, without markup.
    QString plainText() const { return m_plain; }

private:
    QString m_plain;
};

// "250x": the corpus frequency of the key's family, looked up when built; nothing while loading,
// without a key, without details or when the lookup fails.
class StrongsTotalFrequencyToken : public QLabel {
    Q_OBJECT
public:
    StrongsTotalFrequencyToken(BibleRepository* repository, const std::optional<QString>& key,
                               QWidget* parent = nullptr);

signals:
    void loaded();
};

// Three wrapping rows about the selected word: its text and transliteration; its gloss; its key
// (a link), the entry's root, its morphology code (explained on click) and the key's frequency.
// Compact, the rows start at the leading edge and the first one leaves room for the action row
// beside it; otherwise they are centred.
class WordInfo : public QWidget {
    Q_OBJECT
public:
    WordInfo(BibleRepository* repository, const VerseWord& word, const std::optional<LexiconEntry>& entry,
             const QFont& style, QWidget* parent = nullptr);

    // Places the action row (or none) beside the first row in compact form; takes it out again
    // otherwise (the caller then places it).
    void setCompact(bool compact, QWidget* actions);
    bool isCompact() const { return m_compact; }

private:
    QWidget* addRow(QVBoxLayout* column, FlowLayout*& flow);

    bool m_compact = false;
    QWidget* m_firstRowHolder = nullptr;
    QBoxLayout* m_firstRowLayout = nullptr;
    QWidget* m_actions = nullptr;
    FlowLayout* m_rows[3] = {nullptr, nullptr, nullptr};
};

// The word info with the entry's action row: at 420 wide and more the info is centred (at most 390
// wide, clear of the actions) and the actions float at the top right; narrower, the info is
// compact and the actions sit beside its first row.
class ReadLexiconSummary : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideFrom = 420;
    static constexpr int kMaxInfoWidth = 390;
    static constexpr int kActionsClearance = 172;

    ReadLexiconSummary(BibleRepository* repository, const VerseWord& word, const std::optional<LexiconEntry>& entry,
                       QWidget* actions, const QFont& style, QWidget* parent = nullptr);

    bool isCompact() const { return m_info->isCompact(); }
    WordInfo* wordInfo() const { return m_info; }
    QWidget* actions() const { return m_actions; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void arrange(int width);

    WordInfo* m_info;
    QWidget* m_actions;
};

// The pane's Lexicon tab: the summary of the selected word, then its entry (heading, fallback
// line, transliteration, gloss and the entry's HTML) or why there is none.
class ReadLexiconContent : public QWidget {
    Q_OBJECT
public:
    ReadLexiconContent(BibleRepository* repository, std::optional<QString> abbreviation,
                       std::optional<VerseWord> word, std::optional<LexiconLookup> lookup, const QFont& style,
                       const QColor& color, bool lookupPending = false, QWidget* parent = nullptr);

    ReadLexiconSummary* summary() const { return m_summary; }
    LexiconEntryActions* actionRow() const { return m_actions; }

private:
    ReadLexiconSummary* m_summary = nullptr;
    LexiconEntryActions* m_actions = nullptr;
};

} // namespace zyv
