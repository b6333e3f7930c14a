#pragma once

#include <QLabel>
#include <QList>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

class QHBoxLayout;
class QLayout;
class QScrollArea;
class QToolButton;

namespace zyv {

class ChipButton;

// A row of selectable chips that either wraps onto further lines or scrolls sideways in one line.
// The chips are made again only when their labels change; otherwise only their marks follow.
class ScopeChipGroup final : public QWidget {
public:
    enum class Flow { wrap, scroll };

    explicit ScopeChipGroup(Flow flow, QWidget* parent = nullptr);

    // `onTapped` gets the chip's index and whether the tap selects it.
    void setOnTapped(std::function<void(int, bool)> onTapped) { m_onTapped = std::move(onTapped); }
    void setChips(const QStringList& labels, const QList<bool>& selected, const QStringList& tooltips = {});

    const std::vector<ChipButton*>& chips() const { return m_chips; }
    ChipButton* chip(const QString& label) const;

private:
    Flow m_flow;
    QLayout* m_layout = nullptr;
    QScrollArea* m_scroll = nullptr;
    std::vector<ChipButton*> m_chips;
    QStringList m_labels;
    std::function<void(int, bool)> m_onTapped;
};

// A chip standing for a saved thing, with a delete mark after its name.
class DeletableChip final : public QWidget {
public:
    DeletableChip(const QString& label, std::function<void()> onPressed, std::function<void()> onDeleted,
                  QWidget* parent = nullptr);
    ChipButton* chip() const { return m_chip; }
    QToolButton* deleteButton() const { return m_delete; }

private:
    ChipButton* m_chip;
    QToolButton* m_delete;
};

// A titled block of the page: the title in the medium title style, the content under it.
QWidget* scopeSection(const QString& title, QWidget* content, QWidget* parent);
// Plain text in the small body style, wrapping.
QLabel* scopeNote(const QString& text, QWidget* parent);
// A row's label in the large label style.
QLabel* scopeRowLabel(const QString& text, QWidget* parent);

// The card at the top of the page: the scope's summary, how many terms it matches, and a button
// that counts again. Drawn in the error container colour with a warning icon while it warns.
class ScopeSummaryCard final : public QWidget {
public:
    explicit ScopeSummaryCard(std::function<void()> onRecalculate, QWidget* parent = nullptr);
    void setState(const QString& title, const QString& subtitle, bool warning);

    QString title() const { return m_title->text(); }
    QString subtitle() const { return m_subtitle->text(); }
    bool isWarning() const { return m_warning; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void restyle();

    QLabel* m_title;
    QLabel* m_subtitle;
    QToolButton* m_recalculate;
    bool m_warning = false;
};

} // namespace zyv
