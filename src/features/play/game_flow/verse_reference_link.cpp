#include "features/play/game_flow/verse_reference_link.h"

#include "core/links/app_link_resolver.h"
#include "platform/async/spawn.h"
#include "ui/app_theme.h"
#include "ui/navigator.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include <cmath>

namespace zyv {

namespace {

// A reference drawn as a link in the theme's link colour, read each time it is painted, so that a
// theme switch reaches a link built before it. A style sheet would keep the colour it was given.
class VerseLinkButton final : public QPushButton {
public:
    VerseLinkButton(Qt::Alignment alignment, QWidget* parent) : QPushButton(parent), m_alignment(alignment)
    {
        keepLinkColourInPalette();
    }

    QSize sizeHint() const override
    {
        // The fractional advance rounded up: a width of the whole pixels alone elides the text.
        const QFontMetricsF metrics(font());
        return {int(std::ceil(metrics.horizontalAdvance(shownText()))) + 1 + 2 * kPadX,
                int(std::ceil(metrics.height())) + 2 * kPadY};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QColor link = linkColour();
        if (hasFocus()) {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(link, 1));
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        }
        painter.setPen(link);
        painter.setFont(font());
        const Qt::Alignment horizontal = m_alignment & Qt::AlignHorizontal_Mask ? m_alignment & Qt::AlignHorizontal_Mask
                                                                                 : Qt::AlignHCenter;
        painter.drawText(rect().adjusted(kPadX, kPadY, -kPadX, -kPadY), int(horizontal | Qt::AlignVCenter),
                         fontMetrics().elidedText(shownText(), Qt::ElideRight, width() - 2 * kPadX));
    }

    void changeEvent(QEvent* event) override
    {
        QPushButton::changeEvent(event);
        if (event->type() == QEvent::PaletteChange)
            keepLinkColourInPalette();
    }

private:
    static constexpr int kPadX = 8, kPadY = 2;

    QColor linkColour() const
    {
        const ThemeData& theme = AppTheme::active();
        return theme.scheme.primary.isValid() ? theme.scheme.primary : palette().color(QPalette::Link);
    }

    // The button's text colour is the one it paints, so that whatever reads a widget's text colour
    // (assistive tools, the contrast audit) finds the link's and not the style's button text.
    void keepLinkColourInPalette()
    {
        const QColor link = linkColour();
        if (palette().color(QPalette::ButtonText) == link)
            return;
        QPalette p = palette();
        p.setColor(QPalette::ButtonText, link);
        setPalette(p);   // its own change event finds the colour in place and stops there
    }
    // The label as shown: the ampersands were doubled so that none becomes a shortcut.
    QString shownText() const { return QString(text()).replace(QStringLiteral("&&"), QStringLiteral("&")); }

    Qt::Alignment m_alignment;
};

} // namespace

QWidget* verseReferenceLink(QWidget* parent, const std::optional<QString>& reference, const QFont& font,
                            VerseReferenceLinkTarget target, Qt::Alignment alignment)
{
    const QString text = reference.value_or(QString()).trimmed();
    if (text.isEmpty()) {
        auto* empty = new QWidget(parent);
        empty->setObjectName(QStringLiteral("verse-reference-empty"));
        empty->setFixedSize(0, 0);
        return empty;
    }
    const bool opensWord = target.word.has_value();
    const bool opensVerse = target.bookId && target.chapter && target.verse;
    if (!opensWord && !opensVerse) {
        auto* label = new QLabel(text, parent);
        label->setObjectName(QStringLiteral("verse-reference-text"));
        label->setTextFormat(Qt::PlainText);
        label->setFont(font);
        label->setAlignment(alignment | Qt::AlignVCenter);
        return label;
    }
    auto* button = new VerseLinkButton(alignment, parent);
    button->setObjectName(QStringLiteral("verse-reference-link"));
    button->setText(QString(text).replace(QLatin1Char('&'), QStringLiteral("&&")));
    button->setFont(font);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    QObject::connect(button, &QPushButton::clicked, button, [button, text, target] {
        if (target.onStudyStarted)
            target.onStudyStarted();
        if (target.word)
            openVerseWordReference(button, *target.word, text);
        else
            openVerseReference(button, *target.bookId, *target.chapter, text, *target.verse);
    });
    return button;
}

void openVerseReference(QWidget* context, int bookId, int chapter, const QString& label, int verse)
{
    auto* navigator = Navigator::of(context);
    if (!navigator)
        return;
    VerseReference reference;
    reference.bookId = bookId;
    reference.chapter = chapter;
    reference.verse = verse;
    reference.label = label;
    spawn(navigator->pushNamed(routes::read, QVariant::fromValue(reference)), "verse reference");
}

void openVerseWordReference(QWidget* context, const VerseWord& word, const QString& label)
{
    openVerseReference(context, word.bookId, word.chapter, label, word.verse);
}

} // namespace zyv
