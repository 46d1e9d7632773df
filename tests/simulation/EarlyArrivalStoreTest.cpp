#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <mutex>
#include <new>
#include <random>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "files/FileLayer.h"
#include "files/StagedFiles.h"
#include "geometry/ThreadStart.h"
#include "simulation/EarlyArrivalStore.h"
#include "simulation/ResultTestSupport.h"
#include "simulation/TRay.h"

using namespace resulttest;
using Store = EarlyArrivalStore;

namespace {

uint32_t Bits(float v)
{
    uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// The record words of what TRay::ParseLine reads from the line (line number 0).
std::vector<uint32_t> AsParsed(const TRay& r)
{
    std::vector<uint32_t> w(Store::Words(r.num_bands), 0);
    w[Store::kIndex] = r.index;
    w[Store::kFatordist] = Bits(r.fatordist);
    w[Store::kAzim] = Bits(r.dir.azim);
    w[Store::kElev] = Bits(r.dir.elev);
    w[Store::kOrder] = static_cast<uint32_t>(r.reflections);
    w[Store::kStartAzim] = Bits(r.startDir.azim);
    w[Store::kStartElev] = Bits(r.startDir.elev);
    w[Store::kId] = static_cast<uint32_t>(r.ID);
    for (unsigned b = 0; b < r.num_bands; ++b) w[Store::kHeadWords + b] = Bits(r.spectrum[b]);
    return w;
}

// A record of kBands energies with the given order, the rest drawn from gen.
std::vector<uint32_t> Record(std::mt19937& gen, uint32_t order)
{
    std::vector<uint32_t> w(Store::Words(kBands));
    for (uint32_t& v : w) v = gen();
    w[Store::kOrder] = order;
    w[Store::kLine] = 0;
    return w;
}

}  // namespace

// The clustering must see exactly what it saw when it parsed the early ray file: every line
// the writer makes, and hand-made ones, give the reader's values or the reader's refusal.
TEST(EarlyArrivalStore, RecordsHoldWhatTheRayReaderReads)
{
    std::vector<std::string> lines = {
        "12 0.5 10 20 3 1 2 1 2 3 4 5 6 7 8 9 7",
        "+12 0.5 +10 20 -1 1 2 1 2 3 4 5 6 7 8 9 -7",  // '+' signs and an order written signed
        "4294967295 1e-3 359.9995 -0 4294967295 0 0 1e-45 3.4e38 0 0 0 0 0 0 nan 2147483647\r",
        "\t5  0.5\t10 20 3 1 2 1 2 3 4 5 6 7 8 9 7  ",
        "12 0.5 10 20 3 1 2 1 2 3 4 5 6 7 8 9",      // one band short
        "12 0.5 10 20 3 1 2 1 2 3 4 5 6 7 8 9 7 8",  // one field too many
        "12 0.5 10 20 x 1 2 1 2 3 4 5 6 7 8 9 7",
        "-12 0.5 10 20 3 1 2 1 2 3 4 5 6 7 8 9 7",  // negative sample
        "12 0.5 10 20 4294967296 1 2 1 2 3 4 5 6 7 8 9 7",
        "12 0.5 10 20 3 1 2 1 2 3 4 5 6 7 8 9 1.5",
        "",
    };
    // Lines as the tracer writes them, over awkward values.
    std::mt19937 gen(3);
    std::uniform_real_distribution<float> angle(-400.0f, 400.0f), unit(0.0f, 1.0f), expo(-44.0f, 38.0f);
    for (int k = 0; k < 2000; ++k) {
        TRay r(kBands);
        const std::vector<float> e = [&] {
            std::vector<float> v(kBands);
            for (float& x : v) x = std::pow(10.0f, expo(gen)) * unit(gen);
            return v;
        }();
        TDirection d, s;
        d.Set(angle(gen), angle(gen) / 4.5f, 1.0f);
        s.Set(angle(gen), -0.0f, 1.0f);
        r.Set(gen(), e.data(), d, gen() % 300, unit(gen), s);
        r.SetId(static_cast<int>(gen()));
        std::string line;
        r.AppendLine(line);
        lines.push_back(line);
    }
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        TRay parsed(kBands);
        const bool read = parsed.ParseLine(line);
        std::vector<uint32_t> words(Store::Words(kBands), 0xABCDABCDu);
        const std::vector<uint32_t> untouched = words;
        ASSERT_EQ(Store::FromLine(line, kBands, words.data()), read);
        if (read) {
            words[Store::kLine] = 0;
            EXPECT_EQ(words, AsParsed(parsed));
        } else {
            EXPECT_EQ(words, untouched);
        }
    }
}

