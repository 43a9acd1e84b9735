// ModelForError: the debug page's error table - the SDO abort frames, sent or received, without
// a row limit until it is cleared.
//
// The joint library's probes (uploads of an index of the reserved range 0xC000 to 0xFFFF, which
// no device has) are aborted by every joint, and those aborts look like a joint's refusal of a
// request. Their rows are drawn in grey with kProbeNote as every cell's tooltip (the data cell's
// with the whole data below it). The frame alone tells: a received abort of eight bytes on
// 0x581..0x5FF naming such an index, so the probes of another program on the bus are told apart
// as well as this program's own.
//
// Threads: GUI thread.
#pragma once

#include <QtGlobal>

#include "imodelfordebug.h"

class ModelForError : public IModelForDebug {
    Q_OBJECT
public:
    static constexpr const char* kProbeNote = QT_TRANSLATE_NOOP(
        "ModelForError", "通信库的探测请求，电机以中止应答（正常现象），不是电机拒绝请求");

    explicit ModelForError(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    void clearRows() override;

protected:
    void timerEvent(QTimerEvent* event) override;
};
