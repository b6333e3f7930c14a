#pragma once

#include "models/lexicon_entry.h"
#include "models/text_version.h"

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QToolButton>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace zyv {

class BibleRepository;

// The Septuagint: Greek ("grc"), or an id naming it.
bool isLxxVersion(const VerseVersionText& version);
// The Peshitta: Syriac ("syr"), or an id naming it.
bool isPeshittaNtVersion(const VerseVersionText& version);
// The Peshitta in the Hebrew-script font at 1.5 times the size, the Septuagint in "Noto Serif",
// anything else as given. The Peshitta test comes first.
QFont textStyleForVersion(const VerseVersionText& version, const QFont& style);
// The entries' distinct glosses, trimmed and joined with " / "; none when there are none.
std::optional<QString> glossPreview(const std::vector<LexiconEntry>& entries);
// What "Copy entire verse" copies: the verse text, or the tokens' surfaces joined by spaces.
QString versionCopyText(const VerseVersionText& version);

// A label in bold with one space, then the text (in `textStyle` when given); selectable.
class VersionTextBlock : public QLabel {
    Q_OBJECT
public:
    VersionTextBlock(const QString& label, const QString& text, const QFont& style, Qt::LayoutDirection direction,
                     std::optional<QFont> textStyle = std::nullopt, QWidget* parent = nullptr);
    QString plainText() const { return m_plain; }

private:
    QString m_plain;
};

// One ancient version of the verse: its text, or its tokens, each opening the token sheet.
class AncientVersionBlock : public QWidget {
    Q_OBJECT
public:
    AncientVersionBlock(BibleRepository* repository, VerseVersionText version, const QFont& style,
                        QWidget* parent = nullptr);

    const VerseVersionText& version() const { return m_version; }
    const QFont& tokenStyle() const { return m_tokenStyle; }
    // The tokens' buttons in token order (empty for a version without tokens).
    const std::vector<QToolButton*>& tokenButtons() const { return m_tokens; }
    // The bold label ("LXX:"); inside the token run for the Septuagint.
    QLabel* label() const { return m_label; }
    QWidget* tokenRun() const { return m_run; }

private:
    BibleRepository* m_repository;
    VerseVersionText m_version;
    QFont m_tokenStyle;
    std::vector<QToolButton*> m_tokens;
    QLabel* m_label = nullptr;
    QWidget* m_run = nullptr;
};

// The pane's Versions tab: the verse in English, then in every ancient version mapped onto it.
// The versions are asked once per verse; an answer for an earlier verse is dropped.
class VersionsContent : public QWidget {
    Q_OBJECT
public:
    VersionsContent(BibleRepository* repository, const QFont& style, const QColor& color, QWidget* parent = nullptr);

    void setVerse(std::optional<int> bookId, std::optional<int> chapter, std::optional<int> verse, QString english);
    void setStyle(const QFont& style, const QColor& color);

    bool isLoading() const { return m_loading; }
    // How many version queries were started (one per verse).
    int queryCount() const { return m_queries; }
    const std::vector<AncientVersionBlock*>& blocks() const { return m_blocks; }
    VersionTextBlock* englishBlock() const { return m_english; }

signals:
    void versionsShown();

private:
    void render();

    BibleRepository* m_repository;
    QFont m_style;
    QColor m_color;
    std::optional<int> m_bookId, m_chapter, m_verse;
    bool m_hasVerse = false;
    QString m_englishText;
    std::vector<VerseVersionText> m_versions;
    bool m_loading = false;
    int64_t m_generation = 0;
    int m_queries = 0;
    QWidget* m_body = nullptr;
    VersionTextBlock* m_english = nullptr;
    std::vector<AncientVersionBlock*> m_blocks;
};

} // namespace zyv