// The tracer builds records from the arrivals' values: the same words as from their lines,
// awkward values (left to the line) included.
TEST(EarlyArrivalStore, RecordsFromValuesAreThoseOfTheLines)
{
    std::mt19937 gen(5);
    std::uniform_real_distribution<float> angle(-400.0f, 400.0f), unit(0.0f, 1.0f), expo(-24.0f, 30.0f);
    const float odd[] = {NAN, INFINITY, -INFINITY, 1e-45f, -0.0f, 3.4028235e38f, 0.0005f, 359.9996f};
    unsigned decided = 0;
    for (int k = 0; k < 3000; ++k) {
        TRay r(kBands);
        std::vector<float> e(kBands);
        for (float& x : e) x = std::pow(10.0f, expo(gen)) * unit(gen);
        TDirection d, s;
        d.Set(angle(gen), angle(gen) / 4.5f, 1.0f);
        s.Set(angle(gen), -0.0f, 1.0f);
        r.Set(gen(), e.data(), d, gen() % 300, unit(gen), s);
        r.SetId(static_cast<int>(gen()));
        if (k % 10 == 0) {
            const float v = odd[gen() % std::size(odd)];
            switch (gen() % 4) {
            case 0:
                r.fatordist = v;
                break;
            case 1:
                r.dir.azim = v;
                break;
            case 2:
                r.startDir.elev = v;
                break;
            default:
                r.spectrum[gen() % kBands] = v;
                break;
            }
        }
        std::string line, written;
        r.AppendLine(line);
        SCOPED_TRACE(line);
        std::vector<uint32_t> fromLine(Store::Words(kBands), 0), fromValues(Store::Words(kBands), 0xABCDABCDu);
        const bool lineOk = Store::FromLine(line, kBands, fromLine.data());
        const bool valuesOk = Store::AppendLine(r, kBands, written, fromValues.data());
        ASSERT_EQ(written, line);
        if (!valuesOk) continue;
        ++decided;
        ASSERT_TRUE(lineOk);
        EXPECT_EQ(fromValues, fromLine);
    }
    EXPECT_GT(decided, 2500u);
    TRay other(kBands + 1);
    std::vector<uint32_t> words(Store::Words(kBands + 1));
    std::string line, written;
    other.AppendLine(line);
    EXPECT_FALSE(Store::AppendLine(other, kBands, written, words.data()));
    EXPECT_EQ(written, line);
}

