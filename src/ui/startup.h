// The start-up of VarkonCanOpenTool, step by step, so that main stays small and each step can be
// tested with the application object of a test: the optional Chinese translation, the optional
// application style sheet, then the application services, the connection dialog and the main
// window, the event loop, and at the end the shut-down, also when a signal (QuitSignals) ends the
// program. main (src/main.cpp) logs its greeting, creates the application, the quit signals and
// the seams and calls these in order.
//
// Threads: GUI thread. The signal taken by closeOnSignal is kept for the process (GUI thread).
#pragma once

#include <QString>
#include <functional>
#include <memory>

class ConnectDialog;
class MainWindow;
class QApplication;
class QCoreApplication;
class QFile;
class QTranslator;

namespace startup {

// Under the program's directory.
inline const QString kTranslationFile = QStringLiteral("/translations/varkon_revadida_zh.qm");
inline const QString kStyleSheet = QStringLiteral(":/qdarkstyle/style.qss");

// Loads programDir + kTranslationFile and installs the translator on app; false, installing
// nothing and saying nothing, when the file is missing or unreadable.
bool installTranslation(QCoreApplication& app, QTranslator& translator, const QString& programDir);

// Sets the text of styleFile (UTF-8, up to a first zero byte) as the style sheet of the whole
// application; false, changing nothing, when the file does not open.
bool applyStyleSheet(QApplication& app, QFile& styleFile);

// Brings the application services up with initServices (ControlManager::init). When that fails:
// the warning box "初始化失败!请重新启动应用程序!" and -1, creating no window. Otherwise runs the
// connection dialog (whatever its outcome), then creates the main window and shows it maximised;
// both stay in the caller's hands. 0. A quit signal taken while the dialog ran leaves the window
// uncreated (0): the program ends without one.
int openWindows(const std::function<bool()>& initServices, std::unique_ptr<ConnectDialog>& dialog,
                std::unique_ptr<MainWindow>& window);

// The program's answer to a quit signal (connected to QuitSignals::received), wherever the GUI
// thread takes it: in the event loop, in a modal dialog's or message box's loop, in a progress
// display. From now on no dialog waits for a user who may not be there (UnattendedModal at the
// seam: a box's text goes to the log and to standard error); the menus and modal windows open now
// are closed as their close buttons close them (a box as by its escape button, a dialog
// rejected, a progress display cancelled, so that the work behind it is abandoned), and every
// event loop is told to end. Nothing is stopped here, in the middle of whatever the GUI thread was
// doing: the main window closes once control is back in main (runUntilClosed). Only the first
// call does anything.
void closeOnSignal(int signalNumber);

// Runs the event loop until the main window has closed, or until a quit signal has ended it (at
// once when one came before it ran). After a signal the main window is closed as its close button
// closes it: every running motion is stopped on its own joint. Then closeDown. The exit status of
// the event loop; after a signal 0, or 1 when the stop of a motion was not confirmed (each such
// joint named in the log and on standard error).
int runUntilClosed(std::unique_ptr<ConnectDialog>& dialog, std::unique_ptr<MainWindow>& window);

// The end of the program, once its event loop has ended: the main window and the dialog go (with
// every thread of theirs), then the managers are shut down (ControlManager::shutdown), a motion
// still running stopped on its own joint while the adapter is still open.
void closeDown(std::unique_ptr<ConnectDialog>& dialog, std::unique_ptr<MainWindow>& window);

}  // namespace startup
