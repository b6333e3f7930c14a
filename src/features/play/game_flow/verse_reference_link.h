#pragma once

#include "models/verse_word.h"

#include <QFont>
#include <QWidget>

#include <functional>
#include <optional>

namespace zyv {

// Where a prompt's verse reference leads: a word of the corpus, or a book, chapter and verse.
struct VerseReferenceLinkTarget {
    std::optional<int> bookId;
    std::optional<int> chapter;
    std::optional<int> verse;
    std::optional<VerseWord> word;
    std::function<void()> onStudyStarted;   // called before the reader opens (marks the prompt assisted)
};

// The reference under a prompt: a compact text button that opens the reader at the verse when the
// target names a word or a whole verse address, plain text when it does not, and nothing (a widget
// of zero size) when the text is empty. Returns a new widget owned by `parent`.
QWidget* verseReferenceLink(QWidget* parent, const std::optional<QString>& reference, const QFont& font,
                            VerseReferenceLinkTarget target = {}, Qt::Alignment alignment = Qt::AlignHCenter);

// Pushes the reader at the verse with the given label.
void openVerseReference(QWidget* context, int bookId, int chapter, const QString& label, int verse);
void openVerseWordReference(QWidget* context, const VerseWord& word, const QString& label);

} // namespace zyv
