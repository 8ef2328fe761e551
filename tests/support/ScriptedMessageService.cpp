/*
 * Stands in for the user: each box or dialog is recorded and answered at once from the responder,
 * the queued answers or a default. Tests fill the queues beforehand and read the records
 * afterwards.
 */
#include "support/ScriptedMessageService.h"

namespace qvl {

int ScriptedMessageService::showMessage(const MessageRequest &request)
{
    int answer = 0;
    if (responder)
        answer = responder(request);
    // Zero means no answer, from the responder as from the queue: with answers 0 and 6, the first
    // box uses up the 0, takes its default and counts as unscripted, and the second gets 6.
    if (answer == 0 && !answers.isEmpty())
        answer = answers.takeFirst();
    if (answer == 0) {
        ++unscripted;
        answer = request.defaultResult ? request.defaultResult : firstButtonResult(request.buttons);
    }
    shown.append({request, answer});
    return answer;
}

void ScriptedMessageService::showNotice(const MessageRequest &request)
{
    shown.append({request, IdOk});
}

QString ScriptedMessageService::openFileName(const FileDialogRequest &request)
{
    fileRequests.append(request);
    return fileAnswers.isEmpty() ? QString() : fileAnswers.takeFirst();
}

QString ScriptedMessageService::saveFileName(const FileDialogRequest &request)
{
    // Set before the call below, so that the recorded request carries the filter too.
    request.chosenFilterIndex = filterAnswers.isEmpty() ? 0 : filterAnswers.takeFirst();
    return openFileName(request);
}

QStringList ScriptedMessageService::texts() const
{
    QStringList t;
    for (const Shown &s : shown)
        t.append(s.request.text);
    return t;
}

void ScriptedMessageService::clear()
{
    answers.clear();
    fileAnswers.clear();
    responder = nullptr;
    shown.clear();
    fileRequests.clear();
    unscripted = 0;
}

} // namespace qvl
