#include "base/AppIni.h"

#include "base/VisibleText.h"

#include <variant>

namespace velorix::base {

namespace {

const QString kSection = QStringLiteral("config");

struct Key {
    const char* name;
    std::variant<QString AppIni::*, bool AppIni::*> field;
    bool alwaysSaved;  // the window's keys; the others only when changed
    bool visibleOnly = false;  // a value with control characters is refused
};

// Read in this order and saved in this order.
const Key kKeys[] = {
    {"ligado", &AppIni::ligado, true},
    {"tempo", &AppIni::tempo, true},
    {"email", &AppIni::email, true, true},
    {"api", &AppIni::api, true, true},
    {"api2", &AppIni::api2, true, true},
    {"novoenvio", &AppIni::novoenvio, true, true},
    {"inciarwindows", &AppIni::inciarwindows, true},
    {"SincVendas", &AppIni::SincVendas, true},
    {"SincNFe", &AppIni::SincNFe, true},
    {"notificacao", &AppIni::notificacao, true},
    {"VendasAPP", &AppIni::VendasAPP, true},
    {"PagareReceber", &AppIni::PagareReceber, true},
    {"Estoque_UND", &AppIni::Estoque_UND, true},
    {"Estoque_GERAL", &AppIni::Estoque_GERAL, true},
    {"Qualidade", &AppIni::Qualidade, true},
    {"Catalogo", &AppIni::Catalogo, true},
    {"som_pedido", &AppIni::som_pedido, false, true},
    {"certificado_ca", &AppIni::certificado_ca, false, true},
    {"proxy", &AppIni::proxy, false, true},
    {"catalogo_servidor", &AppIni::catalogo_servidor, false},
    {"certificado_ca_loja", &AppIni::certificado_ca_loja, false},
    {"exigir_tls_loja", &AppIni::exigir_tls_loja, false},
};

void readInto(AppIni& a, const IniFile& f) {
    for (const Key& k : kKeys) {
        if (auto* s = std::get_if<QString AppIni::*>(&k.field)) {
            a.*(*s) = f.readString(kSection, k.name, QString());
        } else {
            bool AppIni::*b = std::get<bool AppIni::*>(k.field);
            a.*b = f.readBool(kSection, k.name, false);
        }
    }
}

}  // namespace

AppIni AppIni::load(const QString& path) {
    AppIni a;
    a.file_ = IniFile::load(path);
    readInto(a, a.file_);
    return a;
}

AppIni AppIni::parse(const QByteArray& bytes, const QString& path) {
    AppIni a;
    a.file_ = IniFile::parse(bytes, path);
    readInto(a, a.file_);
    return a;
}

QStringList AppIni::refuseControlCharacters() {
    QStringList lines;
    for (const Key& k : kKeys) {
        if (!k.visibleOnly) continue;
        QString& v = this->*std::get<QString AppIni::*>(k.field);
        if (!HasControlCharacters(v)) continue;
        v.clear();
        lines << QStringLiteral(
                     "Configuração recusada: o valor da chave %1 do app.ini tem caracteres de controle "
                     "(invisíveis); o programa segue como se ela estivesse vazia. Corrija o valor no app.ini")
                     .arg(QLatin1String(k.name));
    }
    return lines;
}

IniFile AppIni::written() const {
    IniFile f = file_;
    for (const Key& k : kKeys) {
        if (auto* s = std::get_if<QString AppIni::*>(&k.field)) {
            const QString& v = this->*(*s);
            if (k.alwaysSaved || v != file_.readString(kSection, k.name, QString())) f.writeString(kSection, k.name, v);
        } else {
            const bool v = this->*std::get<bool AppIni::*>(k.field);
            if (k.alwaysSaved || v != file_.readBool(kSection, k.name, false)) f.writeBool(kSection, k.name, v);
        }
    }
    return f;
}

QByteArray AppIni::serialize() const { return written().serialize(); }

void AppIni::save() const { written().save(); }

}  // namespace velorix::base
