#include "diagnostics/Explain.h"

#include "diagnostics/CheckParts.h"
#include "erp/ErpRows.h"
#include "store/StoreConnection.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <openssl/x509_vfy.h>

#include <cstdlib>

namespace velorix::diagnostics {

namespace {

QString hostPort(const QUrl& u) {
    return u.host() + ":" + QString::number(u.port(u.scheme() == QLatin1String("https") ? 443 : 80));
}

QString secondsText(long ms) { return QString::number((ms + 999) / 1000); }

QString explainPanel(const Failure& f) {
    const QUrl u(f.url.trimmed());
    const QString where = hostPort(u);
    const QString key = f.key.isEmpty() ? QStringLiteral("api") : f.key;
    using F = net::ProbeFailure;
    switch (f.step) {
        case F::None: {
            if (f.status == 0) return {};
            if (f.status == 404) {
                return QStringLiteral("o painel não conhece o endereço %1 (HTTP 404): confira a chave %2 do app.ini")
                    .arg(u.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery), key);
            }
            if (f.status == 401 || f.status == 403) {
                return QStringLiteral("o painel recusou o acesso (HTTP %1): peça à revenda que libere esta empresa "
                                      "no painel")
                    .arg(f.status);
            }
            if (f.status >= 500) {
                return QStringLiteral("o painel está com erro interno (HTTP %1): o programa tenta de novo no próximo "
                                      "ciclo; se continuar, avise a revenda")
                    .arg(f.status);
            }
            return QStringLiteral("o painel respondeu com erro (HTTP %1): confira a chave %2 do app.ini e avise a "
                                  "revenda")
                .arg(f.status)
                .arg(key);
        }
        case F::BadAddress: return QStringLiteral("o endereço em app.ini (chave %1) não pôde ser usado").arg(key);
        case F::Resolve:
            return QStringLiteral(
                       "o nome %1 não foi encontrado (DNS): confira o endereço (chave %2) e a internet "
                       "deste computador")
                .arg(u.host(), key);
        case F::ResolveProxy:
            if (f.error.contains(QLatin1String("syntax"), Qt::CaseInsensitive)) {
                return QStringLiteral(
                           "o endereço do proxy não pôde ser lido (%1): %2 (caracteres como # ou @ na "
                           "senha vão como %23 e %40)")
                    .arg(f.proxy.name(), f.proxy.advice());
            }
            return QStringLiteral("o nome do proxy não foi encontrado (%1): %2").arg(f.proxy.name(), f.proxy.advice());
        case F::Connect:
            if (!f.proxy.direct()) {
                return QStringLiteral("sem conexão com o proxy ou com %1 (%2): %3 e se o painel está no ar")
                    .arg(where, f.proxy.name(), f.proxy.advice());
            }
            return QStringLiteral(
                       "%1 recusou a conexão ou não está ao alcance: verifique se o painel está no ar, a "
                       "internet e o firewall")
                .arg(where);
        case F::Proxy:
            return QStringLiteral("o proxy recusou a conexão com %1 (%2): %3 (endereço, usuário e senha)")
                .arg(where, f.proxy.name(), f.proxy.advice());
        case F::Timeout:
            return (f.timeoutMs > 0 ? QStringLiteral("%1 não respondeu em %2 s").arg(where, secondsText(f.timeoutMs))
                                    : QStringLiteral("%1 não respondeu a tempo").arg(where)) +
                   QStringLiteral(": verifique a internet, o firewall e se o painel está no ar");
        case F::TlsHandshake:
            return QStringLiteral(
                       "a conexão segura (TLS) com %1 falhou: confira se o endereço deve ser https e a "
                       "porta a do painel")
                .arg(where);
        case F::CaFile:
            return QStringLiteral(
                       "o arquivo de certificado_ca (%1) não pôde ser lido: confira o caminho e as "
                       "permissões")
                .arg(f.caFile);
        case F::Certificate: {
            long verify = f.verifyResult;
            // libcurl checks the name itself after OpenSSL accepted the chain, and says so only in words.
            if (f.error.contains(QLatin1String("subject name"), Qt::CaseInsensitive) ||
                f.error.contains(QLatin1String("match target host"), Qt::CaseInsensitive))
                verify = X509_V_ERR_HOSTNAME_MISMATCH;
            return CertificateReason(verify, u.host(), f.caFile, f.skewSecs, f.clockToleranceSecs);
        }
        case F::Other: break;
    }
    return f.opening ? QStringLiteral("%1 não pôde ser contatado").arg(where) : QString();
}

bool has(const QString& text, const char* part) { return text.contains(QLatin1String(part), Qt::CaseInsensitive); }

QString explainErp(const Failure& f) {
    const erp::BancoIni& b = f.banco;
    const QString server = b.ip + (b.port.isEmpty() ? QString() : QStringLiteral(" na porta ") + b.port);
    switch (f.erpStep) {
        case ErpStep::Resolve:
            return QStringLiteral(
                       "o nome do servidor do ERP \"%1\" não foi encontrado: confira IP no Banco.ini e a rede "
                       "deste computador")
                .arg(b.ip);
        case ErpStep::Refused:
            return QStringLiteral(
                       "o servidor do ERP %1 recusou a conexão na porta %2: verifique se o Firebird está "
                       "rodando nele e se PORT no Banco.ini é a porta dele")
                .arg(b.ip, b.port);
        case ErpStep::Timeout:
            return QStringLiteral(
                       "o servidor do ERP %1 não respondeu na porta %2 em %3 s: verifique se ele está ligado "
                       "e se o firewall libera a porta")
                .arg(b.ip, b.port, secondsText(f.timeoutMs));
        case ErpStep::Network:
            return QStringLiteral("sem conexão com o servidor do ERP %1 na porta %2: verifique a rede")
                .arg(b.ip, b.port);
        case ErpStep::Said: break;
    }
    // The settings themselves, before anything the server said.
    if (!b.readError.isEmpty())
        return QStringLiteral("o Banco.ini não pôde ser lido: confira o arquivo e suas permissões");
    if (!b.missingError.isEmpty()) {
        const QString dir = QFileInfo(b.file).absolutePath();
        if (!b.file.isEmpty() && !QFileInfo(dir).isDir()) {
            return QStringLiteral(
                       "a pasta %1, onde ficam o Banco.ini e o app.ini, não existe: confira a pasta dada em --dir "
                       "(ou crie-a com os dois arquivos)")
                .arg(QDir::toNativeSeparators(dir));
        }
        return b.missingError;
    }
    if (b.path.trimmed().isEmpty()) {
        return QStringLiteral("o Banco.ini não diz onde está o banco (chave Path vazia): indique o arquivo do banco do "
                              "ERP");
    }
    const QString& e = f.error;
    const bool local = b.ip.isEmpty();
    if (has(e, "user name and password") || has(e, "login"))
        return QStringLiteral("usuário ou senha (USER e PASS do Banco.ini) recusados pelo servidor do ERP");
    // Another program holds the file on its own engine: the embedded engine locks it.
    if (has(e, "\"lock\" operation") || has(e, "already opened") || has(e, "resource busy") ||
        has(e, "temporarily unavailable")) {
        return local ? QStringLiteral(
                           "o banco \"%1\" está em uso por outro programa (outra cópia do Velorix ou um Firebird "
                           "aberto neste computador) e o motor embutido não o abre ao mesmo tempo: feche o outro "
                           "programa, ou aponte o Banco.ini para o servidor Firebird (IP e PORT) que já usa o banco")
                           .arg(b.path)
                     : QStringLiteral("o banco \"%1\" está bloqueado no servidor do ERP por outro processo: confira "
                                      "no servidor quem o mantém aberto")
                           .arg(b.path);
    }
    if (has(e, "permission denied")) {
        return QStringLiteral("sem permissão para abrir o banco \"%1\": confira as permissões do arquivo (o usuário "
                              "que abre o banco precisa ler e gravar nele)")
            .arg(b.path);
    }
    if (has(e, "not a valid database")) {
        return QStringLiteral("o arquivo \"%1\" não é um banco do Firebird: confira Path no Banco.ini").arg(b.path);
    }
    if (has(e, "no such file") || (has(e, "i/o error") && has(e, "\"open\""))) {
        return QStringLiteral(
                   "o banco \"%1\" não foi encontrado: confira Path no Banco.ini (o caminho como o "
                   "servidor do ERP o vê)")
            .arg(b.path);
    }
    if (has(e, "driver") && has(e, "not available"))
        return QStringLiteral("o driver Firebird do Qt (libqt6sql6-ibase) não está instalado");
    if (!local && has(e, "failed to locate host")) {
        return QStringLiteral("o nome do servidor do ERP \"%1\" não foi encontrado: confira IP no Banco.ini e a rede "
                              "deste computador")
            .arg(b.ip);
    }
    if (!local && has(e, "connection refused")) {
        return QStringLiteral("o servidor do ERP %1 recusou a conexão: verifique se o Firebird está rodando nele e se "
                              "PORT no Banco.ini é a porta dele")
            .arg(server);
    }
    if (!local && (has(e, "network request") || has(e, "connection lost") || has(e, "connection shutdown") ||
                   has(e, "timed out"))) {
        return QStringLiteral("sem conexão com o servidor do ERP %1: verifique se ele está ligado, a rede e o "
                              "firewall; o programa reconecta no próximo ciclo")
            .arg(server);
    }
    return f.opening ? QStringLiteral("o banco do ERP não abriu") : QString();
}

QString explainStore(const Failure& f) {
    if (f.explained) return f.error;
    const QString m = f.error.toLower();
    if (m.contains("access denied")) {
        return f.hasUser ? QStringLiteral(
                               "usuário ou senha da loja recusados pelo servidor %1: confira as "
                               "credenciais da loja no ERP (tabela config)")
                               .arg(f.server)
                         : QStringLiteral(
                               "o ERP não tem o usuário da loja (config.catalogo_user vazio ou "
                               "ilegível): cadastre as credenciais da loja no ERP");
    }
    if (m.contains("unknown database"))
        return QStringLiteral("o banco da loja não existe no servidor %1: confira catalogo_base no ERP").arg(f.server);
    if (m.contains("unknown") && m.contains("host")) {
        return QStringLiteral(
                   "o nome do servidor da loja %1 não foi encontrado: confira catalogo_servidor no "
                   "app.ini e a internet")
            .arg(f.server);
    }
    if (m.contains("invalid") && m.contains("address"))
        return QStringLiteral("o endereço do servidor da loja é inválido: confira catalogo_servidor no app.ini");
    if (m.contains("can't connect") || m.contains("lost connection") || m.contains("gone away") ||
        m.contains("timed out") || m.contains("connection refused") || f.opening) {
        return QStringLiteral(
                   "sem conexão com o servidor da loja %1: verifique se ele está no ar, a internet e o "
                   "firewall (porta do MySQL)")
            .arg(f.server);
    }
    return {};
}

}  // namespace

