#include "worker_process.h"

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include <vokt/eval/number_text.h>

namespace vokt::eval {
namespace {

std::wstring wide(const std::string& utf8) {
    if (utf8.empty()) return std::wstring();
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring text(n > 0 ? static_cast<std::size_t>(n) : 0, L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &text[0], n);
    return text;
}

std::string utf8(const std::wstring& text) {
    if (text.empty()) return std::string();
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &bytes[0], n, nullptr, nullptr);
    return bytes;
}

[[noreturn]] void raiseLastError(const std::string& what) {
    throw std::runtime_error(what + " (error " + decimal(GetLastError()) + ")");
}

void closeIfOpen(HANDLE& handle) {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    handle = nullptr;
}

std::size_t readSome(HANDLE handle, char* buffer, std::size_t capacity) {
    DWORD n = 0;
    const DWORD ask = capacity > 0x10000000 ? 0x10000000 : static_cast<DWORD>(capacity);
    if (!ReadFile(handle, buffer, ask, &n, nullptr)) return 0;  // ERROR_BROKEN_PIPE: the other end has gone
    return n;
}

bool writeAll(HANDLE handle, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD n = 0;
        const std::size_t left = bytes.size() - done;
        if (!WriteFile(handle, bytes.data() + done, left > 0x10000000 ? 0x10000000 : static_cast<DWORD>(left), &n,
                       nullptr))
            return false;
        done += n;
    }
    return true;
}

// A handle the next process started inherits; the workers are started one at
// a time from one thread, so each inherits its own pipe ends and no other's.
HANDLE inheritableCopy(HANDLE handle) {
    HANDLE copy = nullptr;
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS))
        return nullptr;
    return copy;
}

std::wstring handleText(HANDLE handle) {
    return std::to_wstring(static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(handle)));
}

// One job for all the workers, closed only when the parent ends: a parent
// killed outright takes its workers with it, even one stuck in an engine
// call. Null when the system gives no job; the workers still end at the end
// of their input then.
HANDLE workersJob() {
    static const HANDLE job = [] {
        HANDLE created = CreateJobObjectW(nullptr, nullptr);
        if (created == nullptr) return created;
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (!SetInformationJobObject(created, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
            CloseHandle(created);
            return HANDLE{nullptr};
        }
        return created;
    }();
    return job;
}

}  // namespace

struct WorkerProcess::Impl {
    HANDLE process = nullptr;
    HANDLE toWorker = nullptr;
    HANDLE fromWorker = nullptr;
    bool reaped = false;
};

WorkerProcess::WorkerProcess(const std::string& executable, const std::string& progId)
    : impl_(std::make_unique<Impl>()) {
    HANDLE inputRead = nullptr, inputWrite = nullptr, outputRead = nullptr, outputWrite = nullptr;
    if (!CreatePipe(&inputRead, &inputWrite, nullptr, 0)) raiseLastError("cannot make a pipe");
    if (!CreatePipe(&outputRead, &outputWrite, nullptr, 0)) {
        closeIfOpen(inputRead);
        closeIfOpen(inputWrite);
        raiseLastError("cannot make a pipe");
    }
    impl_->toWorker = inputWrite;
    impl_->fromWorker = outputRead;
    HANDLE childIn = inheritableCopy(inputRead);
    HANDLE childOut = inheritableCopy(outputWrite);
    closeIfOpen(inputRead);
    closeIfOpen(outputWrite);

    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE nul =
        CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING, 0, nullptr);
    HANDLE err = inheritableCopy(GetStdHandle(STD_ERROR_HANDLE));

    std::wstring commandLine = L"\"" + wide(executable) + L"\" " + wide(kWorkerModeArgument) + L" \"" + wide(progId) +
                               L"\" " + handleText(childIn) + L" " + handleText(childOut);
    // The worker inherits these handles and no others: the C run-time opens
    // files (the results file, the manifest) inheritable unless told not to.
    HANDLE inheritedHandles[4];
    DWORD inheritedCount = 0;
    for (HANDLE handle : {nul, err, childIn, childOut})
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE) inheritedHandles[inheritedCount++] = handle;
    SIZE_T attributesSize = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &attributesSize);
    std::vector<char> attributesStorage(attributesSize);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributesStorage.data());
    const bool listed = InitializeProcThreadAttributeList(attributes, 1, 0, &attributesSize) != FALSE;
    const bool restricted =
        listed && UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inheritedHandles,
                                            inheritedCount * sizeof(HANDLE), nullptr, nullptr) != FALSE;

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = nul;
    startup.StartupInfo.hStdOutput = err;  // what an engine prints goes where the parent's errors go
    startup.StartupInfo.hStdError = err;
    if (restricted) startup.lpAttributeList = attributes;
    PROCESS_INFORMATION info{};
    // A process group of its own: the console's Ctrl-C reaches the parent only.
    // Started suspended, so that it runs only once it is in the workers' job:
    // a parent killed in between would otherwise leave it outside.
    const DWORD flags = CREATE_NEW_PROCESS_GROUP | CREATE_SUSPENDED | (restricted ? EXTENDED_STARTUPINFO_PRESENT : 0);
    const BOOL started = CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                                        &startup.StartupInfo, &info);
    const DWORD error = GetLastError();
    if (listed) DeleteProcThreadAttributeList(attributes);
    closeIfOpen(childIn);
    closeIfOpen(childOut);
    closeIfOpen(nul);
    closeIfOpen(err);
    if (!started) {
        closeIfOpen(impl_->toWorker);
        closeIfOpen(impl_->fromWorker);
        impl_->reaped = true;
        throw std::runtime_error("cannot start a worker from " + executable + " (error " + decimal(error) + ")");
    }
    if (HANDLE job = workersJob()) AssignProcessToJobObject(job, info.hProcess);
    if (ResumeThread(info.hThread) == static_cast<DWORD>(-1)) {
        const DWORD resumeError = GetLastError();
        TerminateProcess(info.hProcess, 1);
        WaitForSingleObject(info.hProcess, INFINITE);
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
        closeIfOpen(impl_->toWorker);
        closeIfOpen(impl_->fromWorker);
        impl_->reaped = true;
        throw std::runtime_error("cannot start a worker from " + executable + " (error " + decimal(resumeError) + ")");
    }
    CloseHandle(info.hThread);
    impl_->process = info.hProcess;
}

