/*
 * Hashes and checks the administrator password with PBKDF2-SHA256, stored as one '$'-joined string
 * of scheme, iterations, base64 salt and base64 hash. verify() prefers a clear password in the
 * settings and, on a match, replaces it with a new hash. Otherwise it checks the stored hash, or
 * the built-in one if none is stored. matches() takes the iterations and salt from the string
 * itself, so hashes made with other iteration counts still check.
 */
#include "adminpassword.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

#include "isettings.h"
#include "sharedtables.h"

namespace adminpassword {

namespace {

const QString kScheme = QStringLiteral("pbkdf2-sha256");
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;

QByteArray derive(const QString& password, const QByteArray& salt, int iterations) {
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt,
                                              iterations, kHashBytes);
}

// Every byte is looked at, whatever differs first.
bool equalInConstantTime(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) return false;
    unsigned char difference = 0;
    for (int i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

}  // namespace

// Built once, on the first call, in the format that matches() parses.
const QString& factoryHash() {
    static const QString hash = QStringLiteral(
        "pbkdf2-sha256$100000$GYStAgWVqXO/"
        "HMsveflifA==$7DG8AmKnq+MqQYXjfnq18Mu5Sr7JL4lF4gi+q679aTA=");
    return hash;
}

QString hash(const QString& password, const QByteArray& salt, int iterations) {
    // Base64 never contains '$', so matches() splits the result into exactly four parts.
    return QStringList{kScheme, QString::number(iterations), QString::fromLatin1(salt.toBase64()),
                       QString::fromLatin1(derive(password, salt, iterations).toBase64())}
        .join(QLatin1Char('$'));
}

QString hash(const QString& password, int iterations) {
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    // Fills the 16 bytes as four 32-bit words from the system generator.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()),
                                          kSaltBytes / int(sizeof(quint32)));
    return hash(password, salt, iterations);
}

bool matches(const QString& storedHash, const QString& password) {
    const QStringList parts = storedHash.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts.at(0) != kScheme) return false;
    bool ok = false;
    const int iterations = parts.at(1).toInt(&ok);
    const QByteArray salt = QByteArray::fromBase64(parts.at(2).toLatin1());
    const QByteArray expected = QByteArray::fromBase64(parts.at(3).toLatin1());
    // A stored hash must be 32 bytes, the length derive() produces, so a well-formed hash never
    // fails on length alone.
    if (!ok || iterations < 1 || salt.isEmpty() || expected.size() != kHashBytes) return false;
    return equalInConstantTime(derive(password, salt, iterations), expected);
}

bool verify(ISettings& settings, const QString& password) {
    const QVariant clear = settings.value(Keys::Admin::Password);
    if (clear.isValid()) {
        // Digests of equal length, compared in constant time.
        const auto digest = [](const QString& text) {
            return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
        };
        if (!equalInConstantTime(digest(clear.toString()), digest(password))) return false;
        // On a match, the password is stored as a new hash with a fresh salt and the default
        // iterations, the clear key is removed, and the settings are written at once.
        settings.setValue(Keys::Admin::PasswordHash, hash(password));
        settings.remove(Keys::Admin::Password);
        settings.sync();
        return true;
    }
    // A stored hash that does not parse gives false; the factory hash is only the default when the
    // key is missing.
    return matches(settings.value(Keys::Admin::PasswordHash, factoryHash()).toString(), password);
}

}  // namespace adminpassword
