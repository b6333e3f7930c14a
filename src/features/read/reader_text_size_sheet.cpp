/*
 * Offers two buttons that step the reader's text sizes, each enabled only while its step could
 * change something. A click only adjusts the shared settings; their changed signal then leads back
 * to refresh(), so changes made elsewhere update the buttons too. open() builds the sheet and
 * awaits its route on the navigator.
 */
#include "features/read/reader_text_size_sheet.h"

#include "ui/navigator.h"
#include "settings/display_settings.h"
#include "shared/widgets/sheet_drag_handle.h"
#include "shared/widgets/themed_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace zyv {

namespace {

QPushButton* stepButton(const QString& icon, const QString& text, const QString& objectName)
{
    auto* button = new QPushButton(text);
    button->setObjectName(objectName);
    setThemedIcon(button, icon, 20);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(40);
    return button;
}

} // namespace

bool canDecreaseReaderText(const DisplaySettings& s)
{
    // All five sizes, the original included, share one lower limit, and a single size above it is
    // enough to allow a step.
    for (double size : {s.originalSize(), s.transliterationSize(), s.glossSize(), s.strongsSize(), s.morphologySize()})
        if (size > DisplaySettings::kSecondaryMin)
            return true;
    return false;
}

bool canIncreaseReaderText(const DisplaySettings& s)
{
    // The original has its own, higher maximum and is tested apart. With the original at 30 and
    // the others at 26, a step up is still possible.
    if (s.originalSize() < DisplaySettings::kOriginalMax)
        return true;
    for (double size : {s.transliterationSize(), s.glossSize(), s.strongsSize(), s.morphologySize()})
        if (size < DisplaySettings::kSecondaryMax)
            return true;
    return false;
}

// The settings are held by reference and must outlive the sheet.
ReaderTextSizeSheet::ReaderTextSizeSheet(DisplaySettings& settings, QWidget* parent)
    : QFrame(parent), m_settings(settings),
      m_decrease(stepButton(QStringLiteral("text_decrease"), QStringLiteral("Decrease reader text"),
                            QStringLiteral("decreaseReaderText"))),
      m_increase(stepButton(QStringLiteral("text_increase"), QStringLiteral("Increase reader text"),
                            QStringLiteral("increaseReaderText")))
{
    setObjectName(QStringLiteral("readerTextSizeSheet"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 10, 24, 24);
    outer->setSpacing(0);
    addSheetDragHandle(outer);
    outer->addSpacing(16);

    auto* heading = new QHBoxLayout;
    heading->setSpacing(12);
    auto* icon = new QLabel;
    icon->setObjectName(QStringLiteral("readerTextSizeIcon"));
    setThemedIcon(icon, QStringLiteral("format_size"), 24);
    heading->addWidget(icon);
    auto* title = new QLabel(QStringLiteral("Reader text size"));
    title->setObjectName(QStringLiteral("readerTextSizeTitle"));
    title->setTextFormat(Qt::PlainText);
    QFont tf = title->font();
    tf.setPixelSize(18);
    tf.setWeight(QFont::Medium);
    title->setFont(tf);
    heading->addWidget(title, 1);
    outer->addLayout(heading);
    outer->addSpacing(16);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    // Equal stretch gives both buttons the same share of the width.
    buttons->addWidget(m_decrease, 1);
    buttons->addWidget(m_increase, 1);
    outer->addLayout(buttons);

    connect(m_decrease, &QPushButton::clicked, this, [this] { m_settings.adjustReaderTextSizes(-1); });
    connect(m_increase, &QPushButton::clicked, this, [this] { m_settings.adjustReaderTextSizes(1); });
    connect(&m_settings, &DisplaySettings::changed, this, &ReaderTextSizeSheet::refresh);
    // The signal reports later changes only, so the first state has to be set by hand.
    refresh();
}

void ReaderTextSizeSheet::refresh()
{
    m_decrease->setEnabled(canDecreaseReaderText(m_settings));
    m_increase->setEnabled(canIncreaseReaderText(m_settings));
}

QCoro::Task<> ReaderTextSizeSheet::open(QWidget* context, DisplaySettings* settings)
{
    // The sheet is created only after this check, so an early return leaves no widget without an
    // owner.
    QPointer<Navigator> navigator = Navigator::of(context);
    if (!navigator || !settings)
        co_return;
    auto* sheet = new ReaderTextSizeSheet(*settings);
    co_await navigator->push(std::make_unique<Route>(RouteSettings{kRouteName, {}}, RouteKind::sheet, sheet));
}

void ReaderTextSizeSheet::paintEvent(QPaintEvent* event)
{
    paintSheetBackground(this);
    (void)event;
}

} // namespace zyv

#include "moc_reader_text_size_sheet.cpp"
