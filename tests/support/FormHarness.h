#pragma once
// A TForm1 over faked platform services and a temporary settings directory.

#include "base/IniFile.h"
#include "shell/Principal.h"
#include "tests/support/Fakes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <optional>

namespace velorix::testing {

struct FormHarness {
    QTemporaryDir dir;
    fakes::FakePlatform fakes;
    std::unique_ptr<shell::TForm1> form;

    FormHarness() { fakes.regional->value = base::RegionalSettings{'/', ':', ',', "dd/MM/yyyy", "HH:mm:ss"}; }

    QString path(const QString& file) const { return QDir(dir.path()).filePath(file); }

    void write(const QString& file, const QByteArray& text) const {
        QFile f(path(file));
        f.open(QIODevice::WriteOnly);
        f.write(text);
    }

    QByteArray read(const QString& file) const {
        QFile f(path(file));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }

    QString appIni(const QString& key) const {
        return base::IniFile::load(path("app.ini")).readString("config", key, "<missing>");
    }

    // Builds the form without starting it; `platform` defaults to the fakes.
    shell::TForm1& build(std::optional<platform::Platform> platform = std::nullopt) {
        shell::FormOptions opt;
        opt.dir = dir.path();
        opt.executablePath = "/nonexistent/velorix";
        opt.stateDir = path("log");
        form = std::make_unique<shell::TForm1>(platform ? *platform : fakes.platform(), opt);
        form->panel.summary = {3000, 0, 5000};
        return *form;
    }

    // Builds the form and runs its start-up sequence (no Banco.ini: the database part only logs).
    shell::TForm1& make(std::optional<platform::Platform> platform = std::nullopt) {
        build(std::move(platform)).FormCreate();
        return *form;
    }
};

}  // namespace velorix::testing
