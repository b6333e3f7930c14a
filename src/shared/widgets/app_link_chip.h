#pragma once

#include "shared/widgets/laid_out_line.h"
#include "ui/app_link_navigator.h"

#include <QAbstractButton>

#include <optional>

namespace zyv {

// A compact chip for an in-app link: the link's icon and its label; pressing it opens the link.
class AppLinkChip : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kIconSize = 18;

    explicit AppLinkChip(QString link, std::optional<QString> label = std::nullopt,
                         AppLinkNavigator navigator = AppLinkNavigator(), QWidget* parent = nullptr);

    const QString& link() const { return m_link; }
    QString label() const { return text(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString m_link;
    AppLinkNavigator m_navigator;
    bool m_hovered = false;
    // The label's width in the chip's font, for the label it was measured for: layouts ask again
    // after every show and change of geometry, and a long thread has hundreds of chips.
    mutable QString m_measuredText;
    mutable int m_textWidth = -1;
    // The label as elided for the width it was drawn in, laid out once: every repaint of a long
    // thread draws hundreds of chips.
    QString m_elidedFor;
    int m_elidedWidth = -1;
    QString m_elided;
    LaidOutLine m_drawnLabel;
};

} // namespace zyv
