#pragma once

#include "models/lexicon_entry.h"
#include "shared/widgets/root_details_dialog.h"

#include <QAbstractButton>

#include <functional>

class QLabel;

namespace zyv {

// The lexicon entry's root line when the root register has analysed it: "Root analysis:", the
// root, the analysis state and an information icon; pressing it opens the root's details.
class RootRegisterLine : public QAbstractButton {
    Q_OBJECT
public:
    using LoadDetails = std::function<RootDetailsDialog::Lookup(int64_t)>;

    RootRegisterLine(LexiconEntry entry, LoadDetails loadDetails, QWidget* parent = nullptr);

    // `rootAnalysisDisplay`, else the root when not empty, else "Origin unresolved".
    static QString rootText(const LexiconEntry& entry);
    static QString statusText(const LexiconEntry& entry);

    QLabel* rootLabel() const { return m_root; }
    QLabel* statusLabel() const { return m_status; }

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refreshIcon();
    void openDetails();

    LexiconEntry m_entry;
    LoadDetails m_loadDetails;
    QLabel* m_root = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_icon = nullptr;
};

} // namespace zyv
