// The ERP part of the connection check: Banco.ini, the server's port, the database and the company row.
#include "diagnostics/CheckParts.h"

#include "erp/Empresa.h"

#include <optional>

#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velorix::diagnostics::parts {

namespace {

// Name resolution and a TCP connection to the ERP server, each bounded: the database client
// itself waits minutes for a server that does not answer. Nothing when the port accepts.
std::optional<Failure> reachTcp(const erp::BancoIni& b, long timeoutMs) {
    Failure f;
    f.part = FailurePart::Erp;
    f.opening = true;
    f.banco = b;
    f.timeoutMs = timeoutMs;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int rc = ::getaddrinfo(b.ip.toUtf8().constData(), b.port.toUtf8().constData(), &hints, &found);
    if (rc != 0) {
        f.erpStep = ErpStep::Resolve;
        f.error = QString::fromLocal8Bit(::gai_strerror(rc));
        return f;
    }
    int last = 0;
    for (addrinfo* a = found; a; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0) continue;
        int err = 0;
        if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            err = errno;
            if (err == EINPROGRESS) {
                pollfd p{fd, POLLOUT, 0};
                const int n = ::poll(&p, 1, static_cast<int>(timeoutMs));
                if (n == 0) {
                    err = ETIMEDOUT;
                } else {
                    socklen_t len = sizeof err;
                    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
                }
            }
        }
        ::close(fd);
        if (err == 0) {
            ::freeaddrinfo(found);
            return std::nullopt;
        }
        last = err;
    }
    ::freeaddrinfo(found);
    f.erpStep = last == ECONNREFUSED ? ErpStep::Refused : last == ETIMEDOUT ? ErpStep::Timeout : ErpStep::Network;
    if (last != 0) f.error = QString::fromLocal8Bit(std::strerror(last));
    return f;
}

}  // namespace

CheckLine checkErp(const CheckContext& c, erp::Conexao& con) {
    const erp::BancoIni& b = c.banco;
    Failure f;
    f.part = FailurePart::Erp;
    f.opening = true;
    f.banco = b;
    // Banco.ini unreadable, missing (or its folder), or without Path: said before any connection.
    if (!b.readError.isEmpty()) return fail(kErp, ExplainFailure(f) + QStringLiteral(" (%1)").arg(b.readError));
    if (!b.missingError.isEmpty() || b.path.trimmed().isEmpty()) return fail(kErp, ExplainFailure(f));
    bool numericPort = false;
    b.port.toUInt(&numericPort);
    if (!b.ip.isEmpty() && numericPort) {
        if (const std::optional<Failure> tcp = reachTcp(b, c.erpConnectMs)) {
            const QString why = ExplainFailure(*tcp);
            return fail(kErp, tcp->error.isEmpty() || tcp->erpStep == ErpStep::Timeout
                                  ? why
                                  : why + QStringLiteral(" (%1)").arg(tcp->error));
        }
    }
    con.setParams(b);
    QString error;
    if (!con.open(&error)) {
        f.error = error.simplified();
        return fail(kErp, ExplainFailure(f) + QStringLiteral(" (Firebird: %1)").arg(f.error));
    }
    std::optional<erp::Empresa> empresa;
    try {
        empresa = erp::LerEmpresa(con.database());
    } catch (const std::exception& e) {
        return fail(kErp, QStringLiteral("o banco abriu, mas a empresa não pôde ser lida (%1): confira se Path aponta "
                                         "para o banco do ERP")
                              .arg(QString::fromUtf8(e.what()).simplified()));
    }
    if (!empresa) {
        return fail(kErp, QStringLiteral("o banco do ERP não tem empresa cadastrada (tabela empresa vazia): cadastre a "
                                         "empresa no ERP"));
    }
    if (empresa->cnpj.isEmpty()) {
        return fail(kErp, QStringLiteral("a empresa do ERP está sem CNPJ: preencha o CNPJ no cadastro da empresa, "
                                         "os envios usam-no no endereço"));
    }
    const QString where = b.ip.isEmpty() ? b.path : b.ip + "/" + b.port + ":" + b.path;
    return pass(kErp, QStringLiteral("%1, empresa %2, CNPJ %3").arg(where, empresa->fantasia, empresa->cnpj));
}


}  // namespace velorix::diagnostics::parts
