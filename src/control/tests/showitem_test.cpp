// Display refresh: the colours of the display items (nine fixed ones, a hue per index for the
// rest), and the manager's 300 ms tick, which refreshes every item while the device is Connected
// and resets it otherwise, reading the state afresh for each item; adding, removing and finding
// items.
#include <QElapsedTimer>
#include <QTest>
#include <functional>

#include "coretestsetup.h"
#include "ishowitemmanager.h"
#include "qttestbench.h"

namespace {

// A display item that writes "<name>:refresh" or "<name>:reset" into a shared log.
class LoggingItem : public IShowItemInterface {
public:
    // The item reports 0x6064 sub 0 unless told otherwise. The log is held by reference, so it
    // must outlive the item.
    LoggingItem(QString name, QStringList& log, int index = 0x6064, int subIndex = 0)
        : IShowItemInterface(index, subIndex), name_(std::move(name)), log_(log) {}

    // The hook runs after the call is logged. A state change made in it therefore shows from the
    // next item on.
    void refresh() override {
        called("refresh");
        if (onRefresh) onRefresh();
    }
    void reset() override { called("reset"); }

    // When set, runs on every refresh. A test uses it to change the device state in the middle of
    // a tick.
    std::function<void()> onRefresh;
    // When set: the clock's reading at every call.
    const QElapsedTimer* clock = nullptr;
    QList<qint64> callTimesMs;

private:
    // Every refresh and reset passes through here. The entry goes into the shared log, and the
    // time is taken only while a clock is attached.
    void called(const char* what) {
        log_ << name_ + ":" + what;
        if (clock) callTimesMs << clock->elapsed();
    }

private:
    QString name_;
    QStringList& log_;
};

// Changes the state that the manager's tick reads.
void setState(IDeviceState::State state) { devManager()->changeState(state); }

}  // namespace

class ShowItemTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { initCore(); }
    // Puts the device back to Close after each test, so every test starts from the same state.
    void cleanup() { setState(IDeviceState::Close); }

    // A row holds an object, its fixed colour, and the hue expected when no fixed colour applies.
    // The hue is checked to within 1e-4.
    void colourFollowsTheObject_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("subIndex");
        QTest::addColumn<QColor>("rgb");  // invalid: a hue
        QTest::addColumn<double>("hue");

        // A default QColor is invalid and marks the rows where a hue is expected.
        const QColor hue;
        QTest::newRow("position") << 0x6064 << 0 << QColor(255, 0, 0) << 0.0;
        QTest::newRow("temperature") << 0x2016 << 1 << QColor(173, 216, 230) << 0.0;
        QTest::newRow("velocity") << 0x606C << 0 << QColor(255, 0, 255) << 0.0;
        QTest::newRow("torque") << 0x6077 << 0 << QColor(0, 255, 255) << 0.0;
        QTest::newRow("demand position") << 0x6062 << 0 << QColor(255, 255, 255) << 0.0;
        QTest::newRow("target position") << 0x607A << 0 << QColor(255, 255, 0) << 0.0;
        QTest::newRow("target velocity") << 0x60FF << 0 << QColor(0, 255, 0) << 0.0;
        QTest::newRow("target torque") << 0x6071 << 0 << QColor(155, 160, 240) << 0.0;
        QTest::newRow("voltage") << 0x6079 << 0 << QColor(255, 165, 0) << 0.0;
        // Same index as the fixed position colour but another subindex. Fixed colours therefore
        // depend on the pair, not on the index alone.
        QTest::newRow("position, another subindex") << 0x6064 << 1 << hue << 0.40741;
        QTest::newRow("temperature, another subindex") << 0x2016 << 0 << hue << 0.73142;
        QTest::newRow("status word") << 0x6041 << 0 << hue << 0.27622;
        QTest::newRow("error code") << 0x603F << 0 << hue << 0.44015;
        QTest::newRow("index 0") << 0 << 0 << hue << 0.0;
        QTest::newRow("highest index") << 0xFFFF << 3 << hue << 0.35931;
    }

    // getColor is called twice to show that an item's colour stays the same. A fixed colour must
    // match exactly. Any other colour must be HSV with full saturation and value at the given hue,
    // and every colour is fully opaque.
    void colourFollowsTheObject() {
        QFETCH(int, index);
        QFETCH(int, subIndex);
        QFETCH(QColor, rgb);
        QFETCH(double, hue);
        QStringList log;
        const LoggingItem item("item", log, index, subIndex);
        const QColor colour = item.getColor();
        QCOMPARE(item.getColor(), colour);
        QCOMPARE(colour.alpha(), 255);
        if (rgb.isValid()) {
            QCOMPARE(colour, rgb);
        } else {
            QCOMPARE(colour.spec(), QColor::Hsv);
            QVERIFY2(qAbs(colour.hsvHueF() - hue) < 1e-4,
                     qPrintable(QString::number(colour.hsvHueF())));
            QCOMPARE(colour.hsvSaturationF(), 1.0);
            QCOMPARE(colour.valueF(), 1.0);
        }
    }

    // Of the three states, only Connected refreshes the items; Close and Open reset them.
    void tickRefreshesOnlyWhileConnected_data() {
        QTest::addColumn<IDeviceState::State>("state");
        QTest::addColumn<QString>("call");
        QTest::newRow("closed") << IDeviceState::Close << "reset";
        QTest::newRow("open") << IDeviceState::Open << "reset";
        QTest::newRow("connected") << IDeviceState::Connected << "refresh";
    }

    // Item a goes in through addItem and b is appended to items() twice, so one tick gives three
    // calls. Nine log entries make three ticks, and the first two are compared call by call. The
    // timing comes from a's first and third calls: two 300 ms periods give 600 ms, and the 480 ms
    // floor leaves room for the coarse timer.
    void tickRefreshesOnlyWhileConnected() {
        QFETCH(IDeviceState::State, state);
        QFETCH(QString, call);
        setState(state);
        QStringList log;
        LoggingItem a("a", log), b("b", log);
        IShowItemManager manager;
        manager.addItem(&a);
        manager.items().append(&b);
        manager.items().append(&b);  // appended directly twice: shown twice per tick
        QElapsedTimer clock;
        clock.start();
        a.clock = &clock;
        // init starts the tick, so the clock is attached before it.
        QVERIFY(manager.init());
        QTRY_VERIFY_WITH_TIMEOUT(log.size() >= 9, 10000);
        const QStringList oneTick{"a:" + call, "b:" + call, "b:" + call};
        QCOMPARE(log.mid(0, 3), oneTick);
        QCOMPARE(log.mid(3, 3), oneTick);
        // Every 300 ms: a coarse timer shifts single ticks by some per cent, not two in a row.
        const qint64 twoPeriodsMs = a.callTimesMs.at(2) - a.callTimesMs.at(0);
        QVERIFY2(twoPeriodsMs >= 480, qPrintable(QString::number(twoPeriodsMs)));
    }

    // During the first tick, a's refresh switches the device to Open. b, in that same tick, must
    // then be reset, which shows that the state is read once per item and not once per tick. On
    // the next tick both items are reset.
    void stateIsReadForEveryItem() {
        setState(IDeviceState::Connected);
        QStringList log;
        LoggingItem a("a", log), b("b", log);
        a.onRefresh = [] { setState(IDeviceState::Open); };
        IShowItemManager manager;
        manager.addItem(&a);
        manager.addItem(&b);
        QVERIFY(manager.init());
        QTRY_VERIFY_WITH_TIMEOUT(log.size() >= 4, 10000);
        QCOMPARE(log.mid(0, 4), QStringList({"a:refresh", "b:reset", "a:reset", "b:reset"}));
    }

    // Adding first twice keeps one entry, while items().append adds other twice, bypassing that.
    // None of these calls may refresh or reset an item, so the log stays empty.
    void addRemoveAndFind() {
        QStringList log;
        LoggingItem first("first", log, 0x6041, 0), second("second", log, 0x6041, 0),
            other("other", log, 0x6041, 1);
        IShowItemManager manager;
        manager.addItem(&first);
        manager.addItem(&first);
        manager.addItem(&second);
        manager.items().append(&other);
        manager.items().append(&other);
        QCOMPARE(manager.items(), (QList<IShowItemInterface*>{&first, &second, &other, &other}));

        // Two items share 0x6041 sub 0, and findItem returns the one added first.
        QCOMPARE(manager.findItem(DictIndex{0x6041, 0}), &first);
        QCOMPARE(manager.findItem(DictIndex{0x6041, 1}), &other);
        QCOMPARE(manager.findItem(DictIndex{0x6041, 2}), nullptr);
        QCOMPARE(manager.findItem(DictIndex{0x6040, 0}), nullptr);

        // Every occurrence goes: no pointer to an item its owner destroys stays behind.
        manager.removeItem(&other);
        QCOMPARE(manager.items(), (QList<IShowItemInterface*>{&first, &second}));
        // Removing an item already removed leaves the list as it is.
        manager.removeItem(&first);
        manager.removeItem(&first);
        QCOMPARE(manager.items(), QList<IShowItemInterface*>{&second});
        // With first gone, the same object now finds second.
        QCOMPARE(manager.findItem(DictIndex{0x6041, 0}), &second);
        QVERIFY(log.isEmpty());
    }
};

VK_QTEST_MAIN(ShowItemTest)
#include "showitem_test.moc"
