/*
 * Hosts the Read screen without margins and passes the section's visibility on to it.
 */
#include "features/read/read_feature.h"

#include "features/read/verse_screen.h"

#include <QVBoxLayout>

namespace zyv {

// The arguments are copied before the screen takes them by move, so m_arguments must stay declared
// before m_screen.
ReadFeature::ReadFeature(ServiceContainer& services, QVariant arguments, QWidget* parent)
    : QWidget(parent), m_arguments(arguments), m_screen(new VerseScreen(services, std::move(arguments)))
{
    setObjectName(QStringLiteral("readFeature"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_screen);
}

bool ReadFeature::isSectionShown() const { return m_screen->isActive(); }

void ReadFeature::setSectionShown(bool shown) { m_screen->setActive(shown); }

} // namespace zyv

#include "moc_read_feature.cpp"
