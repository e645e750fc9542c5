// SPDX-License-Identifier: GPL-3.0-or-later
#include "updates/InstallerCheck.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#ifdef Q_OS_WIN
#include <windows.h>
// windows.h first
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <QDir>
#include <string>
#ifdef _MSC_VER
#pragma comment(lib, "wintrust")
#pragma comment(lib, "crypt32")
#endif
#endif

namespace brovik {

namespace {

bool fail(QString* reason, const QString& why) {
    if (reason) *reason = why;
    return false;
}

#ifdef Q_OS_WIN

// The system's Authenticode check of the whole chain, then the signer's name.
bool verifyWithSystem(const QString& path, const UpdateSettings& settings, QString* reason) {
    if (settings.signerName.isEmpty()) return fail(reason, QStringLiteral("no signer configured"));
    const std::wstring file = QDir::toNativeSeparators(path).toStdWString();
    WINTRUST_FILE_INFO fileInfo{};
    fileInfo.cbStruct = sizeof(fileInfo);
    fileInfo.pcwszFilePath = file.c_str();
    WINTRUST_DATA data{};
    data.cbStruct = sizeof(data);
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &fileInfo;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const HWND noWindow = static_cast<HWND>(INVALID_HANDLE_VALUE);

    bool ok = false;
    QString why = QStringLiteral("signature check failed");
    if (WinVerifyTrust(noWindow, &action, &data) == ERROR_SUCCESS) {
        CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(data.hWVTStateData);
        CRYPT_PROVIDER_SGNR* signer = provider ? WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
        if (signer && signer->csCertChain > 0 && signer->pasCertChain && signer->pasCertChain[0].pCert) {
            wchar_t name[512] = {};
            const DWORD n = CertGetNameStringW(signer->pasCertChain[0].pCert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0,
                                               nullptr, name, 512);
            ok = n > 1 && QString::fromWCharArray(name) == settings.signerName;
            if (!ok) why = QStringLiteral("signed by someone else");
        }
    }
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(noWindow, &action, &data);
    return ok || fail(reason, why);
}

#else

// osslsigncode checks the Authenticode signature and its chain up to the
// maker's certificate.
bool verifyWithOsslsigncode(const QString& path, const UpdateSettings& settings, QString* reason) {
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("osslsigncode"));
    if (tool.isEmpty()) return fail(reason, QStringLiteral("osslsigncode is not installed"));
    if (settings.signerCertificate.isEmpty() || !QFileInfo(settings.signerCertificate).isFile())
        return fail(reason, QStringLiteral("no maker certificate configured"));
    QStringList args{QStringLiteral("verify"), QStringLiteral("-CAfile"), settings.signerCertificate};
    if (!settings.signerCertificateSha256.isEmpty()) {
        static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{64}$"));
        if (!hex.match(settings.signerCertificateSha256).hasMatch())
            return fail(reason, QStringLiteral("malformed signer certificate hash"));
        args << QStringLiteral("-require-leaf-hash") << QStringLiteral("sha256:") + settings.signerCertificateSha256;
    }
    args << QStringLiteral("-in") << path;

    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(tool, args);
    if (!process.waitForStarted(10000)) return fail(reason, QStringLiteral("osslsigncode did not start"));
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished(1000);
        return fail(reason, QStringLiteral("osslsigncode did not finish"));
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return fail(reason, QStringLiteral("signature check failed: ") + QString::fromLocal8Bit(process.readAll()).trimmed());
    return true;
}

#endif

}  // namespace

bool verifyInstaller(const QString& path, const UpdateSettings& settings, QString* reason) {
    // Only a regular file of its own, never what a link points at.
    const QFileInfo info(path);
    if (!info.isFile() || info.isSymLink()) return fail(reason, QStringLiteral("no installer file"));
#ifdef Q_OS_WIN
    return verifyWithSystem(path, settings, reason);
#else
    return verifyWithOsslsigncode(path, settings, reason);
#endif
}

}  // namespace brovik
