/*
 * Finds map entities by text and lets the user pick one from chips in a floating panel. Hits from
 * the loaded pack or from a search index take the same MapSearchResult form, and those with equal
 * kind and label are grouped into one chip. The panel does no searching itself: typing leaves
 * through onChanged, and the owner hands text and results back through setInputs. A tapped chip
 * reports its result through onSelect, after a sheet has asked which one is meant if the group
 * holds several.
 */
#include "features/maps/maps_screen/map_search_panel.h"

#include "features/maps/maps_screen/map_links.h"
#include "features/maps/maps_screen/map_year_labels.h"
#include "platform/async/spawn.h"
#include "shared/widgets/app_icon.h"
#include "shared/widgets/chip_button.h"
#include "shared/widgets/flow_layout.h"
#include "shared/widgets/sheet_drag_handle.h"
#include "ui/app_theme.h"
#include "ui/navigator.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <unordered_map>

namespace zyv {

namespace rules = maps_screen_rules;
using K = HistoricalMapTargetKind;

namespace map_search {

MapSearchResult resultFromSearchHit(const HistoricalMapSearchHit& hit)
{
    MapSearchResult r;
    r.entityId = hit.entityId;
    r.label = hit.label;
    // A type word that names no kind falls back to explorer, which keeps the hit in the list with
    // the general icon.
    r.kind = map_links::kindFromSegment(hit.entityType).value_or(K::explorer);
    const QString line = map_year_labels::dateLineFromYears(hit.startYear, hit.endYear);
    // An empty line leaves dateLine unset, so the disambiguation sheet adds no empty date label.
    if (!line.isEmpty())
        r.dateLine = line;
    r.descriptor = rules::oneLineDescriptor(hit.descriptor ? hit.descriptor : hit.summary);
    return r;
}

namespace {

// All fields are joined into one lower-case string, which the caller searches with a query it has
// lower-cased too. A query may therefore also match across the space between two neighbouring
// fields.
QString entitySearchText(const HistoricalMapEntity& e, const QStringList& alternates = {})
{
    QStringList words{e.id, e.label, e.dateLabel.value_or(QString()), e.summary.value_or(QString())};
    words << e.relatedLinks << alternates;
    return words.join(QLatin1Char(' ')).toLower();
}

template <typename T>
void addMatches(const std::vector<T>& records, K kind, const QString& q, std::vector<MapSearchResult>& out)
{
    for (const auto& r : records) {
        QStringList alternates;
        // Place records alone have alternateLabels; the compile-time test keeps the access out of
        // the instantiations for other record types.
        if constexpr (std::is_same_v<T, HistoricalPlace>)
            alternates = r.alternateLabels;
        if (entitySearchText(r, alternates).contains(q))
            out.push_back(MapSearchResult::fromEntity(HistoricalMapEntityRecord(r), kind));
    }
}

} // namespace

// Results come in a fixed order, places first and people last among the records, followed by
// entities reached through matching links. That order decides which hit leads a group and which
// chips survive the cap in setInputs.
std::vector<MapSearchResult> searchResults(const HistoricalMapPack& pack, const QString& text)
{
    const QString q = text.trimmed().toLower();
    std::vector<MapSearchResult> out;
    if (q.isEmpty())
        return out;
    addMatches(pack.places, K::place, q, out);
    addMatches(pack.events, K::event, q, out);
    addMatches(pack.periods, K::period, q, out);
    addMatches(pack.routes, K::route, q, out);
    addMatches(pack.regions, K::region, q, out);
    addMatches(pack.people, K::person, q, out);
    for (const auto& link : pack.links) {
        const QString words = (link.source + QLatin1Char(' ') + link.target + QLatin1Char(' ') + link.relation).toLower();
        if (!words.contains(q))
            continue;
        // A link matches by its own words but is shown as the entity it points to, so one whose
        // target cannot be resolved is skipped.
        auto target = rules::targetFromAppLink(pack, link.target);
        if (!target)
            continue;
        // The id is compared with everything found so far, earlier link targets included, so
        // several links to one entity add it once.
        const bool known = std::any_of(out.begin(), out.end(), [&](const auto& r) { return r.entityId == target->entityId; });
        if (!known)
            out.push_back(std::move(*target));
    }
    return out;
}

std::vector<MapSearchResultGroup> groupSearchResults(const std::vector<MapSearchResult>& results)
{
    std::vector<MapSearchResultGroup> groups;
    std::unordered_map<QString, size_t> index;
    for (const auto& r : results) {
        // The label is compared without case or outer spaces, and the NUL keeps kind and label
        // apart. "Antioch", "Jericho", "antioch", all places, give two groups: Antioch with two
        // results, then Jericho.
        const QString key = toName(r.kind) + QChar(0) + r.label.trimmed().toLower();
        // The value offered is the index the next group will get. For a known key try_emplace
        // ignores it and returns the stored index, so the hit joins the existing group.
        const auto [it, fresh] = index.try_emplace(key, groups.size());
        if (fresh)
            groups.push_back({r, {}});
        // The first hit is both the primary and an entry of results, which is why searchChipLabel
        // subtracts one: three hits read "Antioch +2".
        groups[it->second].results.push_back(r);
    }
    return groups;
}

QString searchChipLabel(const MapSearchResultGroup& group)
{
    if (!group.isAmbiguous())
        return group.primary.label;
    return group.primary.label + QStringLiteral(" +") + QString::number(group.results.size() - 1);
}

QString kindIconName(K kind)
{
    switch (kind) {
    case K::place: return QStringLiteral("location_on");
    case K::event: return QStringLiteral("history_edu");
    case K::person: return QStringLiteral("person");
    case K::period: return QStringLiteral("timeline");
    case K::route: return QStringLiteral("route");
    case K::region:
    case K::explorer: break;
    }
    return QStringLiteral("public");
}

} // namespace map_search

// ---- round button ----

MapIconButton::MapIconButton(const QString& icon, const QString& tooltip, QWidget* parent)
    : QToolButton(parent), m_icon(icon)
{
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setFixedSize(kSize, kSize);
    setCursor(Qt::PointingHandCursor);
}

void MapIconButton::setIconName(const QString& icon)
{
    m_icon = icon;
    update();
}

void MapIconButton::paintEvent(QPaintEvent*)
{
    const auto& scheme = AppTheme::active().scheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The uneven inset leaves room at the bottom for the shadow, which is the same circle drawn 2
    // pixels lower; its lower edge stays 1 pixel inside the widget.
    const QRectF r = QRectF(rect()).adjusted(2, 1, -2, -3);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, scheme.dark ? 70 : 40));
    p.drawEllipse(r.translated(0, 2));
    QColor fill = scheme.surface;
    fill.setAlphaF(underMouse() ? 0.9 : 0.72);
    p.setBrush(fill);
    p.drawEllipse(r);
    const QRectF glyph(r.center().x() - 12, r.center().y() - 12, 24, 24);
    AppIcon::paint(p, glyph, m_icon, isEnabled() ? scheme.onSurface : scheme.outline);
}

