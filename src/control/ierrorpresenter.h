// IErrorPresenter: how ControlManager::handleError shows a failure to the user. The program
// installs the warning box (ModalErrorPresenter, src/modal); tests install a recorder
// (src/testkit). With none installed the text goes to the "app" log, so that a program without
// widgets loses nothing.
//
// Threads: present() runs on the GUI thread and returns when the user has closed the warning.
// install() is made once before the managers start and read on the GUI thread.
#pragma once

#include <QString>

class IErrorPresenter {
public:
    virtual ~IErrorPresenter() = default;

    virtual void present(const QString& title, const QString& text) = 0;

    // The presenter in use.
    static IErrorPresenter& instance();
    // Not owned; nullptr goes back to the log.
    static void install(IErrorPresenter* presenter);
};
