// ModelForSDODebug: the debug page's list of prepared SDO commands, one row per SDOData, in six
// columns: mode, type, index, sub-index, value text and remark (see the cell table in the .cpp).
// The page's view turns the first four into texts with its delegates. Lists are kept in INI
// files, all keys under the group "Info" ("Info/SDO_CmdCount", "Info/CMD<n>\SDO_Mode" ...); the
// list loads "<program dir>/DefaultSDOConfig.ini" when it is created.
//
// One instance per process (Singleton), created on first use and gone at process exit. Sending
// goes through ISDOManager::execute, synchronous on the caller's thread; results are dropped (the
// answers show in the frame logs).
//
// Threads: GUI thread.
#pragma once

#include <QStandardItemModel>

#include "sdodata.h"
#include "singleton.h"

class ModelForSDODebug : public QStandardItemModel, public Singleton<ModelForSDODebug> {
    Q_OBJECT
public:
    enum Column { Mode, Type, Index, SubIndex, WriteValue, Remark, ColumnCount };
    // Column WriteValue also holds the hexadecimal flag and the value text as typed.
    static constexpr int IsHexRole = Qt::UserRole;
    static constexpr int WriteValueRole = Qt::UserRole + 1;
    // A list file announcing more commands than this is not loaded.
    static constexpr int kMaxCommands = 10000;

    explicit ModelForSDODebug(QObject* parent = nullptr);

    // row must be a row of the list.
    SDOData sdoData(int row) const;
    // row from 0 to the row count (the end).
    void insertSdo(int row, const SDOData& command);
    void appendSdo(const SDOData& command);
    // A row outside the list changes nothing.
    void updateSdo(int row, const SDOData& command);
    void removeSdo(int row);
    // False, changing nothing, when the row cannot move.
    bool moveUp(int row);
    bool moveDown(int row);

    void sendSdo(int row);
    void sendAll();

    // Replaces the list by the file's commands; a file that is missing or holds none gives an
    // empty list. A file announcing more than kMaxCommands is refused with a warning and the
    // list stays as it is.
    void loadSdoConfig(const QString& file);
    // Writes the list; keys of the file that are not written again stay.
    void saveSdoConfig(const QString& file);
};
