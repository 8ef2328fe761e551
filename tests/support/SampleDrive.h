#pragma once
// Tests that work on a loaded parameter set start from the sample drive of
// the shipped data: a KX120, CPU version V101, capacity -0.4.

class QString;

namespace qvl::test {

class ProgramFolder;

// Loads the sample drive of `folder` (a ProgramFolder with the data copied)
// into the model: language, type folder, drive identity, the type's tables
// and its capacity file, the type lists, and the load and save folders set
// to the program folder. False when the type's tables do not load.
bool loadSampleDrive(const ProgramFolder &folder);

// Points COM1 of the program ini at `device` with the sample drive's line
// settings (19200 bps, even parity), the maker's protocol or MODBUS-RTU and
// the time-out `timeoutMs`, and loads them as the program does.
void pointCom1At(const QString &device, bool modbus, int timeoutMs);

} // namespace qvl::test
