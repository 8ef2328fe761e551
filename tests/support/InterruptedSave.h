#pragma once
// A save killed between its writing and its rename, as the program killed or
// the power gone leaves it.

#include <QString>
#include <functional>

namespace qvl::test {

// Runs `save` in a child process that is killed once the save of `file` has
// written its temporary file and before it renames it. False, with *why,
// when the child did not die there (the save failed or ended first).
bool killSaveBeforeItsRename(const QString &file, const std::function<void()> &save, QString *why);

} // namespace qvl::test
