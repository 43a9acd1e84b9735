// AdminWidgetForm: the form of the administrator page, built in code with the object names and
// texts of its design: four group boxes stacked - encoder alignment and zero point up to
// firmware V141 (two grids, label over field over button), encoder alignment from V142, the
// production date code, and the parameter verification with its 20-row table. Texts are
// translated in the context "AdminWidget".
//
// Threads: GUI thread.
#pragma once

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QVBoxLayout;
class QWidget;

class AdminWidgetForm {
public:
    // Builds the widgets on page (which owns them).
    void setupUi(QWidget* page);

    QVBoxLayout* verticalLayout = nullptr;

    QGroupBox* groupBox = nullptr;
    QLineEdit* txtFirst = nullptr;
    QPushButton* btnRead = nullptr;
    QLineEdit* txtSecond = nullptr;
    QLineEdit* txtOffset = nullptr;
    QPushButton* btnWrite = nullptr;
    QLineEdit* txtROffset = nullptr;
    QPushButton* btnReadOffset = nullptr;
    QLineEdit* txtPrePos = nullptr;
    QPushButton* btnRecord = nullptr;
    QLineEdit* txtAfterPos = nullptr;
    QPushButton* btnResetOriginalPoint = nullptr;
    QLineEdit* txtCalcu = nullptr;
    QLineEdit* txt6Offset = nullptr;
    QPushButton* btnRead607c = nullptr;

    QGroupBox* groupBox_3 = nullptr;
    QPushButton* btnAlign = nullptr;
    QPushButton* btnReadAlignRes = nullptr;
    QLineEdit* txtReadAlignRes = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnClear = nullptr;
    QLabel* label_9 = nullptr;

    QGroupBox* groupBox_2 = nullptr;
    QLineEdit* txtCurDate = nullptr;
    QPushButton* btnWriteDate = nullptr;
    QLineEdit* txtReadDate = nullptr;
    QPushButton* btnReadDate = nullptr;

    QGroupBox* groupBox_4 = nullptr;
    QPushButton* btnVertifyParam = nullptr;
    QLabel* lbVersion = nullptr;
    QTableWidget* tableWidget = nullptr;
};
