// Load on the bridge: pages reading the key in parallel while writers add
// and delete seals. Reports call latency; fails on any error or lost seal.
//   bridge_load_bench [--seconds 30] [--readers 20] [--writers 3]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "stampwell/bridge/Base64.h"
#include "tests/bridge/support/BridgeClient.h"
#include "tests/bridge/support/ServiceProcess.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using namespace stampwell::testing;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

constexpr const char* kPage = "http://localhost:8000";
constexpr const char* kPin = "5731902468";

// Shared by all threads. errors is atomic, so counting needs no lock. firstErrors and the two
// latency vectors are only touched under mutex, and each thread adds to the latency vectors once,
// when it ends.
struct Tally {
    std::mutex mutex;
    std::vector<double> readMs, writeMs;
    std::atomic<long> errors = 0;
    std::vector<std::string> firstErrors;

    // Counts every error but keeps the text of only the first ten, so a burst of failures still
    // prints a short report.
    void error(const std::string& what) {
        ++errors;
        const std::lock_guard lock(mutex);
        if (firstErrors.size() < 10) firstErrors.push_back(what);
    }
};

// A call timed into `samples`; an error answer counts as an error.
json timedCall(BridgeClient& client, Tally& tally, std::vector<double>& samples,
               const std::string& method, json args = json::array()) {
    // The timing spans the send and the wait for the answer, so each sample is one full round
    // trip.
    const auto start = Clock::now();
    json answer = client.call(method, std::move(args));
    samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    // receive gives null when the connection ended and a discarded value when the text is not
    // JSON. Neither is an object, so both count as errors here.
    if (!answer.is_object() || answer.contains("error")) {
        tally.error(method + ": " + answer.dump());
    }
    return answer;
}

