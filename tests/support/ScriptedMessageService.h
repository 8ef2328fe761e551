#pragma once
// A fake for the message service (platform/MessageService.h), installed with
// setMessageService or ScopedMessageService.

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "platform/MessageService.h"

namespace qvl {

// A service for tests: records every box and dialog and answers from a script.
class ScriptedMessageService final : public MessageService {
public:
    struct Shown {
        MessageRequest request;
        int answer;
    };

    int showMessage(const MessageRequest &request) override;
    // Recorded among the boxes shown, answered OK; takes no scripted answer.
    void showNotice(const MessageRequest &request) override;
    QString openFileName(const FileDialogRequest &request) override;
    QString saveFileName(const FileDialogRequest &request) override;

    // Answers given to the next boxes, in order; after they are used up a box
    // takes its default answer (and `unscripted` counts it).
    QList<int> answers;
    // Paths returned by the next file dialogs (empty text: cancelled).
    QStringList fileAnswers;
    // The filter each save dialog is left on (1-based); none: the preset.
    QList<int> filterAnswers;
    // Consulted first when set.
    std::function<int(const MessageRequest &)> responder;

    QList<Shown> shown;
    QList<FileDialogRequest> fileRequests;
    int unscripted = 0;

    QStringList texts() const;
    void clear();
};

} // namespace qvl
