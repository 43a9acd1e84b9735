// The control panel's whole-number fields against a simulated joint held where it stands: what is
// typed into a field whose value goes to an integer object of the joint (the profile position
// and velocity targets, velocities, accelerations and decelerations in both columns of the
// looping modes, the torque slope, the cyclic synchronous velocity target, the plans' target and
// the sine's amplitude) reaches the joint exactly as typed: 16777217 (the first whole number a
// float does not hold), 2147483647, 1234567, and the other end of the object's range
// (-2147483648, or 4294967295 for an unsigned object). So it does again once the page has been
// saved to a settings file, read back from it and filled into a new panel, as at the next start
// of the program: each field shows a text that reads back as the value, and Start sends it.
#include <QCheckBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <algorithm>
#include <utility>
#include <vector>

#include "controlpaneltestsupport.h"
#include "controlwidget.h"
#include "modeforcsv.h"
#include "modeforplannedposition.h"
#include "windowtestsupport.h"

namespace {

constexpr quint8 kNode = 3;
// For a stream or a looping mode's legs to get as far as the test looks: a loaded machine has
// taken seconds for what takes milliseconds on an idle one.
constexpr int kDeadlineMs = 60000;
// One period of a sine of 1 Hz at 5 ms, and a tick more.
constexpr int kSinePeriodTicks = 201;

// Where a field's value goes.
enum class Goes {
    Object,     // an SDO write of the object (its leg-th write: the looping modes' legs)
    LastPoint,  // the last set-point of a stream that ends by itself (a ramp, a trapezoid)
    Crests,     // the crest and trough of a sine around 0 (the joint's position): +-the value
};

// What the field's object takes: which of the row's values is typed into it.
enum class Range { Signed, Unsigned, Amplitude };

struct Target {
    const char* editor;
    Range range;
    Goes goes;
    quint16 index = 0;  // the object written (Goes::Object)
    int leg = 0;        // which write of it carries the field
};

struct PageCase {
    const char* name;
    int mode;
    const char* strategyButton;  // the plan pages' button to check; nullptr: none
    std::vector<std::pair<const char*, const char*>> others;  // the page's other fields, typed
    std::vector<Target> targets;
};

Target object(const char* editor, Range range, quint16 index, int leg = 0) {
    return {editor, range, Goes::Object, index, leg};
}

const std::vector<PageCase>& cases() {
    const Range s = Range::Signed;
    const Range u = Range::Unsigned;
    static const std::vector<PageCase> all = {
        {"profile position",
         ICtlMode::PP,
         nullptr,
         {},
         {object("txtPP_pos", s, 0x607A), object("txtPP_vel", u, 0x6081),
          object("txtPP_accVel", u, 0x6083), object("txtPP_decVel", u, 0x6084)}},
        // The first leg: the joint never gets to its target, so there is no second one.
        {"looping profile position, first column",
         ICtlMode::LoopPP,
         nullptr,
         {},
         {object("txtPP_pos", s, 0x607A), object("txtPP_vel", u, 0x6081),
          object("txtPP_accVel", u, 0x6083), object("txtPP_decVel", u, 0x6084)}},
        // The first leg goes to 0, where the joint stands, and the second leg follows at once.
        {"looping profile position, second column",
         ICtlMode::LoopPP,
         nullptr,
         {{"txtPP_pos", "0"}},
         {object("txtPP_pos_2", s, 0x607A, 1), object("txtPP_vel_2", u, 0x6081, 1),
          object("txtPP_accVel_2", u, 0x6083, 1), object("txtPP_decVel_2", u, 0x6084, 1)}},
        {"profile velocity",
         ICtlMode::PV,
         nullptr,
         {},
         {object("txtPV_vel", s, 0x60FF), object("txtPV_acc", u, 0x6083),
          object("txtPV_dec", u, 0x6084)}},
        // The second column's leg comes first; without a wait the legs change every check.
        {"looping profile velocity",
         ICtlMode::LoopPV,
         nullptr,
         {{"txtPV_WaitTime", "0"}},
         {object("txtPV_vel_2", s, 0x60FF), object("txtPV_acc_2", u, 0x6083),
          object("txtPV_dec_2", u, 0x6084), object("txtPV_vel", s, 0x60FF, 1),
          object("txtPV_acc", u, 0x6083, 1), object("txtPV_dec", u, 0x6084, 1)}},
        {"profile torque", ICtlMode::PT, nullptr, {}, {object("txtPT_slope", u, 0x6087)}},
        {"cyclic synchronous velocity",
         ICtlMode::CSV,
         nullptr,
         {{"txtSPV_accVel", "1e12"}, {"txtSPV_decVel", "1e12"}},
         {{"txtSPV_vel", s, Goes::LastPoint}}},
        {"interpolated position, trapezoid",
         ICtlMode::IP,
         "rbtnT",
         {{"txtIP_vel", "1e10"}, {"txtIP_accVel", "1e11"}, {"txtIP_decVel", "1e11"}},
         {{"txtIP_pos", s, Goes::LastPoint}}},
        {"cyclic synchronous position, trapezoid",
         ICtlMode::CSP,
         "rbtnSPP_T",
         {{"txtSPP_vel", "1e10"}, {"txtSPP_accVel", "1e11"}, {"txtSPP_decVel", "1e11"}},
         {{"txtSPP_pos", s, Goes::LastPoint}}},
        {"interpolated position, sine",
         ICtlMode::IP,
         "rbtnSin",
         {{"txtIP_hz", "1"}, {"txtIP_ipv", "5"}},
         {{"txtIP_fz", Range::Amplitude, Goes::Crests}}},
        {"cyclic synchronous position, sine",
         ICtlMode::CSP,
         "rbtnSPP_Sin",
         {{"txtSPP_hz", "1"}, {"txtSPP_ipv", "5"}},
         {{"txtSPP_fz", Range::Amplitude, Goes::Crests}}},
    };
    return all;
}

// The values of one row, by what the field's object takes; an amplitude of 0: no sine.
struct Typed {
    qint64 signedValue;
    qint64 unsignedValue;
    qint64 amplitude;

