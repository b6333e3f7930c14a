/*
 * Builds a row of two history buttons, a bold reference label and two text buttons, and forwards
 * their presses to callbacks supplied from outside. The row keeps no navigation state: setState
 * pushes the reference, the availability flags and the stop lists straight into the child widgets.
 * Callbacks sit in m_actions and are looked up at the moment of a press, so setActions and
 * setState may come in either order, and a callback left empty makes its press do nothing.
 */
#include "features/read/reader_top_row.h"

#include "shared/widgets/themed_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace zyv {

namespace {

// The button is returned without a parent; adding it to the row's layout gives it one, and with it
// an owner.
QToolButton* textButton(const QString& icon, const QString& text, const QString& objectName)
{
    auto* button = new QToolButton;
    button->setObjectName(objectName);
    button->setText(text);
    button->setAccessibleName(text);
    button->setToolTip(text);
    setThemedIcon(button, icon, 20);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

ReaderTopRow::ReaderTopRow(QWidget* parent)
    : QWidget(parent),
      m_back(new HistoryNavigationButton(QStringLiteral("arrow_back"), QString::fromLatin1(kNoEarlierDestinations))),
      m_forward(
          new HistoryNavigationButton(QStringLiteral("arrow_forward"), QString::fromLatin1(kNoForwardDestinations))),
      m_reference(new QLabel),
      m_lexicon(textButton(QStringLiteral("search"), QStringLiteral("Lexicon"), QStringLiteral("lexiconButton"))),
      m_history(textButton(QStringLiteral("history"), QStringLiteral("History"), QStringLiteral("historyButton")))
{
    setObjectName(QStringLiteral("readerTopRow"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(4);
    m_reference->setObjectName(QStringLiteral("referenceText"));
    m_reference->setTextFormat(Qt::PlainText);
    m_reference->setAlignment(Qt::AlignCenter);
    QFont f = m_reference->font();
    f.setPointSizeF(f.pointSizeF() * 1.15);
    f.setBold(true);
    m_reference->setFont(f);
    m_reference->setMinimumWidth(40);
    // Ignoring the label's width hint stops a long reference from widening the row. The label
    // takes the stretch left by the buttons, down to its minimum of 40.
    m_reference->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(m_back);
    layout->addWidget(m_forward);
    layout->addWidget(m_reference, 1);
    layout->addWidget(m_lexicon);
    layout->addWidget(m_history);
    connect(m_lexicon, &QToolButton::clicked, this, [this] {
        if (m_actions.lexicon)
            m_actions.lexicon();
    });
    connect(m_history, &QToolButton::clicked, this, [this] {
        if (m_actions.history)
            m_actions.history();
    });
    setState(QStringLiteral("Select verse"), false, false, {}, {});
}

void ReaderTopRow::setActions(Actions actions)
{
    m_actions = std::move(actions);
    // One handler serves both stop lists, since a stop is identified by its id alone and not by
    // direction.
    auto select = [this](int64_t id) {
        if (m_actions.selectStop)
            m_actions.selectStop(id);
    };
    m_back->setSelectAction(select);
    m_forward->setSelectAction(select);
}

void ReaderTopRow::setState(const QString& referenceText, bool hasBack, bool hasForward,
                            std::vector<VerseHistoryTarget> backStops, std::vector<VerseHistoryTarget> forwardStops)
{
    m_reference->setText(referenceText);
    m_reference->setToolTip(referenceText);
    m_back->setTargets(std::move(backStops));
    m_forward->setTargets(std::move(forwardStops));
    // An empty function stands for a missing target, so availability travels with the press action
    // and needs no separate flag on the button.
    m_back->setPressAction(hasBack ? std::function<void()>([this] {
        if (m_actions.back)
            m_actions.back();
    })
                                   : std::function<void()>());
    m_forward->setPressAction(hasForward ? std::function<void()>([this] {
        if (m_actions.forward)
            m_actions.forward();
    })
                                         : std::function<void()>());
}

QString ReaderTopRow::referenceText() const { return m_reference->text(); }

} // namespace zyv
