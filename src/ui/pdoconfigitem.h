// PDOConfigItem: the editor of one PDO (0 to 3) in the PDO configuration dialog: its table of
// mapped objects (index, subindex and value type chosen from combo boxes), add and remove
// buttons, and the enable box. Checking the box hands the table to the PDO manager (addPDO),
// which checks the size (1 to 8 bytes), sets the PDO up and announces the new configuration; a
// refused table leaves the box unchecked with a warning. Unchecking removes the PDO. Rows can be
// added only while the box is unchecked; edits of an enabled PDO take effect when it is next
// enabled. A reload of the PDO configuration (pdoInitialized) unchecks the box without a call.
//
// Threads: GUI thread; addPDO and removePDO block it for their transfers.
#pragma once

#include <QList>
#include <QWidget>

class PDOConfigItemModel;
class QCheckBox;
class QGroupBox;
class QPushButton;
class QTableView;

// The object indexes the index column offers, ascending.
const QList<unsigned int>& pdoIndexList();

class PDOConfigItem : public QWidget {
    Q_OBJECT
public:
    explicit PDOConfigItem(int pdoNumber, QWidget* parent = nullptr);
    ~PDOConfigItem() override;

    int pdoNumber() const { return pdoNumber_; }
    PDOConfigItemModel* model() const { return model_; }

private slots:
    void on_btnAdd_clicked();
    void on_btnRemove_clicked();
    void on_cbxEnable_toggled(bool checked);
    void clearAll();

private:
    struct Form;
    Form* ui_;
    const int pdoNumber_;
    PDOConfigItemModel* model_;
};
