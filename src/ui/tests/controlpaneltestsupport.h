// What the control panel tests share: the panel's keys written down once more, on their own, from
// the design of the panel (mode id, key, the editor that holds it, its type and what the editor
// shows when nothing is stored), the page of each mode id, clearing every key of the panel from
// the settings, and reaching the panel's widgets.
#pragma once

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QStringList>
#include <QTest>
#include <vector>

#include "controlmanager.h"
#include "imotorctl.h"
#include "isettings.h"
#include "qttestbench.h"
#include "scriptedmodal.h"

// 'f' float (a rate, limit or time the program plans with), 'd' double (a value that goes to an
// integer object of the joint, kept as typed), 'i' int, 'b' bool (check box), 's' strategy (int:
// the plan group's checked id), '0' int, always 0, without an editor.
struct PanelKey {
    int mode;
    const char* key;
    const char* editor;
    char type;
    const char* shown;  // text of a fresh editor; "1"/"0" checked or not; nullptr: not filled
};

inline const std::vector<PanelKey>& panelKeys() {
    static const std::vector<PanelKey> keys = {
        {0, "PP/TargetPos", "txtPP_pos", 'd', "1000000"},
        {0, "PP/Vel", "txtPP_vel", 'd', "100000"},
        {0, "PP/Acc", "txtPP_accVel", 'd', "100000"},
        {0, "PP/Dec", "txtPP_decVel", 'd', "100000"},
        {0, "PP/IsRelative", "cbxIsRelativePos", 'b', "0"},
        {0, "PP/IdImediately", "cbxIsImmediately", 'b', "1"},

        {1, "LPP/LoopCnt", nullptr, '0', nullptr},
        {1, "LPP/TargetPos", "txtPP_pos", 'd', "1000000"},
        {1, "LPP/Vel", "txtPP_vel", 'd', "100000"},
        {1, "LPP/Acc", "txtPP_accVel", 'd', "100000"},
        {1, "LPP/Dec", "txtPP_decVel", 'd', "100000"},
        {1, "LPP/IsRelative", "cbxIsRelativePos", 'b', "0"},
        {1, "LPP/IdImediately", "cbxIsImmediately", 'b', "1"},
        {1, "LPP/TargetPos2", "txtPP_pos_2", 'd', "2000000"},
        {1, "LPP/Acc2", "txtPP_accVel_2", 'd', "100000"},
        {1, "LPP/Dec2", "txtPP_decVel_2", 'd', "100000"},
        {1, "LPP/Vel2", "txtPP_vel_2", 'd', "100000"},

        {2, "PV/TargetVel", "txtPV_vel", 'd', "100000"},
        {2, "PV/Acc", "txtPV_acc", 'd', "100000"},
        {2, "PV/Dec", "txtPV_dec", 'd', "100000"},

        {3, "LPV/TargetVel", "txtPV_vel", 'd', "100000"},
        {3, "LPV/Acc", "txtPV_acc", 'd', "100000"},
        {3, "LPV/Dec", "txtPV_dec", 'd', "100000"},
        {3, "LPV/TargetVel2", "txtPV_vel_2", 'd', "200000"},
        {3, "LPV/Acc2", "txtPV_acc_2", 'd', "100000"},
        {3, "LPV/Dec2", "txtPV_dec_2", 'd', "100000"},
        {3, "LPV/Delay", "txtPV_WaitTime", 'f', "5.00"},

        {4, "PT/TargetTor", "txtPT_torque", 'd', "200"},
        {4, "PT/Slope", "txtPT_slope", 'd', "50"},

        {5, "IP/Stragety", "ipPlanGroup", 's', nullptr},
        {5, "IP/TargetPos", "txtIP_pos", 'd', "1000000"},
        {5, "IP/Itpv", "txtIP_ipv", 'i', "1"},
        {5, "IP/Vel", "txtIP_vel", 'f', "100000"},
        {5, "IP/Acc", "txtIP_accVel", 'f', "100000"},
        {5, "IP/Dec", "txtIP_decVel", 'f', "100000"},
        {5, "IP/IsSync", "cbxIP_sync", 'b', "0"},
        {5, "IP/HZ", "txtIP_hz", 'f', "1"},
        {5, "IP/FZ", "txtIP_fz", 'd', "65536"},

        {6, "CSP/Stragety", "cspPlanGroup", 's', nullptr},
        {6, "CSP/TargetPos", "txtSPP_pos", 'd', "1000000"},
        {6, "CSP/Itpv", "txtSPP_ipv", 'i', "1"},
        {6, "CSP/Vel", "txtSPP_vel", 'f', "100000"},
        {6, "CSP/Acc", "txtSPP_accVel", 'f', "100000"},
        {6, "CSP/Dec", "txtSPP_decVel", 'f', "100000"},
        {6, "CSP/IsSync", "cbxSPP_sync", 'b', "0"},
        {6, "CSP/HZ", "txtSPP_hz", 'f', "1"},
        {6, "CSP/FZ", "txtSPP_fz", 'd', "65536"},

        {7, "CSV/TargetVel", "txtSPV_vel", 'd', "100000"},
        {7, "CSV/Itpv", "txtSPV_ipv", 'i', "1"},
        {7, "CSV/Acc", "txtSPV_accVel", 'f', "100000"},
        {7, "CSV/Dec", "txtSPV_decVel", 'f', "100000"},
        {7, "CSV/IsSync", "cbxSPV_sync", 'b', "0"},

        {8, "CST/TargetTor", "txtSPT_torque", 'd', "200"},
        {8, "CST/Itpv", "txtSPT_itpv", 'i', "1"},
        {8, "CST/Slope", "txtSPT_slope", 'f', "50"},
        {8, "CST/IsSync", "cbxSPT_sync", 'b', "0"},

        {9, "MIT/Itpv", "txtTP_ipv", 'i', "1"},
        {9, "MIT/TargetPos", "txtTP_pos", 'f', "3.141"},
        {9, "MIT/Vel", "txtTP_vel", 'f', "3.141"},
        {9, "MIT/Acc", "txtTP_acc", 'f', "3.141"},
        {9, "MIT/Dec", "txtTP_Dec", 'f', "3.141"},
        {9, "MIT/Tor", "txtTP_cur", 'f', "0.000"},
        {9, "MIT/KP", "txtTP_kp", 'f', "0"},
        {9, "MIT/KD", "txtTP_kd", 'f', "0"},

        {10, "LMIT/Delay", "txtTP_LoopTime", 'f', "5"},
        {10, "LMIT/Itpv", "txtTP_ipv", 'i', "1"},
        {10, "LMIT/TargetPos", "txtTP_pos", 'f', "3.141"},
        {10, "LMIT/Vel", "txtTP_vel", 'f', "3.141"},
        {10, "LMIT/Acc", "txtTP_acc", 'f', "3.141"},
        {10, "LMIT/Dec", "txtTP_Dec", 'f', "3.141"},
        {10, "LMIT/Tor", "txtTP_cur", 'f', "0.000"},
        {10, "LMIT/KP", "txtTP_kp", 'f', "0"},
        {10, "LMIT/KD", "txtTP_kd", 'f', "0"},
        {10, "LMIT/TargetPos2", "txtTP_pos_2", 'f', "3.141"},
        {10, "LMIT/Vel2", "txtTP_vel_2", 'f', "3.141"},
        {10, "LMIT/Acc2", "txtTP_acc_2", 'f', "3.141"},
        {10, "LMIT/Dec2", "txtTP_Dec_2", 'f', "3.141"},
        {10, "LMIT/Tor2", "txtTP_cur_2", 'f', "0.000"},
        {10, "LMIT/KP2", "txtTP_kp_2", 'f', "0"},
        {10, "LMIT/KD2", "txtTP_kd_2", 'f', "0"},
    };
    return keys;
}

