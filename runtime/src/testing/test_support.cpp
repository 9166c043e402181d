/*
 * Implements the resource owners and probes that tests use. The owners take a resource in their
 * constructor or by adoption and give it back in their destructor, so a test that stops early
 * still cleans up. The text helpers build on each other: take_error_description fetches the
 * thread's error object, receives its description through Bstr::put, and passes the counted text
 * to utf8.
 */
#include "testing/test_support.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <utility>

#include "com_ref.h"

namespace comrt_testing {

Bstr& Bstr::operator=(Bstr&& other) noexcept {
    if (this != &other) {
        SysFreeString(text_);
        text_ = std::exchange(other.text_, nullptr);
    }
    return *this;
}

Bstr Bstr::adopt(BSTR text) {
    Bstr owned;
    owned.text_ = text;
    return owned;
}

BSTR* Bstr::put() {
    // Clears the member before exposing it, so a callee that fails without writing leaves null,
    // not a freed pointer for the destructor to free again.
    SysFreeString(std::exchange(text_, nullptr));
    return &text_;
}

ScratchDir::ScratchDir() {
    // mkdtemp replaces the six X's in place, so the pattern must be writable and holds the real
    // path afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "comrt-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    // With an error_code, a failed removal is dropped instead of thrown out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string ScratchDir::write(const std::string& name, const std::string& text) const {
    const std::filesystem::path file = std::filesystem::path(path_) / name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
    return file.string();
}

EnvOverride::EnvOverride(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
    // Copied before the change, because setenv may invalidate getenv's pointer. A variable set to
    // an empty string is saved as such, distinct from an unset one.
    if (const char* old = std::getenv(name_.c_str())) saved_ = old;
    if (value)
        ::setenv(name_.c_str(), value->c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

EnvOverride::~EnvOverride() {
    if (saved_)
        ::setenv(name_.c_str(), saved_->c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

std::optional<std::string> take_error_description() {
    comrt::ComRef<IErrorInfo> info;
    // S_FALSE, the answer when no error object is set, is a success code, so only S_OK will do.
    if (GetErrorInfo(0, info.put()) != S_OK || !info) return std::nullopt;
    Bstr description;
    if (FAILED(info->GetDescription(description.put()))) return std::nullopt;
    return utf8(description.str());
}

bool is_loaded(const std::string& path) {
    // RTLD_NOLOAD still counts a reference when it finds the object, and
    // that reference must not keep it loaded.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle) return false;
    ::dlclose(handle);
    return true;
}

std::string utf8(const std::u16string& text) {
    std::string out;
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    // Empty text ends here too: a length of zero is refused with 0, which also sets the last
    // error.
    if (size <= 0) return out;
    out.resize(static_cast<std::size_t>(size));
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

}  // namespace comrt_testing
