#include "worker.h"

#include <chrono>
#include <filesystem>
#include <new>

#include <vokt/com_ptr.h>
#include <vokt/engine_description.h>

#include <vokt/engine/engine_error.h>
#include <vokt/engine/engine_operations.h>
#include <vokt/engine/engine_scope.h>
#include <vokt/engine/engine_string.h>
#include <vokt/engine/hresult_text.h>

#include "engine_module.h"

namespace vokt::eval {
namespace {

constexpr std::uint32_t kFileNotFound = 0x80070002u;
constexpr std::uint32_t kOutOfMemory = 0x8007000Eu;
constexpr std::uint32_t kUnspecified = 0x80004005u;

bool isFile(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::path(path), error);
}

void fail(ResultFrame& result, std::uint32_t hresult, std::string description) {
    result.ok = false;
    result.hresult = hresult;
    result.description = std::move(description);
}

// An engine's text as one line of a fact: each CR and LF a space, without
// the white space around it.
std::string factLine(std::string text) {
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

ModelDescription failedDescription(std::string why) { return ModelDescription{ModelAnswer::Failed, std::move(why)}; }

}  // namespace

ModelDescription describeModel(IUnknown& engine) {
    ComPtr<IEngineDescription> description;
    const HRESULT found = engine.QueryInterface(kEngineDescriptionIid, description.putVoid());
    if (found == E_NOINTERFACE) return ModelDescription{};
    if (FAILED(found) || !description)
        return failedDescription("QueryInterface for IEngineDescription failed with " + formatHresult(found));
    SetErrorInfo(0, nullptr);
    UniqueBstr text;
    const HRESULT hr = description->Describe(text.put());
    if (FAILED(hr)) {
        // The error information is the engine's only when it says that the
        // interface supports it.
        std::string said;
        ComPtr<ISupportErrorInfo> support;
        const HRESULT supported = engine.QueryInterface(IID_ISupportErrorInfo, support.putVoid());
        if (SUCCEEDED(supported) && support && support->InterfaceSupportsErrorInfo(kEngineDescriptionIid) == S_OK)
            said = takeErrorDescription();
        return failedDescription("Describe failed with " + formatHresult(hr) + ": " +
                                 describeFailure(EngineError("Describe", hr, said)));
    }
    if (!text) return failedDescription("the engine's description is empty (a null string)");
    const std::optional<std::string> narrow = fromEngineString(text.get());
    if (!narrow) return failedDescription("the engine's description is not text that can be read");
    std::string line = factLine(*narrow);
    if (line.empty()) return failedDescription("the engine's description is empty");
    return ModelDescription{ModelAnswer::Described, std::move(line)};
}

ResultFrame callEngine(ISpeechEngine& engine, const ItemFrame& item) {
    ResultFrame result;
    result.id = item.id;
    if (!isFile(item.audio)) {
        fail(result, kFileNotFound, "the audio file \"" + item.audio + "\" does not exist");
        return result;
    }
    if (item.operation == Operation::Recog && !isFile(item.text)) {
        fail(result, kFileNotFound, "the candidate list \"" + item.text + "\" does not exist");
        return result;
    }
    EngineOperations operations(engine);
    const auto started = std::chrono::steady_clock::now();
    try {
        if (item.operation == Operation::Assess) {
            result.score = operations.assess(item.audio, item.text);
        } else {
            const UniqueBstr sentence = operations.recog(item.audio, item.text);
            result.sentence = fromEngineString(sentence.get()).value_or(std::string());
        }
        result.ok = true;
    } catch (const EngineError& error) {
        fail(result, static_cast<std::uint32_t>(error.hresult()), describeFailure(error));
    } catch (const std::bad_alloc&) {
        fail(result, kOutOfMemory, "out of memory");
    } catch (const std::exception& e) {
        fail(result, kUnspecified, e.what());
    }
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return result;
}

int runWorker(WorkerChannel& channel, const std::string& progId) {
    EngineScope scope(progId);
    HelloFrame hello;
    hello.ready = scope.engine() != nullptr;
    if (!hello.ready) hello.reason = describeUnavailableEngine(progId, *scope.creationFailure());
    if (hello.ready) {
        hello.module = engineModulePath(scope.engine());
        hello.model = describeModel(*scope.engine());
    }
    if (!channel.write(encodeFrame(hello))) return 1;
    if (!hello.ready) return 2;

    FrameDecoder decoder;
    char buffer[65536];
    for (;;) {
        const std::size_t n = channel.read(buffer, sizeof buffer);
        if (n == 0) break;
        decoder.feed(buffer, n);
        while (std::optional<Frame> frame = decoder.next()) {
            const auto* item = std::get_if<ItemFrame>(&*frame);
            if (item == nullptr) throw ProtocolError("a worker got a frame that is not an item");
            if (!channel.write(encodeFrame(callEngine(*scope.engine(), *item)))) return 1;
        }
    }
    return decoder.partial() ? 1 : 0;
}

int runWorkerMode(const std::vector<std::string>& arguments) {
    if (arguments.size() < 2) return 2;
    const std::unique_ptr<WorkerChannel> channel =
        WorkerChannel::open(std::vector<std::string>(arguments.begin() + 2, arguments.end()));
    if (!channel) return 2;
    try {
        return runWorker(*channel, arguments[1]);
    } catch (const std::exception&) {
        return 3;
    }
}

}  // namespace vokt::eval
