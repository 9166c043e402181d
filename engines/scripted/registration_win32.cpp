// Self-registration, so that regsvr32 installs the scripted engine under the
// engine's programmatic identifier exactly as an installer would register the
// real one: HKCR\VOKT_COM.VOKT\CLSID, and under HKCR\CLSID\{...} the ProgID
// and the InprocServer32 path with its threading model.
#include <string>
#include <vector>

#include <vokt/platform.h>
#include <vokt/server.h>
#include <vokt/speech_engine.h>

#include <vokt/scripted/clsid.h>

namespace scripted {
namespace {

constexpr wchar_t kDescription[] = L"Scripted speech engine (test double)";

// Any object of this module will do for asking which module we are.
const int gModuleAnchor = 0;

std::wstring clsidText() {
    wchar_t text[64] = {};
    StringFromGUID2(kScriptedEngineClsid, text, 64);
    return text;
}

std::wstring progId() { return vokt::kEngineProgIdW; }

HRESULT fromWin32(LONG status) { return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(status); }

// Sets `name` (null: the default value) of HKCR\`key`, creating the key.
HRESULT setValue(const std::wstring& key, const wchar_t* name, const std::wstring& value) {
    HKEY handle = nullptr;
    LONG status = RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                                  nullptr, &handle, nullptr);
    if (status != ERROR_SUCCESS) return fromWin32(status);
    const DWORD bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
    status = RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), bytes);
    RegCloseKey(handle);
    return fromWin32(status);
}

// The key goes with everything under it; one that is already gone counts as
// removed.
HRESULT removeTree(const std::wstring& key) {
    const LONG status = RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
    return status == ERROR_FILE_NOT_FOUND ? S_OK : fromWin32(status);
}

HRESULT modulePath(std::wstring& path) {
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&gModuleAnchor), &module))
        return HRESULT_FROM_WIN32(GetLastError());
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return HRESULT_FROM_WIN32(GetLastError());
        if (n < buffer.size()) {
            path.assign(buffer.data(), n);
            return S_OK;
        }
        buffer.resize(buffer.size() * 2);  // cut short: try a larger buffer
    }
}

HRESULT registerServer() {
    std::wstring path;
    HRESULT hr = modulePath(path);
    if (FAILED(hr)) return hr;
    const std::wstring clsidKey = L"CLSID\\" + clsidText();
    const struct {
        std::wstring key;
        const wchar_t* name;
        std::wstring value;
    } entries[] = {
        {progId(), nullptr, kDescription},
        {progId() + L"\\CLSID", nullptr, clsidText()},
        {clsidKey, nullptr, kDescription},
        {clsidKey + L"\\ProgID", nullptr, progId()},
        {clsidKey + L"\\InprocServer32", nullptr, path},
        {clsidKey + L"\\InprocServer32", L"ThreadingModel", L"Apartment"},
    };
    for (const auto& entry : entries) {
        hr = setValue(entry.key, entry.name, entry.value);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

HRESULT unregisterServer() {
    const HRESULT byName = removeTree(progId());
    const HRESULT byClass = removeTree(L"CLSID\\" + clsidText());
    return FAILED(byName) ? byName : byClass;
}

}  // namespace
}  // namespace scripted

// A half-done registration is undone, so a failure (running out of memory
// for a key's name included) leaves no ProgID that points at a class that
// cannot be created.
VOKT_SERVER_EXPORT HRESULT STDAPICALLTYPE DllRegisterServer() {
    const HRESULT hr = vokt::callAtBoundary(scripted::registerServer);
    if (FAILED(hr)) vokt::callAtBoundary(scripted::unregisterServer);
    return hr;
}

VOKT_SERVER_EXPORT HRESULT STDAPICALLTYPE DllUnregisterServer() {
    return vokt::callAtBoundary(scripted::unregisterServer);
}
