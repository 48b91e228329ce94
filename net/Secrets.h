#pragma once
// Masking a secret before a text is shown, logged or stored: the one place where the password
// inside an address ("scheme://user:password@host:port", a proxy's for example) is found and
// replaced. Everything that shows such an address or an error text that may quote one goes
// through here.

#include <QString>
#include <QStringList>

namespace velorix::net {

// The password of "scheme://user:password@host..." (the scheme optional); empty when it has none.
// A bare "@" or ":" typed in the password belongs to it: it runs from the first ":" after the
// scheme to the last "@".
QString UrlPassword(const QString& url);

// `url` fit to be shown: its password replaced by "***"; an address without one as it is.
QString MaskUrlPassword(const QString& url);

// `text` (an error message, a log line) with every trace of `url`'s password replaced by "***":
// the address itself, and the password written as in the address or percent-decoded.
QString WithoutUrlPassword(QString text, const QString& url);

// `text` with the user info of every address in it ("scheme://user:password@host") masked: the
// password when a user comes before it ("scheme://user:***@host"), else the whole user info (a
// token standing there). For texts whose addresses are not known beforehand (old log files).
QString MaskUrlPasswordsIn(const QString& text);

// Each secret replaced by "***" where it stands on its own (not inside a longer word or number),
// the longest first so that a secret holding a shorter one goes whole.
QString RemoveSecrets(const QString& text, QStringList secrets, Qt::CaseSensitivity cs = Qt::CaseSensitive);

}  // namespace velorix::net
