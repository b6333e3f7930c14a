#pragma once

#include "platform/time/utc_time.h"
#include "shared/widgets/widget_scope_value.h"

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QFrame;
class QLabel;
class QHBoxLayout;
class QVBoxLayout;

namespace zyv {

// "user_data" reads "User Data": pieces between underscores, each capitalised; empty pieces dropped.
QString labelForId(const QString& id);
// Local time as YYYY-MM-DD HH:MM.
QString dateTimeLabel(const UtcTime& time);
// "No activity" for no time, else its dateTimeLabel.
QString optionalDateLabel(const std::optional<UtcTime>& time);

// Marks the body of an expanded admin section: panels inside it leave their own heading to the
// section's header. It carries no data.
class NestedAdminSectionScope final : public WidgetScopeValue {
    Q_OBJECT
public:
    explicit NestedAdminSectionScope(QWidget* body) : WidgetScopeValue(body) {}
    static bool isNested(const QWidget* widget) { return nearest<NestedAdminSectionScope>(widget) != nullptr; }
};

// An icon painted in a theme colour chosen at paint time, so that it follows a theme switch.
class AdminSchemeIcon final : public QWidget {
public:
    AdminSchemeIcon(QString name, std::function<QColor()> color, int size, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_name;
    std::function<QColor()> m_color;
};

// A thin line between the rows of a list, in the theme's outline colour.
class AdminDivider final : public QWidget {
public:
    explicit AdminDivider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A rounded box in one of the theme's surface tints, painted at paint time so that it follows a
// theme switch.
class AdminTintedBox : public QWidget {
    Q_OBJECT
public:
    enum class Tint { outlined, tinted };
    explicit AdminTintedBox(Tint tint, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Tint m_tint;
};

// A bordered box around a panel. Outside an expanded section it has a heading row (icon, title,
// trailing widget) and a gap below; inside one only the trailing widget stays, above the box.
class AdminPanelFrame final : public QWidget {
    Q_OBJECT
public:
    AdminPanelFrame(const QString& icon, const QString& title, QWidget* child, QWidget* trailing = nullptr,
                    QWidget* parent = nullptr);
    bool showsHeading() const;
    QWidget* child() const { return m_child; }

private:
    void applyNesting();

    QWidget* m_child;
    QWidget* m_headingIcon = nullptr;
    QLabel* m_headingTitle = nullptr;
    QWidget* m_headerRow = nullptr;
    QWidget* m_trailing = nullptr;
    QVBoxLayout* m_column = nullptr;
};

// An info icon and a text on a tinted box.
class AdminNotice final : public AdminTintedBox {
    Q_OBJECT
public:
    explicit AdminNotice(const QString& text, QWidget* parent = nullptr);
    void setText(const QString& text);
};

// A dense row: an icon in the primary colour when ok and in the error colour otherwise, a title,
// a subtitle of two lines at most, and with a tap action a chevron and the whole row pressable.
class AdminStatusLine final : public QWidget {
    Q_OBJECT
public:
    AdminStatusLine(const QString& icon, const QString& title, const QString& subtitle, bool ok,
                    std::function<void()> onTap = {}, QWidget* parent = nullptr);
    bool isOk() const { return m_ok; }
    QString subtitleShown() const;
    // Drawn as the chosen row of a list.
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void elideSubtitle();

    QString m_subtitle;
    bool m_ok;
    std::function<void()> m_onTap;
    bool m_selected = false;
    QLabel* m_subtitleLabel = nullptr;
    int m_elidedWidth = -1;   // the width and font the shown lines were cut for
    QFont m_elidedFont;
};

// An error icon, the message, and "Retry".
class AdminErrorMessage final : public QWidget {
    Q_OBJECT
public:
    AdminErrorMessage(const QString& message, std::function<void()> retry, QWidget* parent = nullptr);
};

// A line in the small body style.
QLabel* adminEmptyLine(const QString& text, QWidget* parent = nullptr);
// A heading in the large label style.
QLabel* adminSubheading(const QString& text, QWidget* parent = nullptr);
// The shared loading message with "Loading admin data...".
QWidget* adminLoadingMessage(QWidget* parent = nullptr);

// The icon, then the label in the small label style above the value in the large label style.
class AdminMetricChip final : public AdminTintedBox {
    Q_OBJECT
public:
    AdminMetricChip(const QString& icon, const QString& label, const QString& value, QWidget* parent = nullptr);
};

// A section's panel that loads from the server: its frame with a refresh button as the trailing
// widget, and a body in which one state (loading, error, content) replaces the last.
class AdminRefreshablePanel : public QWidget {
    Q_OBJECT
public:
    ~AdminRefreshablePanel() override;
    virtual void refresh() = 0;

protected:
    AdminRefreshablePanel(const QString& objectName, const QString& icon, const QString& title,
                          const QString& refreshTooltip, QWidget* parent);
    QVBoxLayout* body() const { return m_body; }
    // Shows `state` in place of the last state shown (deleted); none shows nothing.
    void showState(QWidget* state);

private:
    QVBoxLayout* m_body = nullptr;
    QVBoxLayout* m_stateHost = nullptr;
    QPointer<QWidget> m_state;
};

// `text` wrapped at `width` to `maxLines` lines at most, the last ending in an ellipsis where the
// text goes on; line breaks in it start new lines.
QString adminElidedLines(const QString& text, const QFont& font, int width, int maxLines);

// Plain, selectable text cut to a number of lines at the label's width.
class AdminClampedText final : public QLabel {
    Q_OBJECT
public:
    AdminClampedText(const QString& text, int maxLines, QWidget* parent = nullptr);
    const QString& fullText() const { return m_text; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void clamp();
    QString m_text;
    int m_maxLines;
};

// A scrolling dialog body of a fixed width under the dialog's title; its column takes the content.
QVBoxLayout* adminScrollingDialogBody(QFrame* dialog, QVBoxLayout* layout, int width);

// A label of outside text: plain, wrapped.
QLabel* adminPlainText(const QString& text, QWidget* parent);

} // namespace zyv
