#pragma once

#include "data/root_register.h"

#include <QCoroTask>
#include <QFrame>

#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace zyv {

// Texts the root register's records are shown with.
namespace root_details {
// 1994 -> "MCMXCIV"; 0 -> "".
QString roman(int64_t number);
// The value's text with "_" written as blanks ("" when missing).
QString words(const json* value);
// The radicals' symbols (an unattested conjectural one in round brackets), then " " + the roman
// homonym number when it is part of the display, then "?" when the historical assignment is
// uncertain.
QString rootLabel(const json& root);
} // namespace root_details

// "Root analysis": everything the root register holds about one lexicon entry, as selectable
// plain text, or what the lookup came to (running, failed, nothing registered). Shown as a dialog
// route; "Close" pops it.
class RootDetailsDialog : public QFrame {
    Q_OBJECT
public:
    using Lookup = QCoro::Task<std::optional<RootEntryDetails>>;
    enum class State { loading, failed, none, details };

    static constexpr int kContentWidth = 650;

    explicit RootDetailsDialog(Lookup lookup, QWidget* parent = nullptr);

    State state() const { return m_state; }
    // The visible texts of the content, top to bottom (for the screen reader and tests).
    QStringList contentTexts() const;

signals:
    void closeRequested();
    void stateChanged();

private:
    QCoro::Task<> follow(Lookup lookup);
    void showState(State state, const std::optional<RootEntryDetails>& details = std::nullopt);
    void clearContent();
    void buildDetails(const RootEntryDetails& details);

    State m_state = State::loading;
    QVBoxLayout* m_content = nullptr;
    QScrollArea* m_scroll = nullptr;
};

// Pushes the dialog over the page of `context`; ends when it is closed.
QCoro::Task<> showRootDetailsDialog(QWidget* context, RootDetailsDialog::Lookup lookup);

} // namespace zyv
