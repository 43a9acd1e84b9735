// The start-up of VarkonCanOpenTool, step by step, so that main stays small and each step can be
// tested with the application object of a test: the optional Chinese translation, the optional
// application style sheet, then the application services, the connection dialog and the main
// window, and at the end the shut-down. main (src/main.cpp) logs its greeting, creates the
// application and the seams and calls these in order.
//
// Threads: GUI thread, before the event loop runs.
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
// both stay in the caller's hands. 0.
int openWindows(const std::function<bool()>& initServices, std::unique_ptr<ConnectDialog>& dialog,
                std::unique_ptr<MainWindow>& window);

// The end of the program, once its event loop has ended: the main window and the dialog go (with
// every thread of theirs), then the managers are shut down (ControlManager::shutdown), a motion
// still running stopped on its own joint while the adapter is still open.
void closeDown(std::unique_ptr<ConnectDialog>& dialog, std::unique_ptr<MainWindow>& window);

}  // namespace startup
