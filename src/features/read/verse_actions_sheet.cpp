/*
 * Builds a bottom sheet with three rows that each put one text about a verse on the clipboard. The
 * opener awaits the sheet's route; a press copies the row's text, then pops that route with the
 * row's label as its result, which resumes the opener to show a snack bar. The label thus doubles
 * as the signal that a copy took place, and a route that ends with anything but a string is taken
 * as a dismissal.
 */
#include "features/read/verse_actions_sheet.h"

#include "ui/navigator.h"
#include "ui/snack_bar.h"
#include "shared/widgets/pressable_row.h"
#include "shared/widgets/sheet_drag_handle.h"
#include "shared/widgets/themed_icon.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace zyv {

// The text is trimmed before it is tested, so "  \n" counts as no text: the tile is then disabled
// and gains a second line with the reason, which is also set as its accessible description.
VerseCopyTile::VerseCopyTile(const QString& icon, const QString& label, const QString& copyText,
                             const QString& unavailableText, QWidget* parent)
    : PressableRow(parent), m_label(label), m_copyText(copyText.trimmed())
{
    setObjectName(QStringLiteral("verseCopyTile"));
    setText(label);
    setAccessibleName(label);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(24, 8, 24, 8);
    layout->setSpacing(16);
    auto* iconLabel = new QLabel;
    iconLabel->setObjectName(QStringLiteral("verseCopyTileIcon"));
    // The icon lets mouse events through, so a press on it still reaches the tile underneath.
    iconLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    setThemedIcon(iconLabel, icon, 24);
    layout->addWidget(iconLabel);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = PressableRow::rowLabel(label, QStringLiteral("verseCopyTileLabel"));
    QFont tf = title->font();
    tf.setPixelSize(16);
    title->setFont(tf);
    texts->addWidget(title);
    if (m_copyText.isEmpty()) {
        m_subtitle = PressableRow::rowLabel(unavailableText, QStringLiteral("verseCopyTileUnavailable"));
        m_subtitle->setWordWrap(true);
        texts->addWidget(m_subtitle);
        setEnabled(false);
        setAccessibleDescription(unavailableText);
    }
    layout->addLayout(texts, 1);
    setMinimumHeight(56);
}

// The label exists only on a tile without text, so the null check decides between the reason and
// an empty string.
QString VerseCopyTile::subtitle() const { return m_subtitle ? m_subtitle->text() : QString(); }

VerseActionsSheet::VerseActionsSheet(const QString& appLink, const QString& qvlText, const QString& englishText,
                                     QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("verseActionsSheet"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 10, 0, 16);
    outer->setSpacing(0);
    addSheetDragHandle(outer);
    outer->addSpacing(16);

    auto* title = PressableRow::rowLabel(QStringLiteral("Verse actions"), QStringLiteral("verseActionsTitle"));
    QFont tf = title->font();
    tf.setPixelSize(22);
    title->setFont(tf);
    title->setContentsMargins(24, 0, 24, 0);
    outer->addWidget(title);
    outer->addSpacing(12);

    // `text` is a reference to a constructor argument, so this table may not outlive the
    // constructor; each tile keeps its own trimmed copy.
    const struct {
        const char* icon;
        const char* label;
        const QString& text;
        const char* unavailable;
    } tiles[] = {
        {"link", "Copy In-App Verse Link", appLink, "Verse link unavailable."},
        {"book", "Copy QVL Verse", qvlText, "QVL verse unavailable."},
        {"translate", "Copy English Verse", englishText, "English verse unavailable."},
    };
    for (const auto& t : tiles) {
        auto* tile = new VerseCopyTile(QString::fromLatin1(t.icon), QString::fromLatin1(t.label), t.text,
                                       QString::fromLatin1(t.unavailable));
        connect(tile, &QAbstractButton::clicked, this, [this, tile] { copy(tile); });
        m_tiles.push_back(tile);
        outer->addWidget(tile);
    }
}

void VerseActionsSheet::copy(VerseCopyTile* tile)
{
    // Guards against a call for a tile without text, which would otherwise replace the clipboard's
    // content with an empty string.
    if (tile->copyText().isEmpty())
        return;
    QGuiApplication::clipboard()->setText(tile->copyText());
    if (Navigator* navigator = Navigator::of(this)) {
        // Pops the route that holds this sheet, not simply the topmost one.
        if (const Route* route = navigator->routeOf(this))
            navigator->popRoute(route, tile->label());
    }
}

// The texts are taken by value because this is a coroutine: reference parameters could dangle once
// it suspends.
QCoro::Task<> VerseActionsSheet::open(QWidget* context, QString appLink, QString qvlText, QString englishText)
{
    // The screen can be destroyed while the sheet is open, so it is watched here and tested again
    // after the await; `context` itself is not used past that point.
    QPointer<QWidget> screen(context);
    QPointer<Navigator> navigator = Navigator::of(context);
    if (!navigator)
        co_return;
    auto* sheet = new VerseActionsSheet(appLink, qvlText, englishText);
    const QVariant copied =
        co_await navigator->push(std::make_unique<Route>(RouteSettings{kRouteName, {}}, RouteKind::sheet, sheet));
    if (!screen || copied.metaType() != QMetaType::fromType<QString>())
        co_return;
    SnackBarHost::show(screen, copied.toString() + QStringLiteral(" copied."));
}

void VerseActionsSheet::paintEvent(QPaintEvent* event)
{
    paintSheetBackground(this);
    (void)event;
}

} // namespace zyv

#include "moc_verse_actions_sheet.cpp"
