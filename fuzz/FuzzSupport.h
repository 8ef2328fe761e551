#pragma once
// What every fuzz target shares: the program as a reader meets it (an
// application object, a program folder with the shipped data, the sample
// drive loaded) and a quiet message service that answers every box without
// showing it, so that a reader's questions never stop a run.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>

namespace qvl::fuzz {

// Once per process: the application object, a fresh program folder with a
// copy of data/, the language, and (when `loadDrive`) the sample drive: the
// KX120 V101 of capacity -0.4 with its tables.
void startProgram(bool loadDrive = true);

// The program folder startProgram made.
QString programFolder();

// Puts the drive's values back to their shipment values and forgets the log,
// so that each input starts from the same parameter set.
void resetParameterSet();

// Writes the input to a file below the program folder (replacing it) and
// returns its path.
QString writeInput(const QString &relative, const uint8_t *data, size_t size);

QByteArray bytesOf(const uint8_t *data, size_t size);

// The input read as a text file is read: decoded, then split into lines.
QStringList linesOf(const uint8_t *data, size_t size);

} // namespace qvl::fuzz
