#pragma once

#include "core/forum/forum_records.h"
#include "shared/widgets/laid_out_line.h"

#include <QAbstractButton>
#include <QColor>

#include <functional>
#include <map>
#include <set>
#include <vector>

class QMenu;

namespace zyv {

namespace reactions {

QString reactionGlyph(const QString& iconKey);
QColor reactionColor(const QString& iconKey);
int64_t reactionCount(const std::map<QString, int64_t>& counts, const QString& keyPrefix, const QString& typeId);
// "♥ 3 🔥 1": the types with a count, in order.
QString reactionLabel(const std::vector<ForumReactionType>& types, const QString& keyPrefix,
                      const std::map<QString, int64_t>& counts);
bool labelHasHeart(const std::vector<ForumReactionType>& types, const QString& keyPrefix,
                   const std::map<QString, int64_t>& counts);

} // namespace reactions

using ReactHandler = std::function<void(const ForumReactionType&)>;

// The compact "React" chip of a reply: the add-reaction icon and the counts; a press opens the menu.
class ReactionStrip : public QAbstractButton {
    Q_OBJECT
public:
    ReactionStrip(std::vector<ForumReactionType> types, QString keyPrefix, std::map<QString, int64_t> counts,
                  std::set<QString> reactedKeys, bool enabled, ReactHandler onReact, QWidget* parent = nullptr);

    const QString& label() const { return m_label; }
    bool labelIsRed() const { return m_red; }
    // Opens the menu at the chip (what a press does); the menu deletes itself when closed.
    QMenu* showMenu();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    std::vector<ForumReactionType> m_types;
    QString m_prefix;
    std::map<QString, int64_t> m_counts;
    std::set<QString> m_reacted;
    ReactHandler m_onReact;
    QString m_label;
    bool m_red = false;
    // Measuring the label shapes its emoji: layouts ask for the size many times per pass.
    mutable QSize m_sizeHint;
    // Shaping the label's emoji on every paint loads their colour bitmaps again.
    LaidOutLine m_drawnLabel;
};

// One reaction in the menu: a tinted circle with the glyph and, when counted, a count badge.
class ReactionMenuIcon : public QAbstractButton {
    Q_OBJECT
public:
    ReactionMenuIcon(ForumReactionType type, int64_t count, bool selected, QWidget* parent = nullptr);
    const ForumReactionType& type() const { return m_type; }
    int64_t count() const { return m_count; }
    bool selected() const { return m_selected; }
    QSize sizeHint() const override { return {44, 44}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* neighbour(int key) const;

    ForumReactionType m_type;
    int64_t m_count;
    bool m_selected;
};

// The popup of one reply's reactions; picking one closes it, then calls `onReact`.
QMenu* makeReactionMenu(const std::vector<ForumReactionType>& types, const QString& keyPrefix,
                        const std::map<QString, int64_t>& counts, const std::set<QString>& reactedKeys,
                        ReactHandler onReact, QWidget* parent);

} // namespace zyv
