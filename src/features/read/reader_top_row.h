#pragma once

#include "features/read/history_navigation_button.h"

#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;

namespace zyv {

// The reader's row above the text: history back and forward with their lists, the reference of
// the current verse, the Lexicon button and the History button.
class ReaderTopRow : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> back, forward, lexicon, history;
        std::function<void(int64_t)> selectStop;
    };

    explicit ReaderTopRow(QWidget* parent = nullptr);

    void setActions(Actions actions);
    // Redraws from the screen's state; a missing target disables its button.
    void setState(const QString& referenceText, bool hasBack, bool hasForward,
                  std::vector<VerseHistoryTarget> backStops, std::vector<VerseHistoryTarget> forwardStops);

    HistoryNavigationButton* backButton() const { return m_back; }
    HistoryNavigationButton* forwardButton() const { return m_forward; }
    QString referenceText() const;
    QToolButton* lexiconButton() const { return m_lexicon; }
    QToolButton* historyButton() const { return m_history; }

private:
    Actions m_actions;
    HistoryNavigationButton* m_back;
    HistoryNavigationButton* m_forward;
    QLabel* m_reference;
    QToolButton* m_lexicon;
    QToolButton* m_history;
};

} // namespace zyv
