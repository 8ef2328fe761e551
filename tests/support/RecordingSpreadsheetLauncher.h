#pragma once
// A spreadsheet launcher for tests (platform/SpreadsheetLauncher.h): records
// every workbook it is asked to open and answers as told. Installed for the
// lifetime of the object.

#include <QStringList>

#include "platform/SpreadsheetLauncher.h"

namespace qvl::test {

class RecordingSpreadsheetLauncher final : public SpreadsheetLauncher {
public:
    RecordingSpreadsheetLauncher() { setSpreadsheetLauncher(this); }
    ~RecordingSpreadsheetLauncher() override { setSpreadsheetLauncher(nullptr); }
    RecordingSpreadsheetLauncher(const RecordingSpreadsheetLauncher &) = delete;
    RecordingSpreadsheetLauncher &operator=(const RecordingSpreadsheetLauncher &) = delete;

    bool openWorkbook(const QString &path) override
    {
        opened.append(path);
        return succeeds;
    }

    QStringList opened;
    bool succeeds = true;
};

} // namespace qvl::test
