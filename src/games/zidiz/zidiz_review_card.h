#pragma once

#include "games/zidiz/zidiz_review.h"

#include <QFrame>
#include <QPointer>

#include <functional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace zyv {

// Shown in place of the choices after a miss or "I don't know": the word's lemma, key, reading,
// gloss and plain definition, an example verse with its English, a deck button and "Continue".
class ZidizReviewCard final : public QFrame {
    Q_OBJECT
public:
    static inline const QString kNoDetailsText =
        QStringLiteral("No lexical review details were available for this word.");

    ZidizReviewCard(ZidizReviewLoads* loads, std::function<void(const QString&)> openLexicon,
                    std::function<void()> onContinue, QWidget* parent = nullptr);

    // Shows the review of `round`, starting its load the first time its key is asked for.
    void show(const ZidizRound& round);
    // The details box follows the height of the screen it is shown on.
    void setScreenHeight(int height);
    QScrollArea* details() const { return m_details; }

    // Whether the text holds a Hebrew-block character.
    static bool looksRtl(const QString& text);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void render();
    void fitDetails();
    // The height of the details' items and lines that fit whole within `limit` at `width`.
    int wholeLinesWithin(int limit, int width) const;
    void clearDetails();

    QPointer<ZidizReviewLoads> m_loads;
    std::function<void(const QString&)> m_openLexicon;
    std::function<void()> m_onContinue;
    std::optional<ZidizRound> m_round;
    QString m_shownKey;
    int m_shownState = -1;
    QScrollArea* m_details = nullptr;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_bodyLayout = nullptr;
    int m_screenHeight = 720;
};

} // namespace zyv
