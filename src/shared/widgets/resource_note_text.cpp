/*
 * Shows a note through one of two child widgets, chosen once in the constructor from the text: an
 * HTML browser for resource-note blocks, a label otherwise. The other pointer stays null.
 */
#include "shared/widgets/resource_note_text.h"

#include "shared/widgets/app_html_browser.h"
#include "utils/resource_notes.h"

#include <QLabel>
#include <QVBoxLayout>

namespace zyv {

ResourceNoteText::ResourceNoteText(QString text, AppLinkNavigator navigator, QWidget* parent)
    : QWidget(parent), m_text(std::move(text))
{
    setObjectName(QStringLiteral("resourceNoteText"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (hasResourceNotes(m_text)) {
        m_browser = new AppHtmlBrowser(std::move(navigator), this);
        m_browser->setAppHtml(resourceNoteHtml(m_text));
        layout->addWidget(m_browser);
    } else {
        m_plain = new QLabel(m_text, this);
        m_plain->setObjectName(QStringLiteral("resourceNotePlain"));
        // Set explicitly, since a QLabel otherwise guesses the format and could render a note with
        // tags as rich text.
        m_plain->setTextFormat(Qt::PlainText);
        m_plain->setWordWrap(true);
        m_plain->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(m_plain);
    }
}

} // namespace zyv

#include "moc_resource_note_text.cpp"
