#pragma once

#include "core/pericope/pericope_headings.h"

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <tuple>

namespace zyv {

class OverflowMarqueeText;

// A 38 by 42 icon button of the heading stepper; without a heading to go to it is disabled and
// drawn at 32% opacity.
class PericopeHeadingStepButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr double kDisabledOpacity = 0.32;

    PericopeHeadingStepButton(const QString& icon, const QString& tooltip, QWidget* parent = nullptr);
    void setColor(const QColor& color);
    QSize sizeHint() const override { return {38, 42}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_icon;
    QColor m_color;
};

// "Previous heading" and "Next heading" side by side in a 76 by 42 box.
class PericopeHeadingStepper : public QWidget {
    Q_OBJECT
public:
    explicit PericopeHeadingStepper(QWidget* parent = nullptr);
    void setHeadings(std::optional<PericopeHeading> previous, std::optional<PericopeHeading> next);
    void setColor(const QColor& color);
    PericopeHeadingStepButton* previousButton() const { return m_previousButton; }
    PericopeHeadingStepButton* nextButton() const { return m_nextButton; }

signals:
    void jumpRequested(const zyv::PericopeHeading& heading);

private:
    PericopeHeadingStepButton* m_previousButton;
    PericopeHeadingStepButton* m_nextButton;
    std::optional<PericopeHeading> m_previous, m_next;
};

// The heading of the passage being read, above the text: its title (scrolling when too long),
// which opens the picker, and the stepper. Shows nothing (hidden) without a location, before the
// first answer, and when the verse has no heading or only a blank one; while a new answer is on
// its way it keeps the previous one.
class ActivePericopeHeading : public QWidget {
    Q_OBJECT
public:
    explicit ActivePericopeHeading(PericopeHeadingRepository& repository, QWidget* parent = nullptr);

    // Asks the repository for the heading of this verse; any part missing shows nothing.
    void setLocation(std::optional<int> bookId, std::optional<int> chapter, std::optional<int> verse);

    // The answer shown now (none while nothing is shown).
    const std::optional<PericopeHeadingNavigation>& shown() const { return m_shown; }
    bool isPending() const { return m_pending; }
    OverflowMarqueeText* title() const { return m_title; }
    PericopeHeadingStepper* stepper() const { return m_stepper; }

signals:
    void openPickerRequested(const zyv::PericopeHeading& heading);
    void jumpRequested(const zyv::PericopeHeading& heading);
    // A new answer was applied (shown or cleared).
    void answered();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void apply(std::optional<PericopeHeadingNavigation> answer);
    void applyColors();

    PericopeHeadingRepository& m_repository;
    OverflowMarqueeText* m_title;
    PericopeHeadingStepper* m_stepper;
    std::optional<PericopeHeadingNavigation> m_shown;
    uint64_t m_request = 0;
    std::optional<std::tuple<std::optional<int>, std::optional<int>, std::optional<int>>> m_location;
    bool m_pending = false;
};

} // namespace zyv
