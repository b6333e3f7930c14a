/*
 * Holds how many forms a cell shows and signals real changes only; setting the same number again
 * does nothing.
 */
#include "features/forms_explorer/forms_display_options.h"

namespace zyv {

FormsDisplayOptions::FormsDisplayOptions(int formsPerCell, QObject* parent)
    : QObject(parent), m_formsPerCell(formsPerCell)
{
}

void FormsDisplayOptions::setFormsPerCell(int count)
{
    if (count == m_formsPerCell)
        return;
    // Stored before the signal, because cells read formsPerCell() again while handling it.
    m_formsPerCell = count;
    emit formsPerCellChanged(count);
}

} // namespace zyv

#include "moc_forms_display_options.cpp"
