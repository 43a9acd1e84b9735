/*
 * Watches the raw X11 events Qt receives for the window manager's WM_DELETE_WINDOW message to a
 * top-level widget while some other window is modal. The two atoms are looked up once per process,
 * on a short-lived connection of the watch's own. The filter is installed only on xcb, and only
 * when that lookup worked. Each blocked window is remembered through a QPointer, so a widget
 * destroyed meanwhile is skipped. The destructor removes the filter and queues a close for every
 * window still alive, which runs in a later pass of the event loop.
 */
#include "blockedclosewatch.h"

#include <xcb/xcb.h>

#include <QApplication>
#include <QWindow>
#include <memory>

namespace {

struct CloseAtoms {
    xcb_atom_t protocols = XCB_ATOM_NONE;
    xcb_atom_t deleteWindow = XCB_ATOM_NONE;
};

// Waits for the server's reply; an error or a missing reply gives XCB_ATOM_NONE, and the
// constructor checks deleteWindow against it.
xcb_atom_t internAtom(xcb_connection_t* connection, const char* name) {
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, uint16_t(qstrlen(name)), name);
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// Atoms are the X server's: a connection of our own to the display Qt uses finds the same ones.
const CloseAtoms& closeAtoms() {
    // Built on first use and kept for the process, so a failed lookup is never retried.
    static const CloseAtoms atoms = [] {
        CloseAtoms found;
        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
        if (!xcb_connection_has_error(connection)) {
            found.protocols = internAtom(connection, "WM_PROTOCOLS");
            found.deleteWindow = internAtom(connection, "WM_DELETE_WINDOW");
        }
        xcb_disconnect(connection);
        return found;
    }();
    return atoms;
}

// The top-level widget whose native window is id.
QWidget* windowOf(xcb_window_t id) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->internalWinId() == WId(id)) return widget;
    }
    return nullptr;
}

}  // namespace

BlockedCloseWatch::BlockedCloseWatch(std::function<void()> onRequest)
    : onRequest_(std::move(onRequest)) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    if (closeAtoms().deleteWindow == XCB_ATOM_NONE) return;
    QCoreApplication::instance()->installNativeEventFilter(this);
    installed_ = true;
}

BlockedCloseWatch::~BlockedCloseWatch() {
    if (installed_) QCoreApplication::instance()->removeNativeEventFilter(this);
    for (const QPointer<QWidget>& window : qAsConst(requested_)) {
        if (window) QMetaObject::invokeMethod(window, &QWidget::close, Qt::QueuedConnection);
    }
}

bool BlockedCloseWatch::nativeEventFilter(const QByteArray& eventType, void* message, long*) {
    if (eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The mask drops the high bit that marks an event sent by another client, so the window
    // manager's sent message still matches.
    if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE) return false;
    const auto* client = static_cast<const xcb_client_message_event_t*>(message);
    const CloseAtoms& atoms = closeAtoms();
    if (client->format != 32 || client->type != atoms.protocols ||
        client->data.data32[0] != atoms.deleteWindow)
        return false;
    // Only a window that a modal window blocks loses its close request.
    const QWindow* modal = QGuiApplication::modalWindow();
    QWidget* window = windowOf(client->window);
    if (!modal || !window || window->windowHandle() == modal) return false;
    // One entry per window, however often it is asked to close.
    if (!requested_.contains(window)) requested_.append(window);
    if (onRequest_) onRequest_();
    return false;
}
