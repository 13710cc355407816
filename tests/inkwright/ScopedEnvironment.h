#pragma once

#include <QByteArray>
#include <map>
#include <optional>

namespace inkwright::testing {

// Environment variables set or removed while it lives, then put back: the
// stand-in viewer and the programs it starts read them.
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ~ScopedEnvironment() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                qputenv(name.constData(), *value);
            } else {
                qunsetenv(name.constData());
            }
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    void set(const QByteArray& name, const QByteArray& value) {
        save(name);
        qputenv(name.constData(), value);
    }
    void unset(const QByteArray& name) {
        save(name);
        qunsetenv(name.constData());
    }

private:
    void save(const QByteArray& name) {
        if (saved_.count(name) != 0) return;
        saved_[name] = qEnvironmentVariableIsSet(name.constData())
                           ? std::optional(qgetenv(name.constData()))
                           : std::nullopt;
    }

    std::map<QByteArray, std::optional<QByteArray>> saved_;
};

}  // namespace inkwright::testing
