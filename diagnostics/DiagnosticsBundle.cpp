#include "diagnostics/DiagnosticsBundle.h"

#include "base/Crypt.h"
#include "base/PrivateFiles.h"
#include "base/StatePaths.h"
#include "net/Proxy.h"
#include "net/Secrets.h"
#include "platform/LogFile.h"
#include "store/StoreConnection.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSysInfo>
#include <QUrl>

#include <archive.h>
#include <archive_entry.h>
#include <curl/curl.h>
#include <mysql.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace velorix::diagnostics {

namespace {

// The Firebird client is loaded by Qt's driver, not linked: ask the library the driver would load.
QString firebirdClientVersion() {
    for (const char* name : {"libfbclient.so.2", "libfbclient.so"}) {
        void* lib = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (!lib) continue;
        using Fn = void (*)(char*);
        QString v;
        if (auto fn = reinterpret_cast<Fn>(::dlsym(lib, "isc_get_client_version"))) {
            char buf[256] = {0};
            fn(buf);
            v = QString::fromLatin1(buf);
        }
        ::dlclose(lib);
        return v.isEmpty() ? QStringLiteral("presente (%1), versão desconhecida").arg(QLatin1String(name)) : v;
    }
    return QStringLiteral("não encontrado (pacote libfbclient2)");
}

const QRegularExpression& secretKey() {
    // Banco.ini PASS; any password, token or secret; the store's credentials as the ERP names them.
    static const QRegularExpression re(
        QStringLiteral("^(pass|.*senha.*|.*passw.*|.*secret.*|.*token.*|catalogo_user|catalogo_base|usuario_app|"
                       "database_app)$"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

QByteArray readFile(const QString& path, bool* found) {
    QByteArray data;
    *found = base::ReadRegularFile(path, data, nullptr);
    return data;
}

// A file of the program's own in its state directory: a regular file at that very name (lstat),
// opened without following a link.
QByteArray readOwnFile(const QString& path, bool* found) {
    *found = false;
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {};
    QByteArray data;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        char buf[65536];
        ssize_t n;
        while ((n = ::read(fd, buf, sizeof buf)) > 0) data.append(buf, n);
        *found = n == 0;
    }
    ::close(fd);
    return *found ? data : QByteArray();
}

struct ArchiveDeleter {
    void operator()(archive* a) const { archive_write_free(a); }
};

bool addEntry(archive* a, const QString& name, const QByteArray& data, time_t mtime, QString* error) {
    std::unique_ptr<archive_entry, decltype(&archive_entry_free)> e(archive_entry_new(), &archive_entry_free);
    const QByteArray path = name.toUtf8();
    archive_entry_set_pathname_utf8(e.get(), path.constData());
    archive_entry_set_filetype(e.get(), AE_IFREG);
    archive_entry_set_perm(e.get(), 0600);
    archive_entry_set_size(e.get(), data.size());
    archive_entry_set_mtime(e.get(), mtime, 0);
    if (archive_write_header(a, e.get()) != ARCHIVE_OK ||
        (data.size() > 0 && archive_write_data(a, data.constData(), size_t(data.size())) != data.size())) {
        *error = QString::fromUtf8(archive_error_string(a));
        return false;
    }
    return true;
}

}  // namespace

QStringList Versions(const QString& programVersion) {
    const curl_version_info_data* curl = curl_version_info(CURLVERSION_NOW);
    return {
        QStringLiteral("Velorix %1").arg(programVersion),
        QStringLiteral("Sistema: %1 (kernel %2, %3)")
            .arg(QSysInfo::prettyProductName(), QSysInfo::kernelVersion(), QSysInfo::currentCpuArchitecture()),
        QStringLiteral("Qt: %1 (driver Firebird QIBASE %2)")
            .arg(QString::fromLatin1(qVersion()), QSqlDatabase::isDriverAvailable("QIBASE")
                                                      ? QStringLiteral("presente")
                                                      : QStringLiteral("ausente: instale libqt6sql6-ibase")),
        QStringLiteral("Cliente Firebird: %1").arg(firebirdClientVersion()),
        QStringLiteral("libcurl: %1").arg(QString::fromLatin1(curl ? curl->version : "?")),
        QStringLiteral("OpenSSL: %1").arg(QString::fromLatin1(OpenSSL_version(OPENSSL_VERSION))),
        QStringLiteral("Cliente MariaDB: %1").arg(QString::fromLatin1(mysql_get_client_info())),
    };
}

QStringList BundleSecrets(const CheckReport& report, const erp::BancoIni& banco, const base::AppIni& app,
                          const QStringList& more) {
    QStringList s = report.secrets;
    s << banco.pass;
    // A scrambled PASS is a secret in both forms.
    try {
        s << base::CryptText("D", banco.pass);
    } catch (const std::exception&) {}
    s << more << QString::fromUtf8(store::StoreConnection::BuiltInPassword);
    // The proxy's password, from app.ini or from the environment (proxy=sistema).
    s << net::UrlPassword(app.proxy);
    for (const QString& v : net::ProxyVariables())
        s << net::UrlPassword(qEnvironmentVariable(v.toLatin1().constData()));
    s.removeAll(QString());
    s.removeDuplicates();
    return s;
}

QString ScrubText(const QString& text, const QStringList& secrets) {
    QString out = net::MaskUrlPasswordsIn(text);
    static const QString secretName = QStringLiteral("[\\w.-]*(?:senha|pass|token|key|secret)[\\w.-]*");
    // "senha": "x" (or a bare JSON value)
    static const QRegularExpression jsonValue(
        QStringLiteral("(\"%1\"\\s*:\\s*)(\"(?:[^\"\\\\]|\\\\.)*\"|[^\\s,}\\]]+)").arg(secretName),
        QRegularExpression::CaseInsensitiveOption);
    out.replace(jsonValue, QStringLiteral("\\1\"***\""));
    // senha=x, ?token=x&..., key = 'x'
    static const QRegularExpression keyValue(
        QStringLiteral("((?<![\\w-])%1\\s*=\\s*)(\"[^\"]*\"|'[^']*'|[^\\s&;,\"'<>)]+)").arg(secretName),
        QRegularExpression::CaseInsensitiveOption);
    out.replace(keyValue, QStringLiteral("\\1***"));
    // The store server's refusals name the store's user and database.
    static const QRegularExpression storeNames(QStringLiteral("(\\b(?:for user|database) ')([^']*)(')"),
                                               QRegularExpression::CaseInsensitiveOption);
    out.replace(storeNames, QStringLiteral("\\1***\\3"));

    QStringList longOnes, shortOnes;
    for (const QString& s : secrets) {
        for (const QString& form : {s, QString::fromLatin1(QUrl::toPercentEncoding(s)),
                                    QUrl::fromPercentEncoding(s.toUtf8())}) {
            if (form.isEmpty()) continue;
            static const QRegularExpression digits(QStringLiteral("^\\d+$"));
            (form.size() < 6 || digits.match(form).hasMatch() ? shortOnes : longOnes) << form;
        }
    }
    out = net::RemoveSecrets(out, longOnes);
    shortOnes.removeDuplicates();
    std::sort(shortOnes.begin(), shortOnes.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& s : shortOnes) {
        // A value of its own: after a space, "=", "(" or a quote, before a space, a quote or a
        // separator; "2026-12-13T10:20:30" holds no value "2026" nor "20".
        // Shorter than 4 characters only after "=", "(" or a quote: a word of a sentence is not a value.
        const QString before = s.size() < 4 ? QStringLiteral("(?<=[=(\"'])") : QStringLiteral("(?:^|(?<=[\\s=(\"']))");
        const QRegularExpression value(
            QStringLiteral("%1%2(?=$|[\\s\"',;&)])").arg(before, QRegularExpression::escape(s)),
            QRegularExpression::MultilineOption);
        out.replace(value, QStringLiteral("***"));
    }
    return out;
}

QByteArray RedactSettings(const QByteArray& text) {
    static const QRegularExpression keyLine(QStringLiteral("^(\\s*)([^=;#\\[\\s][^=]*?)(\\s*=\\s*)(.*?)(\\r?)$"));
    QStringList lines = QString::fromUtf8(text).split('\n');
    for (QString& line : lines) {
        const QRegularExpressionMatch m = keyLine.match(line);
        if (!m.hasMatch() || m.captured(4).isEmpty()) continue;
        const QString key = m.captured(2).trimmed();
        QString value = m.captured(4);
        if (secretKey().match(key).hasMatch()) {
            value = QStringLiteral("***");
        } else if (!net::UrlPassword(value).isEmpty()) {
            // A password in a URL (the proxy's): the user and the host stay, they help the diagnosis.
            value = net::MaskUrlPassword(value);
        } else {
            continue;
        }
        line = m.captured(1) + m.captured(2) + m.captured(3) + value + m.captured(5);
    }
    return lines.join('\n').toUtf8();
}

bool WriteBundle(const QString& file, const BundleContents& c, QString* error) {
    const QDateTime now = QDateTime::currentDateTime();
    const time_t mtime = static_cast<time_t>(now.toSecsSinceEpoch());
    const QString top = QStringLiteral("velorix-diagnostico-%1/").arg(now.toString("yyyyMMdd-HHmmss"));
    auto clean = [&](const QByteArray& data) { return ScrubText(QString::fromUtf8(data), c.secrets).toUtf8(); };

    // name in the archive, contents
    QList<std::pair<QString, QByteArray>> entries;
    entries.append(
        {"verificacao.txt",
         clean((c.checkOutput.join('\n') + QStringLiteral("\nCódigo de saída: %1\n").arg(c.checkExitCode)).toUtf8())});
    entries.append({"versoes.txt", (c.versions.join('\n') + '\n').toUtf8()});
    QStringList missing;
    for (const char* name : {"Banco.ini", "app.ini"}) {
        bool found = false;
        const QByteArray data = readFile(QDir(c.settingsDir).filePath(name), &found);
        if (found)
            entries.append({name, clean(RedactSettings(data))});
        else
            missing << QDir(c.settingsDir).filePath(name);
    }
    const QDir state(c.stateDir);
    // Only the program's own files, by their exact names, and only regular files: a link or
    // anything else standing at one of those names is left out.
    QStringList logs;
    for (std::size_t i = 0; i <= platform::LogFile::kDefaultRotatedFiles; ++i) {
        const QString log = i == 0 ? QString::fromLatin1(base::kLogFileName) : QStringLiteral("velorix.%1.log").arg(i);
        bool found = false;
        const QByteArray data = readOwnFile(state.filePath(log), &found);
        if (!found) continue;
        logs << log;
        entries.append({"log/" + log, clean(data)});
    }
    {
        bool found = false;
        const QByteArray data = readOwnFile(state.filePath(base::kStatusFileName), &found);
        if (found)
            entries.append({QStringLiteral("log/") + base::kStatusFileName, clean(data)});
        else
            missing << state.filePath(base::kStatusFileName);
    }
    if (logs.isEmpty()) missing << state.filePath(base::kLogFileName);
    QString readme = QStringLiteral(
                         "Diagnóstico do Velorix gerado em %1.\nPasta das configurações: %2\nPasta do log: %3\n"
                         "Senhas e credenciais foram trocadas por ***.\n")
                         .arg(now.toString(Qt::ISODate), c.settingsDir, c.stateDir);
    if (!missing.isEmpty()) readme += QStringLiteral("Arquivos ausentes: %1\n").arg(missing.join(", "));
    entries.prepend({"LEIAME.txt", readme.toUtf8()});

    // A new file of our own (0600, never through a link) beside FILE, renamed over it once whole.
    const QFileInfo target(file);
    QByteArray partName = QFile::encodeName(QDir(target.absolutePath()).filePath("." + target.fileName() + ".XXXXXX"));
    const int fd = ::mkstemp(partName.data());
    if (fd < 0) {
        *error = QStringLiteral("não foi possível criar um arquivo em %1: %2")
                     .arg(target.absolutePath(), QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    const QString part = QFile::decodeName(partName);
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    std::unique_ptr<archive, ArchiveDeleter> a(archive_write_new());
    if (!a) {
        *error = QStringLiteral("libarchive: sem memória");
        QFile::remove(part);
        return false;
    }
    archive_write_add_filter_gzip(a.get());
    archive_write_set_format_pax_restricted(a.get());
    if (archive_write_open_fd(a.get(), fd) != ARCHIVE_OK) {
        *error =
            QStringLiteral("não foi possível criar %1: %2").arg(part, QString::fromUtf8(archive_error_string(a.get())));
        QFile::remove(part);
        return false;
    }
    for (const auto& [name, data] : entries) {
        if (!addEntry(a.get(), top + name, data, mtime, error)) {
            QFile::remove(part);
            return false;
        }
    }
    if (archive_write_close(a.get()) != ARCHIVE_OK) {
        *error = QString::fromUtf8(archive_error_string(a.get()));
        QFile::remove(part);
        return false;
    }
    a.reset();
    if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(file).constData()) != 0) {
        *error = QStringLiteral("não foi possível gravar %1").arg(file);
        QFile::remove(part);
        return false;
    }
    return true;
}

}  // namespace velorix::diagnostics
