#pragma once
// The switch to the drive type an opened file names, and the backup that
// lets a load of type data or of a file's values fail without leaving the
// program half switched: the previous data window, the model's ranges and
// identity, the type paths and the catalogue lists go back as they were.

#include <QString>
#include <QStringList>
#include <memory>

#include "model/Datas.h"
#include "model/TypeData.h"
#include "state/AppState.h"

namespace qvl {

// Takes a copy of the current parameter set and the state that a load of
// type data or of a file changes (model, paths, catalogue lists, monitor
// file folder). Unless commit() is called, the destructor
// puts it all back.
class ParameterSetBackup {
public:
    ParameterSetBackup();
    ~ParameterSetBackup();
    ParameterSetBackup(const ParameterSetBackup &) = delete;
    ParameterSetBackup &operator=(const ParameterSetBackup &) = delete;

    // Puts the kept state back (once; later calls do nothing).
    void restore();
    // The new state stays; the copy is dropped.
    void commit();

private:
    struct ModelFields;
    std::unique_ptr<TParameters> m_parameters; // copy of the data window; null when there was none
    std::unique_ptr<ModelFields> m_model;
    AppState m_app;
    TMainData m_mainData;
    QString m_monitorFolder, m_monitorFileName;
    bool m_done = false;
};

// Switches the program to another drive type: identity and identity lists,
// language, help and type paths, a new data window with the type's table,
// capacity file and shipment values, the capacity rules, the file's
// multi-rating and time-unit values with their rules (data lines of
// `fileLines` from line 8) and the display range. The save and monitor
// folders go to the program folder with empty names. 0 when done; -1 when the type has no data folder or its data
// cannot be loaded: then the loaders' boxes and a box of its own have been
// shown and the program is left on the type it had.
int ChangeDriveType(const QString &typeForm, const QString &capaForm, const QString &cpuVer,
                    const QStringList &fileLines);

// The multi-rating ("AUL") and time-unit ("TimeUnit") values of data lines
// go into the model, through the value store: their capacity rules apply.
void ApplyFileAulTimeUnit(const QStringList &dataLines);

} // namespace qvl
