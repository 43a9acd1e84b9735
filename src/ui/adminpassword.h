// The administrator password: checked against a salted PBKDF2-SHA256 hash kept in the settings
// ("Admin/PasswordHash"), never against a password held in clear. Without a stored hash the
// factory password's hash applies. A password an administrator put in clear under
// "Admin/Password" by hand takes precedence; at its first successful use its hash is stored and
// the clear key removed from the file. Passwords are never logged; comparisons take the same
// time whatever the input.
//
// Threads: GUI thread (the password dialog). A check takes about a second on purpose.
#pragma once

#include <QByteArray>
#include <QString>

class ISettings;

namespace adminpassword {

// Iterations of new hashes.
constexpr int kIterations = 100000;

// "pbkdf2-sha256$<iterations>$<salt>$<hash>", salt and hash in base64; a random 16-byte salt
// unless one is given.
QString hash(const QString& password, int iterations = kIterations);
QString hash(const QString& password, const QByteArray& salt, int iterations);
// Whether password is the one stored hashes; false for a malformed hash.
bool matches(const QString& storedHash, const QString& password);
// The check of the password dialog against settings, migrating a clear password on success.
bool verify(ISettings& settings, const QString& password);
// The hash that applies while the settings hold none.
const QString& factoryHash();

}  // namespace adminpassword
