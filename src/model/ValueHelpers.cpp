#include "model/ValueHelpers.h"

#include "model/Datas.h"

namespace qvl {

TableViewState TableView;

int FindParameterIndex(const QString &comNo)
{
    if (comNo.size() != 4)
        return -1;
    return Model.ComNoIndex.value(comNo.toUpper(), -1);
}

} // namespace qvl
