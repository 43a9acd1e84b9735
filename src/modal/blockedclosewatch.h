// BlockedCloseWatch: while one lives, a window manager's request to close a window of the program
// (WM_DELETE_WINDOW on X11) that a modal dialog blocks is kept instead of lost. Qt drops a close
// request for a window that a modal dialog blocks, so closing the main window while a modal
// progress display runs (the read of the joint's dictionary on connecting, a scan) left the
// program running with its window open, whatever the user did afterwards. The watch calls
// onRequest at once (the progress display cancels itself, so the work behind it is abandoned)
// and, when it goes, closes the windows asked for through the event loop, once nothing blocks
// them any more.
//
// Only the xcb platform delivers such requests; elsewhere the watch keeps nothing.
//
// Threads: GUI thread.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

class BlockedCloseWatch : public QAbstractNativeEventFilter {
public:
    explicit BlockedCloseWatch(std::function<void()> onRequest);
    ~BlockedCloseWatch() override;
    BlockedCloseWatch(const BlockedCloseWatch&) = delete;
    BlockedCloseWatch& operator=(const BlockedCloseWatch&) = delete;

    // Never filters the event out: Qt goes on with it as before.
    bool nativeEventFilter(const QByteArray& eventType, void* message, long* result) override;

private:
    std::function<void()> onRequest_;
    bool installed_ = false;
    QList<QPointer<QWidget>> requested_;
};
