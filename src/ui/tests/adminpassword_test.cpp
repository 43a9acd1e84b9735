// The administrator password: PBKDF2-SHA256 hashes in the form
// "pbkdf2-sha256$iterations$salt$hash" (checked against the standard's test vector), the factory
// password accepted only as typed, a stored hash taking its place, a clear password put in the
// settings by hand accepted and replaced by its hash at once (the file then holds no clear text),
// nothing of it logged; and the password dialog run through the modal seam.
#include "adminpassword.h"

#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "adminvertifydialog.h"
#include "coretestsetup.h"
#include "isettings.h"
#include "logrecorder.h"
#include "pagetestsupport.h"
#include "qttestbench.h"
#include "sharedtables.h"

namespace {

// Hashes of the tests use few iterations; the factory hash has the full count.
constexpr int kQuick = 1000;

// A settings file of its own, with the given content.
struct SettingsFile {
    explicit SettingsFile(const QByteArray& content = {}) {
        if (!content.isEmpty()) {
            QFile file(path());
            if (file.open(QIODevice::WriteOnly)) file.write(content);
        }
        settings = std::make_unique<ISettings>(path());
    }
    QString path() const { return dir.filePath("global.ini"); }
    QTemporaryDir dir;
    std::unique_ptr<ISettings> settings;
};

ISettings& programSettings() { return *ControlManager::getInstance().getSettings(); }

void submit(QDialog& dialog, const QString& password) {
    auto* field = findNamed<QLineEdit>(dialog, "txtPswd");
    field->clear();
    QTest::keyClicks(field, password);
    findNamed<QPushButton>(dialog, "btnSubmit")->click();
}

}  // namespace

class AdminPasswordTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { initCore(); }
    void init() { scriptedModal().clear(); }
    void cleanup() {
        programSettings().remove(Keys::Admin::PasswordHash);
        programSettings().remove(Keys::Admin::Password);
    }

    void hashFormatAndCheck() {
        // PBKDF2-HMAC-SHA256 of "passwd" with salt "salt", 1 iteration (RFC 7914, section 11).
        const QString vector = adminpassword::hash("passwd", "salt", 1);
        QCOMPARE(vector,
                 QString("pbkdf2-sha256$1$") + QString::fromLatin1(QByteArray("salt").toBase64()) +
                     "$" +
                     QString::fromLatin1(QByteArray::fromHex("55ac046e56e3089fec1691c22544b605"
                                                             "f94185216dde0465e68b9d57c20dacbc")
                                             .toBase64()));
        QVERIFY(adminpassword::matches(vector, "passwd"));
        QVERIFY(!adminpassword::matches(vector, "passwD"));

        // Each hash has its own random salt.
        const QString a = adminpassword::hash("管理员", kQuick);
        const QString b = adminpassword::hash("管理员", kQuick);
        QVERIFY(a != b);
        const QStringList parts = a.split('$');
        QCOMPARE(parts.size(), 4);
        QCOMPARE(parts.at(0), QString("pbkdf2-sha256"));
        QCOMPARE(parts.at(1), QString::number(kQuick));
        QCOMPARE(QByteArray::fromBase64(parts.at(2).toLatin1()).size(), 16);
        QCOMPARE(QByteArray::fromBase64(parts.at(3).toLatin1()).size(), 32);
        QVERIFY(adminpassword::matches(a, "管理员") && adminpassword::matches(b, "管理员"));
        QVERIFY(!adminpassword::matches(a, "管理"));
        QCOMPARE(adminpassword::factoryHash().split('$').at(1), QString("100000"));
        QCOMPARE(adminpassword::kIterations, 100000);

        // A hash that is not one of ours accepts nothing.
        const QString good = adminpassword::hash("x", "0123456789abcdef", 10);
        for (const QString& bad :
             {QString(), QString("x"), QString(good).replace("sha256", "sha1"),
              QString(good).replace("$10$", "$0$"), QString(good).replace("$10$", "$ten$"),
              good + "$", good.left(good.lastIndexOf('$')) + "$AAAA"})
            QVERIFY2(!adminpassword::matches(bad, "x"), qPrintable(bad));
        QVERIFY(adminpassword::matches(good, "x"));
    }

    // Without a stored hash the factory password holds, exactly as typed.
    void factoryPassword_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("as shipped") << "wkzq" << true;
        QTest::newRow("upper case") << "WKZQ" << false;
        QTest::newRow("one capital") << "Wkzq" << false;
        QTest::newRow("leading blank") << " wkzq" << false;
        QTest::newRow("trailing blank") << "wkzq " << false;
        QTest::newRow("empty") << "" << false;
    }

    void factoryPassword() {
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        SettingsFile file;
        QCOMPARE(adminpassword::verify(*file.settings, typed), accepted);
        file.settings->sync();
        QCOMPARE(fileContent(file.path()), QByteArray());  // nothing written
    }

    void storedHashTakesItsPlace() {
        SettingsFile file;
        file.settings->setValue(Keys::Admin::PasswordHash, adminpassword::hash("新密码", kQuick));
        QVERIFY(adminpassword::verify(*file.settings, "新密码"));
        QVERIFY(!adminpassword::verify(*file.settings, "wkzq"));
    }

    // A password put in clear by hand holds at once (also over a stored hash); the first
    // successful use stores its hash and removes it; a failed one changes nothing.
    void clearPasswordIsMigrated_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("password");
        QTest::newRow("clear only") << QByteArray("[Admin]\nPassword=s3cret!\n") << "s3cret!";
        QTest::newRow("over a hash") << ("[Admin]\nPassword=s3cret!\nPasswordHash=" +
                                         adminpassword::hash("old", kQuick).toLatin1() + "\n")
                                     << "s3cret!";
        QTest::newRow("empty") << QByteArray("[Admin]\nPassword=\n[Other]\nkept=1\n") << "";
    }

    void clearPasswordIsMigrated() {
        QFETCH(QByteArray, content);
        QFETCH(QString, password);
        LogRecorder log("app");
        SettingsFile file(content);
        QVERIFY(!adminpassword::verify(*file.settings, "wkzq"));
        QVERIFY(!adminpassword::verify(*file.settings, "old"));
        QCOMPARE(fileContent(file.path()), content);

        QVERIFY(adminpassword::verify(*file.settings, password));
        const QByteArray migrated = fileContent(file.path());
        QVERIFY(!migrated.contains("\nPassword="));
        QVERIFY(migrated.contains("PasswordHash=\"pbkdf2-sha256$100000$"));
        if (!password.isEmpty()) QVERIFY(!migrated.contains(password.toUtf8()));
        QCOMPARE(migrated.contains("kept=1"), content.contains("kept=1"));
        // From now on the hash holds.
        QVERIFY(adminpassword::verify(*file.settings, password));
        QVERIFY(!adminpassword::verify(*file.settings, password + "x"));
        QCOMPARE(fileContent(file.path()), migrated);
        for (const QString& line : log.messages()) {
            QVERIFY(!line.contains("s3cret"));
            QVERIFY(!line.contains("wkzq"));
        }
    }

    void dialogAsDesigned() {
        AdminVertifyDialog dialog;
        QCOMPARE(dialog.objectName(), QString("AdminVertifyDialog"));
        QCOMPARE(dialog.windowTitle(), QString("管理员验证"));
        QCOMPARE(findNamed<QLabel>(dialog, "label")->text(), QString("密码:"));
        QCOMPARE(findNamed<QLineEdit>(dialog, "txtPswd")->echoMode(), QLineEdit::Password);
        QCOMPARE(findNamed<QLineEdit>(dialog, "txtPswd")->text(), QString());
        QCOMPARE(findNamed<QPushButton>(dialog, "btnSubmit")->text(), QString("确认"));
        QCOMPARE(findNamed<QPushButton>(dialog, "btnCancel")->text(), QString("取消"));
        QVERIFY(dialog.findChild<QLayout*>("verticalLayout"));
        QVERIFY(dialog.findChild<QLayout*>("horizontalLayout"));
        QVERIFY(dialog.findChild<QLayout*>("horizontalLayout_2"));
    }

    // A wrong password: "密码错误!" and the dialog stays open with the text as typed; the right
    // one ends it Accepted.
    void dialogChecksThePassword() {
        programSettings().setValue(Keys::Admin::PasswordHash, adminpassword::hash("pw", kQuick));
        bool stayedOpen = false;
        QString keptText;
        scriptedModal().answerDialog([&](QDialog& dialog) {
            QSignalSpy finished(&dialog, &QDialog::finished);
            submit(dialog, "PW");
            stayedOpen = dialog.isVisible() && finished.isEmpty();
            keptText = findNamed<QLineEdit>(dialog, "txtPswd")->text();
            submit(dialog, "pw");
            return dialog.result();
        });
        AdminVertifyDialog dialog;
        QCOMPARE(IModal::instance().exec(dialog), int(QDialog::Accepted));
        QVERIFY(stayedOpen);
        QCOMPARE(keptText, QString("PW"));
        const auto boxes = scriptedModal().events(ScriptedModal::Event::Type::Message);
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.at(0).kind, IModal::Kind::Warning);
        QCOMPARE(boxes.at(0).title, QString("提示"));
        QCOMPARE(boxes.at(0).text, QString("密码错误!"));
        QCOMPARE(boxes.at(0).buttons, QMessageBox::StandardButtons(QMessageBox::Yes));
        QCOMPARE(boxes.at(0).parent, static_cast<QWidget*>(&dialog));
    }

    void dialogEndsRejected_data() {
        QTest::addColumn<int>("how");
        QTest::newRow("cancel") << 0;
        QTest::newRow("escape") << 1;
        QTest::newRow("close button") << 2;
    }

    void dialogEndsRejected() {
        QFETCH(int, how);
        scriptedModal().answerDialog([how](QDialog& dialog) {
            QTest::keyClicks(findNamed<QLineEdit>(dialog, "txtPswd"), "wkzq");
            if (how == 0) findNamed<QPushButton>(dialog, "btnCancel")->click();
            if (how == 1) QTest::keyClick(&dialog, Qt::Key_Escape);
            if (how == 2) dialog.close();
            return dialog.isVisible() ? -1 : dialog.result();
        });
        AdminVertifyDialog dialog;
        QCOMPARE(IModal::instance().exec(dialog), int(QDialog::Rejected));
        QCOMPARE(scriptedModal().events(ScriptedModal::Event::Type::Message).size(), 0);
    }
};

VK_QTEST_MAIN(AdminPasswordTest)
#include "adminpassword_test.moc"
