#pragma once
// The ERP database connection, as Banco.ini describes it.

#include "base/ThreadBound.h"

#include <QSqlDatabase>
#include <QString>

#include <atomic>
#include <cstdint>

namespace velorix::erp {

struct BancoIni {
    QString user = "SYSDBA";
    QString pass = "k#402719";
    QString port = "3050";
    QString ip;
    QString path;
    // Set when Banco.ini exists but cannot be read: the connection then fails with this text
    // rather than with the defaults' empty database path.
    QString readError;
    // Set when there is no Banco.ini at all (a first start): where it is expected and where the
    // commented example is.
    QString missingError;
    // Where it was read from.
    QString file;

    static BancoIni load(const QString& iniPath);
    // The message for a Banco.ini that does not exist at `iniPath`.
    static QString missingText(const QString& iniPath);
};

// Made, used and closed on one thread (the engine's): every use checks it.
class Conexao {
public:
    Conexao();
    ~Conexao();
    Conexao(const Conexao&) = delete;
    Conexao& operator=(const Conexao&) = delete;

    void setParams(const BancoIni& params) { params_ = params; }
    const BancoIni& params() const { return params_; }

    // Opens the connection; on failure returns false and `error` holds the server's message.
    bool open(QString* error);
    void close();
    // Before a use: a connection the server dropped (a server restart, an attachment killed) still
    // reads as open, and would fail every statement until the program restarted. Checks it with a
    // trivial statement and reopens it when that fails, or when it is closed. False with the
    // server's message in `error` when it cannot be opened.
    bool ensureOpen(QString* error = nullptr);
    bool connected() const;
    // How many times the connection was opened: changes whenever it was (re)opened.
    quint64 openings() const { return openings_; }
    QSqlDatabase database() const;
    const QString& name() const { return name_; }
    // From any thread: the statement the connection runs now is cancelled by the server (it ends
    // with an error in the routine running it). For the program closing in the middle of a cycle.
    void cancelRunning();

private:
    base::ThreadBound thread_;
    std::atomic<std::uintptr_t> handle_{0};  // the client library's handle of the open attachment; 0 when closed
    QString name_;
    BancoIni params_;
    quint64 openings_ = 0;
};

}  // namespace velorix::erp
