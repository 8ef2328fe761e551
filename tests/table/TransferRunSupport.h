#pragma once
// What the tests of the whole-table transfer against the simulated drive
// share: a transfer window that shows nothing, and the table's cells and
// drive address of a parameter row.
#include <QString>
#include <functional>

#include "TypeTable.h"
#include "model/Datas.h"
#include "model/TypeData.h"
#include "table/Transfer.h"

namespace qvl::test {

// It counts how the run ended, and `onStep` acts at each row step.
class QuietView final : public TransferView {
public:
    void setStatus(const QString &) override {}
    void setHint(const QString &, bool) override {}
    void setProgress(int) override {}
    void setRunning(bool) override {}
    void repaintNow() override {}
    void processEvents() override
    {
        if (onStep)
            onStep();
    }
    void showCompletion() override { ++completions; }
    void closeWindow() override { ++closes; }

    std::function<void()> onStep;
    int completions = 0;
    int closes = 0;
};

// The user's cell and the type's cell of parameter row `index`.
inline QString &upCell(int column, int index) { return Model.Parameters->UPara.Cells(column, index + 1); }
inline QString pdCell(int column, int index) { return Model.Parameters->ParaDat.Cells(column, index + 1); }

// The drive's register of parameter row `index`.
inline quint16 rowAddress(int index)
{
    quint16 a = 0;
    drivesim::addressOf(pdCell(PD::ComNo, index), &a);
    return a;
}

} // namespace qvl::test
