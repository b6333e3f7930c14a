#pragma once

#include "features/play/game_flow/verse_reference_link.h"

#include <QFont>
#include <QFrame>
#include <QPointer>
#include <QString>

#include <functional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace zyv {

// The verse of a settled round under its answers: the reference as a link into the reader, then
// the verse's text. A rounded panel that grows with its text up to a height and scrolls beyond it.
class VerseContextPanel final : public QFrame {
    Q_OBJECT
public:
    struct Content {
        QString reference;
        VerseReferenceLinkTarget target;
        QString text;
        QFont textFont;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        double lineHeight = 1.2;
        // Tapping the text opens the reader at the verse too ("Open in Read").
        std::function<void()> openText;
    };

    explicit VerseContextPanel(int maxHeight, QWidget* parent = nullptr);

    // Shows another verse; the link is made anew, the text label is kept.
    void setContent(Content content);

    QWidget* link() const { return m_link; }
    QLabel* textLabel() const { return m_text; }
    QScrollArea* scrollArea() const { return m_scroll; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitHeight();

    int m_maxHeight;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_inner = nullptr;
    QVBoxLayout* m_innerLayout = nullptr;
    QPointer<QWidget> m_link;
    QLabel* m_text = nullptr;
    std::function<void()> m_openText;
};

} // namespace zyv
