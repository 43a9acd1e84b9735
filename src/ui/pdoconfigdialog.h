// PDOConfigDialog: the PDO configuration dialog of the Custom and Listen working modes: the
// editors of PDO 0 to 3 side by side. It shows only what the user entered since it was made
// (never the configuration read back), and keeps it from one opening to the next. The plot page
// makes a fresh one on each change into Custom or Listen and runs it modally.
//
// Threads: GUI thread.
#pragma once

#include <QDialog>
#include <array>

class PDOConfigItem;

class PDOConfigDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kPdoCount = 4;

    explicit PDOConfigDialog(QWidget* parent = nullptr);

    PDOConfigItem* item(int pdoNumber) const { return items_.at(size_t(pdoNumber)); }

private:
    std::array<PDOConfigItem*, kPdoCount> items_{};
};
