#pragma once

#include "shared/widgets/page_actions_button.h"

#include <QFrame>
#include <QPointer>

class QAbstractButton;

namespace zyv {

class Navigator;
class SuggestionRepository;

// The bottom sheet of the page actions button: a tile per target with its actions. Every action
// closes the sheet first where it leaves the sheet; confirmations go through the navigator, so
// they show after the sheet is gone.
class PageActionsSheet : public QFrame {
    Q_OBJECT
public:
    static inline const QString kRouteName = QStringLiteral("page-actions");

    PageActionsSheet(std::vector<PageActionTarget> targets, bool allowSuggestions, std::function<void()> onBeforeAction,
                     SuggestionRepository* store, QWidget* parent = nullptr);

    // Pushes the sheet as a sheet route over the navigator of `context`.
    static void open(QWidget* context, std::vector<PageActionTarget> targets, bool allowSuggestions,
                     std::function<void()> onBeforeAction);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildTile(const PageActionTarget& target);
    QAbstractButton* addButton(QWidget* row, const QString& icon, const QString& label, const QString& objectName);
    void beforeAction();
    void close();

    QCoro::Task<> copyLink(PageActionTarget target);
    QCoro::Task<> copyValue(PageActionTarget target, PageActionCopyOption option);
    void activate(const PageActionTarget& target);
    void startDiscussion(const PageActionTarget& target);
    QCoro::Task<> openSuggestion(PageActionTarget target);

    std::function<void()> m_onBeforeAction;
    bool m_allowSuggestions;
    SuggestionRepository* m_store;
    QPointer<Navigator> m_navigator;
};

} // namespace zyv
