#pragma once

#include "core/maps/map_query_records.h"
#include "core/suggestions/user_suggestion.h"
#include "features/maps/maps_screen/map_search_panel.h"

#include <QCoroTask>
#include <QMetaObject>
#include <QToolButton>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;

namespace zyv {

class SuggestionRepository;
struct UserAccessProfile;

namespace map_suggestions {

// The suggestion store of the widget's window, or null when none is registered.
SuggestionRepository* maybeSuggestionRepository(const QWidget* context);
// The signed-in profile of the widget's window; signed out when there is none.
UserAccessProfile profileOf(const QWidget* context);
QString newEntryStatusText(SuggestionStatus status);
QString editStatusText(SuggestionStatus status);
// The map suggestion kinds an administrator reviews, and the statuses that still wait.
const std::vector<SuggestionType>& pendingTypes();
const std::vector<SuggestionStatus>& pendingStatuses();
// Pending map suggestions whose target is exactly `appLink`.
int pendingCount(SuggestionRepository& repository, const QString& appLink);

} // namespace map_suggestions

// The map's "Add map entry" button: the new entry sheet for administrators, the missing item sheet
// for everyone else signed in.
class MapNewEntryButton final : public MapIconButton {
    Q_OBJECT
public:
    explicit MapNewEntryButton(QWidget* parent = nullptr);
    void setPack(HistoricalMapPack pack);
    // What a press does; the snack bar tells the sheet's outcome.
    QCoro::Task<> press();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refreshTooltip();
    HistoricalMapPack m_pack;
    QMetaObject::Connection m_profileWatch;
};

// The detail card's edit button: the structured edit sheet for administrators, the improvement
// sheet for everyone else signed in.
class MapStructuredEditButton final : public QToolButton {
    Q_OBJECT
public:
    explicit MapStructuredEditButton(QWidget* parent = nullptr);
    void setInputs(HistoricalMapEntityRecord entity, bool isAdmin, SuggestionRepository* repository);
    QCoro::Task<> press();

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    std::optional<HistoricalMapEntityRecord> m_entity;
    bool m_isAdmin = false;
    SuggestionRepository* m_repository = nullptr;
};

// Beside the card's title for administrators: how many map suggestions wait for the entity.
class AdminPendingSuggestionIndicator final : public QWidget {
    Q_OBJECT
public:
    explicit AdminPendingSuggestionIndicator(QWidget* parent = nullptr);
    // Reads the pending suggestions again (every redraw of the card).
    void setAppLink(const QString& appLink);
    void refresh();
    int count() const { return m_count; }
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString m_appLink;
    int m_count = 0;
    QLabel* m_icon;
    QLabel* m_text;
};

} // namespace zyv
