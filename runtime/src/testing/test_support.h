// Scaffolding shared by the runtime's tests: owners for the resources the
// tests create, and a way to point the runtime at a registry of their own.
#ifndef COMRT_TESTING_TEST_SUPPORT_H
#define COMRT_TESTING_TEST_SUPPORT_H

#include <comrt/com.h>

#include <optional>
#include <string>

namespace comrt_testing {

// An owned BSTR.
class Bstr {
public:
    Bstr() = default;
    explicit Bstr(const char16_t* text) : text_(SysAllocString(text)) {}
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    Bstr(Bstr&& other) noexcept : text_(other.text_) { other.text_ = nullptr; }
    Bstr& operator=(Bstr&& other) noexcept;
    ~Bstr() { SysFreeString(text_); }

    static Bstr adopt(BSTR text);
    BSTR get() const { return text_; }
    BSTR* put();
    std::u16string str() const { return text_ ? std::u16string(text_, SysStringLen(text_)) : std::u16string(); }

private:
    BSTR text_ = nullptr;
};

// A fresh folder, removed with everything in it when the test ends.
class ScratchDir {
public:
    ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    ~ScratchDir();
    const std::string& path() const { return path_; }
    // Writes `text` to `name` inside the folder and returns its full path.
    std::string write(const std::string& name, const std::string& text) const;

private:
    std::string path_;
};

// Sets (or, with nullopt, unsets) an environment variable until destroyed.
class EnvOverride {
public:
    EnvOverride(std::string name, std::optional<std::string> value);
    EnvOverride(const EnvOverride&) = delete;
    EnvOverride& operator=(const EnvOverride&) = delete;
    ~EnvOverride();

private:
    std::string name_;
    std::optional<std::string> saved_;
};

// The calling thread's apartment, left when the object goes.
class Apartment {
public:
    Apartment() : hr_(CoInitialize(nullptr)) {}
    Apartment(const Apartment&) = delete;
    Apartment& operator=(const Apartment&) = delete;
    ~Apartment() {
        if (SUCCEEDED(hr_)) CoUninitialize();
    }
    HRESULT result() const { return hr_; }

private:
    HRESULT hr_;
};

// Takes the calling thread's error information and returns its description
// in UTF-8, or nullopt when there was none.
std::optional<std::string> take_error_description();

// Whether the shared object at `path` is loaded in this process right now.
bool is_loaded(const std::string& path);

std::string utf8(const std::u16string& text);

}  // namespace comrt_testing

#endif
