// DebugWidgetForm: the form of the debug page, built in code with the object names, texts,
// ranges and styles of its design. A horizontal splitter holds on the left the frame log tab
// (tbLog), its button row and the error tab (tbError), on the right the SDO command editor and
// the SDO list tab (tbSDO) with its buttons. Texts are translated in the context "DebugWidget".
//
// Threads: GUI thread.
#pragma once

class QCheckBox;
class QComboBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QSplitter;
class QTabWidget;
class QTableView;
class QTextEdit;
class QVBoxLayout;
class QWidget;

class DebugWidgetForm {
public:
    // Builds the widgets on page (which owns them).
    void setupUi(QWidget* page);

    QHBoxLayout* horizontalLayout = nullptr;
    QSplitter* splitter = nullptr;

    QWidget* dataDebugWidget = nullptr;
    QTabWidget* tabWidget = nullptr;
    QWidget* tab = nullptr;
    QTableView* tbLog = nullptr;
    QPushButton* btnExport = nullptr;
    QPushButton* btnClearLog = nullptr;
    QCheckBox* cbxUpdate = nullptr;
    QCheckBox* cbxPdo = nullptr;
    QCheckBox* cbxScroll = nullptr;
    QPushButton* btnClearError = nullptr;
    QTabWidget* tabWidget_2 = nullptr;
    QWidget* tab_2 = nullptr;
    QTableView* tbError = nullptr;

    QWidget* sdoDebugWidget = nullptr;
    QTabWidget* tabWidget11 = nullptr;
    QWidget* d = nullptr;
    QLabel* label = nullptr;
    QComboBox* cbxReadWrite = nullptr;
    QLabel* label_2 = nullptr;
    QComboBox* cbxType = nullptr;
    QLabel* label_5 = nullptr;
    QSpinBox* txtIndex = nullptr;
    QLabel* label_6 = nullptr;
    QSpinBox* txtSubIndex = nullptr;
    QLabel* label_8 = nullptr;
    QGroupBox* groupBox = nullptr;
    QCheckBox* cbxIsHex = nullptr;
    QLineEdit* txtWriteValue = nullptr;
    QLabel* label_7 = nullptr;
    QTextEdit* txtRemark = nullptr;
    QPushButton* btnSend = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnUpdate = nullptr;
    QTabWidget* tabWidget_21 = nullptr;
    QWidget* tabWidget_2Page1 = nullptr;
    QTableView* tbSDO = nullptr;
    QPushButton* btnImportSDO = nullptr;
    QPushButton* btnExportSDO = nullptr;
    QPushButton* btnRemoveSDO = nullptr;
    QPushButton* btnUpMoveSDO = nullptr;
    QPushButton* btnDownMoveSDO = nullptr;
    QPushButton* btnSendSDO = nullptr;
    QPushButton* btnReset = nullptr;
    QPushButton* btnSave = nullptr;
};
