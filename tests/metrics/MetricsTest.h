#pragma once
// The metrics unit on a fresh ERP database holding the metrics data set, through a context of its
// own (no window): its clock at the data set's "now", the regional settings of a Brazilian desktop
// and the three check boxes as plain switches. Each test process builds its own database.

#include "erp/Conexao.h"
#include "metrics/uConsultas.h"
#include "tests/metrics/QtPrinters.h"
#include "tests/support/ErpFixture.h"
#include "tests/support/Fakes.h"
#include "tests/support/MetricsData.h"

#include <gtest/gtest.h>

#include <memory>

namespace velorix::metricstest {

class MetricsTest : public ::testing::Test {
protected:
    void SetUp() override {
        erp = velorix::testing::ErpFixture::create(QStringLiteral("metrics"));
        velorix::testing::insertMetricsData(*erp);
        conexao.setParams(velorix::testing::bancoOf(*erp));
        QString err;
        ASSERT_TRUE(conexao.open(&err)) << err.toStdString();
        fakes.regional->value = base::RegionalSettings{'/', ':', ',', "dd/MM/yyyy", "HH:mm:ss"};
        fakes.clock->set(velorix::testing::metricsNow());
        unit = std::make_unique<metrics::uConsultas>(contexto());
        qryAux = std::make_unique<erp::ErpQuery>(conexao.database());
    }

    void TearDown() override {
        qryAux.reset();
        unit.reset();
    }

    // What the unit reads of its caller, the switches read at the moment of each call.
    metrics::ConsultasContexto contexto() {
        metrics::ConsultasContexto c;
        c.chkSincVendas = [this] { return chkSincVendas; };
        c.chkSincNFe = [this] { return chkSincNFe; };
        c.chkQualidade = [this] { return chkQualidade; };
        c.clock = fakes.clock;
        c.regional = fakes.regional;
        c.Conexao = [this] { return conexao.database(); };
        return c;
    }

    void switches(bool vendas, bool nfe) {
        chkSincVendas = vendas;
        chkSincNFe = nfe;
    }

    std::unique_ptr<velorix::testing::ErpFixture> erp;
    erp::Conexao conexao;
    fakes::FakePlatform fakes;
    bool chkSincVendas = false, chkSincNFe = false, chkQualidade = false;
    std::unique_ptr<metrics::uConsultas> unit;
    std::unique_ptr<erp::ErpQuery> qryAux;
};

}  // namespace velorix::metricstest
