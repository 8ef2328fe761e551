#pragma once
// The message service of the running program: Qt message boxes and file
// dialogs, each box moved by its window's placement rule once its size is
// known, kept above the program's windows.

#include "platform/MessageService.h"

class QWidget;

namespace qvl {

class QtMessageService final : public MessageService {
public:
    int showMessage(const MessageRequest &request) override;
    void showNotice(const MessageRequest &request) override;
    QString openFileName(const FileDialogRequest &request) override;
    QString saveFileName(const FileDialogRequest &request) override;
};

} // namespace qvl
