/*
 * Runs one command: parses the arguments, calls where or fetch, and turns whatever they throw into
 * a message and an exit status. where looks for a model in local folders only, while fetch
 * completes it in one cache through the network, or from the cache alone when offline. Both print
 * just the resulting folder on the output stream and leave messages to the error stream, so a
 * script can take the output as it is.
 */
#include "model_command.h"

#include <system_error>

#include <vokt/reference/hub/model_locator.h>
#include <vokt/reference/hub/model_name.h>
#include <vokt/reference/operation_error.h>

#include "fetch_error.h"
#include "model_command_line.h"
#include "model_exit_status.h"
#include "model_fetch.h"
#include "progress_bar.h"

#ifndef VOKT_MODEL_VERSION
#define VOKT_MODEL_VERSION "unknown"
#endif

namespace vokt::reference::hub {
namespace {

// A bad name becomes a usage failure that quotes the text, so callers need not know BadModelName.
ModelName hubName(const std::string& text) {
    try {
        return parseModelName(text);
    } catch (const BadModelName& e) {
        throw FetchError(Failure::Usage,
                         "\"" + text + "\" is not a model on the hub (org/name, optionally @revision): " + e.what());
    }
}

// An explicit cache wins over the system-wide one, and modes.shared is set only when the system
// folder is really chosen.
FetchTarget targetOf(const CommandLine& command, const Lookup& environment) {
    FetchTarget target;
    if (!command.cache.empty()) {
        target.cache = command.cache;
    } else if (command.system) {
        target.cache = systemCacheFolder(environment);
        target.modes.shared = true;
    } else {
        target.cache = userCacheFolder(environment);
    }
    return target;
}

int where(const CommandLine& command, const CommandStreams& streams, const Lookup& environment) {
    // A folder is answered as the engine would take it; anything else must
    // be a name.
    std::error_code error;
    // The result is dropped; the call is there for its exception. The error code keeps
    // is_directory from throwing, so an unreadable path simply counts as no folder and is checked
    // as a name.
    if (command.name[0] != '/' && command.name[0] != '.' && !std::filesystem::is_directory(command.name, error))
        hubName(command.name);
    // With neither a cache nor the system flag, the whole search list is used; otherwise only the
    // one folder that fetch would write to.
    const std::vector<std::filesystem::path> caches =
        command.cache.empty() && !command.system
            ? searchedCacheFolders(environment)
            : std::vector<std::filesystem::path>{targetOf(command, environment).cache};
    const LocatedModel located = locate(command.name, caches);
    streams.out << located.folder.string() << "\n" << std::flush;
    return kExitOk;
}

int fetch(const CommandLine& command, const CommandStreams& streams, const Lookup& environment,
          const TransportFactory& transports, const std::string& program) {
    // Name, settings and target are settled before the progress bar and the transport exist, so a
    // mistake in them is reported without any request.
    const ModelName model = hubName(command.name);
    const NetworkSettings settings = networkSettingsFrom(environment);
    const FetchTarget target = targetOf(command, environment);
    FetchOutcome outcome;
    // Offline, the transport factory is not called at all.
    if (settings.offline) {
        outcome = fetchFromCache(model, target);
        streams.err << program << ": HF_HUB_OFFLINE is set; " << model.text() << " (commit " << outcome.commit
                    << ") is complete in the cache\n";
    } else {
        ProgressBar progress(streams.err, streams.errIsTerminal);
        const std::unique_ptr<HttpTransport> transport = transports(settings);
        try {
            outcome = ModelFetch(*transport, settings, progress).fetch(model, target);
        } catch (...) {
            // The bar is stopped before the exception goes on, because runModelCommand then writes
            // its message to the same stream. The bare throw keeps the exception's type, which
            // picks the exit status there.
            progress.stop();
            throw;
        }
        streams.err << program << ": " << model.text() << " (commit " << outcome.commit
                    << ") is complete: " << outcome.filesDownloaded
                    << (outcome.filesDownloaded == 1 ? " file, " : " files, ") << byteCount(outcome.bytesDownloaded)
                    << " downloaded\n";
    }
    streams.out << outcome.folder.string() << "\n" << std::flush;
    return kExitOk;
}

}  // namespace

int runModelCommand(const std::vector<std::string>& arguments, const std::string& program,
                    const CommandStreams& streams, const Lookup& environment, const TransportFactory& transports) {
    // Declared outside the try block because the FetchError handler still reads its system flag
    // and name.
    CommandLine command;
    try {
        command = parseCommandLine(arguments);
        switch (command.action) {
            case CommandLine::Action::Help:
                streams.out << usageText(program);
                return kExitOk;
            case CommandLine::Action::Version:
                streams.out << "vokt-model " << VOKT_MODEL_VERSION << "\n";
                return kExitOk;
            case CommandLine::Action::Where:
                return where(command, streams, environment);
            case CommandLine::Action::Fetch:
                return fetch(command, streams, environment, transports, program);
        }
    } catch (const UsageError& e) {
        streams.err << program << ": " << e.what() << "\n"
                    << "Try '" << program << " --help'.\n";
        return kExitUsage;
    } catch (const FetchError& e) {
        std::string message = e.what();
        // The hint about sudo is added only when local files failed and the system-wide cache was
        // asked for; elsewhere root would be the wrong advice.
        if (e.failure() == Failure::LocalFiles && command.system)
            message +=
                " (the system-wide cache is written as root: sudo " + program + " fetch --system " + command.name + ")";
        streams.err << program << ": " << message << "\n";
        return exitStatusOf(e.failure());
    } catch (const OperationError& e) {
        streams.err << program << ": " << e.what() << "\n";
        return kExitNotInCache;
    } catch (const TransportError& e) {
        // HubApi already turns the transport errors of its own requests into FetchErrors, so this
        // takes those that arrive unconverted.
        streams.err << program << ": " << e.what() << "\n";
        return kExitNetwork;
    } catch (const std::exception& e) {
        // This handler has to stay last: C++ takes the first one that matches, and a general one
        // further up would hide the specific ones.
        streams.err << program << ": internal error: " << e.what() << "\n";
        return kExitInternal;
    }
    // Reached only if the action is none of the four cases above.
    return kExitInternal;
}

}  // namespace vokt::reference::hub
