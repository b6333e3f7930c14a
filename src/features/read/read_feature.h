#pragma once

#include <QVariant>
#include <QWidget>

namespace zyv {

class ServiceContainer;
class VerseScreen;

// The Read section of the shell: the Read screen, opened at the reference its route carried.
class ReadFeature : public QWidget {
    Q_OBJECT
public:
    ReadFeature(ServiceContainer& services, QVariant arguments, QWidget* parent = nullptr);

    const QVariant& arguments() const { return m_arguments; }
    bool isSectionShown() const;
    void setSectionShown(bool shown);
    VerseScreen* screen() const { return m_screen; }

private:
    QVariant m_arguments;
    VerseScreen* m_screen;
};

} // namespace zyv
