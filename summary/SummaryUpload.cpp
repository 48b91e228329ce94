#include "summary/SummaryUpload.h"

#include "base/Formats.h"

namespace velorix::summary {

base::Outcome UploadSummary(const SummaryUpload& u) {
    try {
        const QString answer = u.http->post(u.url, {{"email", u.email}, {"json", u.json}}, u.panel);
        if (base::TrimControl(answer) == "1") return {true, 1, {}};
        // The panel's own words, on one line and short: a refusal page can be a whole site.
        QString said = base::TrimControl(answer).simplified();
        if (said.size() > 200) said = said.left(200) + QStringLiteral("...");
        return {false, 0, QStringLiteral("o painel recusou o envio (resposta: \"%1\")").arg(said)};
    } catch (const std::exception& e) {
        u.write("Falha ao atualizar JSON - " + u.stamp());
        u.write(QString::fromUtf8(e.what()));
        return {false, 0, QString::fromUtf8(e.what())};
    }
}

}  // namespace velorix::summary