// The panel's own keys for its loop boxes.
inline const QStringList kLoopKeys = {"PP/IsLoop", "PV/isLoop", "MIT?isLoop"};

struct ModePage {
    int page;
    const char* loopBox;  // checked for this mode id; nullptr: none, or left clear
};

// The page showing each mode id 0..10 and the loop box that selects it.
inline ModePage pageOf(int mode) {
    static const ModePage pages[] = {{0, nullptr},     {0, "cbxPPLoop"},   {1, nullptr},
                                     {1, "cbxPVLoop"}, {2, nullptr},       {3, nullptr},
                                     {4, nullptr},     {5, nullptr},       {6, nullptr},
                                     {7, nullptr},     {7, "cbxTPFixLoop"}};
    return pages[mode];
}

inline const char* loopBoxOfPage(int page) {
    return page == 0 ? "cbxPPLoop" : page == 1 ? "cbxPVLoop" : page == 7 ? "cbxTPFixLoop" : nullptr;
}

inline QStringList keysOf(int mode) {
    QStringList keys;
    for (const PanelKey& k : panelKeys()) {
        if (k.mode == mode) keys << QLatin1String(k.key);
    }
    keys.sort();
    return keys;
}

inline ISettings* settings() { return ControlManager::getInstance().getSettings(); }
inline IMotorCtl* motorCtl() { return ControlManager::getInstance().getMotorCtl(); }

// Nothing of the panel's stored (it fills with its defaults), no box recorded.
inline void freshStart() {
    for (const PanelKey& k : panelKeys()) settings()->remove(QLatin1String(k.key));
    for (const QString& key : kLoopKeys) settings()->remove(key);
    scriptedModal().clear();
}

template <class W>
W* widget(const QObject& panel, const char* name) {
    W* w = panel.findChild<W*>(QLatin1String(name));
    if (!w) qFatal("no %s", name);
    return w;
}

inline QLineEdit* edit(const QObject& panel, const char* name) {
    return widget<QLineEdit>(panel, name);
}

// Shows page of the panel through its combo box, as the user chooses it.
inline void choosePage(const QObject& panel, int page) {
    widget<QComboBox>(panel, "cbxMode")->setCurrentIndex(page);
}

inline QString buttonText(const QObject& panel, const char* name) {
    return widget<QAbstractButton>(panel, name)->text();
}
