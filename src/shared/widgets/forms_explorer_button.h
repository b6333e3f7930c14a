#pragma once

#include "core/links/link_route_args.h"

#include <QToolButton>

#include <optional>

namespace zyv {

// A compact table icon that opens the Forms Explorer for a word or lexicon entry. Disabled when
// its arguments name nothing to explore.
class FormsExplorerButton : public QToolButton {
    Q_OBJECT
public:
    explicit FormsExplorerButton(FormsExplorerRouteArgs args, std::optional<QString> tooltip = std::nullopt,
                                 QWidget* parent = nullptr);

    const FormsExplorerRouteArgs& arguments() const { return m_args; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refreshIcon();
    void open();
    FormsExplorerRouteArgs m_args;
};

} // namespace zyv
