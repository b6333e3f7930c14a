#pragma once

#include "models/verse_word.h"

#include <QFont>
#include <QWidget>

#include <functional>
#include <optional>

class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace zyv {

class ResourceNoteText;

// The pane's Notes tab. Without a word: the verse's notes. With one: the word, the resource notes
// about it and its verse, and the learner's own note with "Save". The note field keeps what is
// typed while the word and its saved note stay the same; a new word or a new saved note replaces it.
class ReadNotesContent : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        std::optional<VerseWord> word;
        QString notes;            // the verse's notes text
        QString resourceNotes;    // the verse's resource-note blocks around the selection
        std::optional<QString> savedNote;
    };

    explicit ReadNotesContent(std::function<void(QString)> onSave, QWidget* parent = nullptr);

    void setInputs(Inputs inputs);
    void setStyle(const QFont& style);

    // The resource text shown with a word: the verse's blocks and the word's own notes without
    // verse blocks, the non-empty ones joined by a line break.
    static QString resourceTextFor(const VerseWord& word, const QString& verseResourceNotes);

    QPlainTextEdit* noteField() const { return m_field; }
    QPushButton* saveButton() const { return m_save; }
    // The notes or resource text shown, or null when there is none.
    ResourceNoteText* noteText() const { return m_noteText; }

    // Takes the focus away and saves the field's text (what "Save" does).
    void save();

private:
    void rebuild();

    std::function<void(QString)> m_onSave;
    Inputs m_inputs;
    bool m_hasInputs = false;
    QFont m_style;
    QWidget* m_body = nullptr;
    QPlainTextEdit* m_field = nullptr;
    QPushButton* m_save = nullptr;
    ResourceNoteText* m_noteText = nullptr;
};

} // namespace zyv
