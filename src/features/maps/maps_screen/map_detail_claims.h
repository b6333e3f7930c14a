#pragma once

#include "features/maps/maps_screen/map_detail_widgets.h"

#include <QWidget>

#include <optional>
#include <vector>

class QPushButton;
class QVBoxLayout;

namespace zyv {

class SidecarExpansionSection;

// A description's text: at most seven lines, fading out, with "read more..." when it is longer.
class ExpandableClaimText final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCollapsedLines = 7;

    explicit ExpandableClaimText(const QString& text, QWidget* parent = nullptr);

    const QString& text() const { return m_text; }
    bool isExpanded() const { return m_expanded; }
    // Needs more than seven lines at the current width.
    bool isLong() const { return m_long; }
    // The lines shown now.
    int shownLineCount() const;
    QPushButton* toggleButton() const { return m_toggle; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int lineCountFor(int width) const;
    int textHeightFor(int width) const;
    void measure();

    QString m_text;
    QPushButton* m_toggle;
    bool m_expanded = false;
    bool m_long = false;
};

// One claim: its label, its value and its detail.
class ClaimLine final : public QWidget {
    Q_OBJECT
public:
    explicit ClaimLine(const HistoricalEntityClaim& claim, QWidget* parent = nullptr);
    const QString& claimId() const { return m_claimId; }

private:
    QString m_claimId;
};

// "Description": the first four description claims.
class DescriptionClaimsSection final : public QWidget {
    Q_OBJECT
public:
    explicit DescriptionClaimsSection(QWidget* parent = nullptr);
    void setClaims(const HistoricalMapEntityRecord& entity, const std::vector<HistoricalEntityClaim>& claims);
    SidecarExpansionSection* section() const { return m_section; }

private:
    SidecarExpansionSection* m_section = nullptr;
};

// "Timeline" (dates that add to the entity's own), or "Evidence" and "Alternate Views".
class EntityClaimsSection final : public QWidget {
    Q_OBJECT
public:
    enum class Group { timeline, evidence };

    explicit EntityClaimsSection(Group group, QWidget* parent = nullptr);
    // Without the claims, the section reads them itself; the panel's answer, when it comes, wins.
    void setInputs(const MapDetailInputs& inputs, const std::optional<std::vector<HistoricalEntityClaim>>& claims);
    SidecarExpansionSection* timelineSection() const { return m_timeline; }
    SidecarExpansionSection* evidenceSection() const { return m_evidence; }
    SidecarExpansionSection* alternatesSection() const { return m_alternates; }

private:
    void present(const std::optional<std::vector<HistoricalEntityClaim>>& claims);
    SidecarExpansionSection* claimGroup(SidecarExpansionSection*& slot, const QString& title, bool initiallyExpanded,
                                        const std::vector<HistoricalEntityClaim>& claims);

    Group m_group;
    std::optional<HistoricalMapEntityRecord> m_entity;
    QVBoxLayout* m_column;
    SidecarExpansionSection* m_timeline = nullptr;
    SidecarExpansionSection* m_evidence = nullptr;
    SidecarExpansionSection* m_alternates = nullptr;
    SupersedingRequests m_reads;
};

// A column of claim lines.
QWidget* claimLines(const std::vector<HistoricalEntityClaim>& claims);

} // namespace zyv
