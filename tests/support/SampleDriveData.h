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

} // namespace qvl::test
