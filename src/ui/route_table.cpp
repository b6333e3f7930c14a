/*
 * Keeps one page factory for each exact name; find returns a pointer into the hash, so use it
 * before the next add.
 */
#include "ui/route_table.h"

#include <stdexcept>

namespace zyv {

void RouteTable::add(const QString& name, PageFactory page)
{
    if (m_pages.contains(name))
        throw std::logic_error("route added twice: " + name.toStdString());
    m_pages.insert(name, std::move(page));
}

const PageFactory* RouteTable::find(const QString& name) const
{
    const auto it = m_pages.constFind(name);
    return it == m_pages.constEnd() ? nullptr : &it.value();
}

} // namespace zyv
