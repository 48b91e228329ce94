#pragma once
// The diagnostics bundle: one .tar.gz a technician attaches to a support ticket, with the log
// files, the status file, both settings files, the connection check's output and the versions of
// the program and its libraries. Every secret is taken out on the way in.

#include "base/AppIni.h"
#include "diagnostics/ConnectionCheck.h"
#include "erp/Conexao.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace velorix::diagnostics {

struct BundleContents {
    QString settingsDir;      // Banco.ini and app.ini
    QString stateDir;         // the log files and the status file
    QStringList checkOutput;  // the connection check's lines
    int checkExitCode = 0;
    QStringList versions;
    // Texts removed wherever they stand on their own (passwords, the store's credentials, the
    // unlock code); the settings files' secret keys are emptied whatever this holds.
    QStringList secrets;
};

// "Velorix 6.0.2.0", the system, Qt, the Firebird client, libcurl, OpenSSL, the MariaDB client.
QStringList Versions(const QString& programVersion);

// Every secret the bundle must not hold beyond the settings files' secret keys: what the check
// read on the way, Banco.ini's password in both forms, the store's built-in password, the proxy's
// password (from app.ini or from the environment) and `more`.
QStringList BundleSecrets(const CheckReport& report, const erp::BancoIni& banco, const base::AppIni& app,
                          const QStringList& more);


// Every text of the bundle, cleaned by rules rather than by a list alone: the user info of any
// address, the value of any key naming a password, a token, a key or a secret (key=value, query
// and JSON forms), the user and database the store server names in its refusals, and each of
// `secrets` as written, percent-encoded and percent-decoded. A secret shorter than 6 characters
// or made of digits is masked only where it stands as a value of its own (never inside a date,
// a time or a number); a longer one wherever it stands on its own.
QString ScrubText(const QString& text, const QStringList& secrets);

// A settings file with the values of its secret keys replaced by "***": Banco.ini's PASS, any key
// naming a password, a user or a database of the store, and the password inside the proxy URL.
// Comments, order and every other line are kept as they are.
QByteArray RedactSettings(const QByteArray& text);

// Writes the archive to `file` (replaced whole, never left half written). False with `error` set
// when it cannot.
bool WriteBundle(const QString& file, const BundleContents& contents, QString* error);

}  // namespace velorix::diagnostics
