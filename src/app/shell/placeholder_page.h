#pragma once

#include <QVariant>
#include <QWidget>

namespace zyv {

// A page whose screen is not built yet: it names itself, keeps the arguments it was opened with
// and, when pushed on its own, has an app bar to go back.
class PlaceholderPage : public QWidget {
    Q_OBJECT
public:
    PlaceholderPage(const QString& title, const QString& objectName, QVariant arguments = {}, bool withAppBar = false,
                    QWidget* parent = nullptr);

    QString title() const { return m_title; }
    const QVariant& arguments() const { return m_arguments; }
    // Sections are told whether they are the one shown.
    bool isSectionShown() const { return m_shown; }
    void setSectionShown(bool shown) { m_shown = shown; }

    // A short text for an argument of the route table ("GEN 1:1", "H430" ...), empty for none.
    static QString describeArgument(const QVariant& argument);

private:
    QString m_title;
    QVariant m_arguments;
    bool m_shown = false;
};

} // namespace zyv
