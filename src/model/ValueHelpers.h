#pragma once
// Operations through which the program reads the parameter model: the index
// of a communication number, current and shipment values, limits, display
// texts (decimals, hexadecimal, current/voltage), typed amps and volts, and
// the visibility of a parameter at the current access level.

#include <QString>

namespace qvl {

// State of the table window that the value operations read and write.
struct TableViewState {
    bool PopCVDisp = false;  // the Current/Voltage view is on
    int LimitHit = 0;        // set when LimitParaValue clamped a value
    int GridSearchRow = 0;
    int GridLastRow = 0;
    void reset() { *this = TableViewState(); }
};
extern TableViewState TableView;

// Index of a communication number (exactly four characters, any case), or -1.
int FindParameterIndex(const QString &comNo);

} // namespace qvl
