// ParamsPageForm: the form of the three parameter pages, built in code with the object names,
// texts, sizes and styles of their designs: one tab holding the parameter view, and below it the
// row of buttons (refresh, write, store; the custom page adds the two default sets, import and
// export). Texts are translated in the context of the page's class name.
//
// Threads: GUI thread.
#pragma once

class QHBoxLayout;
class QPushButton;
class QTabWidget;
class QVBoxLayout;
class QWidget;
class ParamsView;

class ParamsPageForm {
public:
    enum class Kind { All, Basic, Custom };

    // Builds the widgets on page (which owns them).
    void setupUi(QWidget* page, Kind kind);

    QVBoxLayout* verticalLayout = nullptr;
    QTabWidget* tabWidget = nullptr;
    QWidget* tab = nullptr;
    QVBoxLayout* tabLayout = nullptr;
    ParamsView* tableView = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QPushButton* btnUpdate = nullptr;
    QPushButton* btnWrite = nullptr;
    QPushButton* btnSave = nullptr;
    // The custom page only.
    QPushButton* btnParas1 = nullptr;
    QPushButton* btnParas2 = nullptr;
    QPushButton* btnImport = nullptr;
    QPushButton* btnExport = nullptr;
};