QString ExplainFailure(const Failure& f) {
    switch (f.part) {
        case FailurePart::Panel: return explainPanel(f);
        case FailurePart::Erp: return explainErp(f);
        case FailurePart::Store: return explainStore(f);
    }
    return {};
}

Failure FailureOf(const std::exception_ptr& error, const erp::BancoIni& banco, const QString& key,
                  const QString& caFile) {
    Failure f;
    f.banco = banco;
    f.key = key;
    f.caFile = caFile;
    if (!error) return f;
    try {
        std::rethrow_exception(error);
    } catch (const net::HttpError& e) {
        f.part = FailurePart::Panel;
        f.error = QString::fromUtf8(e.what());
        f.step = e.step;
        f.verifyResult = e.verifyResult;
        f.status = e.status;
        f.url = e.url;
        f.proxy = e.proxy;
        f.timeoutMs = e.timeoutMs;
    } catch (const store::StoreError& e) {
        f.part = FailurePart::Store;
        f.error = QString::fromUtf8(e.what());
        f.explained = e.explained();
    } catch (const erp::DbError& e) {
        f.part = FailurePart::Erp;
        f.error = e.oneLine();
    } catch (const std::exception& e) {
        f.part = FailurePart::Erp;
        f.error = QString::fromUtf8(e.what());
    } catch (...) {
        f.part = FailurePart::Erp;
    }
    return f;
}

