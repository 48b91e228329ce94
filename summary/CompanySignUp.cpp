#include "summary/CompanySignUp.h"

#include "base/Formats.h"

namespace velorix::summary {

bool SignUpCompany(const SignUp& s) {
    try {
        // Read again now: the tab must hold the company's data, whatever happened to the
        // record since the window was shown.
        const CompanyForm c = s.readCompany();
        const QString answer = s.http->post(s.url,
                                            {{"CNPJ", c.cnpj},
                                             {"razao_social", c.razao},
                                             {"fantasia", c.fantasia},
                                             {"proprietario", c.responsavel},
                                             {"email", c.email},
                                             {"pass", "804917"}},
                                            s.panel);
        return base::TrimControl(answer) == "1";
    } catch (const std::exception& e) {
        s.write("Falha ao cadastrar a empresa - " + s.stamp());
        s.write(QString::fromUtf8(e.what()));
        return false;
    }
}

void SignUpAndReport(const SignUp& s) {
    const bool cadastrada = SignUpCompany(s);
    const QString quando = s.shortStamp();
    if (cadastrada) {
        s.write("Empresa cadastrada com sucesso.");
        s.write(QStringLiteral("A senha padrão é 804917."));
        s.write(QStringLiteral("O admin poderá alterar no painel web."));
    } else {
        s.write(QStringLiteral("Empresa não pode ser cadastrada."));
    }
    s.write(quando);
    s.write("");
}

}  // namespace velorix::summary
