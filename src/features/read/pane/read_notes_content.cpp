/*
 * Shows the notes by rebuilding one body widget each time the shown inputs or the style change.
 * New inputs are first compared with the stored ones, which decides whether the typed text gives
 * way to the saved note and whether a rebuild is needed at all. The note field is created once,
 * with the first selected word, and is then moved from body to body, so its text does not depend
 * on a body's lifetime. Saving hands the field's text to the callback and leaves the stored inputs
 * as they are.
 */
#include "features/read/pane/read_notes_content.h"

#include "shared/widgets/app_icon.h"
#include "shared/widgets/resource_note_text.h"
#include "utils/resource_notes.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zyv {

ReadNotesContent::ReadNotesContent(std::function<void(QString)> onSave, QWidget* parent)
    : QWidget(parent), m_onSave(std::move(onSave)), m_style(font())
{
    setObjectName(QStringLiteral("readNotesContent"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 8, 16, 16);
    layout->setSpacing(0);
}

QString ReadNotesContent::resourceTextFor(const VerseWord& word, const QString& verseResourceNotes)
{
    QStringList parts;
    if (!verseResourceNotes.isEmpty())
        parts << verseResourceNotes;
    // An empty part is left out before joining: "A" and "B" give two lines, while "A" alone gives
    // just "A" with no trailing line break.
    const QString own = withoutVerseResourceNotes(word.notes.value_or(QString()));
    if (!own.isEmpty())
        parts << own;
    return parts.join(QLatin1Char('\n'));
}

void ReadNotesContent::setInputs(Inputs inputs)
{
    // Absence is compared as well: going from no word to word 7, or from 7 to none, counts as
    // another word.
    const auto wordId = [](const std::optional<VerseWord>& w) { return w ? std::optional<int64_t>(w->wordId) : std::nullopt; };
    // Another word or another saved note replaces what was typed; anything else keeps it.
    const bool replaceText =
        !m_hasInputs || wordId(inputs.word) != wordId(m_inputs.word) || inputs.savedNote != m_inputs.savedNote;
    // The stored word is dereferenced only after replaceText has proved false. The ids are then
    // equal, so both words are present or both are absent; putting the word comparisons first
    // would break this.
    const bool sameShown = m_hasInputs && !replaceText && inputs.notes == m_inputs.notes &&
                           inputs.resourceNotes == m_inputs.resourceNotes &&
                           (!inputs.word || inputs.word->originalWord == m_inputs.word->originalWord) &&
                           (!inputs.word || inputs.word->notes == m_inputs.word->notes);
    m_inputs = std::move(inputs);
    m_hasInputs = true;
    if (m_inputs.word) {
        if (!m_field) {
            m_field = new QPlainTextEdit(this);
            m_field->setObjectName(QStringLiteral("readNoteField"));
            m_field->setPlaceholderText(QStringLiteral("Add a note for this word"));
            m_field->setTabChangesFocus(true);
        }
        // A missing saved note empties the field. While no word is selected the hidden field is
        // left alone, and the next word differs from "none", so it is filled afresh here.
        if (replaceText)
            m_field->setPlainText(m_inputs.savedNote.value_or(QString()));
    }
    if (!sameShown)
        rebuild();
}

void ReadNotesContent::setStyle(const QFont& style)
{
    if (style == m_style)
        return;
    m_style = style;
    // Before the first inputs the style is only stored; the first rebuild picks it up.
    if (m_hasInputs)
        rebuild();
}

void ReadNotesContent::rebuild()
{
    // The field outlives the rebuild, with its text, cursor and focus.
    if (m_field)
        m_field->setParent(this);
    // Deleted later: a rebuild can come from inside the old "Save" button's click.
    m_save = nullptr;
    // The old body leaves the layout at once, so the new one takes its place. The field must
    // already have been moved out of it, or it would be deleted along with the body.
    if (m_body) {
        layout()->removeWidget(m_body);
        m_body->hide();
        m_body->deleteLater();
    }
    m_noteText = nullptr;
    m_body = new QWidget;
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The cast relies on the constructor having installed a QVBoxLayout.
    static_cast<QVBoxLayout*>(layout())->addWidget(m_body);

    if (!m_inputs.word) {
        if (m_field)
            m_field->hide();
        const QString text = m_inputs.notes.isEmpty() ? QStringLiteral("No notes for this selection.") : m_inputs.notes;
        m_noteText = new ResourceNoteText(text);
        m_noteText->setFont(m_style);
        column->addWidget(m_noteText);
        column->addStretch(1);
        return;
    }

    auto* original = new QLabel(m_inputs.word->originalWord);
    original->setObjectName(QStringLiteral("readNoteWord"));
    original->setTextFormat(Qt::PlainText);
    original->setAlignment(Qt::AlignCenter);
    QFont bold = m_style;
    bold.setBold(true);
    original->setFont(bold);
    column->addWidget(original);

    const QString resources = resourceTextFor(*m_inputs.word, m_inputs.resourceNotes);
    if (!resources.isEmpty()) {
        column->addSpacing(8);
        m_noteText = new ResourceNoteText(resources);
        m_noteText->setFont(m_style);
        column->addWidget(m_noteText);
    }
    column->addSpacing(12);
    auto* label = new QLabel(QStringLiteral("My note"));
    label->setObjectName(QStringLiteral("readNoteLabel"));
    label->setFont(bold);
    column->addWidget(label);
    column->addSpacing(4);

    // The font has to be set before the line spacing is measured, as the height limits follow from
    // it.
    m_field->setFont(m_style);
    // Three to four visible lines.
    const int line = m_field->fontMetrics().lineSpacing();
    // With a document margin of 4 and a frame width of 1 this is 8 + 2 + 4 = 14, so a line spacing
    // of 20 gives a height between 74 and 94.
    const int chrome = int(m_field->document()->documentMargin() * 2) + m_field->frameWidth() * 2 + 4;
    m_field->setMinimumHeight(line * 3 + chrome);
    m_field->setMaximumHeight(line * 4 + chrome);
    // Undoes the hide() of an earlier rebuild without a word; an explicitly hidden widget stays
    // hidden when it moves to a new parent.
    m_field->show();
    column->addWidget(m_field);
    column->addSpacing(8);

    m_save = new QPushButton(AppIcon::icon(QStringLiteral("save"), palette().color(QPalette::ButtonText), 18),
                             QStringLiteral("Save"));
    m_save->setObjectName(QStringLiteral("readNoteSave"));
    m_save->setDefault(true);
    m_save->setCursor(Qt::PointingHandCursor);
    connect(m_save, &QPushButton::clicked, this, &ReadNotesContent::save);
    column->addWidget(m_save, 0, Qt::AlignRight);
    column->addStretch(1);
}

void ReadNotesContent::save()
{
    if (QWidget* focused = QApplication::focusWidget())
        focused->clearFocus();
    // The field is null until a word has been selected. An emptied field is still passed on, as an
    // empty string.
    if (m_onSave && m_field)
        m_onSave(m_field->toPlainText());
}

} // namespace zyv

#include "moc_read_notes_content.cpp"
