// The settings store over a file in a temporary directory: defaults for absent keys with and
// without a file, exact key texts, values read back before and after the file is written,
// the write-back when the store goes, and reads and writes from two threads at once.
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <thread>

#include "isettings.h"
#include "qttestbench.h"
#include "sharedtables.h"

// Each test builds its own store over a file in a fresh QTemporaryDir, so no value written by one
// test can reach another.
class SettingsTest : public QObject {
    Q_OBJECT

private:
    // Returns the path of config/global.ini inside dir. A null content (QByteArray()) stands for
    // no file at all: only the path is returned and nothing is created. Any other content, even an
    // empty one, creates the config directory and writes the file. An empty path comes back when
    // the file cannot be opened for writing.
    QString writeFile(const QTemporaryDir& dir, const QByteArray& content) {
        const QString path = dir.filePath(QStringLiteral("config/global.ini"));
        if (content.isNull()) return path;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) return {};
        file.write(content);
        return path;
    }

private slots:
    // A row gives the file content, the key asked for, the default passed to value() and what must
    // come back. An invalid expected variant means that neither a stored value nor a default
    // exists.
    void readsStoredValueOrTheDefault_data() {
        QTest::addColumn<QByteArray>("file");  // null: no file at all
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("defaultValue");
        QTest::addColumn<QVariant>("expected");

        // Shared by the file rows: a [Connect] group holding DeviceType 4 and BaundRate 500, so a
        // stored value differs from every default passed.
        const QByteArray connect = "[Connect]\nDeviceType=4\nBaundRate=500\n";
        QTest::newRow("no file: adapter kind")
            << QByteArray() << Keys::Connect::DeviceType << QVariant(11) << QVariant(11);
        QTest::newRow("no file: bit rate")
            << QByteArray() << Keys::Connect::BaundRate << QVariant(1000) << QVariant(1000);
        QTest::newRow("no file: trigger way")
            << QByteArray() << Keys::PDO::TrigerWay << QVariant(1) << QVariant(1);
        // With no default given, an absent key must come back as an invalid variant and not as 0.
        QTest::newRow("no file: no default")
            << QByteArray() << Keys::PDO::SamplingPeriod << QVariant() << QVariant();
        QTest::newRow("file: stored kind")
            << connect << Keys::Connect::DeviceType << QVariant(11) << QVariant(4);
        QTest::newRow("file: stored rate")
            << connect << Keys::Connect::BaundRate << QVariant(1000) << QVariant(500);
        // The file exists but lacks this key, so the default is returned.
        QTest::newRow("file: absent key")
            << connect << Keys::Mit::Protocol << QVariant(0) << QVariant(0);
        // Only the stored spelling counts.
        QTest::newRow("file: correctly spelled rate is not the key")
            << QByteArray("[Connect]\nBaudRate=500\n") << Keys::Connect::BaundRate << QVariant(1000)
            << QVariant(1000);
        // The length 10 is passed so that the two embedded zero bytes are kept in the content. The
        // store must still init and fall back to the default.
        QTest::newRow("unreadable file")
            << QByteArray("\xff\xfe[[[=\n\0\0", 10) << Keys::Connect::BaundRate << QVariant(1000)
            << QVariant(1000);
    }

    // Validity and toInt are compared instead of the variants themselves. A stored value that
    // reads back as text and the int in the row then match on their number alone.
    void readsStoredValueOrTheDefault() {
        QFETCH(QByteArray, file);
        QFETCH(QString, key);
        QFETCH(QVariant, defaultValue);
        QFETCH(QVariant, expected);
        QTemporaryDir dir;
        ISettings settings(writeFile(dir, file));
        // init has to succeed with no file and with an unreadable one; only value() shows the
        // difference.
        QVERIFY(settings.init());
        const QVariant value = settings.value(key, defaultValue);
        QCOMPARE(value.isValid(), expected.isValid());
        QCOMPARE(value.toInt(), expected.toInt());
    }

    // The store lives in its own scope. The file is read only after the store is destroyed, so the
    // write-back happens when the store goes away.
    void valueSetIsReadBackAndReachesTheFileWhenTheStoreGoes() {
        QTemporaryDir dir;
        const QString path = writeFile(dir, QByteArray());
        {
            ISettings settings(path);
            settings.setValue(Keys::PP::IdImediately, true);
            settings.setValue(Keys::IP::Stragety, 2);
            // These reads come from the store itself before anything is known to be on disk.
            QCOMPARE(settings.value(Keys::PP::IdImediately, false).toBool(), true);
            QCOMPARE(settings.value(Keys::IP::Stragety, 0).toInt(), 2);
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        QVERIFY2(content.contains("IdImediately=true"), content.constData());
        QVERIFY2(content.contains("Stragety=2"), content.constData());
        // A second store over the same path must read back what the first one wrote.
        QCOMPARE(ISettings(path).value(Keys::IP::Stragety).toInt(), 2);
    }

    // The expected path is built from the running program's directory, not from the working
    // directory.
    void programPathIsConfigBesideTheProgram() {
        QCOMPARE(ISettings::programPath(),
                 QCoreApplication::applicationDirPath() + "/config/global.ini");
    }

    // A reader thread keeps reading while this thread writes 5 to 1000. The default is 5, so a
    // read made before the first write is still in range. Any read outside 5..1000 counts as
    // wrong.
    void readsAndWritesFromTwoThreads() {
        QTemporaryDir dir;
        ISettings settings(writeFile(dir, QByteArray()));
        std::atomic<bool> done{false};
        std::atomic<int> wrongReads{0};
        std::thread reader([&] {
            while (!done.load()) {
                const int period = settings.value(Keys::PDO::SamplingPeriod, 5).toInt();
                if (period < 5 || period > 1000) wrongReads.fetch_add(1);
            }
        });
        // Writes the periods in rising order, so the last value stored is 1000.
        for (int period = 5; period <= 1000; ++period)
            settings.setValue(Keys::PDO::SamplingPeriod, period);
        // The reader is joined before wrongReads is checked, which makes its count final.
        done.store(true);
        reader.join();
        QCOMPARE(wrongReads.load(), 0);
        // The last write must win: after all writes, a read with no default gives 1000.
        QCOMPARE(settings.value(Keys::PDO::SamplingPeriod).toInt(), 1000);
    }
};

VK_QTEST_MAIN(SettingsTest)
#include "settings_test.moc"
