#pragma once
// Sets (or, with nullopt, removes) an environment variable for one scope; the scope's end gives it
// back its exact previous value, or removes it when it had none.

#include <QByteArray>
#include <QtGlobal>

#include <optional>

namespace velorix::testing {

class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<QByteArray> value) : name_(name) {
        if (qEnvironmentVariableIsSet(name)) old_ = qgetenv(name);
        value ? qputenv(name, *value) : qunsetenv(name);
    }
    ~ScopedEnv() { old_ ? qputenv(name_, *old_) : qunsetenv(name_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<QByteArray> old_;
};

}  // namespace velorix::testing
