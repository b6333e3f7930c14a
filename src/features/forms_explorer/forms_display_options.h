#pragma once

#include <QObject>

namespace zyv {

// How many forms a cell lists; the cells follow a change without the chart being rebuilt.
class FormsDisplayOptions : public QObject {
    Q_OBJECT
public:
    explicit FormsDisplayOptions(int formsPerCell, QObject* parent = nullptr);
    int formsPerCell() const { return m_formsPerCell; }
    void setFormsPerCell(int count);

signals:
    void formsPerCellChanged(int count);

private:
    int m_formsPerCell;
};

} // namespace zyv