// Records spilled to the scratch file come back as those held in memory: per order, in the
// order they came, whatever the budget and however many threads gather them; dropping the
// tail works in memory and in the file.
TEST(EarlyArrivalStore, SpilledRecordsComeBackAsHeldOnes)
{
    Scratch dir("sorvi-early-store");
    const uint32_t high = Store::CountedOrders();
    std::mt19937 gen(5);
    std::vector<std::vector<uint32_t>> records;
    for (int k = 0; k < 3000; ++k) {
        const uint32_t pick = gen() % 10;
        const uint32_t order = pick < 7 ? pick : pick == 7 ? high - 1 : pick == 8 ? high + gen() % 3 : 0xFFFFFFFFu;
        records.push_back(Record(gen, order));
    }
    const std::size_t stride = Store::Words(kBands);
    struct Range {
        uint32_t lo, hi;
    };
    const Range ranges[] = {{0, 0xFFFFFFFFu},     {0, 0},           {2, 5},
                            {high - 1, high - 1}, {high, high + 1}, {high + 1, 0xFFFFFFFFu}};
    // What a range must give: orders below `high` one by one, then the higher ones together,
    // each in the order added; cut: the records kept.
    auto expected = [&](Range r, std::size_t cut) {
        std::vector<uint32_t> out;
        for (uint32_t bucket = std::min(r.lo, high); bucket <= std::min(r.hi, high); ++bucket)
            for (std::size_t k = 0; k < cut; ++k) {
                const uint32_t order = records[k][Store::kOrder];
                if (std::min(order, high) != bucket || order < r.lo || order > r.hi) continue;
                std::vector<uint32_t> w = records[k];
                w[Store::kLine] = static_cast<uint32_t>(k);
                out.insert(out.end(), w.begin(), w.end());
            }
        return out;
    };
    const uint64_t perRecord = stride * sizeof(uint32_t);
    // (A budget of a few first chunks: chunks a spill empties take the next records.)
    for (uint64_t budget : {uint64_t{1} << 40, uint64_t{0}, 37 * perRecord, 600 * perRecord}) {
        SCOPED_TRACE(budget);
        Store store;
        store.Reset(kBands, (dir.dir / "early.records").string());
        for (const auto& r : records) ASSERT_TRUE(store.Add(r.data(), budget));
        EXPECT_EQ(store.Spilled(), budget < (uint64_t{1} << 40));
        EXPECT_EQ(store.Count(), records.size());
        EXPECT_EQ(store.HighestOrder(), 0xFFFFFFFFll);
        uint64_t counted = store.HighOrders();
        for (uint64_t n : store.PerOrder()) counted += n;
        EXPECT_EQ(counted, records.size());
        for (std::size_t cut : {records.size(), std::size_t{2500}, std::size_t{0}}) {
            store.Truncate(cut);
            EXPECT_EQ(store.Count(), cut);
            for (const Range& r : ranges)
                for (unsigned threads : {1u, 3u}) {
                    Store::RecordWords got;
                    ASSERT_TRUE(store.Gather(r.lo, r.hi, got, {}, threads));
                    const std::vector<uint32_t> want = expected(r, cut);
                    EXPECT_TRUE(std::equal(got.begin(), got.end(), want.begin(), want.end()))
                        << r.lo << ".." << r.hi << " of " << cut << " on " << threads << " threads";
                }
        }
        EXPECT_EQ(store.HighestOrder(), -1);
        store.Clear();
        EXPECT_FALSE(std::filesystem::exists(dir.dir / "early.records"));
    }
}