WorkerProcess::~WorkerProcess() {
    if (!impl_->reaped) {
        kill();
        wait();
    }
    closeIfOpen(impl_->process);
    closeIfOpen(impl_->toWorker);
    closeIfOpen(impl_->fromWorker);
}

std::size_t WorkerProcess::read(char* buffer, std::size_t capacity) {
    return readSome(impl_->fromWorker, buffer, capacity);
}

bool WorkerProcess::write(const std::string& bytes) {
    return impl_->toWorker != nullptr && writeAll(impl_->toWorker, bytes);
}

void WorkerProcess::closeInput() { closeIfOpen(impl_->toWorker); }

void WorkerProcess::kill() {
    if (!impl_->reaped && impl_->process != nullptr) TerminateProcess(impl_->process, 1);
}

std::string WorkerProcess::wait() {
    if (impl_->reaped || impl_->process == nullptr) return "ended";
    WaitForSingleObject(impl_->process, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(impl_->process, &code);
    impl_->reaped = true;
    // Status codes of the exception kind (an access violation, 0xC0000005)
    // say the process died of it.
    if (code >= 0xC0000000u) return "exception " + hex32(code);
    return "exit status " + decimal(code);
}

struct WorkerChannel::Impl {
    HANDLE input = nullptr;
    HANDLE output = nullptr;
};

WorkerChannel::WorkerChannel(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

WorkerChannel::~WorkerChannel() {
    closeIfOpen(impl_->input);
    closeIfOpen(impl_->output);
}

std::unique_ptr<WorkerChannel> WorkerChannel::open(const std::vector<std::string>& arguments) {
    if (arguments.size() != 2) return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->input =
        reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::strtoull(arguments[0].c_str(), nullptr, 10)));
    impl->output =
        reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::strtoull(arguments[1].c_str(), nullptr, 10)));
    if (GetFileType(impl->input) != FILE_TYPE_PIPE || GetFileType(impl->output) != FILE_TYPE_PIPE) return nullptr;
    // The parent alone decides when a worker ends: no Ctrl-C, and no dialog
    // box waiting for someone to close it when the engine crashes.
    SetConsoleCtrlHandler(nullptr, TRUE);
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    return std::make_unique<WorkerChannel>(std::move(impl));
}

std::size_t WorkerChannel::read(char* buffer, std::size_t capacity) { return readSome(impl_->input, buffer, capacity); }

bool WorkerChannel::write(const std::string& bytes) { return writeAll(impl_->output, bytes); }

std::string currentExecutable() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
        if (n == 0) raiseLastError("cannot find the running program");
        if (n < path.size()) {
            path.resize(n);
            return utf8(path);
        }
        path.resize(path.size() * 2);
    }
}

}  // namespace vokt::eval
