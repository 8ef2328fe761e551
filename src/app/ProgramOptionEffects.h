#pragma once
// The program's answers to what the environment options set off: the link
// check, the table's working rows, the password message and the blind list.

#include "state/QVL_EnvOp.h"

namespace qvl {

class ProgramOptionEffects final : public OptionEffects {
public:
    void checkCommunication() override;
    void setTableRows() override;
    void passwordNotKept(const QString &error) override;
    void settingsNotKept(const QString &path, const QString &error) override;
    void removeBlindList() override;
};

// The instance the program installs at start-up.
ProgramOptionEffects &programOptionEffects();

} // namespace qvl
