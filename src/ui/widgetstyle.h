// What the program's widgets share for their style sheets: re-applying a sheet after a dynamic
// property that its rules test has changed ("selected", "isConnected", "error"), and painting a
// plain QWidget subclass's style-sheet background and border, which QWidget itself does not.
//
// Threads: GUI thread.
#pragma once

class QWidget;

namespace widgetstyle {

// Sets an empty style sheet on widget and then its own text again, so that the rules are
// evaluated anew for it and its children.
void reapplyStyleSheet(QWidget* widget);

// For paintEvent: a style option initialised from widget, a painter on it, the style's
// primitive of a plain widget.
void paintBackground(QWidget* widget);

}  // namespace widgetstyle
