#include "net/PanelSettings.h"

namespace velorix::net {

QString UploadUrl(const QString& endpointBase, const QString& cnpj, const QString& endpointFile) {
    return endpointBase + QLatin1Char('/') + cnpj + QLatin1Char('/') + endpointFile;
}

}  // namespace velorix::net
