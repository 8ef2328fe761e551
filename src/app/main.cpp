#include <QApplication>

#include "app/ProgramEntry.h"

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    return qvl::RunProgram(app);
}
