// The tracing phase's scheduling: chunks of consecutive rays traced by a pool of threads, and
// committed in ray order: the calling thread commits each ray's run-wide outputs, the pairs'
// outputs are committed in ray order per pair by threads of their own, so every file and every
// sum is the same for any number of threads.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "geometry/HeldOutput.h"
#include "geometry/ThreadStart.h"
#include "simulation/TracerChunks.h"

namespace tracer {

bool RunChunks(const SourceJob& job, unsigned total, unsigned threads, std::vector<Chunk>& slots,
               TRoomTraceCommit& commit)
{
    const uint32_t numChunks = (total + job.chunkRays - 1) / job.chunkRays;
    auto chunkRange = [&](uint32_t c, uint32_t& first, uint32_t& count) {
        first = c * job.chunkRays;
        count = std::min<uint32_t>(job.chunkRays, total - first);
    };
    // Each thread that applies pairs makes the scattered arrivals of its receivers where the
    // job lists reflections.
    auto expander = [&job](std::optional<ScatterExpander>& x) -> ScatterExpander* {
        if (!job.scatterApart) return nullptr;
        if (!x) x.emplace(job);
        return &*x;
    };
    std::optional<ScatterExpander> callerExpander;
    if (threads <= 1 || numChunks <= 1) {
        commit.GroupPairs(0);
        ChunkTracer w(job);
        Chunk& slot = slots[0];
        for (uint32_t c = 0; c < numChunks; ++c) {
            uint32_t first = 0, count = 0;
            chunkRange(c, first, count);
            w.Trace(slot, first, count);
            const uint32_t n = commit.Commit(slot);
            commit.ApplyGroup(slot, n, 0, commit.record, expander(callerExpander));
            if (commit.stopped) return false;
        }
        return true;
    }

    const uint32_t K = static_cast<uint32_t>(slots.size());
    // Chunks applied per pass by each thread applying pairs: a quarter of the slots at most, so
    // that the slots a pass holds leave the others to trace into.
    const uint32_t W = std::clamp<uint32_t>(job.applyChunks, 1, std::max<uint32_t>(K / 4, 1));
    std::mutex m;
    std::condition_variable cvDone;  // the calling thread waits for its next chunk
    // Per slot: the workers holding a later chunk of the slot wait for it to be committed
    // (waking every worker after each commit costs the commit more than the commit itself).
    std::vector<std::condition_variable> cvFree(K);
    std::condition_variable cvRays;      // the group threads wait for the calling thread's next chunk
    std::vector<uint32_t> traced(K, 0);  // per slot: 1 + the chunk traced into it
    std::vector<uint32_t> rays(K, 0);    // per slot: its chunk's rays committed by the calling thread
    uint32_t ahead = 0;                  // chunks the calling thread has committed
    uint32_t end = numChunks;            // chunks to commit: fewer after a stop
    std::vector<uint32_t> applied;       // chunks applied per group, 0: the calling thread
    uint32_t committed = 0;              // chunks every group has applied
    bool abort = false;                  // the workers end
    std::atomic<uint32_t> next{0};

    std::exception_ptr error;  // the first a worker or a group thread threw (out of memory), under m
    auto fail = [&] {
        {
            std::lock_guard<std::mutex> lock(m);
            if (!error) error = std::current_exception();
            abort = true;
        }
        cvDone.notify_all();
        cvRays.notify_all();
        for (std::condition_variable& cv : cvFree) cv.notify_all();
    };
    // Group g has applied chunk c (under m): frees the slots every group is done with.
    auto appliedChunk = [&](unsigned g, uint32_t c) {
        applied[g] = c + 1;
        const uint32_t low = *std::min_element(applied.begin(), applied.end());
        const uint32_t from = committed;
        committed = low;
        return std::pair<uint32_t, uint32_t>(from, low);
    };
    auto release = [&](std::pair<uint32_t, uint32_t> freed) {
        if (freed.first == freed.second) return;
        for (uint32_t c = freed.first; c < freed.second && c < freed.first + K; ++c) cvFree[c % K].notify_all();
        cvDone.notify_one();  // the calling thread may trace into a freed slot
    };

    // Traces chunk c into its slot, for the calling thread to commit.
    auto traceChunk = [&](ChunkTracer& tracer, uint32_t c) {
        uint32_t first = 0, count = 0;
        chunkRange(c, first, count);
        tracer.Trace(slots[c % K], first, count);
        {
            std::lock_guard<std::mutex> lock(m);
            traced[c % K] = c + 1;
        }
        cvDone.notify_one();
    };
    auto work = [&] {
        ChunkTracer w(job, job.traceApart);
        for (;;) {
            const uint32_t c = next.fetch_add(1);
            if (c >= numChunks) return;
            {
                std::unique_lock<std::mutex> lock(m);
                cvFree[c % K].wait(lock, [&] { return abort || c < committed + K; });
                if (abort) return;
            }
            traceChunk(w, c);
        }
    };
    // With hundreds of pairs the threads apply pairs nearly all the time and trace only while
    // they wait, so that each pass began with the threads waiting for its chunks' tracing. Where
    // passes take several chunks each thread first traces one while fewer than two passes' worth
    // lie traced beyond the commit.
    auto traceAhead = [&](ChunkTracer& tracer) {
        if (W <= 1) return;
        uint32_t limit = 0;
        {
            std::lock_guard<std::mutex> lock(m);
            if (abort) return;
            limit = std::min(committed + K, ahead + 2 * W);
        }
        uint32_t take = next.load();
        if (take < numChunks && take < limit && next.compare_exchange_strong(take, take + 1)) traceChunk(tracer, take);
    };
    auto worker = [&] {
        try {
            work();
        } catch (...) {
            fail();
        }
    };
    // Group g's thread: applies its pairs' arrivals of every chunk the calling thread committed.
    // What it reports goes where the calling thread's reports go.
    HeldOutput* const hold = ThreadOutputHold();
    auto group = [&](unsigned g) {
        try {
            std::optional<ScopedOutputHold> held;
            if (hold) held.emplace(*hold);
            TRay rec(commit.room.NumBands);
            std::optional<ScatterExpander> made;
            std::optional<ChunkTracer> own;  // traces a free chunk while its pairs have nothing to apply
            std::vector<const Chunk*> pass(W);
            std::vector<uint32_t> passRays(W);
            for (uint32_t c = 0;;) {
                if (W > 1) {
                    if (!own) own.emplace(job, job.traceApart);
                    traceAhead(*own);
                }
                uint32_t w = 0;  // chunks of this pass
                for (;;) {
                    uint32_t free = 0;
                    {
                        std::unique_lock<std::mutex> lock(m);
                        // A pass takes W chunks, or what is left once the calling thread has
                        // committed its last.
                        auto full = [&] { return c + W <= ahead || (c < ahead && ahead >= end); };
                        auto ready = [&] { return error || full() || c >= end; };
                        if (!ready()) {
                            const uint32_t take = next.load();
                            if (abort || take >= numChunks || take >= committed + K) cvRays.wait(lock, ready);
                        }
                        if (error || c >= end) return;
                        if (full()) {
                            w = std::min(W, ahead - c);
                            for (uint32_t i = 0; i < w; ++i) {
                                pass[i] = &slots[(c + i) % K];
                                passRays[i] = rays[(c + i) % K];
                            }
                            break;
                        }
                        free = committed + K;
                    }
                    uint32_t take = next.load();
                    if (take < numChunks && take < free && next.compare_exchange_strong(take, take + 1)) {
                        if (!own) own.emplace(job, job.traceApart);
                        traceChunk(*own, take);
                    }
                }
                commit.ApplyGroup(std::span(pass).first(w), std::span(passRays).first(w), g, rec, expander(made));
                std::pair<uint32_t, uint32_t> freed;
                {
                    std::lock_guard<std::mutex> lock(m);
                    freed = appliedChunk(g, c + w - 1);
                }
                release(freed);
                c += w;
            }
        } catch (...) {
            fail();
        }
    };

    // The group threads first: the pairs of a group whose thread the system refuses go to the
    // calling thread, before any chunk is committed.
    // Every thread but the calling one may take a group: a group thread traces while its pairs
    // have nothing to apply, and with hundreds of pairs applying their arrivals is most of the
    // work, which one group in two threads left to a few.
    const unsigned maxGroups = std::max(1u, std::min(threads - 1, 8u));
    commit.GroupPairs(maxGroups);
    applied.assign(commit.groups + 1, 0);
    std::vector<std::thread> groupPool, pool;
    groupPool.reserve(commit.groups);
    // However this thread leaves (a start that fails, a commit out of memory, a stop by a
    // signal), the threads started so far are let go and joined first.
    struct Release {
        std::function<void()> release;
        ~Release() { release(); }
    } joinAll{[&] {
        {
            std::lock_guard<std::mutex> lock(m);
            abort = true;
            end = std::min(end, ahead);
        }
        cvRays.notify_all();
        for (std::condition_variable& cv : cvFree) cv.notify_all();
        for (std::thread& t : pool)
            if (t.joinable()) t.join();
        for (std::thread& t : groupPool)
            if (t.joinable()) t.join();
    }};
    for (unsigned g = 1; g <= commit.groups; ++g) {
        try {
            groupPool.push_back(StartThread([&group, g] { group(g); }));
        } catch (const std::system_error&) {
            break;
        }
    }
    const unsigned started = static_cast<unsigned>(groupPool.size());
    if (started < commit.groups) {
        {
            std::lock_guard<std::mutex> lock(m);  // the started ones read groupOf once woken
            for (uint8_t& g : commit.groupOf)
                if (g > started) g = 0;
            applied.resize(started + 1);
            commit.groups = started;
            commit.ListGroups();
        }
    }

    // The calling thread is one of the `threads`: it commits in order and traces whenever the
    // next chunk to commit is not ready yet and a chunk is free to take. The group threads are
    // among them too and trace while they have nothing to apply: with a worker besides each, the
    // threads outnumbered the cores, and the commit waited for a core while the workers filled
    // every slot.
    const unsigned nworkers = std::min<unsigned>(threads - 1 - commit.groups, numChunks);
    StartPool(pool, nworkers, worker, false);  // fewer when the system refuses some

    bool ok = true;
    ChunkTracer own(job, job.traceApart);
    // The calling thread's pairs are applied by passes too, over the chunks it has committed
    // from passFirst on. It commits the next pass before applying one where the next chunks are
    // ready, so that the groups go on with that pass meanwhile: a group could otherwise begin a
    // pass only once the calling thread had applied the one before, and each waited, pass by
    // pass, for the slowest of them.
    uint32_t passFirst = 0;
    std::vector<const Chunk*> pass;
    std::vector<uint32_t> passRays;
    pass.reserve(2 * W);
    passRays.reserve(2 * W);
    // Applies the calling thread's pairs over the first `count` chunks it has committed.
    auto applyPass = [&](std::size_t count) {
        if (ok) traceAhead(own);
        commit.ApplyGroup(std::span(pass).first(count), std::span(passRays).first(count), 0, commit.record,
                          expander(callerExpander));
        pass.erase(pass.begin(), pass.begin() + static_cast<std::ptrdiff_t>(count));
        passRays.erase(passRays.begin(), passRays.begin() + static_cast<std::ptrdiff_t>(count));
        passFirst += static_cast<uint32_t>(count);
        std::pair<uint32_t, uint32_t> freed;
        {
            std::lock_guard<std::mutex> lock(m);
            freed = appliedChunk(0, passFirst - 1);
        }
        if (ok)
            release(freed);
        else
            for (std::condition_variable& cv : cvFree) cv.notify_all();
    };
    auto applyAll = [&] {
        while (!pass.empty()) applyPass(std::min<std::size_t>(W, pass.size()));
    };
    // Where pairs are applied by passes, the commit runs at most two passes ahead of the slowest
    // group: a stop applies every chunk committed before it, and with hundreds of pairs a group
    // takes tens of milliseconds a pass.
    const uint32_t lead = W > 1 ? 2 * W : K;
    auto committable = [&](uint32_t c) { return traced[c % K] == c + 1 && c < committed + lead; };
    for (uint32_t c = 0; c < numChunks;) {
        const uint32_t slot = c % K;
        bool ready = false, failed = false;
        uint32_t free = 0;
        {
            std::lock_guard<std::mutex> lock(m);
            ready = committable(c);
            failed = error != nullptr;
            free = committed + K;
        }
        if (failed) break;
        if (!ready) {
            uint32_t take = next.load();
            if (take < numChunks && take < free && next.compare_exchange_strong(take, take + 1)) {
                traceChunk(own, take);
                continue;
            }
            // A whole pass committed: applied rather than waited beside.
            if (pass.size() >= W) {
                applyPass(W);
                continue;
            }
            std::unique_lock<std::mutex> lock(m);
            cvDone.wait(lock, [&] { return committable(c) || error || committed + K != free; });
            if (error) break;
            if (!committable(c)) continue;
        }
        const uint32_t n = commit.Commit(slots[slot]);
        ok = !commit.stopped;
        {
            std::lock_guard<std::mutex> lock(m);
            rays[slot] = n;
            ahead = c + 1;
            if (!ok) {
                end = c + 1;
                abort = true;
            }
        }
        cvRays.notify_all();
        // The pairs left to this thread, while the groups apply theirs.
        pass.push_back(&slots[slot]);
        passRays.push_back(n);
        if (!ok || c + 1 == numChunks) {
            applyAll();
            break;
        }
        if (pass.size() >= (W > 1 ? 2 * W : 1)) applyPass(W);
        ++c;
    }
    // The groups apply what the calling thread committed before the workers are let go.
    for (std::thread& t : groupPool) t.join();
    for (std::thread& t : pool) t.join();
    if (error) std::rethrow_exception(error);
    return ok;
}

}  // namespace tracer
