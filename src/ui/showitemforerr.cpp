/*
 * Shows the selected joint's error code in a label whose text colour follows a dynamic property.
 * Refresh reads the local code, flips the property only when the code changes between zero and
 * non-zero, and appends the description from servoErrorTexts.
 */
#include "showitemforerr.h"

#include <QVariant>

#include "appmanagers.h"
#include "revadida.h"
#include "widgetstyle.h"

const QMap<quint16, QString> servoErrorTexts = {
    {0x3210, QStringLiteral("[过压保护]")},     {0x3220, QStringLiteral("[欠压保护]")},
    {0x3230, QStringLiteral("[过载保护]")},     {0x4210, QStringLiteral("[温度过高]")},
    {0x7121, QStringLiteral("[电机堵转]")},     {0x7310, QStringLiteral("[电机超速]")},
    {0x8130, QStringLiteral("[心跳掉线]")},     {0x8500, QStringLiteral("[速度误差过大]")},
    {0x8611, QStringLiteral("[位置误差过大]")},
};

namespace {

const char* const kErrorProperty = "error";

}  // namespace

ShowItemForErr::ShowItemForErr(QWidget* parent) : QLabel(parent), IShowItemInterface(0x603F, 0) {
    setStyleSheet(
        QStringLiteral("QLabel{color:rgb(96,205,255);background:rgba(255,255,255,0);border:0px;}"
                       "QLabel[error='true']{color:rgb(255,0,0);}"
                       "QLabel[error='false']{color:rgb(96,205,255);}"));
}

ShowItemForErr::~ShowItemForErr() { app::unregisterShowItem(this); }

void ShowItemForErr::refresh() {
    uint16_t code = 0;
    revadida_getLocalServoErrorCode(&code);

    const bool isError = code != 0;
    // The style sheet is reapplied only when the property actually changes. A fresh label has no
    // property, which reads as false, so a first code of zero changes nothing.
    if (property(kErrorProperty).toBool() != isError) {
        setProperty(kErrorProperty, isError);
        widgetstyle::reapplyStyleSheet(this);
    }

    QString text = tr("[错误码]:0x") + QString::number(code, 16);
    if (isError) text += servoErrorTexts.value(code, tr("[未知错误]"));
    setText(text);
}

void ShowItemForErr::reset() { setText(QStringLiteral("[错误码]:----")); }
