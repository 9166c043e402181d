// Times the wav2vec2 forward pass on one clip: loads the model, runs the clip
// a few times and prints one JSON line (the load's time, each run's, the best
// run's real-time factor and the process's peak resident memory).
// bench/wav2vec2_bench.py runs it, pinned to one core, against transformers.
//
//   vokt_wav2vec2_bench --model DIR --wav FILE [--precision fp32|int8]
//                       [--threads N] [--repeat N] [--one-pass]
//                       [--window FRAMES --overlap FRAMES] [--compare]
//
// --compare also runs the clip once in one pass (not timed) and reports how
// the windows' result agrees with it: the best label and the mean absolute
// difference of the log-probabilities, within 1 s of a seam and farther.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include <vokt/reference/audio.h>
#include <vokt/reference/operation_error.h>
#include <vokt/reference/wav2vec2/wav2vec2_model.h>

#include "window_plan.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace w2v = vokt::reference::wav2vec2;

// Measures how long a wav2vec2 model takes to load and to run over one audio clip, and how much
// memory that needs. main reads the options, loads the audio and the model, repeats the forward
// pass and prints the figures in pieces that form a single JSON object on standard output. The
// memory readings are taken at set points between these steps, since the peak can only grow.
// Messages go to standard error, with exit status 2 for wrong usage and 1 for an exception.
double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The highest resident size the process has had so far. It never falls, so a reading speaks for a
// step only if it is taken before the next one begins.
double peakRssMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kB on Linux
}

// The resident size at this moment, read from the VmRSS line. It is 0 where /proc can't be opened
// or the line is absent.
double currentRssMb() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return 0;
    char line[256];
    double mb = 0;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        long kb = 0;
        // sscanf returns 1 only when the text before the number matched too, so the other lines of
        // the file are passed over.
        if (std::sscanf(line, "VmRSS: %ld kB", &kb) == 1) mb = static_cast<double>(kb) / 1024.0;
    }
    std::fclose(status);
    return mb;
}

