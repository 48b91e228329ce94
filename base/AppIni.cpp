#include "base/AppIni.h"

#include <variant>

namespace velorix {

namespace {

const QString kSection = QStringLiteral("config");

struct Key {
    const char* name;
    std::variant<QString AppIni::*, bool AppIni::*> field;
    bool alwaysSaved;  // the window's keys; the others only when changed
};

// Read in this order and saved in this order.
const Key kKeys[] = {
    {"ligado", &AppIni::ligado, true},
    {"tempo", &AppIni::tempo, true},
    {"email", &AppIni::email, true},
    {"api", &AppIni::api, true},
    {"api2", &AppIni::api2, true},
    {"novoenvio", &AppIni::novoenvio, true},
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
    {"certificado_ca", &AppIni::certificado_ca, false},
    {"proxy", &AppIni::proxy, false},
    {"catalogo_servidor", &AppIni::catalogo_servidor, false},
    {"som_pedido", &AppIni::som_pedido, false},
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

}  // namespace velorix
