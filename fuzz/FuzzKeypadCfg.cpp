// The remote keypad's configuration file (".cfg"): its records, its region
// and the open that loads its values into the sample drive's parameter set.

#include "FuzzSupport.h"

#include "files/KeypadFile.h"

using namespace qvl;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::startProgram();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::resetParameterSet();
    KeypadRegion(KeypadRecords(fuzz::bytesOf(data, size)));
    // Named as the keypad names its files, so that the open reads the records.
    const QString path = fuzz::writeInput(QStringLiteral("KX120_0.4.cfg"), data, size);
    OpenKeypadCfgFile(path, fuzz::linesOf(data, size));
    return 0;
}
