#pragma once

#include "features/read/history/history_navigation_button.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QMenu;
class QToolButton;

namespace zyv {

class DisplaySettings;

// The reference of the reader's top bar: one line in the medium title style, cut with an ellipsis,
// pressed to open the reference picker.
class ReaderTitleButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit ReaderTitleButton(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The text as drawn in the current width.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The entries of the reader menu, in menu order.
enum class ReaderMenuAction { tutorial, transliteration, gloss, strongs, morphology, fontSize, history, verseLinks,
                              settings };

// The bar above the reader's text: history back (from 332 wide) and forward (from 380), the
// current reference, the Lexicon button, the verse audio button and the reader menu. The screen
// supplies its state and actions; the line toggles and the tutorial are the bar's own.
class ReaderTopBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBackMinWidth = 332;
    static constexpr int kForwardMinWidth = 380;
    static constexpr int kMenuItemHeight = 48;
    static inline const QString kTutorialId = QStringLiteral("read-a-passage");

    struct Actions {
        std::function<void()> back, forward, lexicon, verseActions, history, fontSize, settings;
        std::function<void(int64_t)> selectStop;
    };

    // Without display settings the line toggles are shown as they would be by default, disabled.
    explicit ReaderTopBar(DisplaySettings* settings, QWidget* parent = nullptr);

    void setActions(Actions actions);
    // Redraws from the screen's state; a missing target disables its button.
    void setState(const QString& referenceText, bool hasBack, bool hasForward,
                  std::vector<VerseHistoryTarget> backStops, std::vector<VerseHistoryTarget> forwardStops);
    // The verse audio button, placed between the Lexicon button and the menu; the bar owns it.
    void setAudioButton(QWidget* button);

    HistoryNavigationButton* backButton() const { return m_back; }
    HistoryNavigationButton* forwardButton() const { return m_forward; }
    ReaderTitleButton* titleButton() const { return m_title; }
    QString referenceText() const;
    QToolButton* lexiconButton() const { return m_lexicon; }
    QToolButton* menuButton() const { return m_menuButton; }
    QWidget* audioButton() const { return m_audio; }

    // Opens the reader menu under its button (rebuilt each time, so the checks are current).
    QMenu* openMenu();
    QMenu* shownMenu() const { return m_menu; }
    // Runs a menu entry as choosing it does.
    void runMenuAction(ReaderMenuAction action);

signals:
    void referencePickerRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyWidthRules();

    DisplaySettings* m_settings;
    Actions m_actions;
    QHBoxLayout* m_layout;
    HistoryNavigationButton* m_back;
    HistoryNavigationButton* m_forward;
    ReaderTitleButton* m_title;
    QToolButton* m_lexicon;
    QWidget* m_audio = nullptr;
    QToolButton* m_menuButton;
    QPointer<QMenu> m_menu;
};

} // namespace zyv
