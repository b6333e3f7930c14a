#pragma once

#include "core/maps/historical_map_repository.h"
#include "platform/async/spawn.h"
#include "platform/async/superseding_requests.h"
#include "shared/widgets/app_link_chip.h"

#include <QCoroTask>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QToolButton;
class QVBoxLayout;

namespace zyv {

class FlowLayout;
class PageActionsButton;

// The maps page's handling of a map link or a timeline range link.
using MapOpenLink = std::function<void(const QString& link)>;

// What every part of the detail card is built from.
struct MapDetailInputs {
    std::optional<HistoricalMapEntityRecord> entity;
    std::shared_ptr<HistoricalMapQueryRepository> queries;
    MapOpenLink openLink;
};

namespace map_detail_fonts {
// The theme's text styles in pixels: title medium 16, label large 14, label medium 12, small 11.
QFont sized(const QFont& base, int pixelSize, int weight = QFont::Normal);
} // namespace map_detail_fonts

// Runs one read of a section and hands its answer (or its failure) to the section, unless the
// section is gone or a newer read of the same group has started. The query object stays alive
// until the read ends.
template <typename T, typename W>
void followDetailRead(W* section, SupersedingRequests& requests, std::shared_ptr<HistoricalMapQueryRepository> queries,
                      QCoro::Task<T> read, std::function<void(W&, std::optional<T>)> apply)
{
    spawn([](QPointer<W> self, StaleCheck stale, std::shared_ptr<HistoricalMapQueryRepository> keep,
             QCoro::Task<T> task, std::function<void(W&, std::optional<T>)> done) -> QCoro::Task<> {
        std::optional<T> answer;
        try {
            answer = co_await std::move(task);
        } catch (...) {
            // A failed read shows the section's fallback; the learner is not told, the log is.
            logDetachedFailure("map detail read", std::current_exception());
            answer.reset();
        }
        keep.reset();
        if (!self || stale())
            co_return;
        done(*self, std::move(answer));
    }(QPointer<W>(section), requests.begin(), std::move(queries), std::move(read), std::move(apply)),
          "map detail read");
}

// A section heading.
class DetailSectionTitle final : public QLabel {
    Q_OBJECT
public:
    explicit DetailSectionTitle(const QString& text, QWidget* parent = nullptr);
};

// "Label: value"; with a link and an action the value is a link that runs the action.
class DetailKeyValue final : public QWidget {
    Q_OBJECT
public:
    DetailKeyValue(const QString& label, const QString& value, std::optional<QString> link, MapOpenLink openLink,
                   QWidget* parent = nullptr);

    QString text() const;
    const std::optional<QString>& link() const { return m_link; }
    bool isLinked() const { return m_link && m_openLink; }
    // Runs the action with the link (what a tap does).
    void activate();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void restyle();
    QLabel* m_label;
    QLabel* m_value;
    std::optional<QString> m_link;
    MapOpenLink m_openLink;
};

// A titled part that opens and closes, with an optional page-actions button for its subject.
class SidecarExpansionSection final : public QWidget {
    Q_OBJECT
public:
    SidecarExpansionSection(const QString& title, bool initiallyExpanded, QWidget* parent = nullptr);

    QString title() const;
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    // The button's target: the sidecar title and link; an empty link shows no button.
    void setSidecar(const QString& sidecarTitle, const QString& sidecarLink);
    PageActionsButton* sidecarButton() const { return m_actions; }
    // Replaces the content (the old one is deleted).
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }
    QToolButton* toggleButton() const { return m_toggle; }

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    QToolButton* m_toggle;
    QLabel* m_title;
    PageActionsButton* m_actions;
    QVBoxLayout* m_body;
    QWidget* m_content = nullptr;
    bool m_expanded;
};

// A chip for a related link: a map link selects its entity through the page's action; any other
// link opens through the application's link navigator.
class MapRelatedLinkChip final : public AppLinkChip {
    Q_OBJECT
public:
    MapRelatedLinkChip(const QString& link, std::optional<QString> label, MapOpenLink openLink,
                       QWidget* parent = nullptr);
    bool opensInMap() const { return m_inMap; }

private:
    bool m_inMap = false;
};

// A wrapping row of widgets, 8 pixels apart.
QWidget* detailChipWrap(const std::vector<QWidget*>& chips);

// A box in a colour role with a rounded border, restyled with the theme.
class DetailTile final : public QWidget {
    Q_OBJECT
public:
    enum class Style { outlined, filled };
    explicit DetailTile(Style style, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Style m_style;
};

// Hides a section's widget when it has nothing to show and tells the card that its height changed.
void setDetailSectionShown(QWidget* section, bool shown);

} // namespace zyv
