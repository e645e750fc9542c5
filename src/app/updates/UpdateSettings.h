// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The installation's settings of the update check, written by the installer
// into the system-scope settings ("Brovik"/"Brovik", group "Updates"): on
// Windows the registry key HKEY_LOCAL_MACHINE\SOFTWARE\Brovik\Brovik\Updates,
// elsewhere the file Brovik/Brovik.conf under the system's configuration
// folder (/etc/xdg on Linux). The user cannot change them from the program.

#include <QString>

namespace brovik {

struct UpdateSettings {
    // https address of the update service; empty: no update check.
    QString serviceAddress;
    // Sent as "productId" and "key" with the query. The key is a secret of the
    // installation: it goes into the query and nowhere else.
    QString productId;
    QString key;
    // The maker's signing identity. On Windows the signer's name as the
    // system's signature check reports it; elsewhere a PEM file with the
    // maker's certificate (the trust anchor for osslsigncode) and, optionally,
    // the SHA-256 of the signer's certificate that must have signed.
    QString signerName;
    QString signerCertificate;
    QString signerCertificateSha256;
    // The query gives up after this long, so that a network that swallows
    // packets cannot keep the program from starting.
    int queryTimeoutMs = 10000;
    // A download that receives nothing for this long has failed.
    int downloadStallTimeoutMs = 60000;
    // A download larger than this (or than its announced length), or taking
    // longer than this in all, is stopped and deleted: a server must not fill
    // the disk or drip forever.
    qint64 downloadMaxBytes = qint64{2} << 30;
    int downloadTotalTimeoutMs = 30 * 60 * 1000;

    // True when an update check can run at all: an https service address.
    bool checkEnabled() const;
};

// Reads the settings from the system-scope store described above.
UpdateSettings readUpdateSettings();

}  // namespace brovik
