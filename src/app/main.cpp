#include <QApplication>

#include "app/ProgramEntry.h"

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // The arguments Qt leaves, with the bytes the system gave.
    return qvl::RunProgram(app, argc, argv);
}
