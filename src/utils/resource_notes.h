#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace zyv {

// Resource-note blocks inside a corpus word's notes: HTML fragments between comment markers,
// either Old/New Testament quotation links (always about the verse) or annotation entries about
// the word or its verse. Everything outside the blocks is plain text.

// Whether the text holds at least one complete block.
bool hasResourceNotes(const QString& text);

// The verse blocks of several notes (markers included), each distinct block once in first-seen
// order, joined with "\n". A missing text counts as empty.
QString verseResourceNotesIn(const std::vector<std::optional<QString>>& notes);

// The note without its verse blocks; word blocks and plain text stay. Trimmed.
QString withoutVerseResourceNotes(const QString& note);

// HTML for a note: plain parts escaped (& < > only) with line breaks as <br>, block bodies as
// they stand without their markers; an annotation's leading volume heading becomes a plain <p>.
QString resourceNoteHtml(const QString& note);

// Element content escaping: & < > become entities, quotes stay.
QString escapeHtmlText(const QString& text);

} // namespace zyv