// Past its budget the store writes a step of at least a megabyte: a budget below that is
// spilled whole each time (a pair among hundreds opened the file for every few kilobytes), a
// larger one in steps that leave part of it held. Either way the records come back in order.
TEST(EarlyArrivalStore, ASpillPastTheBudgetWritesAMegabyteAtLeast)
{
    Scratch dir("sorvi-early-store");
    const std::string spill = (dir.dir / "early.records").string();
    std::mt19937 gen(13);
    std::vector<std::vector<uint32_t>> records;
    for (int k = 0; k < 40000; ++k) records.push_back(Record(gen, gen() % 5));
    const uint64_t perRecord = Store::Words(kBands) * sizeof(uint32_t);
    ASSERT_GT(records.size() * perRecord, 2 * Store::kLeastSpillStep + 2 * perRecord);
    Store reference;
    reference.Reset(kBands, spill + ".all");
    for (const auto& r : records) ASSERT_TRUE(reference.Add(r.data(), uint64_t{1} << 40));
    Store::RecordWords want;
    ASSERT_TRUE(reference.Gather(0, 0xFFFFFFFFu, want));

    for (const uint64_t budget : {Store::kLeastSpillStep / 8, 2 * Store::kLeastSpillStep}) {
        SCOPED_TRACE(budget);
        Store store;
        store.Reset(kBands, spill);
        uint64_t first = 0;  // the file after the first spill
        unsigned spills = 0;
        uintmax_t size = 0;
        for (const auto& r : records) {
            ASSERT_TRUE(store.Add(r.data(), budget));
            const uintmax_t now = store.Spilled() ? std::filesystem::file_size(spill) : 0;
            if (now != size) {
                ++spills;
                if (first == 0) first = now;
                size = now;
            }
        }
        if (budget < Store::kLeastSpillStep) {
            // All that was held, in few spills.
            EXPECT_GE(first, budget);
            EXPECT_LE(spills, records.size() * perRecord / budget + 1);
        } else {
            EXPECT_GE(first, Store::kLeastSpillStep);
            EXPECT_LT(first, budget);
        }
        Store::RecordWords got;
        ASSERT_TRUE(store.Gather(0, 0xFFFFFFFFu, got, {}, 2));
        EXPECT_TRUE(std::equal(got.begin(), got.end(), want.begin(), want.end()));
    }
}

// A spill whose write fails (a full disk, an I/O error) at its first block or a later one, while
// adding past the budget or spilling everything: the store says why, takes no more records than
// their line numbers (its memory stays what it was when the write failed) and counts only the
// records it kept. Reset starts afresh.
TEST(EarlyArrivalStore, AFailedSpillSaysWhyAndTakesNoMoreRecords)
{
    Scratch dir("sorvi-early-store");
    const std::string spill = (dir.dir / "early.records").string();
    std::mt19937 gen(17);
    std::vector<std::vector<uint32_t>> records;
    for (int k = 0; k < 30000; ++k) records.push_back(Record(gen, gen() % 3));
    const uint64_t perRecord = Store::Words(kBands) * sizeof(uint32_t);
    const uint64_t budget = 4000 * perRecord;
    struct Case {
        int err;
        unsigned write;  // the block write that fails, from 0
        bool all;        // in SpillAll, else in Add
    };
    for (const Case& c : {Case{ENOSPC, 0, false}, Case{EIO, 2, false}, Case{ENOSPC, 0, true}, Case{EIO, 3, true}}) {
        SCOPED_TRACE(testing::Message() << std::strerror(c.err) << " at write " << c.write
                                        << (c.all ? " of SpillAll" : " of Add"));
        std::atomic<unsigned> writes{0};
        const FileFault previous = SetFileFault([&](FileStep step, const std::string& path) {
            return step == FileStep::Write && path == spill && writes++ == c.write ? c.err : 0;
        });
        Store store;
        store.Reset(kBands, spill);
        std::size_t added = 0;  // till the first refusal
        bool refused = false;
        for (const auto& r : records) {
            if (!store.Add(r.data(), c.all ? uint64_t{1} << 40 : budget)) {
                refused = true;
                break;
            }
            ++added;
        }
        if (c.all) {
            EXPECT_FALSE(refused);
            EXPECT_FALSE(store.SpillAll());
        }
        SetFileFault(previous);
        ASSERT_EQ(store.SpillFailure(), std::strerror(c.err));
        const uint64_t held = store.HeldBytes();
        const uint64_t count = store.Count();
        std::vector<uint64_t> perOrder = store.PerOrder();
        const std::size_t from = refused ? added + 1 : added;  // the refused record was counted
        for (std::size_t k = from; k < records.size(); ++k) EXPECT_FALSE(store.Add(records[k].data(), budget));
        EXPECT_EQ(store.HeldBytes(), held);
        EXPECT_EQ(store.Count(), count + (records.size() - from));
        EXPECT_EQ(store.PerOrder(), perOrder);
        if (!c.all) {
            EXPECT_LE(held, budget + Store::kLeastSpillStep);
        }
        // What was kept comes back: the blocks written before the failure and what stayed held.
        uint64_t kept = 0;
        for (uint64_t n : perOrder) kept += n;
        Store::RecordWords got;
        ASSERT_TRUE(store.Gather(0, 0xFFFFFFFFu, got));
        EXPECT_EQ(got.size(), kept * Store::Words(kBands));
        store.Reset(kBands, spill);
        EXPECT_TRUE(store.SpillFailure().empty());
        EXPECT_TRUE(store.Add(records[0].data(), 0));
        EXPECT_TRUE(store.Spilled());
    }
}