QString CertificateReason(long verifyResult, const QString& host, const QString& caFile, std::optional<qint64> skewSecs,
                          qint64 toleranceSecs) {
    const bool clockWrong = skewSecs && std::abs(*skewSecs) > toleranceSecs;
    switch (verifyResult) {
        case X509_V_OK:
        case X509_V_ERR_HOSTNAME_MISMATCH:
            return QStringLiteral(
                       "o certificado do painel foi emitido para outro nome, não para %1: use no endereço "
                       "o nome que consta no certificado, ou peça à revenda um certificado para %1")
                .arg(host);
        case X509_V_ERR_CERT_HAS_EXPIRED:
        case X509_V_ERR_CERT_NOT_YET_VALID:
            if (clockWrong) {
                return QStringLiteral(
                           "o certificado do painel parece %1 porque %2: acerte a data, a hora e o fuso "
                           "horário deste computador")
                    .arg(verifyResult == X509_V_ERR_CERT_HAS_EXPIRED ? QStringLiteral("vencido")
                                                                     : QStringLiteral("ainda não válido"),
                         parts::skewText(*skewSecs));
            }
            // Without the panel's time the clock cannot be cleared.
            if (!skewSecs) {
                return verifyResult == X509_V_ERR_CERT_HAS_EXPIRED
                           ? QStringLiteral(
                                 "o certificado do painel venceu, ou a data deste computador está errada: confira a "
                                 "data, a hora e o fuso horário deste computador; se estiverem certos, o painel "
                                 "precisa renovar o certificado (avise a revenda)")
                           : QStringLiteral(
                                 "o certificado do painel ainda não é válido, ou a data deste computador está "
                                 "atrasada: confira a data, a hora e o fuso horário deste computador; se estiverem "
                                 "certos, avise a revenda");
            }
            return verifyResult == X509_V_ERR_CERT_HAS_EXPIRED
                       ? QStringLiteral(
                             "o certificado do painel venceu: o painel precisa renovar o certificado "
                             "(avise a revenda); a data deste computador confere com a do painel")
                       : QStringLiteral(
                             "o certificado do painel ainda não é válido: o painel instalou um certificado "
                             "com data futura (avise a revenda)");
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
            return caFile.isEmpty() ? QStringLiteral(
                                          "o certificado do painel é de uma autoridade desconhecida deste computador: "
                                          "se o painel usa uma autoridade própria, indique o arquivo PEM dela na "
                                          "chave certificado_ca do app.ini")
                                    : QStringLiteral(
                                          "o certificado do painel é de uma autoridade que o arquivo de certificado_ca "
                                          "(%1) não contém: confira se é o arquivo da autoridade do painel")
                                          .arg(caFile);
        default:
            return QStringLiteral("o certificado do painel foi recusado (%1): avise a revenda")
                .arg(QString::fromLatin1(X509_verify_cert_error_string(verifyResult)));
    }
}

}  // namespace velorix::diagnostics
