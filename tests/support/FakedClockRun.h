#pragma once
// The built program run under a faked system clock (faketime, preloaded), and a panel stand-in
// whose certificate is valid at the faked dates. Tests that include this link velorix_panel_lib.

#include "tools/panel/PanelServer.h"

#include <QDateTime>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>

namespace velorix::testing {

struct ProgramRun {
    int exitCode = -1;  // -1: it crashed or did not end within two minutes
    QString out, err;
};

// Runs `exe` with `args`, its clock starting at `when` ("yyyy-mm-dd hh:mm:ss", local time) and
// running on from there; Brazilian regional settings and a single-instance lock of its own.
inline ProgramRun runAt(const QString& exe, const QString& when, const QStringList& args) {
    QTemporaryDir runtime;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    env.insert("XDG_CONFIG_HOME", runtime.path());
    env.insert("LC_ALL", "pt_BR.UTF-8");
    // An AddressSanitizer build would refuse to start behind the preloaded clock library.
    env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
    QProcess p;
    p.setProcessEnvironment(env);
    p.start("faketime", QStringList{"-m", "--exclude-monotonic", "-f", "@" + when, exe} + args);
    ProgramRun r;
    if (!p.waitForFinished(120000)) return r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// The panel's certificate must be valid at the faked dates, whatever the real date is.
inline panel::PanelOptions panelValidAround(const QDateTime& from, const QDateTime& to) {
    using namespace std::chrono;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    panel::PanelOptions o;
    o.certificate.validFrom = std::min(seconds(-3600), seconds(from.toSecsSinceEpoch() - now));
    o.certificate.validUntil = std::max(seconds(24 * 3600 * 365), seconds(to.toSecsSinceEpoch() - now));
    return o;
}

}  // namespace velorix::testing