// A stop asked within a spill or a gathering ends it at the next block, asking no more; every
// record stays, held or spilled, and comes back in order once the work is done unstopped.
TEST(EarlyArrivalStore, AStopEndsASpillOrAGatheringAtTheNextBlock)
{
    Scratch dir("sorvi-early-store");
    const std::string spill = (dir.dir / "early.records").string();
    std::mt19937 gen(7);
    std::vector<std::vector<uint32_t>> records;
    // Few enough to be spilled and gathered on the caller's thread.
    for (int k = 0; k < 12000; ++k) records.push_back(Record(gen, gen() % 4));
    ASSERT_LE(records.size() * Store::Words(kBands) * sizeof(uint32_t), Store::kApartBytes);
    auto fill = [&](Store& store) {
        store.Reset(kBands, spill);
        for (const auto& r : records) ASSERT_TRUE(store.Add(r.data(), uint64_t{1} << 40));
    };
    auto gather = [](const Store& store, const Store::StopProbe& stop = {}) {
        Store::RecordWords got;
        EXPECT_TRUE(store.Gather(0, 0xFFFFFFFFu, got, stop));
        return std::vector<uint32_t>(got.begin(), got.end());
    };
    unsigned asked = 0;
    auto stopAt = [&](unsigned after) {
        asked = 0;
        return [&asked, after] { return asked++ >= after; };
    };
    std::vector<uint32_t> reference;
    uintmax_t spilledBytes = 0;
    unsigned blocks = 0;
    {
        Store store;
        fill(store);
        reference = gather(store);
        ASSERT_TRUE(store.SpillAll(stopAt(~0u)));
        blocks = asked;
        spilledBytes = std::filesystem::file_size(spill);
        EXPECT_EQ(gather(store), reference);
    }
    ASSERT_EQ(reference.size(), records.size() * Store::Words(kBands));
    ASSERT_GT(blocks, 8u);
    for (unsigned after : {0u, 1u, blocks / 2, blocks - 1}) {
        SCOPED_TRACE(after);
        Store store;
        fill(store);
        EXPECT_TRUE(store.SpillAll(stopAt(after)));
        EXPECT_EQ(asked, after + 1);
        EXPECT_LT(std::filesystem::exists(spill) ? std::filesystem::file_size(spill) : 0, spilledBytes);
        EXPECT_EQ(gather(store), reference);
        EXPECT_TRUE(store.SpillAll());
        EXPECT_EQ(std::filesystem::file_size(spill), spilledBytes);
        EXPECT_EQ(gather(store), reference);

        const std::vector<uint32_t> part = gather(store, stopAt(after));
        EXPECT_EQ(asked, after + 1);
        EXPECT_LT(part.size(), reference.size());
        EXPECT_TRUE(std::equal(part.begin(), part.end(), reference.begin()));

        // Side by side: a stop leaves nothing gathered, and the records as they were.
        Store::RecordWords none;
        EXPECT_TRUE(store.Gather(0, 0xFFFFFFFFu, none, stopAt(after), 3));
        EXPECT_GE(asked, after + 1);
        EXPECT_TRUE(none.empty());
        Store::RecordWords all;
        EXPECT_TRUE(store.Gather(0, 0xFFFFFFFFu, all, {}, 3));
        EXPECT_TRUE(std::equal(all.begin(), all.end(), reference.begin(), reference.end()));
    }
}

