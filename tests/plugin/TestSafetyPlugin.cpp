// A safety plug-in for the tests: records what the program passed and
// returns a window as the test asks (none, not ready, ready).

#include <fcntl.h>
#include <string>

#include "app/SafetyPluginApi.h"

namespace {

struct Recorded {
    int calls = 0;
    int shown = 0;
    int mode = 0; // 0 no window, 1 a ready window, 2 a window not ready
    QvlComParamInf last{};
    std::u16string langFile, stationNo;
    int handleWasOpen = 0;
} recorded;

int showModal(QvlSafetyForm *)
{
    ++recorded.shown;
    return 1;
}

[[maybe_unused]] QvlSafetyForm form{0, showModal, nullptr};

} // namespace

extern "C" {

#ifndef QVL_TEST_NO_ENTRY
__attribute__((visibility("default"))) QvlSafetyForm *ShowForm(const QvlComParamInf *inf)
{
    ++recorded.calls;
    recorded.last = *inf;
    recorded.langFile = inf->LangFile ? std::u16string(inf->LangFile) : std::u16string();
    recorded.stationNo = inf->StationNo ? std::u16string(inf->StationNo) : std::u16string();
    recorded.handleWasOpen = inf->ComHandle >= 0 && fcntl(inf->ComHandle, F_GETFD) != -1;
    if (recorded.mode == 0)
        return nullptr;
    form.ReadyFlag = recorded.mode == 1 ? 1 : 0;
    return &form;
}
#endif

__attribute__((visibility("default"))) void TestSetMode(int mode)
{
    recorded = Recorded();
    recorded.mode = mode;
}
__attribute__((visibility("default"))) int TestCalls() { return recorded.calls; }
__attribute__((visibility("default"))) int TestShown() { return recorded.shown; }
__attribute__((visibility("default"))) const QvlComParamInf *TestLast() { return &recorded.last; }
__attribute__((visibility("default"))) const char16_t *TestLangFile() { return recorded.langFile.c_str(); }
__attribute__((visibility("default"))) const char16_t *TestStationNo() { return recorded.stationNo.c_str(); }
}
