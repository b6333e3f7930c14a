#pragma once

#include <QCoroTask>
#include <QFrame>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

namespace zyv {

// The whole morphology of a finished (or timed-out) word: a title and the code, underlined, whose
// tooltip spells the code out; tapping the code opens the same text in a dialog.
class DikDukMorphologySummary final : public QWidget {
    Q_OBJECT
public:
    explicit DikDukMorphologySummary(QWidget* parent = nullptr);

    void setSummary(const QString& title, const QString& code, const QString& tooltipText);
    QLabel* title() const { return m_title; }
    QPushButton* code() const { return m_code; }
    // The tooltip text trimmed, or the code when it is blank.
    QString detailText() const;

private:
    QLabel* m_title = nullptr;
    QPushButton* m_code = nullptr;
    QString m_codeText;
    QString m_tooltip;
};

// The dialog of a code's morphology: the text selectable and scrolling, and "Close".
class DikDukMorphologyDialog final : public QFrame {
    Q_OBJECT
public:
    DikDukMorphologyDialog(const QString& code, const QString& text, QWidget* parent = nullptr);

signals:
    void closeRequested();
};

// Pushes the dialog over the page of `context`; ends when it is closed.
QCoro::Task<> showDikDukMorphologyDialog(QWidget* context, QString code, QString text);

} // namespace zyv