// A large spill or gathering runs apart from the caller: a stop is answered while its write or
// its opening of the file is held, and the work ends at its next block, waited for by the
// store's next use; every record comes back in order.
TEST(EarlyArrivalStore, AStopIsAnsweredWhileALargeSpillOrGatheringWaitsForTheDisk)
{
    Scratch dir("sorvi-early-store");
    const std::string spill = (dir.dir / "early.records").string();
    std::mt19937 gen(11);
    std::vector<std::vector<uint32_t>> records;
    for (int k = 0; k < 20000; ++k) records.push_back(Record(gen, gen() % 4));
    ASSERT_GT(records.size() * Store::Words(kBands) * sizeof(uint32_t), Store::kApartBytes);
    // The spill's block writes and the gathering's openings of the file, counted; the one
    // numbered `hold` waits until released (bounded: work that waited for it fails the test
    // rather than hanging it).
    std::mutex lock;
    std::condition_variable change;
    FileStep step = FileStep::Write;
    unsigned seen = 0, hold = ~0u;
    bool holding = false, released = false, heldOut = false;
    const FileFault previous = SetFileFault([&](FileStep s, const std::string& path) {
        if (path != spill || s != step) return 0;
        std::unique_lock<std::mutex> guard(lock);
        if (seen++ == hold) {
            holding = true;
            change.notify_all();
            if (!change.wait_for(guard, std::chrono::seconds(60), [&] { return released; })) heldOut = true;
        }
        return 0;
    });
    auto arm = [&](FileStep s, unsigned at) {
        std::lock_guard<std::mutex> guard(lock);
        step = s;
        seen = 0;
        hold = at;
        holding = released = heldOut = false;
    };
    auto release = [&] {
        {
            std::lock_guard<std::mutex> guard(lock);
            released = true;
        }
        change.notify_all();
    };
    // Asked by the caller while it waits: true once the work is held.
    bool answeredWhileHeld = false;
    auto stopWhenHeld = [&] {
        std::lock_guard<std::mutex> guard(lock);
        return answeredWhileHeld = holding && !released;
    };
    auto fill = [&](Store& store, std::size_t count) {
        store.Reset(kBands, spill);
        for (std::size_t k = 0; k < count; ++k) ASSERT_TRUE(store.Add(records[k].data(), uint64_t{1} << 40));
    };
    auto gather = [](const Store& store, unsigned threads) {
        Store::RecordWords got;
        EXPECT_TRUE(store.Gather(0, 0xFFFFFFFFu, got, {}, threads));
        return std::vector<uint32_t>(got.begin(), got.end());
    };

    // What a pair stopped part way drops again: the records it added after its mark.
    const std::size_t marked = records.size() - 100;
    std::vector<uint32_t> reference, atMark;
    uintmax_t spilledBytes = 0;
    unsigned blocks = 0;
    {
        Store store;
        fill(store, marked);
        atMark = gather(store, 1);
        fill(store, records.size());
        reference = gather(store, 1);
        arm(FileStep::Write, ~0u);
        ASSERT_TRUE(store.SpillAll([] { return false; }));
        blocks = seen;
        spilledBytes = std::filesystem::file_size(spill);
        EXPECT_EQ(gather(store, 1), reference);
    }
    ASSERT_GT(blocks, 2u);
    for (unsigned after : {0u, blocks / 2, blocks - 1}) {
        SCOPED_TRACE("spill stopped in block " + std::to_string(after));
        Store store;
        fill(store, records.size());
        arm(FileStep::Write, after);
        answeredWhileHeld = false;
        EXPECT_TRUE(store.SpillAll(stopWhenHeld));
        EXPECT_TRUE(answeredWhileHeld);
        // Put back to its mark while the spill still waits: that too is left to follow it.
        store.Truncate(marked);
        {
            std::lock_guard<std::mutex> guard(lock);
            EXPECT_TRUE(holding && !released) << "the truncation waited for the spill";
        }
        release();
        EXPECT_EQ(store.Count(), marked);
        EXPECT_EQ(gather(store, 1), atMark);
        std::lock_guard<std::mutex> guard(lock);
        EXPECT_FALSE(heldOut) << "the spill waited for its write";
        EXPECT_EQ(seen, after + 1);
        if (after + 1 < blocks) {
            EXPECT_LT(std::filesystem::file_size(spill), spilledBytes);
        }
    }
    {
        // Spilled records are read back to be dropped: that too goes apart from the caller.
        SCOPED_TRACE("truncation");
        Store store;
        fill(store, records.size());
        arm(FileStep::Write, ~0u);
        ASSERT_TRUE(store.SpillAll());
        arm(FileStep::Open, 0);
        store.Truncate(marked);
        {
            std::unique_lock<std::mutex> guard(lock);
            EXPECT_TRUE(change.wait_for(guard, std::chrono::seconds(60), [&] { return holding; }));
            EXPECT_FALSE(released);
        }
        release();
        EXPECT_EQ(store.Count(), marked);
        EXPECT_EQ(gather(store, 1), atMark);
        std::lock_guard<std::mutex> guard(lock);
        EXPECT_FALSE(heldOut) << "the truncation was waited for";
    }
    for (unsigned threads : {1u, 3u}) {
        SCOPED_TRACE("gathering on " + std::to_string(threads) + " threads");
        Store store;
        fill(store, records.size());
        arm(FileStep::Write, ~0u);
        ASSERT_TRUE(store.SpillAll());
        arm(FileStep::Open, 0);
        answeredWhileHeld = false;
        Store::RecordWords none;
        EXPECT_TRUE(store.Gather(0, 0xFFFFFFFFu, none, stopWhenHeld, threads));
        EXPECT_TRUE(answeredWhileHeld);
        EXPECT_TRUE(none.empty());
        release();
        EXPECT_EQ(gather(store, threads), reference);
        std::lock_guard<std::mutex> guard(lock);
        EXPECT_FALSE(heldOut) << "the gathering waited for the file";
    }
    SetFileFault(previous);
}

