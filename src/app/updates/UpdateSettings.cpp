// SPDX-License-Identifier: GPL-3.0-or-later
#include "updates/UpdateSettings.h"

#include <QSettings>

#include "updates/UpdateCheck.h"

namespace brovik {

bool UpdateSettings::checkEnabled() const { return isHttpsAddress(serviceAddress.toStdString()); }

UpdateSettings readUpdateSettings() {
    QSettings store(QSettings::NativeFormat, QSettings::SystemScope, QStringLiteral("Brovik"), QStringLiteral("Brovik"));
    store.beginGroup(QStringLiteral("Updates"));
    UpdateSettings s;
    s.serviceAddress = store.value(QStringLiteral("ServiceAddress")).toString().trimmed();
    s.productId = store.value(QStringLiteral("ProductId")).toString();
    s.key = store.value(QStringLiteral("Key")).toString();
    s.signerName = store.value(QStringLiteral("SignerName")).toString();
    s.signerCertificate = store.value(QStringLiteral("SignerCertificate")).toString();
    s.signerCertificateSha256 = store.value(QStringLiteral("SignerCertificateSha256")).toString().trimmed();
    return s;
}

}  // namespace brovik
