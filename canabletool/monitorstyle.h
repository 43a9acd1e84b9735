// The bus monitor's look, shared by its program and the tools that lay its window out: its
// resources loaded and its style sheet (":/style.qss") applied, and the size its window opens at.
#pragma once

#include <QSize>

class QApplication;

void applyMonitorStyle(QApplication& app);

inline QSize monitorWindowSize() { return {1680, 622}; }
