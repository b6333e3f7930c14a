#pragma once

#include "shared/widgets/pressable_row.h"

#include <QCoroTask>
#include <QFrame>

#include <vector>

class QLabel;

namespace zyv {

// One copy row of the verse actions sheet: an icon, a label and the text it copies; without a
// text it shows why underneath and cannot be pressed.
class VerseCopyTile : public PressableRow {
    Q_OBJECT
public:
    VerseCopyTile(const QString& icon, const QString& label, const QString& copyText, const QString& unavailableText,
                  QWidget* parent = nullptr);

    const QString& label() const { return m_label; }
    // The trimmed text a press copies; empty when there is none.
    const QString& copyText() const { return m_copyText; }
    // The second line, shown only when there is nothing to copy.
    QString subtitle() const;

private:
    QString m_label;
    QString m_copyText;
    QLabel* m_subtitle = nullptr;
};

// The verse's link, its original-language text and its English text, each a tile that copies it.
// A press puts the text on the clipboard and closes the sheet; the opener confirms it.
class VerseActionsSheet : public QFrame {
    Q_OBJECT
public:
    static inline const QString kRouteName = QStringLiteral("verse-actions");

    VerseActionsSheet(const QString& appLink, const QString& qvlText, const QString& englishText,
                      QWidget* parent = nullptr);

    // Shows the sheet over the navigator of `context`; after a copy, and while `context` is still
    // there, says "<label> copied." in its snack bar.
    static QCoro::Task<> open(QWidget* context, QString appLink, QString qvlText, QString englishText);

    const std::vector<VerseCopyTile*>& tiles() const { return m_tiles; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void copy(VerseCopyTile* tile);

    std::vector<VerseCopyTile*> m_tiles;
};

} // namespace zyv
