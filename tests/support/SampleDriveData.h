#pragma once
// The sample drive of the shipped data (a KX120, CPU version V101, capacity
// -0.4) loaded into the model. Needs the program's core only, so that the
// benchmarks and the fuzz targets load it as the tests do.
#include <QString>

namespace qvl::test {

// Loads the sample drive from `programFolder` (a folder holding a copy of
// the shipped data) into the model: language, type folder, drive identity,
// the type's tables and its capacity file, and the type lists. False when
// the type's tables do not load.
bool loadSampleDriveFrom(const QString &programFolder);

// Loads a shipped type of `programFolder` ("dat/<folder>") at one capacity
// as the start-up does: its table, its capacity file, the values of UPara
// and the capacity rules. False when the type's tables do not load.
bool loadShippedType(const QString &programFolder, const QString &folder, const QString &typeForm,
                     const QString &cpuVer, const QString &capaForm);

// Why `value` cannot be the value of row `index` of the loaded type (not a
// whole number, outside its size or limits), as "ComNo = value, limits ..";
// empty when it can.
QString RowValueFaultText(int index, const QString &value);

} // namespace qvl::test
