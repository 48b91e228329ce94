// The ERP part of the connection check: Banco.ini, the server's port, the database and the company row.
#include "diagnostics/CheckParts.h"

#include "erp/Empresa.h"

#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velorix::diagnostics::parts {

namespace {

// Name resolution and a TCP connection to the ERP server, each bounded: the database client
// itself waits minutes for a server that does not answer. Empty when the port accepts.
QString reachTcp(const QString& host, const QString& port, long timeoutMs) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int rc = ::getaddrinfo(host.toUtf8().constData(), port.toUtf8().constData(), &hints, &found);
    if (rc != 0) {
        return QStringLiteral(
                   "o nome do servidor do ERP \"%1\" não foi encontrado (%2): confira IP no Banco.ini "
                   "e a rede deste computador")
            .arg(host, QString::fromLocal8Bit(::gai_strerror(rc)));
    }
    QString why;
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
            return {};
        }
        if (err == ECONNREFUSED) {
            why = QStringLiteral(
                      "o servidor do ERP %1 recusou a conexão na porta %2: verifique se o Firebird está "
                      "rodando nele e se PORT no Banco.ini é a porta dele")
                      .arg(host, port);
        } else if (err == ETIMEDOUT) {
            why = QStringLiteral(
                      "o servidor do ERP %1 não respondeu na porta %2 em %3 s: verifique se ele está ligado "
                      "e se o firewall libera a porta")
                      .arg(host, port, seconds(timeoutMs));
        } else {
            why = QStringLiteral("sem conexão com o servidor do ERP %1 na porta %2 (%3): verifique a rede")
                      .arg(host, port, QString::fromLocal8Bit(std::strerror(err)));
        }
    }
    ::freeaddrinfo(found);
    return why.isEmpty() ? QStringLiteral("sem conexão com o servidor do ERP %1").arg(host) : why;
}

QString erpOpenFailure(const erp::BancoIni& b, const QString& error) {
    const QString e = error.toLower();
    QString hint;
    if (e.contains("user name and password") || e.contains("login"))
        hint = QStringLiteral("usuário ou senha (USER e PASS do Banco.ini) recusados pelo servidor do ERP");
    else if (e.contains("i/o error") || e.contains("no such file") || e.contains("not a valid database"))
        hint = QStringLiteral(
                   "o banco \"%1\" não foi encontrado: confira Path no Banco.ini (o caminho como o "
                   "servidor do ERP o vê)")
                   .arg(b.path);
    else if (e.contains("driver") && e.contains("not available"))
        hint = QStringLiteral("o driver Firebird do Qt (libqt6sql6-ibase) não está instalado");
    else
        hint = QStringLiteral("o banco do ERP não abriu");
    return hint + QStringLiteral(" (Firebird: %1)").arg(error.simplified());
}

}  // namespace

CheckLine checkErp(const CheckContext& c, erp::Conexao& con) {
    const erp::BancoIni& b = c.banco;
    if (!b.readError.isEmpty()) {
        return fail(
            kErp,
            QStringLiteral("o Banco.ini não pôde ser lido (%1): confira o arquivo e suas permissões").arg(b.readError));
    }
    if (b.path.trimmed().isEmpty()) {
        return fail(kErp, QStringLiteral("o Banco.ini não diz onde está o banco (chave Path vazia): indique o arquivo "
                                         "do banco do ERP"));
    }
    bool numericPort = false;
    b.port.toUInt(&numericPort);
    if (!b.ip.isEmpty() && numericPort) {
        const QString why = reachTcp(b.ip, b.port, c.erpConnectMs);
        if (!why.isEmpty()) return fail(kErp, why);
    }
    con.setParams(b);
    QString error;
    if (!con.open(&error)) return fail(kErp, erpOpenFailure(b, error));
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
