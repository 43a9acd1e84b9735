/*
 * Describes each control-mode page of the control panel as a Page holding a Field list, built once
 * into a static table. It moves values between a page's widgets and parameter maps or settings. A
 * Field names its widget by object name and gives the settings keys for the plain and the looping
 * mode, a value type, a default, a display format and a place on the page. readParams reads a
 * page's widgets into a map under the chosen mode's keys and lets modeinputs::accepts judge it;
 * fillFields writes stored values back into the widgets.
 */
#include "modeparamfields.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QLineEdit>
#include <QSpinBox>

#include "ictlmode.h"
#include "isettings.h"
#include "modeinputs.h"
#include "paramconversion.h"
#include "sharedtables.h"
#include "tarvo_log.h"

namespace modeparams {

namespace {

// Translation context passed to QCoreApplication::translate for labels and messages.
const char* const kContext = "ControlWidget";

using V = ValueType;
using P = Place;

// Editors of a plan page (interpolated or cyclic synchronous position), which share layout,
// types, defaults and formats.
struct PlanNames {
    // Object names of a plan page's editors, in the order planFields uses them.
    const char *pos, *ipv, *vel, *acc, *dec, *sync, *hz, *fz;
};
struct PlanKeys {
    // Settings keys in the same order; the key names are used as they stand.
    const QString *stragety, *targetPos, *itpv, *vel, *acc, *dec, *isSync, *hz, *fz;
};

// The first field is the strategy button group, named after the group, with no label and no place.
// Every field here has only a plain-mode key (keyLoop is null), so these pages are read the same
// whether or not looping is asked for. Frequency and amplitude use 'g' with six significant digits
// and sit at the right.
std::vector<Field> planFields(const char* group, const PlanNames& n, const PlanKeys& k) {
    return {
        {group, "", nullptr, k.stragety, nullptr, V::Strategy, 0, 'f', 0, P::None},
        {n.pos, "目标位置", nullptr, k.targetPos, nullptr, V::Double, 1000000, 'f', 0, P::Row},
        {n.ipv, "插补时间段值", "ms", k.itpv, nullptr, V::Int, 1, 'f', 0, P::Row},
        {n.vel, "速度", nullptr, k.vel, nullptr, V::Float, 100000, 'f', 0, P::Row},
        {n.acc, "加速度", nullptr, k.acc, nullptr, V::Float, 100000, 'f', 0, P::Row},
        {n.dec, "减速度", nullptr, k.dec, nullptr, V::Float, 100000, 'f', 0, P::Row},
        {n.sync, "同步", nullptr, k.isSync, nullptr, V::Bool, 0, 'f', 0, P::Row},
        {n.hz, "频率", "hz", k.hz, nullptr, V::Float, 1, 'g', 6, P::Right},
        {n.fz, "幅值", nullptr, k.fz, nullptr, V::Double, 65536, 'g', 6, P::Right},
    };
}

// The push order sets the page index used by pageOfMode and modeOfPage; it does not follow the
// object names, since page_4 is eighth. Pages with a looping mode name their loop box, its label
// and its settings key; pages without one give null for these and -1 as modeLoop.
std::vector<Page> buildPages() {
    using namespace Keys;
    std::vector<Page> pages;
    pages.push_back(
        {"page",
         "轮廓位置模式",
         "cbxPPLoop",
         "往复运动",
         &Panel::PPIsLoop,
         ICtlMode::PP,
         ICtlMode::LoopPP,
         nullptr,
         {nullptr, nullptr},
         {
             {"txtPP_pos", "目标位置：", nullptr, &PP::TargetPos, &LPP::TargetPos, V::Double,
              1000000, 'f', 0, P::Row},
             {"txtPP_accVel", "加速度：", nullptr, &PP::Acc, &LPP::Acc, V::Double, 100000, 'f', 0,
              P::Row},
             {"txtPP_decVel", "减速度：", nullptr, &PP::Dec, &LPP::Dec, V::Double, 100000, 'f', 0,
              P::Row},
             {"txtPP_vel", "速度：", nullptr, &PP::Vel, &LPP::Vel, V::Double, 100000, 'f', 0,
              P::Row},
             {"cbxIsRelativePos", "相对位置", nullptr, &PP::IsRelative, &LPP::IsRelative, V::Bool,
              0, 'f', 0, P::Row},
             {"cbxIsImmediately", "立即更新", nullptr, &PP::IdImediately, &LPP::IdImediately,
              V::Bool, 1, 'f', 0, P::Row},
             {"txtPP_pos_2", "目标位置：", nullptr, nullptr, &LPP::TargetPos2, V::Double, 2000000,
              'f', 0, P::Beside},
             {"txtPP_accVel_2", "加速度：", nullptr, nullptr, &LPP::Acc2, V::Double, 100000, 'f', 0,
              P::Beside},
             {"txtPP_decVel_2", "减速度：", nullptr, nullptr, &LPP::Dec2, V::Double, 100000, 'f', 0,
              P::Beside},
             {"txtPP_vel_2", "速度：", nullptr, nullptr, &LPP::Vel2, V::Double, 100000, 'f', 0,
              P::Beside},
             // The panel runs the looping mode without end.
             {nullptr, "", nullptr, nullptr, &LPP::LoopCnt, V::LoopCount, 0, 'f', 0, P::None},
         }});
    // The second targets and the wait time have only a looping key, so they are read only when
    // looping.
    pages.push_back({"page_2",
                     "轮廓速度模式",
                     "cbxPVLoop",
                     "往复运动\n等待时间",
                     &Panel::PVIsLoop,
                     ICtlMode::PV,
                     ICtlMode::LoopPV,
                     nullptr,
                     {nullptr, nullptr},
                     {
                         {"txtPV_vel", "目标速度：", nullptr, &PV::TargetVel, &LPV::TargetVel,
                          V::Double, 100000, 'f', 0, P::Row},
                         {"txtPV_acc", "加速度：", nullptr, &PV::Acc, &LPV::Acc, V::Double, 100000,
                          'f', 0, P::Row},
                         {"txtPV_dec", "减速度：", nullptr, &PV::Dec, &LPV::Dec, V::Double, 100000,
                          'f', 0, P::Row},
                         {"txtPV_vel_2", "目标速度：", nullptr, nullptr, &LPV::TargetVel2,
                          V::Double, 200000, 'f', 0, P::Beside},
                         {"txtPV_acc_2", "加速度：", nullptr, nullptr, &LPV::Acc2, V::Double,
                          100000, 'f', 0, P::Beside},
                         {"txtPV_dec_2", "减速度：", nullptr, nullptr, &LPV::Dec2, V::Double,
                          100000, 'f', 0, P::Beside},
                         {"txtPV_WaitTime", "往复运动\n等待时间", "s", nullptr, &LPV::Delay,
                          V::Float, 5, 'f', 2, P::Top},
                     }});
    // No looping mode: modeLoop -1 and no loop box.
    pages.push_back({"page_3",
                     "轮廓力矩模式",
                     nullptr,
                     nullptr,
                     nullptr,
                     ICtlMode::PT,
                     -1,
                     nullptr,
                     {nullptr, nullptr},
                     {
                         {"txtPT_torque", "目标力矩：", "‰", &PT::TargetTor, nullptr, V::Double,
                          200, 'f', 0, P::Row},
                         {"txtPT_slope", "力矩斜率：", "‰/s", &PT::Slope, nullptr, V::Double, 50,
                          'f', 0, P::Row},
                     }});
    // Plan pages also name their strategy group and its two radio buttons.
    pages.push_back({"page_5",
                     "插补位置模式",
                     nullptr,
                     nullptr,
                     nullptr,
                     ICtlMode::IP,
                     -1,
                     "ipPlanGroup",
                     {"rbtnT", "rbtnSin"},
                     planFields("ipPlanGroup",
                                {"txtIP_pos", "txtIP_ipv", "txtIP_vel", "txtIP_accVel",
                                 "txtIP_decVel", "cbxIP_sync", "txtIP_hz", "txtIP_fz"},
                                {&IP::Stragety, &IP::TargetPos, &IP::Itpv, &IP::Vel, &IP::Acc,
                                 &IP::Dec, &IP::IsSync, &IP::HZ, &IP::FZ})});
    pages.push_back({"page_6",
                     "同步位置模式",
                     nullptr,
                     nullptr,
                     nullptr,
                     ICtlMode::CSP,
                     -1,
                     "cspPlanGroup",
                     {"rbtnSPP_T", "rbtnSPP_Sin"},
                     planFields("cspPlanGroup",
                                {"txtSPP_pos", "txtSPP_ipv", "txtSPP_vel", "txtSPP_accVel",
                                 "txtSPP_decVel", "cbxSPP_sync", "txtSPP_hz", "txtSPP_fz"},
                                {&CSP::Stragety, &CSP::TargetPos, &CSP::Itpv, &CSP::Vel, &CSP::Acc,
                                 &CSP::Dec, &CSP::IsSync, &CSP::HZ, &CSP::FZ})});
    // Plain-mode keys only; the interpolation period is an Int field.
    pages.push_back(
        {"page_7",
         "同步速度模式",
         nullptr,
         nullptr,
         nullptr,
         ICtlMode::CSV,
         -1,
         nullptr,
         {nullptr, nullptr},
         {
             {"txtSPV_vel", "目标速度", nullptr, &CSV::TargetVel, nullptr, V::Double, 100000, 'f',
              0, P::Row},
             {"txtSPV_ipv", "插补时间段值", "ms", &CSV::Itpv, nullptr, V::Int, 1, 'f', 0, P::Row},
             {"txtSPV_accVel", "加速度", nullptr, &CSV::Acc, nullptr, V::Float, 100000, 'f', 0,
              P::Row},
             {"txtSPV_decVel", "减速度", nullptr, &CSV::Dec, nullptr, V::Float, 100000, 'f', 0,
              P::Row},
             {"cbxSPV_sync", "同步", nullptr, &CSV::IsSync, nullptr, V::Bool, 0, 'f', 0, P::Row},
         }});
    // Like the synchronous velocity page, with torque in per mille and a float slope.
    pages.push_back(
        {"page_8",
         "同步力矩模式",
         nullptr,
         nullptr,
         nullptr,
         ICtlMode::CST,
         -1,
         nullptr,
         {nullptr, nullptr},
         {
             {"txtSPT_torque", "目标力矩", "‰", &CST::TargetTor, nullptr, V::Double, 200, 'f', 0,
              P::Row},
             {"txtSPT_itpv", "插补时间段值", "ms", &CST::Itpv, nullptr, V::Int, 1, 'f', 0, P::Row},
             {"txtSPT_slope", "力矩斜率", "‰/s", &CST::Slope, nullptr, V::Float, 50, 'f', 0,
              P::Row},
             {"cbxSPT_sync", "同步", nullptr, &CST::IsSync, nullptr, V::Bool, 0, 'f', 0, P::Row},
         }});
    // Angles default to 3.141 with three decimals, while torque, Kp and Kd default to 0. The _2
    // fields and the wait time are looping-only.
    pages.push_back(
        {"page_4",
         "力矩位置混合模式",
         "cbxTPFixLoop",
         "往复运动\n等待时间",
         &Panel::MITIsLoop,
         ICtlMode::MIT,
         ICtlMode::LoopMIT,
         nullptr,
         {nullptr, nullptr},
         {
             {"txtTP_ipv", "插补时间段值", "ms", &MIT::Itpv, &LMIT::Itpv, V::Int, 1, 'f', 0,
              P::Row},
             {"txtTP_pos", "目标位置", "rad", &MIT::TargetPos, &LMIT::TargetPos, V::Float, 3.141,
              'f', 3, P::Row},
             {"txtTP_vel", "速度", "rad/s", &MIT::Vel, &LMIT::Vel, V::Float, 3.141, 'f', 3, P::Row},
             {"txtTP_acc", "加速度", "rad/s²", &MIT::Acc, &LMIT::Acc, V::Float, 3.141, 'f', 3,
              P::Row},
             {"txtTP_Dec", "减速度", "rad/s²", &MIT::Dec, &LMIT::Dec, V::Float, 3.141, 'f', 3,
              P::Row},
             {"txtTP_cur", "前馈力矩", "nm", &MIT::Tor, &LMIT::Tor, V::Float, 0, 'f', 3, P::Row},
             {"txtTP_kp", "Kp", nullptr, &MIT::KP, &LMIT::KP, V::Float, 0, 'f', 0, P::Row},
             {"txtTP_kd", "Kd", nullptr, &MIT::KD, &LMIT::KD, V::Float, 0, 'f', 0, P::Row},
             {"txtTP_pos_2", "目标位置", nullptr, nullptr, &LMIT::TargetPos2, V::Float, 3.141, 'f',
              3, P::Beside},
             {"txtTP_vel_2", "速度", nullptr, nullptr, &LMIT::Vel2, V::Float, 3.141, 'f', 3,
              P::Beside},
             {"txtTP_acc_2", "加速度", nullptr, nullptr, &LMIT::Acc2, V::Float, 3.141, 'f', 3,
              P::Beside},
             {"txtTP_Dec_2", "减速度", nullptr, nullptr, &LMIT::Dec2, V::Float, 3.141, 'f', 3,
              P::Beside},
             {"txtTP_cur_2", "前馈力矩", nullptr, nullptr, &LMIT::Tor2, V::Float, 0, 'f', 3,
              P::Beside},
             {"txtTP_kp_2", "Kp", nullptr, nullptr, &LMIT::KP2, V::Float, 0, 'f', 0, P::Beside},
             {"txtTP_kd_2", "Kd", nullptr, nullptr, &LMIT::KD2, V::Float, 0, 'f', 0, P::Beside},
             {"txtTP_LoopTime", "往复运动\n等待时间", "s", nullptr, &LMIT::Delay, V::Float, 5, 'f',
              0, P::Top},
         }});
    return pages;
}

// The label as a message names the field: without its colon and line break.
QString fieldName(const Field& field) {
    QString name = QCoreApplication::translate(kContext, field.label);
    name.remove(QChar(0xFF1A)).replace(QLatin1Char('\n'), QString());
    return name;
}

template <class W>
W* widgetOf(const QObject& root, const Field& field) {
    // A field without a widget name finds nothing; findChild searches all of root's descendants by
    // type and object name.
    return field.widget ? root.findChild<W*>(QLatin1String(field.widget)) : nullptr;
}

// Logs the missing widget and sets the user message; it always returns false so that callers can
// return its result directly.
bool missing(const Field& field, QString* problem) {
    LOG_Helper("app", tarvo::LogLevel::ERROR, __FILE__, __LINE__).getSS()
        << "no field " << (field.widget ? field.widget : "?");
    *problem = QCoreApplication::translate(kContext, "%1无法读取!").arg(fieldName(field));
    return false;
}

// A number of the field's type from its line edit, refused when the text is not one.
bool readNumber(const QObject& root, const Field& field, QVariant* value, QString* problem) {
    const QLineEdit* edit = widgetOf<QLineEdit>(root, field);
    if (!edit) return missing(field, problem);
    // Surrounding spaces are accepted, while the refusal message quotes the text as typed.
    const QString text = edit->text().trimmed();
    bool ok = false;
    // Ints are parsed in base 10 only, so a text such as 0x10 is refused; the type chooses the
    // variant's type.
    if (field.type == V::Int)
        *value = text.toInt(&ok, 10);
    else if (field.type == V::Double)
        *value = text.toDouble(&ok);
    else
        *value = text.toFloat(&ok);
    if (ok) return true;
    *problem = modeinputs::notANumberText(fieldName(field), edit->text());
    return false;
}

// A stored value as its line edit shows it: in the field's format where that text reads back as
// the value the field holds, else in the fewest digits that do (1234567 where the format has six
// significant digits, 1000.7 where it has no decimals), so that the next Send sends what was
// stored.
QString shownText(const Field& field, const QVariant& value) {
    // Ints are shown with no format.
    if (field.type == V::Int) return QString::number(value.toInt());
    if (field.type == V::Float) {
        // The stored value is first converted to the float the field holds, so the read-back check
        // below compares floats.
        const float held = paramconversion::toFloat(value.toDouble());
        const QString text = QString::number(double(held), field.format, field.precision);
        // With 'g' and six digits, 1234567 gives 1.23457e+06, which reads back as a different
        // float, so floatText gives the text instead.
        return text.toFloat() == held ? text : paramconversion::floatText(held);
    }
    const double held = value.toDouble();
    const QString text = QString::number(held, field.format, field.precision);
    // With 'f' and no decimals, 1000.7 gives 1001, which reads back differently, so typedText is
    // used.
    return text.toDouble() == held ? text : paramconversion::typedText(held);
}

// Chooses the widget class from the value type; each case fails through missing when its widget is
// absent.
bool readValue(const QObject& root, const Field& field, QVariant* value, QString* problem) {
    switch (field.type) {
        case V::Float:
        case V::Double:
        case V::Int:
            return readNumber(root, field, value, problem);
        case V::Bool: {
            const QAbstractButton* box = widgetOf<QAbstractButton>(root, field);
            if (!box) return missing(field, problem);
            *value = box->isChecked();
            return true;
        }
        case V::Strategy: {
            const QButtonGroup* group = widgetOf<QButtonGroup>(root, field);
            if (!group) return missing(field, problem);
            *value = group->checkedId();
            return true;
        }
        case V::LoopCount: {
            const QSpinBox* spin = widgetOf<QSpinBox>(root, field);
            // A field with no widget name gives 0; a named spin box that cannot be found is an
            // error.
            if (field.widget && !spin) return missing(field, problem);
            *value = spin ? spin->value() : 0;
            return true;
        }
    }
    // Reached only for a type value outside the enum.
    return missing(field, problem);
}

}  // namespace

const std::vector<Page>& pages() {
    // Built on the first call and kept for the rest of the process.
    static const std::vector<Page> table = buildPages();
    return table;
}

// Returns the first page whose plain or looping mode is modeId, or -1 when none matches. The
// modeLoop >= 0 test keeps a modeId of -1 from matching a page without a looping mode.
int pageOfMode(int modeId) {
    for (int page = 0; page < kPageCount; ++page) {
        const Page& p = pages()[size_t(page)];
        if (p.modeClear == modeId || (p.modeLoop >= 0 && p.modeLoop == modeId)) return page;
    }
    return -1;
}

// Looping is chosen only when it is checked and the page has a looping mode: the torque page with
// loop checked still gives PT.
int modeOfPage(int page, bool loopChecked) {
    if (page < 0 || page >= kPageCount) return -1;
    const Page& p = pages()[size_t(page)];
    return loopChecked && p.modeLoop >= 0 ? p.modeLoop : p.modeClear;
}

bool readFields(const QObject& root, const std::vector<Field>& fields, bool loop,
                QVariantMap* params, QString* problem) {
    for (const Field& field : fields) {
        // Fields without a key for the chosen mode are skipped, so the looping-only fields are
        // read only when looping.
        const QString* key = loop ? field.keyLoop : field.keyClear;
        if (!key) continue;
        QVariant value;
        // The first failing field stops the read; params may already hold the fields read before
        // it.
        if (!readValue(root, field, &value, problem)) return false;
        // insert replaces a value already stored under the same key.
        params->insert(*key, value);
    }
    return true;
}

bool readParams(const QObject& root, const std::vector<Field>& fields, int modeId, bool loop,
                QVariantMap* params, QString* problem) {
    if (!readFields(root, fields, loop, params, problem)) return false;
    modeinputs::Refusal refusal;
    // The whole map is judged against the mode; the refusal's user text becomes the problem.
    if (modeinputs::accepts(modeId, *params, nullptr, &refusal)) return true;
    *problem = refusal.userText;
    return false;
}

void fillFields(QObject& root, const std::vector<Field>& fields, bool loop,
                const ISettings& settings) {
    for (const Field& field : fields) {
        // In plain mode a field without a plain key is filled from its looping key, so the
        // looping-only editors also show their stored values.
        const QString* key = loop || !field.keyClear ? field.keyLoop : field.keyClear;
        // The strategy group and the loop count are never filled here.
        if (!key || field.type == V::Strategy || field.type == V::LoopCount) continue;
        // The field's default is used when the key is not stored.
        const QVariant value = settings.value(*key, field.defaultValue);
        if (field.type == V::Bool) {
            if (QAbstractButton* box = widgetOf<QAbstractButton>(root, field))
                box->setChecked(value.toBool());
            continue;
        }
        if (QLineEdit* edit = widgetOf<QLineEdit>(root, field))
            edit->setText(shownText(field, value));
    }
}

}  // namespace modeparams