// A dropped scratch file is removed beside the caller and gone once the store settles (or is
// cleared or destroyed); the records it held are not read back from a file of the same name,
// while those still held in memory are, and nothing more is spilled to it.
TEST(EarlyArrivalStore, ADroppedScratchFileGoesAndIsNotReadAgain)
{
    Scratch dir("sorvi-early-store");
    const std::string spill = (dir.dir / "early.records").string();
    std::mt19937 gen(5);
    std::vector<std::vector<uint32_t>> records;
    for (int k = 0; k < 3000; ++k) records.push_back(Record(gen, k < 2000 ? 1 : 2));
    // Settled, cleared, destroyed; and with its removal thread refused (3: out of threads, 4:
    // out of memory for the thread's state), removed at once.
    for (int end : {0, 1, 2, 3, 4}) {
        SCOPED_TRACE(end);
        {
            Store store;
            store.Reset(kBands, spill);
            for (std::size_t k = 0; k < records.size(); ++k)
                ASSERT_TRUE(store.Add(records[k].data(), k < 2000 ? 0 : uint64_t{1} << 40));
            ASSERT_TRUE(store.Spilled());
            std::function<bool()> previous;
            if (end == 3) previous = SetThreadStartFault([] { return true; });
            if (end == 4) previous = SetThreadStartFault([]() -> bool { throw std::bad_alloc(); });
            store.DropSpill();
            if (end >= 3) {
                SetThreadStartFault(previous);
                EXPECT_FALSE(std::filesystem::exists(spill));
            }
            if (end == 0) {
                store.Settle();
                EXPECT_FALSE(std::filesystem::exists(spill));
                std::ofstream(spill) << "not the records";
                Store::RecordWords got;
                EXPECT_FALSE(store.Gather(1, 1, got));
                EXPECT_TRUE(store.Gather(2, 2, got));
                EXPECT_EQ(got.size(), 1000u * Store::Words(kBands));
                EXPECT_FALSE(store.SpillAll());
                EXPECT_EQ(std::filesystem::file_size(spill), 15u);
                std::filesystem::remove(spill);
            }
            if (end == 1) {
                store.Clear();
                EXPECT_FALSE(std::filesystem::exists(spill));
            }
        }
        EXPECT_FALSE(std::filesystem::exists(spill));
    }
}

