// Where the named widgets of a window are, so that a script operating a program through X input
// knows where to click: the end-to-end tests, scripts/run and the benchmark run a map program
// (vk_uimap_tool for VarkonCanOpenTool, vk_uimap_monitor for VarkonCanableTool) on the same X
// server as the program, which builds the program's windows the way its main does, at the size
// the program's window has on the screen (its argument WIDTHxHEIGHT: without a window manager a
// window's size follows what it shows), in the state the scripts click it (vk_uimap_tool: the
// main window connected to a joint), and prints one line per visible named widget:
// "<label> <objectName> <x> <y>", the widget's centre in pixels from the window's top-left
// corner. The script adds the program window's position. Pages of a window that are not shown at
// first are printed under labels of their own.
//
// Threads: GUI thread of the map program.
#pragma once

#include <QSize>
#include <QString>

class QWidget;

namespace uimap {

// The size given as the program's one argument "WIDTHxHEIGHT"; invalid when there is none.
QSize sizeArgument(int argc, char** argv);
// Shows window, at size when it is valid, and waits until the X server has shown it at its final
// size.
void show(QWidget& window, const QSize& size);
// Prints the visible named widgets inside part (the window itself or a page of it) under the
// label, their places taken from the window's corner.
void print(const QWidget& part, const QString& label, const QWidget& window);

}  // namespace uimap
