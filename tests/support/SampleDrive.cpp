#include "support/SampleDrive.h"

#include "state/AppState.h"
#include "support/ProgramFolder.h"
#include "support/SampleDriveData.h"

namespace qvl::test {

bool loadSampleDrive(const ProgramFolder &folder)
{
    if (!loadSampleDriveFrom(folder.path()))
        return false;
    App.LoadFolder = folder.path();
    App.SaveFolder = folder.path();
    return true;
}

} // namespace qvl::test
