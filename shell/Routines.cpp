// The window's routines that live in the modules: each hands what it reads of the window, at the
// moment of the call, to the module that does the work.
#include "shell/Routines.h"

#include "store/StoreLink.h"
#include "summary/CompanySignUp.h"
#include "summary/FormClient.h"
#include "summary/GerarJSON.h"
#include "summary/SummaryUpload.h"
#include "uploads/CashMovement.h"
#include "uploads/DetailUploads.h"

#include <QDir>

namespace velorix::shell {

// ---- summary document, summary upload and company sign-up

QString TForm1::GerarJSON() {
    buildError_.clear();
    return summary::BuildDocument(Consultas, qryAux, routineContext(), &buildError_);
}

bool TForm1::insere_dados() {
    summary::SummaryUpload u{routineContext()};
    u.http = &IdHTTP1();
    u.panel = panelSettings();
    u.url = edt_api.Text;
    u.email = pnEmail.Text;
    u.json = Memo1.Text;
    const base::Outcome outcome = summary::UploadSummary(u);
    recordOutcome("resumo", outcome);
    lastUploadAccepted = outcome.ok;
    return lastUploadAccepted;
}

namespace {

summary::SignUp signUpOf(TForm1& form) {
    summary::SignUp s{form.routineContext()};
    s.http = &form.IdHTTP1();
    s.panel = form.panelSettings();
    s.url = form.edt_api2.Text;
    s.readCompany = [&form] {
        form.loadEmpresa();
        form.changed();
        return summary::CompanyForm{form.DBEdit_cnpj.Text, form.DBEdit_razao.Text, form.DBEdit_fantasia.Text,
                                    form.DBEdit_responsavel.Text, form.DBEdit_email.Text};
    };
    return s;
}

}  // namespace

bool TForm1::insere_empresa() { return summary::SignUpCompany(signUpOf(*this)); }

void TForm1::cxButton_enviar_empresaClick() { summary::SignUpAndReport(signUpOf(*this)); }

// ---- detail uploads

uploads::DetailUpload detailUploadOf(TForm1& form) {
    uploads::DetailUpload u{form.routineContext()};
    u.erp = form.conexao().database();
    u.DataInicio = form.DataInicio;
    u.DataFim = form.DataFim;
    u.vCNPJ = form.vCNPJ;
    u.panel = form.panelSettings();
    return u;
}

// The cycle runs these through runDetailUpload (Cycle.cpp), which gives each list its own period.
void TForm1::TotalVendas() { runDetailUpload(uploads::DetailRoutineId::TotalVendas); }
void TForm1::TotalVendasFICAL() { runDetailUpload(uploads::DetailRoutineId::TotalVendasFICAL); }
void TForm1::formadepagamento() { runDetailUpload(uploads::DetailRoutineId::formadepagamento); }
void TForm1::formadepagamento_nfce() { runDetailUpload(uploads::DetailRoutineId::formadepagamento_nfce); }
void TForm1::contasapagar() { runDetailUpload(uploads::DetailRoutineId::contasapagar); }
void TForm1::receber() { runDetailUpload(uploads::DetailRoutineId::receber); }
void TForm1::lucratividade() { runDetailUpload(uploads::DetailRoutineId::lucratividade); }
void TForm1::produtos_mais() { runDetailUpload(uploads::DetailRoutineId::produtos_mais); }
void TForm1::compras() { runDetailUpload(uploads::DetailRoutineId::compras); }
void TForm1::Qualidade() { runDetailUpload(uploads::DetailRoutineId::Qualidade); }

void TForm1::consultarMovimentacaoCaixa() {
    uploads::CashMovementUpload u{routineContext()};
    u.consultas = contextoDe(*this);
    u.vCNPJ = vCNPJ;
    u.panel = panelSettings();
    recordOutcome("abertura_caixa", uploads::UploadCashMovement(u));
}

// ---- online store link

QString TForm1::somPedidoPadrao() const { return store::DefaultOrderSound(options_.executablePath); }

QString TForm1::somPedidoArquivo() const {
    return somPedido.isEmpty() ? somPedidoPadrao() : QDir(options_.dir).absoluteFilePath(somPedido);
}

void TForm1::lercatalogo() {
    // Read at each preparation: a store server changed by hand counts from the next reconnection.
    const base::AppIni app = base::AppIni::load(settingsPath("app.ini"));
    store::PrepareConnection(ConexaoCATALOGO, Conexao_.database(), app.catalogo_servidor);
    ConexaoCATALOGO.tls = store::ReadStoreTls(app);
}

namespace {

// The store's work as the status and the log file keep it: the outcome, and a line saying what
// happened; an error still leaves for the caller.
template <class F>
void storeWork(TForm1& form, const QString& routine, F&& work) {
    try {
        if (const std::optional<base::Outcome> o = work()) form.recordOutcome(routine, *o);
    } catch (const std::exception& e) {
        form.recordOutcome(routine, {false, 0, QString::fromUtf8(e.what())});
        throw;
    }
}

}  // namespace

void TForm1::Buscar_catalogo() {
    storeWork(*this, "pedidos", [this]() -> std::optional<base::Outcome> {
        const std::optional<store::WatchResult> r = store::WatchOrders({ConexaoCATALOGO, platform_.connectivity,
                                                                         platform_.sound, somPedidoArquivo(),
                                                                         platform_.clock, platform_.regional});
        if (!r) return std::nullopt;
        pedidosPendentes = r->pending;
        logFile("loja", QStringLiteral("%1 pedido(s) da loja pendente(s)").arg(r->pending));
        if (r->notice) {
            labmensagem.Caption = r->notice->labmensagem;
            Label10.Caption = r->notice->label10;
            Label10FontColor = r->notice->label10Color;
            logFile("loja", labmensagem.Caption + Label10.Caption);
            changed();
        }
        return base::Outcome{true, r->pending, {}};
    });
}

void TForm1::enviarprodutos() {
    storeWork(*this, "estoque", [this]() -> std::optional<base::Outcome> {
        store::StockPush push;
        bool online = false;
        try {
            online = store::PushStock(ConexaoCATALOGO, Conexao_.database(), *platform_.connectivity, push);
        } catch (const std::exception&) {
            produtosEnviados = push.written;  // what was written before the failure
            throw;
        }
        if (!online) return std::nullopt;
        produtosEnviados = push.written;
        if (push.withoutBarcode > 0) {
            logFile("loja", QStringLiteral("%1 produto(s) sem código de barras não foram enviados ao estoque da loja: "
                                           "cadastre o código de barras deles no ERP")
                                .arg(push.withoutBarcode));
        }
        for (const store::SharedBarcode& shared : push.shared) {
            if (sharedBarcodesLogged.contains(shared.barcode)) continue;
            sharedBarcodesLogged.insert(shared.barcode);
            QStringList keys;
            for (qint64 k : shared.products) keys << QString::number(k);
            logFile("loja", QStringLiteral("O código de barras %1 está em %2 produtos do ERP (%3): só o produto %4 vai "
                                           "ao estoque da loja; corrija o cadastro no ERP")
                                .arg(shared.barcode)
                                .arg(shared.products.size())
                                .arg(keys.join(QStringLiteral(", ")))
                                .arg(shared.products.first()));
        }
        logFile("loja", QStringLiteral("%1 produto(s) enviados ao estoque da loja").arg(produtosEnviados));
        return base::Outcome{true, produtosEnviados, {}};
    });
}

}  // namespace velorix::shell
