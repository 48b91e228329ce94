#pragma once
// The store database connection (the online store's MySQL/MariaDB server). Parameters are set by
// name as the start-up preparation and the stock push need them; the connection itself is opened
// and closed by the order watch and the stock push.

#include "base/ThreadBound.h"
#include <QString>

#include <array>
#include <optional>
#include <stdexcept>

struct st_mysql;

namespace velorix::store {

enum class StoreParam { Server, User_Name, Database, Password, AuthPlugin, CharacterSet };

// An error of the store database layer; what() is the server's or the client library's message,
// or, when explained(), a sentence of our own that already says the cause and what to do.
class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    StoreError(const QString& explanation, bool explained)
        : std::runtime_error(explanation.toStdString()), explained_(explained) {}
    bool explained() const { return explained_; }

private:
    bool explained_ = false;
};

// How the link to the store server is protected. The store server is an internet host: TLS is
// used whenever the server offers it, its certificate verified; a server without TLS is reached
// in clear unless `required`.
struct StoreTls {
    QString caFile;         // PEM certificates trusted instead of the system store (empty: the system store)
    bool required = false;  // refuse a server that offers no TLS
};

class StoreConnection {
public:
    // The password the connection carries when the ERP holds none.
    static constexpr const char* BuiltInPassword = "Tolvenar#6032";

    StoreConnection();
    ~StoreConnection();
    StoreConnection(const StoreConnection&) = delete;
    StoreConnection& operator=(const StoreConnection&) = delete;

    // Changing a parameter of an open connection closes it; the next open() uses the new value.
    void setParam(StoreParam p, const QString& value);
    // Unset parameters leave the client library's default in force (no value here); Password is
    // never unset.
    std::optional<QString> param(StoreParam p) const;

    // Opens the connection with the current parameters (closing an open one first).
    // Throws StoreError with the client library's message.
    void open();
    void close();
    bool connected() const { return mysql_ != nullptr; }
    // The open connection's handle (null when closed).
    st_mysql* handle() const {
        thread_.check("ConexaoCATALOGO");
        return mysql_;
    }
    // The server's id of the open connection (0 when closed).
    unsigned long threadId() const;

    // Whether the open connection's user can read `table` (no row is read). On refusal: the
    // server's error number and its message with the credentials masked.
    struct TableRefusal {
        unsigned code = 0;
        QString message;
    };
    std::optional<TableRefusal> probeTable(const QString& table) const;

    // A message with the credentials (user name, database, password) masked: the ERP keeps them
    // scrambled, and the server names the user and the database in its refusals.
    QString redacted(const QString& message) const;

    StoreTls tls;
    // The TLS cipher of the open connection (empty when it is not encrypted or closed).
    QString cipher() const;

    // The login methods the connection accepts: none of them ever sends the password in clear
    // over an unencrypted link (a server asking for another one is refused).
    static constexpr const char* PlainLinkLogins = "mysql_native_password,client_ed25519";
    // Over a verified TLS link the methods that send the password inside it are accepted too.
    static constexpr const char* TlsLinkLogins =
        "mysql_native_password,client_ed25519,caching_sha2_password,sha256_password";

    // Seconds; the whole program waits while the store database answers.
    unsigned connectTimeoutSecs = 15;
    unsigned ioTimeoutSecs = 120;

private:
    base::ThreadBound thread_;  // made, used and closed on one thread (the engine's)
    std::array<std::optional<QString>, 6> params_;
    st_mysql* mysql_ = nullptr;
};

// "host", "host:port", "[v6]" or "[v6]:port"; a bare IPv6 address is all host. Port 0 means the
// client library's default. Throws StoreError on a port that is not 1..65535.
struct StoreAddress {
    QString host;
    unsigned port = 0;
    static StoreAddress parse(const QString& server);
};

}  // namespace velorix::store
