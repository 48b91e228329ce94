#pragma once
// The company sign-up: the company record of the tab "Empresa", form-posted to the sign-up address.

#include "net/PanelSettings.h"
#include "platform/RoutineContext.h"
#include "summary/FormClient.h"

#include <QString>
#include <functional>

namespace velorix::summary {

// The texts of the tab "Empresa", as they are sent.
struct CompanyForm {
    QString cnpj, razao, fantasia, responsavel, email;
};

struct SignUp : platform::RoutineContext {
    FormClient* http = nullptr;  // the window's long-lived client
    net::PanelSettings panel;
    QString url;  // edt_api2
    // Reads the company row again into the tab and gives its texts; throws on a database error.
    std::function<CompanyForm()> readCompany;
};

// insere_empresa: true exactly when the panel's trimmed answer is "1". Every failure writes its
// two lines and gives false.
bool SignUpCompany(const SignUp& s);

// The button's whole handling: the sign-up, then its outcome lines and the date-time.
void SignUpAndReport(const SignUp& s);

}  // namespace velorix::summary
