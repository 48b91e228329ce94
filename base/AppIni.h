#pragma once
// app.ini, section [config]: the program's own settings as one value. Every key of the file is
// named here and nowhere else; the window copies the value into its controls and back, and the
// check and the diagnostics bundle read it as it is on disk.

#include "base/IniFile.h"

#include <QString>
#include <QStringList>

namespace velorix::base {

struct AppIni {
    // Saved by "LIGAR" and "DESLIGAR", always, in this order (a key the file lacks is appended in it).
    QString ligado;  // "S" when automatic sync is on
    QString tempo;   // minutes between automatic cycles, as typed
    QString email;
    QString api;
    QString api2;
    QString novoenvio;  // the detail uploads' endpoint base
    bool inciarwindows = false;
    bool SincVendas = false;
    bool SincNFe = false;
    bool notificacao = false;
    bool VendasAPP = false;
    bool PagareReceber = false;
    bool Estoque_UND = false;
    bool Estoque_GERAL = false;
    bool Qualidade = false;
    bool Catalogo = false;

    // Set by hand, never shown in the window: a save writes them only when they were changed, so
    // a file without them stays without them.
    QString som_pedido;         // the order alert's sound file
    QString certificado_ca;     // PEM file trusted for the web panel instead of the system store
    QString proxy;              // the proxy of the requests to the web panel, as written
    QString catalogo_servidor;  // host[:port] of the store database
    QString certificado_ca_loja;  // PEM file trusted for the store server's TLS certificate
    bool exigir_tls_loja = false;  // a store server without TLS is refused

    // Reads the file; a missing file or key reads as the defaults above. Keys and lines the
    // program does not know are kept for save().
    static AppIni load(const QString& path);
    static AppIni parse(const QByteArray& bytes, const QString& path = {});

    // Text values holding control characters (a NUL in a password, an escape sequence in an
    // address) would reach the requests and the log cut or altered: such a value is emptied.
    // Returns one line per refused key, for the log.
    QStringList refuseControlCharacters();

    const QString& path() const { return file_.path(); }
    // Why an existing file could not be read; empty when it was read or does not exist. save()
    // then refuses to replace it.
    const QString& readError() const { return file_.readError(); }

    // The file as loaded with these values written into it: unknown keys, comments, the old code
    // page of values that did not change and the keys' places stay as they were.
    QByteArray serialize() const;
    // Replaces the file at once (see IniFile::save); throws std::runtime_error("Unable to write
    // to <path>") on failure.
    void save() const;

private:
    IniFile written() const;
    IniFile file_;
};

}  // namespace velorix::base