// Reads the whole sample file as bytes and base64-encodes it, the form uploadImage is sent in by
// addSeal. main reads it once and every writer shares it.
std::string sampleImage() {
    std::ifstream in(fs::path(STAMPWELL_SOURCE_DIR) / "samples" / "red-round-seal.png",
                     std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return stampwell::bridge::encodeBase64(bytes.str());
}

// The three calls must succeed in this order; && stops at the first one that does not answer 1.
bool openKey(BridgeClient& client) {
    return client.call("setLoginPassword", {kPin})["result"] == 1 &&
           client.call("connectUSB")["result"] == 1 && client.call("readDateOfUSB")["result"] == 1;
}

bool addSeal(BridgeClient& client, const std::string& image, const std::string& kind, Tally& tally,
             std::vector<double>& samples) {
    // The steps run in order on one connection. The first failing step ends the add and is
    // recorded with the writer's kind, on top of any error timedCall already counted.
    const std::pair<std::string, json> steps[] = {
        {"uploadImage", {"seal.png", image}},
        {"setImgKind", {kind}},
        {"setDate", {2025, 1, 1, 2027, 12, 31}},
        {"setData", json::array()},
    };
    for (const auto& [method, args] : steps) {
        if (timedCall(client, tally, samples, method, args)["result"] != 1) {
            tally.error(kind + ": " + method + " did not succeed");
            return false;
        }
    }
    return true;
}

// The number (from 1) of the seal of `kind`, 0 when the key has none.
int findSeal(BridgeClient& client, const std::string& kind, Tally& tally,
             std::vector<double>& samples) {
    // Its answer is only timed; it runs before counting, as openKey runs it after connecting.
    timedCall(client, tally, samples, "readDateOfUSB");
    // get<int> expects a number in result. Seals are numbered from 1 to count, so an empty key
    // runs no loop and returns 0.
    const int count = timedCall(client, tally, samples, "imageCount")["result"].get<int>();
    for (int number = 1; number <= count; ++number) {
        if (timedCall(client, tally, samples, "imageInfo", {number})["result"] == kind)
            return number;
    }
    return 0;
}

// Takes samples by value because it sorts them. The index truncates p × (n − 1): with 101 samples,
// p 0.99 picks element 99, p 0.5 element 50 and p 1.0 the last one, the maximum. The empty case
// returns early because size() − 1 would wrap around.
double percentile(std::vector<double> samples, double p) {
    if (samples.empty()) return 0;
    std::sort(samples.begin(), samples.end());
    const auto at = static_cast<std::size_t>(p * static_cast<double>(samples.size() - 1));
    return samples[at];
}

void report(const char* what, const std::vector<double>& samples, double seconds) {
    // The rate divides by the requested run time, not the measured one.
    std::printf("%-7s %8zu calls %8.1f/s  p50 %7.2f ms  p99 %7.2f ms  max %7.2f ms\n", what,
                samples.size(), static_cast<double>(samples.size()) / seconds,
                percentile(samples, 0.50), percentile(samples, 0.99), percentile(samples, 1.0));
}

// Only arguments followed by a value are looked at, so a name given last is ignored. The first
// match wins, and atoi turns a non-number into 0: "--readers x" runs no readers.
int option(int argc, char** argv, const char* name, int fallback) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0) return std::atoi(argv[i + 1]);
    }
    return fallback;
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = option(argc, argv, "--seconds", 30);
    const int readers = option(argc, argv, "--readers", 20);
    const int writers = option(argc, argv, "--writers", 3);

    TempFolder home("stampwell-bridge-load");
    // Setup failures exit with 2, apart from load errors, which exit with 1.
    if (ServiceProcess::runOnce(home.path(), {"key", "init"}).first != 0) return 2;
    // The allowed origin is the same page origin every client below sends.
    std::ofstream(home.path() / "bridge.conf") << "allow = " << kPage << "\n";
    if (ServiceProcess::runOnce(home.path(), {"serve", "--approve", kPage}).first != 0) return 2;
    // Starts the long-running service; its destructor at the end of main stops it.
    ServiceProcess service(home.path());
    const std::string image = sampleImage();
    Tally tally;

    {
        // The seed seal is added before any reader starts, so readers can expect at least one
        // seal, and imageInfo 1 to succeed, from their first call. Leaving the block closes the
        // seeder's connection before the load begins.
        BridgeClient seeder(service.port(), {kPage});
        std::vector<double> ignored;
        if (!openKey(seeder) || !addSeal(seeder, image, "seed", tally, ignored)) {
            std::fprintf(stderr, "cannot add the first seal\n");
            return 2;
        }
    }

    // Threads check the deadline only at the top of their loops, so a round begun just before it
    // still finishes.
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    std::vector<std::jthread> threads;
    for (int i = 0; i < readers; ++i) {
        // Each reader has its own connection and sample vector, so a client is only ever used from
        // one thread.
        threads.emplace_back([&] {
            BridgeClient client(service.port(), {kPage});
            std::vector<double> samples;
            if (!openKey(client)) tally.error("a reader could not open the key");
            while (Clock::now() < deadline) {
                const json count = timedCall(client, tally, samples, "imageCount");
                const json info = timedCall(client, tally, samples, "imageInfo", {1});
                // timedCall has already counted a non-numeric count. Only a numeric count below 1
                // adds the "no seal" error; otherwise imageInfo 1 must carry errorCode 1 in its
                // out object.
                if (count["result"].is_number() && count["result"].get<int>() < 1) {
                    tally.error("a reader saw no seal");
                } else if (info["out"].value("errorCode", 0) != 1) {
                    tally.error("imageInfo 1: " + info.dump());
                }
            }
            // Merges this thread's samples once, under the lock, after the loop ends.
            const std::lock_guard lock(tally.mutex);
            tally.readMs.insert(tally.readMs.end(), samples.begin(), samples.end());
        });
    }
    std::atomic<long> rounds = 0;
    // Seals are deleted by their place in the list, and a place changes when
    // another writer deletes an earlier seal between the look-up and the
    // delete; the control offers no delete by identity, so writers take turns
    // from look-up to delete, as pages sharing a key would have to. Adds overlap.
    std::mutex findAndDelete;
    for (int i = 0; i < writers; ++i) {
        // i is captured by value because the loop variable changes before the thread reads it.
        // Each writer gets a distinct kind, which is how findSeal tells its seal apart.
        threads.emplace_back([&, i] {
            const std::string kind = "writer " + std::to_string(i + 1);
            BridgeClient client(service.port(), {kPage});
            std::vector<double> samples;
            if (!openKey(client)) tally.error(kind + " could not open the key");
            while (Clock::now() < deadline) {
                // The add runs outside the lock, so adds from several writers overlap with each
                // other and with another writer's find and delete.
                if (!addSeal(client, image, kind, tally, samples)) break;
                const std::lock_guard turn(findAndDelete);
                // Because this runs under the lock, the number found stays valid until
                // deleteAtIndex uses it.
                const int number = findSeal(client, kind, tally, samples);
                // Any failure ends only this writer's loop; the other threads carry on to the
                // deadline.
                if (number == 0) {
                    tally.error(kind + ": the seal just added is not on the key");
                    break;
                }
                const json deleted = timedCall(client, tally, samples, "deleteAtIndex", {number});
                if (deleted["result"] != 1) {
                    tally.error(kind + ": deleteAtIndex " + std::to_string(number) + " answered " +
                                deleted.dump());
                    break;
                }
                // Counts only rounds in which both the add and the delete succeeded.
                ++rounds;
            }
            const std::lock_guard lock(tally.mutex);
            tally.writeMs.insert(tally.writeMs.end(), samples.begin(), samples.end());
        });
    }
    // Destroying the jthreads joins them. After this line every thread has merged its samples and
    // no writer is in the middle of a round.
    threads.clear();

    // What is left: the first seal, and none of the writers'.
    BridgeClient checker(service.port(), {kPage});
    std::vector<double> ignored;
    openKey(checker);
    // Once every writer's seal is deleted, the key should hold one seal, the seed, at number 1.
    if (checker.call("imageCount")["result"] != 1 ||
        findSeal(checker, "seed", tally, ignored) != 1) {
        tally.error("the key does not hold exactly the first seal at the end");
    }

    std::printf(
        "%d readers (imageCount, imageInfo) and %d writers (add, find, delete) for %d s: "
        "%ld add/delete rounds\n",
        readers, writers, seconds, rounds.load());
    report("reads", tally.readMs, seconds);
    report("writes", tally.writeMs, seconds);
    std::printf("errors: %ld\n", tally.errors.load());
    for (const auto& error : tally.firstErrors)
        std::printf("  %s\n", error.c_str());
    // Exits 0 only when no thread and no final check counted an error.
    return tally.errors == 0 ? 0 : 1;
}
