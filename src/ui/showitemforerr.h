// ShowItemForErr: the menu bar's label of the selected joint's error code (0x603F), as a
// hexadecimal number with a short description, red while the code is not 0 (dynamic property
// "error", which the label's own style sheet tests). A display item: IShowItemManager refreshes
// it every 300 ms while the device is Connected and resets it otherwise; the code is the master's
// local copy, kept current by received PDOs, so a refresh sends nothing.
//
// The menu bar creates it and registers it; it takes itself off the refresh list when it goes.
//
// Threads: GUI thread.
#pragma once

#include <QLabel>
#include <QMap>

#include "ishowiteminterface.h"

// Description of each error code the joints report; not translated.
extern const QMap<quint16, QString> servoErrorTexts;

class ShowItemForErr : public QLabel, public IShowItemInterface {
    Q_OBJECT
public:
    explicit ShowItemForErr(QWidget* parent = nullptr);
    ~ShowItemForErr() override;

    // "[错误码]:0x<code>" and, for a code other than 0, its description; re-applies the style
    // sheet only when the code turns from 0 to not 0 or back.
    void refresh() override;
    // "[错误码]:----", keeping the colour of the last refresh.
    void reset() override;
};
