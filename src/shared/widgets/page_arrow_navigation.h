#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace zyv {

// Arrow keys step through a page's content (verse by verse, result by result): Up and Left are -1,
// Down and Right +1. Keys are taken through an application event filter while the focus is inside
// the page, so a list in the page cannot eat them first. They are left alone with a modifier held,
// in a text field (the caret moves) and while the page's route is covered by another route. One
// step runs at a time; arrows arriving meanwhile are swallowed.
class PageArrowNavigation : public QWidget {
    Q_OBJECT
public:
    using Step = std::function<QCoro::Task<>(int)>;

    PageArrowNavigation(QWidget* child, Step onVerticalStep, Step onHorizontalStep, QWidget* parent = nullptr);
    ~PageArrowNavigation() override;

    QWidget* child() const { return m_child; }
    bool isBusy() const { return m_busy; }

    // Whether the focused widget is, or lies inside, a text field.
    static bool isTextField(const QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void focusChanged(QWidget* old, QWidget* now);
    bool pageIsCurrent() const;
    QCoro::Task<> runStep(Step step, int direction);

    QPointer<QWidget> m_child;
    Step m_vertical;
    Step m_horizontal;
    bool m_busy = false;
    bool m_filtering = false;
    bool m_shownOnce = false;
};

} // namespace zyv
