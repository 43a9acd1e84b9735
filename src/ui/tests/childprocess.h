// What the tests that run the program in a child process (CHILD_PROGRAM) share: the child runs
// offscreen, in a directory of the test's own (a program keeps files beside its settings).
#pragma once

#include <QProcess>
#include <QTemporaryDir>

inline void runOffscreenIn(QProcess& child, const QTemporaryDir& dir) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    child.setProcessEnvironment(environment);
    child.setWorkingDirectory(dir.path());
}
