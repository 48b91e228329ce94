#include "erp/Conexao.h"

#include "base/IniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlDriver>
#include <QUuid>

#include <cstring>
#include <ibase.h>

namespace velorix::erp {

BancoIni BancoIni::load(const QString& iniPath) {
    const base::IniFile ini = base::IniFile::load(iniPath);
    BancoIni b;
    b.file = iniPath;
    b.user = ini.readString("BD", "USER", b.user);
    b.pass = ini.readString("BD", "PASS", b.pass);
    b.port = ini.readString("BD", "PORT", b.port);
    b.ip = ini.readString("BD", "IP", b.ip);
    b.path = ini.readString("BD", "Path", b.path);
    b.readError = ini.readError();
    if (b.readError.isEmpty() && !QFileInfo(iniPath).exists()) b.missingError = missingText(iniPath);
    return b;
}

QString BancoIni::missingText(const QString& iniPath) {
    QString text = QStringLiteral("Banco.ini não encontrado: o programa o procura em %1.")
                       .arg(QDir::toNativeSeparators(QFileInfo(iniPath).absoluteFilePath()));
    const QString example = QDir::cleanPath(QCoreApplication::applicationDirPath() +
                                            QStringLiteral("/" VELORIX_EXAMPLES_FROM_BIN "/Banco.ini"));
    if (QFileInfo::exists(example)) {
        text += QStringLiteral(" Copie o exemplo comentado %1 para essa pasta e preencha IP e Path do banco do ERP.")
                    .arg(example);
    } else {
        text += QStringLiteral(" Crie-o com a seção [BD] e as chaves IP e Path do banco do ERP.");
    }
    return text;
}

Conexao::Conexao() : name_("Conexao-" + QUuid::createUuid().toString(QUuid::WithoutBraces)) {
    QSqlDatabase::addDatabase("QIBASE", name_);
}

Conexao::~Conexao() {
    handle_.store(0);
    {
        QSqlDatabase db = QSqlDatabase::database(name_, false);
        if (db.isOpen()) db.close();
    }
    QSqlDatabase::removeDatabase(name_);
}

bool Conexao::open(QString* error) {
    thread_.check("Conexao");
    handle_.store(0);
    QSqlDatabase db = QSqlDatabase::database(name_, false);
    if (db.isOpen()) db.close();
    if (!db.isValid()) {
        if (error) *error = QStringLiteral("Firebird driver (QIBASE) not available");
        return false;
    }
    // The port travels inside the host text, so a malformed PORT reaches the server's own
    // error message instead of silently falling back to the default port.
    if (params_.ip.isEmpty()) {
        db.setHostName(QString());
    } else {
        db.setHostName(params_.port.isEmpty() ? params_.ip : params_.ip + "/" + params_.port);
    }
    db.setPort(-1);
    db.setDatabaseName(params_.path);
    db.setUserName(params_.user);
    db.setPassword(params_.pass);
    db.setConnectOptions("ISC_DPB_LC_CTYPE=UTF8");
    if (!params_.readError.isEmpty()) {
        if (error) *error = params_.readError;
        return false;
    }
    if (!params_.missingError.isEmpty()) {
        if (error) *error = params_.missingError;
        return false;
    }
    if (params_.path.isEmpty()) {
        if (error) *error = QStringLiteral("Database path (Path) is empty in Banco.ini");
        return false;
    }
    if (!db.open()) {
        if (error) *error = db.lastError().text();
        return false;
    }
    ++openings_;
    if (const QVariant h = db.driver()->handle(); h.isValid() && h.metaType().sizeOf() == int(sizeof(isc_db_handle))) {
        isc_db_handle dbh = 0;
        std::memcpy(&dbh, h.constData(), sizeof dbh);
        handle_.store(std::uintptr_t(dbh));
    }
    return true;
}

void Conexao::cancelRunning() {
    isc_db_handle dbh = isc_db_handle(handle_.load());
    if (dbh == 0) return;
    // A handle closed meanwhile is refused by the client library: nothing to cancel then.
    ISC_STATUS_ARRAY st{};
    fb_cancel_operation(st, &dbh, fb_cancel_raise);
}

bool Conexao::ensureOpen(QString* error) {
    thread_.check("Conexao");
    if (connected()) {
        // The statement's own transaction ends with the query, before the use begins.
        QSqlQuery ping(database());
        ping.setForwardOnly(true);
        if (ping.exec(QStringLiteral("SELECT 1 FROM RDB$DATABASE")) && ping.next()) return true;
    }
    return open(error);
}

void Conexao::close() {
    thread_.check("Conexao");
    handle_.store(0);
    QSqlDatabase db = QSqlDatabase::database(name_, false);
    if (db.isOpen()) db.close();
}

bool Conexao::connected() const {
    thread_.check("Conexao");
    return QSqlDatabase::database(name_, false).isOpen();
}

QSqlDatabase Conexao::database() const {
    thread_.check("Conexao");
    return QSqlDatabase::database(name_, false);
}

}  // namespace velorix::erp