    qint64 of(Range range) const {
        return range == Range::Signed     ? signedValue
               : range == Range::Unsigned ? unsignedValue
                                          : amplitude;
    }
};

// The joint's load holds it where it stands (a torque limit below its static friction, no
// following-error fault): what the streams and the profile modes ask of it moves it nowhere.
struct HeldJoint {
    HeldJoint() {
        settings()->setValue(Keys::SDOParas::IsReadDict, false);
        selectJoint(kNode);
    }
    QtTestBench bench{
        std::vector<std::string>{"--joints", "0:3", "--set", "0x6072:0=10", "--set", "0x6065:0=0"}};
    CloseDeviceAtEnd closeAtEnd;
    StopMotionAtEnd stopAtEnd;
};

void press(const QObject& panel, const char* button) {
    QTest::mouseClick(widget<QPushButton>(panel, button), Qt::LeftButton);
}

// The values written to index:0 of the joint, in order, as objectText.
QStringList writesOf(const QList<CanMsgRecord>& frames, quint16 index) {
    const QString prefix = objectText(index, 0, 0).section(QLatin1Char('='), 0, 0) + "=";
    QStringList writes;
    for (const QString& write : sdoWrites(frames, kNode)) {
        if (write.startsWith(prefix)) writes << write;
    }
    return writes;
}

QList<qint32> setPointsIn(const QList<CanMsgRecord>& frames) {
    QList<qint32> points;
    for (const CanMsgRecord& frame : sentOnly(frames)) {
        if (!frame.extended && frame.id == 0x200u + kNode && frame.data.size() == 4)
            points << qint32(littleEndian(frame.data, 0, 4));
    }
    return points;
}

bool streams() {
    ICtlMode* mode = motorCtl()->getMode();
    if (auto* csv = qobject_cast<ModeForCSV*>(mode)) return csv->isStreaming();
    auto* planned = qobject_cast<ModeForPlannedPosition*>(mode);
    return planned && planned->plan() && planned->plan()->isRunning();
}

// What reached the bus of target since frames began, against value: empty when it is the value,
// else what was seen instead. Waits for the leg or the stream against the deadline.
QString judge(QList<CanMsgRecord>& frames, const Target& target, qint64 value) {
    const auto more = [&frames] {
        frames += takeFrames();
        return false;
    };
    switch (target.goes) {
        case Goes::Object: {
            if (!QTest::qWaitFor(
                    [&] { return more() || writesOf(frames, target.index).size() > target.leg; },
                    kDeadlineMs))
                return QStringLiteral("%1: no write %2 in time").arg(target.editor).arg(target.leg);
            const QStringList writes = writesOf(frames, target.index);
            const QString expected = objectText(target.index, 0, quint32(value));
            if (writes.size() > target.leg && writes[target.leg] == expected) return {};
            return QStringLiteral("%1: wanted %2 as write %3 of %4")
                .arg(target.editor, expected)
                .arg(target.leg)
                .arg(writes.join(QLatin1Char(' ')));
        }
        case Goes::LastPoint: {
            if (!QTest::qWaitFor([&] { return more() || !streams(); }, kDeadlineMs))
                return QStringLiteral("%1: the stream did not end in time").arg(target.editor);
            frames += takeFrames();
            const QList<qint32> points = setPointsIn(frames);
            if (!points.isEmpty() && points.last() == value) return {};
            return QStringLiteral("%1: wanted %2 last, %3 set-points, the last %4")
                .arg(target.editor)
                .arg(value)
                .arg(points.size())
                .arg(points.isEmpty() ? 0 : points.last());
        }
        case Goes::Crests: {
            if (!QTest::qWaitFor(
                    [&] { return more() || setPointCount(frames, kNode) >= kSinePeriodTicks; },
                    kDeadlineMs))
                return QStringLiteral("%1: no whole period in time").arg(target.editor);
            const QList<qint32> points = setPointsIn(frames);
            const qint32 crest = *std::max_element(points.begin(), points.end());
            const qint32 trough = *std::min_element(points.begin(), points.end());
            if (crest == value && trough == -value) return {};
            return QStringLiteral("%1: wanted +-%2, crest %3, trough %4")
                .arg(target.editor)
                .arg(value)
                .arg(crest)
                .arg(trough);
        }
    }
    return QStringLiteral("unknown");
}

// Start with the page as it stands, what reached the joint of each target, stop.
QString startAndJudge(const QObject& panel, const PageCase& c, const Typed& typed) {
    takeFrames();
    press(panel, "btnSend");
    if (motorCtl()->getState()->getState() != ICtlState::Run) return QStringLiteral("not started");
    QList<CanMsgRecord> frames;
    QStringList wrong;
    for (const Target& target : c.targets) {
        const QString seen = judge(frames, target, typed.of(target.range));
        if (!seen.isEmpty()) wrong << seen;
    }
    press(panel, "btnSend");
    if (motorCtl()->getState()->getState() != ICtlState::Stop) wrong << QStringLiteral("running");
    return wrong.join(QStringLiteral("; "));
}

// Shows the page of the case with its loop box checked where the case loops (false when the box
// is not as it should be: refilled is the panel's own filling from the settings) and its plan
// button checked.
bool show(const QObject& panel, const PageCase& c, bool refilled) {
    const ModePage where = pageOf(c.mode);
    choosePage(panel, where.page);
    if (where.loopBox) {
        auto* box = widget<QCheckBox>(panel, where.loopBox);
        if (!refilled) box->click();
        if (!box->isChecked()) return false;
    }
    if (c.strategyButton) widget<QAbstractButton>(panel, c.strategyButton)->click();
    return true;
}

// What the program saved under keys goes into a settings file and is read back from it into the
// program's settings, as the next start of the program finds it. False when a key is lost.
bool throughASettingsFile(const QStringList& keys) {
    QTemporaryDir dir;
    if (!dir.isValid()) return false;
    const QString path = dir.filePath(QStringLiteral("global.ini"));
    {
        ISettings file(path);
        for (const QString& key : keys) {
            if (settings()->value(key).isValid()) file.setValue(key, settings()->value(key));
        }
    }
    const ISettings file(path);
    for (const QString& key : keys) {
        const QVariant read = file.value(key);
        if (read.isValid() != settings()->value(key).isValid()) return false;
        if (read.isValid()) settings()->setValue(key, read);
    }
    return true;
}

}  // namespace

class TypedValuesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        initCore();
        pdosOnTheJointsTimer();
    }
    void init() { freshStart(); }
    void cleanup() {
        if (motorCtl()->getState()->getState() != ICtlState::Stop) motorCtl()->stop();
        closeAndBackToMaster();
    }

    void typedWholeNumbersReachTheJoint_data() {
        QTest::addColumn<int>("caseIndex");
        QTest::addColumn<qint64>("signedValue");
        QTest::addColumn<qint64>("unsignedValue");
        QTest::addColumn<qint64>("amplitude");
        const struct {
            const char* name;
            Typed typed;
        } values[] = {
            {"16777217", {16777217, 16777217, 16777217}},
            {"2147483647", {2147483647, 2147483647, 2147483647}},
            {"1234567", {1234567, 1234567, 1234567}},
            // An amplitude of 2^31 would take the sine beyond the positions.
            {"-2147483648 or 4294967295", {-2147483648LL, 4294967295LL, 0}},
        };
        for (int k = 0; k < int(cases().size()); ++k) {
            const PageCase& c = cases()[size_t(k)];
            const bool sine = c.targets.front().range == Range::Amplitude;
            for (const auto& v : values) {
                if (sine && v.typed.amplitude == 0) continue;
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(c.name, v.name)))
                    << k << v.typed.signedValue << v.typed.unsignedValue << v.typed.amplitude;
            }
        }
    }

    void typedWholeNumbersReachTheJoint() {
        QFETCH(int, caseIndex);
        QFETCH(qint64, signedValue);
        QFETCH(qint64, unsignedValue);
        QFETCH(qint64, amplitude);
        const PageCase& c = cases()[size_t(caseIndex)];
        const Typed typed{signedValue, unsignedValue, amplitude};
        HeldJoint joint;
        {
            ControlWidget panel;
            QVERIFY(show(panel, c, false));
            for (const auto& [editor, text] : c.others) edit(panel, editor)->setText(text);
            for (const Target& target : c.targets)
                edit(panel, target.editor)->setText(QString::number(typed.of(target.range)));
            const QString wrong = startAndJudge(panel, c, typed);
            QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        }

        QVERIFY(throughASettingsFile(keysOf(c.mode) + kLoopKeys));
        ControlWidget panel;
        QVERIFY(show(panel, c, true));
        for (const Target& target : c.targets) {
            const QString shown = edit(panel, target.editor)->text();
            QVERIFY2(shown.toDouble() == double(typed.of(target.range)),
                     qPrintable(QStringLiteral("%1 shows %2").arg(target.editor, shown)));
        }
        const QString wrong = startAndJudge(panel, c, typed);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        QCOMPARE(joint.bench.presenter().texts(), QStringList());
        QVERIFY(scriptedModal().events().isEmpty());
    }
};

VK_QTEST_MAIN(TypedValuesTest)
#include "typedvalues_test.moc"
