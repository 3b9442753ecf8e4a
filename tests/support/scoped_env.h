// An environment variable set or removed for the running test, put back when it ends. Names and
// values are UTF-8; on Windows they go through the wide-character environment, which is the one
// the programs read.
#pragma once

#include "platform_text.h"

#include <optional>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <cstdlib>
#endif

namespace zemro::test {

// `value` nullopt removes the variable.
inline void set_environment(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
    const std::wstring wide = utf16_from_utf8(value.value_or(""));
    ::SetEnvironmentVariableW(utf16_from_utf8(name).c_str(), value ? wide.c_str() : nullptr);
#else
    value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
#endif
}

class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::optional<std::string>& value)
        : name_(std::move(name)), earlier_(environment_value(name_.c_str())) {
        set_environment(name_, value);
    }
    ~ScopedEnv() { set_environment(name_, earlier_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> earlier_;
};

}  // namespace zemro::test
