#include "features/play/game_flow/verse_reference_link.h"

#include "core/links/app_link_resolver.h"
#include "platform/async/spawn.h"
#include "ui/app_theme.h"
#include "ui/navigator.h"

#include <QLabel>
#include <QPushButton>

namespace zyv {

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
    auto* button = new QPushButton(parent);
    button->setObjectName(QStringLiteral("verse-reference-link"));
    button->setText(QString(text).replace(QLatin1Char('&'), QStringLiteral("&&")));
    button->setFont(font);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    const QColor link = AppTheme::active().scheme.primary;
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 2px 8px; text-align: %2; }")
                              .arg(link.name(),
                                   alignment & Qt::AlignLeft    ? QStringLiteral("left")
                                   : alignment & Qt::AlignRight ? QStringLiteral("right")
                                                                : QStringLiteral("center")));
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
