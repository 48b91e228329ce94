#include "summary/SummaryUpload.h"

#include "base/Formats.h"

namespace velorix::summary {

bool UploadSummary(const SummaryUpload& u) {
    try {
        u.http->accept = "text/html, image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*";
        u.http->userAgent = "Mozilla/4.0";
        const QString answer = u.http->post(u.url, {{"email", u.email}, {"json", u.json}}, u.panel);
        return TrimControl(answer) == "1";
    } catch (const std::exception& e) {
        u.write("Falha ao atualizar JSON - " + u.stamp());
        u.write(QString::fromUtf8(e.what()));
        return false;
    }
}

}  // namespace velorix::summary