// ---- panel ----

FloatingSearchPanel::FloatingSearchPanel(QWidget* parent)
    : MapFloatingCard(parent, 0.94), m_field(new QLineEdit(this)), m_close(new QToolButton(this)),
      m_searchIcon(new QLabel(this)), m_scroll(new QScrollArea(this)), m_chipBox(new QWidget),
      m_flow(new FlowLayout(m_chipBox, 6, 6)), m_none(new QLabel(QStringLiteral("No map matches"), this))
{
    setObjectName(QStringLiteral("mapSearchPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 6, 6, 10);
    column->setSpacing(6);
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    m_searchIcon->setFixedSize(24, 24);
    row->addWidget(m_searchIcon);
    m_field->setObjectName(QStringLiteral("mapSearchField"));
    m_field->setPlaceholderText(QStringLiteral("Search maps, places, periods, verses"));
    m_field->setFrame(false);
    m_field->setMinimumHeight(34);
    row->addWidget(m_field, 1);
    m_close->setObjectName(QStringLiteral("mapSearchClose"));
    m_close->setAutoRaise(true);
    m_close->setToolTip(QStringLiteral("Close search"));
    m_close->setAccessibleName(QStringLiteral("Close search"));
    m_close->setIconSize(QSize(20, 20));
    m_close->setFixedSize(32, 32);
    row->addWidget(m_close);
    column->addLayout(row);
    m_chipBox->setObjectName(QStringLiteral("mapSearchChips"));
    m_chipBox->setAutoFillBackground(false);
    m_scroll->setObjectName(QStringLiteral("mapSearchScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The chip box follows the width of the viewport, so the flow layout wraps the chips and the
    // list scrolls vertically only.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setWidget(m_chipBox);
    column->addWidget(m_scroll, 1);
    m_none->setObjectName(QStringLiteral("mapSearchNoMatches"));
    m_none->setTextFormat(Qt::PlainText);
    m_none->setContentsMargins(4, 0, 0, 4);
    column->addWidget(m_none);
    m_scroll->hide();
    m_none->hide();
    // A tap anywhere but the field takes the focus from it; the panel stays open.
    qApp->installEventFilter(this);
    // textEdited fires for the user's typing but not for setText, so text written by setInputs
    // does not come back through onChanged.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (onChanged)
            onChanged(text);
    });
    connect(m_close, &QToolButton::clicked, this, [this] {
        if (onClose)
            onClose();
    });
    refreshIcons();
}

void FloatingSearchPanel::setInputs(const QString& text, const std::vector<MapSearchResult>& results, bool answered)
{
    // setText moves the cursor to the end and clears the undo history, so writing back the same
    // text would disturb someone typing in the middle of a word.
    if (m_field->text() != text)
        m_field->setText(text);
    const bool blank = text.trimmed().isEmpty();
    auto groups = blank ? std::vector<MapSearchResultGroup>{} : map_search::groupSearchResults(results);
    if (groups.size() > size_t(map_search::kMaxChips))
        groups.resize(map_search::kMaxChips);
    m_groups = std::move(groups);
    m_answered = answered;
    // The key lists kind, id and label of each hit, with separate marks closing a hit and a group,
    // so the same hits grouped differently give another key. While it stays equal the present
    // chips are kept.
    QString key;
    for (const auto& g : m_groups) {
        for (const auto& r : g.results)
            key += toName(r.kind) + QLatin1Char('/') + r.entityId + QChar(0) + r.label + QChar(1);
        key += QChar(2);
    }
    if (key != m_chipKey) {
        m_chipKey = key;
        rebuildChips();
    }
    m_scroll->setVisible(!blank && !m_groups.empty());
    // "No map matches" waits for an answer; until then a non-blank text without results shows
    // neither chips nor message.
    m_none->setVisible(!blank && m_groups.empty() && m_answered);
    emit contentResized();
}

void FloatingSearchPanel::rebuildChips()
{
    // A layout item does not own its widget, so the chip and the item are deleted separately.
    while (QLayoutItem* item = m_flow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (size_t i = 0; i < m_groups.size(); ++i) {
        const auto& group = m_groups[i];
        auto* chip = new ChipButton(map_search::searchChipLabel(group), false, m_chipBox);
        chip->setObjectName(QStringLiteral("mapSearchChip"));
        chip->setIconName(map_search::kindIconName(group.primary.kind));
        chip->setMaximumWidth(300);
        // The group is captured by value, so a click does not depend on an index into m_groups,
        // which setInputs replaces.
        connect(chip, &QAbstractButton::clicked, this, [this, group] { spawn(pickGroup(group), "map search pick"); });
        m_flow->addWidget(chip);
    }
}

QList<QAbstractButton*> FloatingSearchPanel::chips() const
{
    QList<QAbstractButton*> out;
    for (int i = 0; i < m_flow->count(); ++i) {
        if (auto* b = qobject_cast<QAbstractButton*>(m_flow->itemAt(i)->widget()))
            out << b;
    }
    return out;
}

bool FloatingSearchPanel::noMatchesShown() const
{
    // isVisibleTo asks whether the label would show along with the panel, so the answer holds even
    // while the panel itself is hidden.
    return m_none->isVisibleTo(this);
}

// The group is taken by value because the coroutine frame must keep its own copy while the sheet
// is open. The panel may be destroyed during that wait, hence the guarded pointer checked after
// it. A sheet closed without a choice selects nothing.
QCoro::Task<> FloatingSearchPanel::pickGroup(MapSearchResultGroup group)
{
    QPointer<FloatingSearchPanel> self(this);
    std::optional<MapSearchResult> answer = group.primary;
    if (group.isAmbiguous()) {
        answer = co_await showSearchDisambiguation(this, group);
        if (!self)
            co_return;
    }
    if (answer && self->onSelect)
        self->onSelect(*answer);
}

// Adds up the constructor's margins and spacing: 6 above, a row of at least 34, 10 below, and 6
// before any content. With a row of 34 and a window of 800, chips needing 900 are capped at 650,
// giving 50 + 656 = 706. The cap does not fall below 120 or rise above 1200.
int FloatingSearchPanel::preferredHeight(int windowHeight) const
{
    const int top = 6 + std::max(34, m_field->sizeHint().height()) + 10;
    int content = 0;
    if (m_scroll->isVisibleTo(this)) {
        const int width = std::max(1, this->width() - 16 - 8);
        const int cap = std::clamp(windowHeight - 150, 120, 1200);
        content = 6 + std::min(m_flow->heightForWidth(width) + 4, cap);
    } else if (m_none->isVisibleTo(this)) {
        content = 6 + m_none->sizeHint().height();
    }
    return top + content;
}

bool FloatingSearchPanel::eventFilter(QObject* watched, QEvent* event)
{
    // The filter sits on the application and sees every object's events, so the cheap tests come
    // first. Watched objects that are not widgets, widgets inside the field and widgets of other
    // windows leave the focus alone.
    if (event->type() == QEvent::MouseButtonPress && m_field->hasFocus()) {
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && w != m_field && !m_field->isAncestorOf(w) && w->window() == window())
            m_field->clearFocus();
    }
    return MapFloatingCard::eventFilter(watched, event);
}

void FloatingSearchPanel::refreshIcons()
{
    // The colour is fixed in the rendered icons, so they have to be made again when the palette
    // changes.
    const QColor ink = palette().color(QPalette::WindowText);
    m_searchIcon->setPixmap(AppIcon::icon(QStringLiteral("search"), ink, 22).pixmap(22, 22));
    m_close->setIcon(AppIcon::icon(QStringLiteral("close"), ink, 20));
}

void FloatingSearchPanel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        refreshIcons();
    MapFloatingCard::changeEvent(event);
}

// ---- disambiguation ----

namespace {

// Shows one row per result of a group. Clicking a row pops the sheet's own route with that result
// as the answer, which showSearchDisambiguation is awaiting.
class SearchDisambiguationSheet final : public QFrame {
public:
    explicit SearchDisambiguationSheet(const MapSearchResultGroup& group)
    {
        setObjectName(QStringLiteral("mapSearchDisambiguation"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(16, 10, 16, 16);
        column->setSpacing(0);
        addSheetDragHandle(column);
        column->addSpacing(8);
        const QColor ink = palette().color(QPalette::WindowText);
        const QColor muted = AppTheme::active().scheme.onSurfaceVariant;
        for (size_t i = 0; i < group.results.size(); ++i) {
            const auto& r = group.results[i];
            if (i > 0) {
                auto* line = new QFrame(this);
                line->setFrameShape(QFrame::HLine);
                line->setObjectName(QStringLiteral("mapSearchChoiceSeparator"));
                column->addWidget(line);
            }
            auto* row = new QToolButton(this);
            row->setObjectName(QStringLiteral("mapSearchChoice"));
            row->setAutoRaise(true);
            row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            row->setMinimumHeight(48);
            row->setAccessibleName(r.label);
            auto* rowLayout = new QHBoxLayout(row);
            rowLayout->setContentsMargins(8, 4, 8, 4);
            rowLayout->setSpacing(12);
            auto* icon = new QLabel(row);
            icon->setPixmap(AppIcon::icon(map_search::kindIconName(r.kind), ink, 22).pixmap(22, 22));
            rowLayout->addWidget(icon);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(0);
            auto* label = new QLabel(r.label, row);
            label->setObjectName(QStringLiteral("mapSearchChoiceLabel"));
            label->setTextFormat(Qt::PlainText);
            texts->addWidget(label);
            // The descriptor is preferred as the second line, with the date as fallback; with
            // neither, the row has just its label.
            const auto second = r.descriptor ? r.descriptor : r.dateLine;
            if (second) {
                auto* sub = new QLabel(row);
                sub->setObjectName(QStringLiteral("mapSearchChoiceLine"));
                sub->setTextFormat(Qt::PlainText);
                QFont f = sub->font();
                f.setPointSizeF(f.pointSizeF() * 0.9);
                sub->setFont(f);
                QPalette pal = sub->palette();
                pal.setColor(QPalette::WindowText, muted);
                sub->setPalette(pal);
                // The text is shortened after the smaller font is set, since the width is measured
                // with the label's current font.
                sub->setText(sub->fontMetrics().elidedText(*second, Qt::ElideRight, 420));
                texts->addWidget(sub);
            }
            rowLayout->addLayout(texts, 1);
            if (r.dateLine) {
                auto* date = new QLabel(*r.dateLine, row);
                date->setObjectName(QStringLiteral("mapSearchChoiceDate"));
                date->setTextFormat(Qt::PlainText);
                rowLayout->addWidget(date);
            }
            // QToolButton computes its size hint from its own icon and text, not from the layout
            // placed on it, so the height the labels need must be set explicitly.
            row->setMinimumHeight(std::max(48, rowLayout->sizeHint().height()));
            // Presses on the labels pass through to the button, so the whole row is clickable.
            for (QLabel* l : row->findChildren<QLabel*>())
                l->setAttribute(Qt::WA_TransparentForMouseEvents);
            connect(row, &QToolButton::clicked, this, [this, r] {
                if (auto* nav = Navigator::of(this))
                    nav->popRoute(nav->routeOf(this), QVariant::fromValue(r));
            });
            column->addWidget(row);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override { paintSheetBackground(this); }
};

} // namespace

// Gives nullopt when no navigator is found for the context or when the sheet closes without a
// result.
QCoro::Task<std::optional<MapSearchResult>> showSearchDisambiguation(QWidget* context, MapSearchResultGroup group)
{
    QPointer<Navigator> navigator = Navigator::of(context);
    if (!navigator)
        co_return std::nullopt;
    auto* sheet = new SearchDisambiguationSheet(group);
    const QVariant answer = co_await navigator->push(
        std::make_unique<Route>(RouteSettings{kSearchDisambiguationRoute, {}}, RouteKind::sheet, sheet));
    // canConvert alone would also accept a type that merely converts; the second test demands
    // exactly a MapSearchResult. An empty answer fails here too.
    if (!answer.canConvert<MapSearchResult>() || answer.metaType() != QMetaType::fromType<MapSearchResult>())
        co_return std::nullopt;
    co_return answer.value<MapSearchResult>();
}

} // namespace zyv

#include "moc_map_search_panel.cpp"
