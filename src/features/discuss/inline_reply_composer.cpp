/*
 * Lays out the reply form and passes its clicks on; it sends nothing itself. Post first runs
 * validate, and only a body that passes reaches onSubmit, while Cancel calls onCancel directly.
 * setSubmitting(true) locks both buttons and swaps the send icon for a spinner until it is called
 * with false, and clear empties the fields and the error.
 */
#include "features/discuss/inline_reply_composer.h"

#include "features/discuss/forum_edit_dialogs.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_icon.h"
#include "shared/widgets/loading_message.h"
#include "ui/app_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QEvent>
#include <algorithm>
#include <QVBoxLayout>

namespace zyv {

InlineReplyComposer::InlineReplyComposer(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("discuss-inline-reply-composer"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(8);
    auto* heading = new QHBoxLayout;
    m_headingIcon = new QLabel(this);
    m_headingIcon->setObjectName(QStringLiteral("replyHeadingIcon"));
    paintHeadingIcon();
    heading->addWidget(m_headingIcon);
    auto* title = new QLabel(QStringLiteral("Reply"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    heading->addWidget(title);
    heading->addStretch(1);
    column->addLayout(heading);

    column->addWidget(new QLabel(QStringLiteral("Reply"), this));
    m_body = forumdialogs::forumTextField(4, 8, 5000, this);
    m_body->setObjectName(QStringLiteral("replyBodyField"));
    // Tab moves on to the next field instead of typing a tab into the text.
    m_body->setTabChangesFocus(true);
    column->addWidget(m_body);
    m_bodyError = forumdialogs::fieldErrorLabel(this);
    column->addWidget(m_bodyError);
    column->addWidget(new QLabel(QStringLiteral("App links"), this));
    m_links = forumdialogs::forumTextField(1, 3, 5000, this);
    m_links->setObjectName(QStringLiteral("replyLinksField"));
    m_links->setPlaceholderText(QStringLiteral("Paste zyv:// links separated by commas."));
    column->addWidget(m_links);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new AppButton(QStringLiteral("Cancel"), QString(), AppButton::Style::text, this);
    m_cancel->setObjectName(QStringLiteral("replyCancel"));
    m_post = new AppButton(QStringLiteral("Post"), QStringLiteral("send"), AppButton::Style::filled, this);
    m_post->setObjectName(QStringLiteral("replyPost"));
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_post);
    column->addLayout(buttons);
    // The callbacks are looked up at the click, so they may be set after construction; an empty
    // one is skipped.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (onCancel)
            onCancel();
    });
    connect(m_post, &QPushButton::clicked, this, [this] {
        if (validate() && onSubmit)
            onSubmit();
    });
}

// Defined here because the header only forward-declares AppButton, and the conversion to
// QPushButton needs the full class.
QPushButton* InlineReplyComposer::cancelButton() const
{
    return m_cancel;
}

QPushButton* InlineReplyComposer::postButton() const
{
    return m_post;
}

bool InlineReplyComposer::validate()
{
    const auto problem = forumdialogs::replyProblem(m_body->toPlainText());
    forumdialogs::showFieldError(m_bodyError, problem);
    return !problem;
}

// The spinner's presence is the state, so a repeated call with the same value neither adds a
// second one nor deletes one twice. The text fields stay enabled.
void InlineReplyComposer::setSubmitting(bool submitting)
{
    m_cancel->setEnabled(!submitting);
    m_post->setEnabled(!submitting);
    m_post->setIconName(submitting ? QString() : QStringLiteral("send"));
    auto* spinner = m_post->findChild<ProgressSpinner*>();
    if (submitting && !spinner) {
        // In place of the send icon, the button keeping its width.
        m_post->setMinimumWidth(m_post->width());
        const int textWidth = m_post->fontMetrics().horizontalAdvance(m_post->text());
        spinner = new ProgressSpinner(/*compact=*/true, m_post);
        spinner->setObjectName(QStringLiteral("replyPostSpinner"));
        spinner->setFixedSize(18, 18);
        // The spinner is in no layout, so it is placed by hand, left of text taken as centred: a
        // 100 px button with 30 px of text gives 35 - 24 = 11, which leaves 6 px before the text.
        // The minimum of 4 keeps it from starting outside a narrow button.
        spinner->move(std::max(4, (m_post->width() - textWidth) / 2 - 24), (m_post->height() - 18) / 2);
        spinner->show();
    } else if (!submitting && spinner) {
        // Deleted at once, not later, so that postSpinner() is null on return and a following call
        // finds no old spinner.
        delete spinner;
        m_post->setMinimumWidth(0);
    }
}

QWidget* InlineReplyComposer::postSpinner() const
{
    return m_post->findChild<ProgressSpinner*>();
}

void InlineReplyComposer::paintHeadingIcon()
{
    m_headingIcon->setPixmap(
        AppIcon::icon(QStringLiteral("reply"), AppTheme::active().scheme.primary, 20).pixmap(20, 20));
}

void InlineReplyComposer::changeEvent(QEvent* event)
{
    // The heading icon is painted in the theme's primary colour: again after a theme switch.
    if (event->type() == QEvent::PaletteChange)
        paintHeadingIcon();
    QFrame::changeEvent(event);
}

void InlineReplyComposer::clear()
{
    m_body->clear();
    m_links->clear();
    forumdialogs::showFieldError(m_bodyError, std::nullopt);
}

void InlineReplyComposer::paintEvent(QPaintEvent*)
{
    const ColorScheme& scheme = AppTheme::active().scheme;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(scheme.outlineVariant, 1));
    painter.setBrush(scheme.surfaceContainer);
    // A 1 px pen is centred on its path; the half pixel inset keeps the whole line inside the
    // widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

} // namespace zyv

#include "moc_inline_reply_composer.cpp"
