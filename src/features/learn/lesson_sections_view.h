#pragma once

#include "core/learn/course_models.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

namespace zyv {

struct Book;
class ServiceContainer;

// A verse link labelled as the app labels a reference: the book's English name, the chapter and the
// verse ("Genesis 2:8"); none for other links or a book the list does not have.
std::optional<QString> lessonVerseLabel(const QString& link, const std::vector<Book>& books);

// The lesson's own text: headings, paragraphs, numbered steps, the words it teaches (script,
// transliteration, gloss, frequency, a verse, links to the Lexicon and the verse) and its links.
// `onPractise` runs for a section's practise button with that section.
QWidget* buildLessonSections(const LessonMetadata& lesson, std::function<void(const LessonSection&)> onPractise);

// Gives every verse chip under `root` its reference label once the corpus's books are read; the
// chips keep their link text when the books cannot be read.
void labelLessonVerseChips(QWidget* root, ServiceContainer& services);

// Turns the section's words into a deck named after the lesson (the same deck again on a second
// press) and opens it. Says in a snack bar when it cannot.
QCoro::Task<> practiseLessonWords(QPointer<QWidget> context, ServiceContainer* services, QString deckName,
                                  LessonSection section);

} // namespace zyv
