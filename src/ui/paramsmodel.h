// ParamsModel: the one table model of the three parameter pages - a row per object-dictionary
// parameter of the selected joint (the fixed table of buildDictionary), in eight columns: index,
// subindex, name, current value, new value, description, default set 1, default set 2. It reads
// every parameter from the joint, writes the rows whose new value differs from the current one
// (after the user's confirmation), reads each written value back and reports what failed; and it
// keeps the user's custom list of parameters with its two default sets in
// "<base directory>/config/custom_paras.ini".
//
// One instance, Singleton<ParamsModel>::getInstance(), created on first use after
// ControlManager::init. The base directory is the program's directory; tests point models
// created afterwards at another one with setBaseDirectory.
//
// Threads: GUI thread. Every parameter access is a blocking call of the joint library (100 ms
// time-out) made on that thread; a full read runs behind a modal, cancellable progress display.
#pragma once

#include <QList>
#include <QMap>
#include <QSettings>
#include <QStandardItemModel>

#include "dictindex.h"
#include "paradata.h"
#include "singleton.h"

class ParamsModel : public QStandardItemModel, public Singleton<ParamsModel> {
    Q_OBJECT
public:
    enum Column {
        IndexColumn,
        SubIndexColumn,
        NameColumn,
        CurrentColumn,
        NewValueColumn,
        DescriptionColumn,
        Default1Column,
        Default2Column,
        ColumnCount
    };

    // The text that stands where no value could be read.
    static const QString kNoValue;

    explicit ParamsModel(QObject* parent = nullptr);
    ~ParamsModel() override;

    // The directory under which models constructed from now on keep "config/custom_paras.ini";
    // empty: the program's directory.
    static void setBaseDirectory(const QString& directory);

    // {0, 0} when the row does not exist.
    DictIndex dictIndex(int row) const;
    // -1 when no row has the key.
    int rowOf(const DictIndex& key) const;
    // The record of a key; nullptr when there is none.
    const ParaData* para(const DictIndex& key) const;

    void readAllParams();
    void writeChangedParams();
    void applyDefaults1();
    void applyDefaults2();

    // The custom list.
    void saveCustomParas(QSettings* settings);
    // Replaces the list by the one in settings, unless settings holds a list that cannot be
    // right (a count below 0 or above kMaxCustomParas, an index above 0xFFFF, a subindex above
    // 0xFF, a number that does not parse, an unreadable file): then a message says so and the
    // list stays as it was. False in that case.
    bool loadCustomParas(QSettings* settings);
    void addCustomPara(const DictIndex& key);
    void removeCustomPara(const DictIndex& key);
    bool containsCustomPara(const DictIndex& key) const;
    QList<DictIndex> getCustomParas() const { return customParas; }
    void importCustomParas();
    void exportCustomParas();

    static constexpr int kMaxCustomParas = 100000;

public slots:
    void updateParas();

signals:
    void customParaUpdate();

private:
    // A warning box titled "提示" with the text.
    static void warn(const QString& text);
    // Fills paras with the fixed parameter table.
    void buildDictionary();
    void addPara(const DictIndex& key, const QString& name, ParaData::Getter getter,
                 ParaData::Setter setter, const QVariant& prototype);
    // The device is Connected and the selected joint answers its node-state request.
    bool linkReady() const;
    // Every row's current value "--".
    void showNoValues();
    // Puts the record's current value into columns 3 and 4.
    void showCurrent(int row, const QVariant& value);
    void setRowEnabled(int row, bool enabled);
    void applyDefaults(int column);
    // The defaults watcher: an edit of column 6 or 7 becomes the record's default set.
    void onDataChanged(const QModelIndex& topLeft);
    void saveCustomList() { saveCustomParas(customSettings); }

    QMap<DictIndex, ParaData> paras;
    QMap<DictIndex, int> rows;  // the row of each key; rows never change after construction
    QSettings* customSettings = nullptr;
    QList<DictIndex> customParas;
};
