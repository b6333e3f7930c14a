#pragma once

#include "ui/app_link_navigator.h"

#include <QString>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QTextCursor;
class QTextDocument;

namespace zyv {

// The light markup of forum bodies: **bold**, _italic_, <u>underline</u>. Display only: bodies are
// stored and sent as typed. Indexes are UTF-16 units.
enum class ForumMarkupKind { bold, italic, underline };

struct ForumMarkup {
    qsizetype start = 0;   // first unit of the opening delimiter
    qsizetype end = 0;     // just past the closing delimiter
    QString text;          // between the delimiters, unchanged
    ForumMarkupKind kind = ForumMarkupKind::bold;
};

// One run of a body: plain runs keep the base format; styled runs carry base + their one change.
struct ForumTextSpan {
    QString text;
    std::optional<ForumMarkupKind> kind;
    QTextCharFormat format;
};

namespace forumtext {

std::optional<ForumMarkup> nextForumMarkup(const QString& text, qsizetype from);
QTextCharFormat applyMarkup(ForumMarkupKind kind, const QTextCharFormat& base);
std::vector<ForumTextSpan> forumTextSpans(const QString& text, const QTextCharFormat& baseFormat = {});
// Writes the spans as plain-text runs: nothing in a body is ever read as HTML.
void writeForumText(QTextCursor& cursor, const QString& text, const QTextCharFormat& baseFormat = {});
// The app links among the pieces between blanks and commas: zyv:// only, repeats dropped, at most 8.
std::vector<QString> parseLinks(const QString& text);
int trimmedLength(const std::optional<QString>& text);
// `first` then `more`, each once in first-seen order, at most `limit`.
std::vector<QString> mergeLinks(const std::vector<QString>& first, const std::vector<QString>& more,
                                size_t limit = 8);

} // namespace forumtext

// A read-only body of forum text that takes the height its width needs. It paints its document
// itself: no selection, no scroll bars and no text control, as a long thread shows hundreds.
class FormattedForumText : public QWidget {
    Q_OBJECT
public:
    // `suffix` as in setText: the document is written once.
    explicit FormattedForumText(QString text, QTextCharFormat baseFormat = {}, const QString& suffix = {},
                                QWidget* parent = nullptr);
    // Shows `suffix` after the body in the base format (" (edited)"); the body itself stays as given.
    void setText(const QString& text, const QString& suffix = {});
    const QString& sourceText() const { return m_text; }
    QTextDocument* document() const { return m_document.get(); }
    bool isReadOnly() const { return true; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString m_text;
    QTextCharFormat m_base;
    std::unique_ptr<QTextDocument> m_document;
    // Heights at the last few widths: a layout pass asks at several (with and without the scroll
    // bar, the first guess), and every new width lays the whole text out again.
    mutable std::vector<std::pair<int, int>> m_heights;
    mutable int m_laidOutWidth = -1;
};

// Link chips in a wrapping row, 8 px apart.
class LinkWrap : public QWidget {
    Q_OBJECT
public:
    explicit LinkWrap(const std::vector<QString>& links, AppLinkNavigator navigator = AppLinkNavigator(),
                      QWidget* parent = nullptr);
};

} // namespace zyv