[[noreturn]] void usage() {
    std::fprintf(stderr, "usage: vokt_wav2vec2_bench --model DIR --wav FILE [--precision fp32|int8] [--threads N] "
                         "[--repeat N] [--one-pass] [--window FRAMES --overlap FRAMES] [--compare]\n");
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    std::string model, wav;
    w2v::LoadOptions options;
    int repeat = 3;
    bool onePass = false;
    bool compare = false;
    w2v::Windowing windowing;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the argument after the current option and moves i onto it, so the loop doesn't
        // read the value as an option. For "--threads 4" i ends on the 4. An option at the end of
        // the line without its value goes to usage().
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) usage();
            return argv[++i];
        };
        if (arg == "--model") {
            model = value();
        } else if (arg == "--wav") {
            wav = value();
        } else if (arg == "--precision") {
            const std::string p = value();
            if (p != "fp32" && p != "int8") usage();
            options.precision = p == "int8" ? w2v::Precision::Int8 : w2v::Precision::Fp32;
        } else if (arg == "--threads") {
            options.threads = std::atoi(value().c_str());
        } else if (arg == "--repeat") {
            // At least one run, so that there is a result to report and min_element below has an
            // element to point to.
            repeat = std::max(1, std::atoi(value().c_str()));
        } else if (arg == "--one-pass") {
            onePass = true;
        } else if (arg == "--window") {
            windowing.windowFrames = std::atoi(value().c_str());
        } else if (arg == "--overlap") {
            windowing.overlapFrames = std::atoi(value().c_str());
        } else if (arg == "--compare") {
            compare = true;
        } else {
            usage();
        }
    }
    if (model.empty() || wav.empty()) usage();
    try {
        // Read before the clock starts, so load_s covers the model alone.
        const vokt::reference::Audio audio = vokt::reference::loadWave(wav);
        const auto loadStart = Clock::now();
        const auto network = w2v::Model::load(model, options);
        const double loadSeconds = since(loadStart);
        const double loadedRss = currentRssMb();
        // Has to be read before the first run, which could raise the peak above that of loading.
        const double loadPeakRss = peakRssMb();
        // Applied after all options are read, so --one-pass wins over --window and --overlap in
        // whatever order they come.
        if (onePass) windowing = w2v::Windowing::onePass();
        std::vector<double> runs;
        int frames = 0;
        vokt::reference::Emissions last;
        for (int r = 0; r < repeat; ++r) {
            const auto start = Clock::now();
            last = network->logProbabilities(audio.samples, windowing);
            frames = last.frames;
            runs.push_back(since(start));
            // The run's time is already stored, so this output doesn't count in it. It goes to
            // standard error and leaves the JSON whole.
            if (std::getenv("VOKT_BENCH_RSS")) std::fprintf(stderr, "rss after run %d: %.1f MB\n", r, currentRssMb());
        }
        // The fastest run is the one least disturbed by other work on the machine.
        const double best = *std::min_element(runs.begin(), runs.end());
        std::printf("{\"precision\": \"%s\", \"threads\": %d, \"audio_s\": %.3f, \"frames\": %d, \"load_s\": %.3f, "
                    "\"runs_s\": [",
                    options.precision == w2v::Precision::Int8 ? "int8" : "fp32", options.threads, audio.seconds(),
                    frames, loadSeconds);
        for (std::size_t r = 0; r < runs.size(); ++r) std::printf("%s%.4f", r ? ", " : "", runs[r]);
        // rtf is time spent per second of audio: 2 s for a clip of 10 s gives 0.2, and below 1 is
        // faster than real time. The peak is read here, before the comparison's single pass, which
        // can need much more memory than the windows.
        std::printf("], \"best_s\": %.4f, \"rtf\": %.4f, \"rss_after_load_mb\": %.1f, \"peak_rss_load_mb\": %.1f, "
                    "\"peak_rss_mb\": %.1f",
                    best, best / audio.seconds(), loadedRss, loadPeakRss, peakRssMb());
        if (compare) {
            const auto whole = network->logProbabilities(audio.samples, w2v::Windowing::onePass());
            const auto& c = network->config();
            // Plans the windows again from the run's own frame count and settings, to learn where
            // the seams lie.
            const auto plan = w2v::planWindows(static_cast<long long>(audio.samples.size()), frames, c.hopSamples(),
                                               c.receptiveField(), windowing.windowFrames, windowing.overlapFrames);
            // Index 0 collects the frames far from a seam and index 1 those near one; the bool
            // `near` serves as the index.
            long long same[2] = {0, 0}, count[2] = {0, 0};
            double diff[2] = {0, 0};
            for (int t = 0; t < frames; ++t) {
                bool near = false;
                // A seam lies where a window's kept frames end. The last window is left out, as
                // its end is the clip's, and writing k + 1 < size keeps an empty plan from
                // wrapping below zero. With a seam at 300, frames 251 to 349 count as near; 50
                // frames are 1 s when a frame lasts 20 ms.
                for (std::size_t k = 0; k + 1 < plan.size(); ++k) near = near || std::abs(t - plan[k].keepEnd) < 50;
                const float* a = last.row(t);
                const float* b = whole.row(t);
                // Compares the positions of the best labels and adds 1 when they are equal. On a
                // tie max_element gives the first.
                same[near] += std::max_element(a, a + last.labels) - a == std::max_element(b, b + last.labels) - b;
                for (int k = 0; k < last.labels; ++k) diff[near] += std::fabs(a[k] - b[k]);
                count[near] += 1;
            }
            // Gives 0 for an empty group. With a single window there is no seam, so a zero in
            // agree_near_seams then means no frames and not disagreement.
            const auto share = [](long long n, long long d) { return d ? static_cast<double>(n) / d : 0.0; };
            // The differences were summed over labels as well as frames, so the means divide by
            // both.
            std::printf(", \"windows\": %zu, \"window_frames\": %d, \"overlap_frames\": %d, "
                        "\"agree_far\": %.4f, \"agree_near_seams\": %.4f, \"mean_abs_far\": %.4f, "
                        "\"mean_abs_near_seams\": %.4f",
                        plan.size(), windowing.windowFrames, windowing.overlapFrames, share(same[0], count[0]),
                        share(same[1], count[1]), count[0] ? diff[0] / (count[0] * last.labels) : 0.0,
                        count[1] ? diff[1] / (count[1] * last.labels) : 0.0);
        }
        std::printf("}\n");
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vokt_wav2vec2_bench: %s\n", error.what());
        return 1;
    }
}