// Orders gathered for the last time give their pages back while the file is still read: the
// other orders come back whole, and the released ones are not read again.
TEST(EarlyArrivalStore, ReleasedOrdersGiveBackTheirPagesAlone)
{
    Scratch dir("sorvi-early-store");
    const std::string spill = (dir.dir / "early.records").string();
    std::mt19937 gen(11);
    std::vector<std::vector<uint32_t>> records;
    for (int k = 0; k < 60000; ++k) records.push_back(Record(gen, gen() % 3));
    auto allocated = [&] {
        struct stat st {};
        return ::stat(spill.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_blocks) * 512 : 0;
    };
    // With its thread refused the pages wait for the removal; the orders are released all the same.
    for (bool refused : {false, true}) {
        SCOPED_TRACE(refused);
        Store store;
        store.Reset(kBands, spill);
        // Spilled in many small blocks, the orders' blocks side by side in the file.
        const uint64_t budget = 3000 * Store::Words(kBands) * sizeof(uint32_t);
        for (const auto& r : records) ASSERT_TRUE(store.Add(r.data(), budget));
        ASSERT_TRUE(store.SpillAll());
        Store::RecordWords before, rest;
        ASSERT_TRUE(store.Gather(1, 2, before));
        const uint64_t held = allocated();
        std::function<bool()> previous;
        if (refused) previous = SetThreadStartFault([] { return true; });
        store.Release(0, 0);
        if (refused) SetThreadStartFault(previous);
        store.Settle();
        if (refused)
            EXPECT_EQ(allocated(), held);
        else
            EXPECT_LT(allocated(), held * 3 / 4);
        ASSERT_TRUE(store.Gather(1, 2, rest, {}, 3));
        EXPECT_TRUE(std::equal(rest.begin(), rest.end(), before.begin(), before.end()));
        Store::RecordWords none;
        EXPECT_FALSE(store.Gather(0, 0, none));
        EXPECT_FALSE(store.Gather(0, 1, none));
        store.Clear();
        EXPECT_FALSE(std::filesystem::exists(spill));
    }
}

// The scratch file of a staged pair is the run's own: a link planted under its name is not
// written through, and a file the store removed itself is made again by the next spill.
TEST(EarlyArrivalStore, TheScratchFileOfAStagedPairIsTheRunsOwn)
{
    Scratch dir("sorvi-early-own");
    const std::string victim = dir / "project.txt";
    std::ofstream(victim) << "the user's project";
    StagedFiles set(dir.dir.string());
    const std::string spill = set.Path("RAYS-S001-R001.txt") + ".records";
    std::mt19937 gen(9);
    const std::vector<uint32_t> record = Record(gen, 1);

    std::filesystem::create_symlink(victim, spill);
    {
        Store store;
        store.Reset(kBands, spill);
        EXPECT_FALSE(store.Add(record.data(), 0));
        EXPECT_FALSE(store.Spilled());
    }
    EXPECT_TRUE(std::filesystem::is_symlink(spill));
    std::filesystem::remove(spill);

    Store store;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        store.Reset(kBands, spill);
        EXPECT_TRUE(store.Add(record.data(), 0));
        EXPECT_TRUE(store.Spilled());
        store.Clear();
        EXPECT_FALSE(std::filesystem::exists(spill));
    }
    std::ifstream in(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the user's project");
    set.Discard();
}
