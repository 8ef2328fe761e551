#include <QApplication>

#include "app/ProgramEntry.h"
#include "platform/ProcessSignals.h"

int main(int argc, char **argv)
{
    // Before anything is written: a file-size limit is an error, not an end.
    qvl::SetUpProgramSignals();
    QApplication app(argc, argv);
    // The arguments Qt leaves, with the bytes the system gave.
    return qvl::RunProgram(app, argc, argv);
}
