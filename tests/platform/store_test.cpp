/*
 * Drives Store against an in-memory disk that the fixture shares with it, so a test can plant
 * rows, make writes fail and read back the batches that were sent. Writes change what the store
 * reads at once and reach the disk through commit(), while keys matched by an open group stay back
 * until the group is committed or dropped. SetUp opens a store on an empty disk, so a test that
 * needs saved rows fills disk->rows and calls open() again. The last tests use a Store with no
 * file behind it to check commits and conversion between the two number types.
 */
#include "platform/store.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/log.h"
#include "support/memory_store.h"

namespace salvo {
namespace {

using FakeDisk = test::MemoryDisk;
using FakeFile = test::MemoryStoreFile;

// The predicate handed to beginGroup(): "X40Y0" belongs to the group, "LV" does not. The empty
// check must come first, since front() on an empty view is undefined.
bool isCell(std::string_view key) { return !key.empty() && key.front() == 'X'; }

class StoreTest : public ::testing::Test {
protected:
    std::shared_ptr<FakeDisk> disk = std::make_shared<FakeDisk>();
    // Declared before store because the store holds a pointer to it: members are destroyed in
    // reverse order, so the store goes first.
    Log log;
    std::unique_ptr<Store> store;

    void open() { store = std::make_unique<Store>(std::make_unique<FakeFile>(disk), &log); }
    void SetUp() override { open(); }
    // Counts the General lines that report a failed save. Each comparison adds 0 or 1, so a line
    // counts once.
    std::size_t faultLines() const {
        std::size_t n = 0;
        for (const auto& l : log.lines(LogChannel::General)) n += l.find("saving failed") != std::string::npos;
        return n;
    }
};

TEST_F(StoreTest, AbsentKeysReadZeroAndHasKeyTellsThemFromZero) {
    EXPECT_FALSE(store->hasKey("Bgm"));
    EXPECT_EQ(store->getInt("Bgm"), 0);
    EXPECT_EQ(store->getReal("Size"), 0.0f);
    EXPECT_EQ(store->find("Bgm"), nullptr);

    // Writing zero to an absent key is a change even though getInt() returned 0 before, because
    // hasKey() must now say true.
    store->setInt("Bgm", 0);
    store->setReal("3L02Doyoulikethisgame", 0.0f);
    EXPECT_TRUE(store->hasKey("Bgm"));
    EXPECT_TRUE(store->hasKey("3L02Doyoulikethisgame"));
    EXPECT_EQ(store->getInt("Bgm"), 0);
    EXPECT_FALSE(store->hasKey("bgm")) << "keys are case-sensitive";
    EXPECT_TRUE(store->pending());
}

TEST_F(StoreTest, IntAndRealAreKeptApartAndAWriteReplacesTheType) {
    store->setInt("LV", 7);
    store->setReal("TopScore", 7.0f);
    ASSERT_TRUE(store->commit());
    ASSERT_EQ(disk->rows.at("LV"), StoreValue::ofInt(7));
    ASSERT_EQ(disk->rows.at("TopScore"), StoreValue::ofReal(7.0f));

    // The same number under the other type is a change.
    store->setReal("LV", 7.0f);
    EXPECT_TRUE(store->pending());
    ASSERT_TRUE(store->commit());
    EXPECT_EQ(disk->rows.at("LV"), StoreValue::ofReal(7.0f));
    EXPECT_EQ(store->commitCount(), 2);
}

TEST_F(StoreTest, WritingTheSameValueIsNoChange) {
    store->setInt("Back", 0);
    store->setReal("Size", 0.25f);
    // NaN differs from itself under ==, so the store needs more than a plain float comparison
    // here, or the same write below would count as a change every time.
    store->setReal("Odd", std::numeric_limits<float>::quiet_NaN());
    ASSERT_TRUE(store->commit());
    ASSERT_EQ(store->commitCount(), 1);

    store->setInt("Back", 0);
    store->setReal("Size", 0.25f);
    store->setReal("Odd", std::numeric_limits<float>::quiet_NaN());
    EXPECT_FALSE(store->pending());
    // With nothing changed commit() still succeeds, but it neither raises commitCount() nor sends
    // the disk a batch.
    EXPECT_TRUE(store->commit());
    EXPECT_EQ(store->commitCount(), 1);
    EXPECT_EQ(disk->batches.size(), 1u);
}

TEST_F(StoreTest, OneCommitCarriesExactlyTheChangedKeys) {
    disk->rows = {{"LV", StoreValue::ofInt(3)}, {"Balls", StoreValue::ofInt(9)}};
    open();
    store->setInt("LV", 4);
    // The value already on disk, so this key must stay out of the batch.
    store->setInt("Balls", 9);
    store->setReal("TopScore", 4.0f);
    ASSERT_TRUE(store->commit());
    ASSERT_EQ(disk->batches.size(), 1u);
    std::map<std::string, StoreValue> batch;
    // Gathered into a map so that the check does not depend on the order inside the batch.
    for (const auto& e : disk->batches[0]) batch[e.key] = e.value;
    EXPECT_EQ(batch, (std::map<std::string, StoreValue>{{"LV", StoreValue::ofInt(4)},
                                                        {"TopScore", StoreValue::ofReal(4.0f)}}));
    EXPECT_FALSE(store->pending());
}

TEST_F(StoreTest, FailedCommitKeepsChangesRetriesAndLogsEachFaultOnce) {
    store->setInt("LV", 5);
    disk->failing = true;
    EXPECT_FALSE(store->commit());
    store->setInt("Balls", 6);  // written while the file is failing: joins the retry
    EXPECT_FALSE(store->commit());
    EXPECT_FALSE(store->commit());
    EXPECT_TRUE(store->pending());
    EXPECT_EQ(store->getInt("LV"), 5) << "reads keep working from memory";
    EXPECT_EQ(faultLines(), 1u);

    disk->fault = "the file is read-only";
    EXPECT_FALSE(store->commit());
    EXPECT_EQ(faultLines(), 2u) << "a new kind of fault is logged";
    EXPECT_TRUE(disk->rows.empty());

    disk->failing = false;
    EXPECT_TRUE(store->commit());
    EXPECT_EQ(disk->rows.at("LV"), StoreValue::ofInt(5));
    EXPECT_EQ(disk->rows.at("Balls"), StoreValue::ofInt(6));
    // Three commits failed with the first fault and one with the second, which gave four failures
    // but only two log lines.
    EXPECT_EQ(store->failedCommitCount(), 4);
    EXPECT_EQ(store->commitCount(), 1);
    EXPECT_TRUE(log.contains("writable again"));

    // After recovery the same fault is news again.
    disk->failing = true;
    // A fresh change is needed, since the recovery commit left nothing pending that could fail.
    store->setInt("LV", 6);
    EXPECT_FALSE(store->commit());
    EXPECT_EQ(faultLines(), 3u);
}

TEST_F(StoreTest, GroupKeysAreVisibleAtOnceButHeldUntilCommitGroup) {
    store->beginGroup(isCell);
    store->setInt("X40Y0", 5);
    store->setInt("LV", 2);
    EXPECT_EQ(store->getInt("X40Y0"), 5);
    ASSERT_TRUE(store->commit());
    EXPECT_EQ(disk->rows.count("X40Y0"), 0u) << "held back while the group is open";
    EXPECT_EQ(disk->rows.at("LV"), StoreValue::ofInt(2)) << "other keys are not held back";

    store->commitGroup();
    EXPECT_FALSE(store->groupOpen());
    ASSERT_TRUE(store->commit());
    EXPECT_EQ(disk->rows.at("X40Y0"), StoreValue::ofInt(5));
}

TEST_F(StoreTest, TheDurableViewIsWhatAQuitNowLeavesInTheFile) {
    disk->rows = {{"X40Y0", StoreValue::ofInt(3)}};
    open();
    store->beginGroup(isCell);
    store->setInt("X40Y0", 8);
    store->setInt("X36Y0", 2);
    store->setInt("LV", 4);
    // Memory holds three keys now. X36Y0 is left out as new in the group, X40Y0 shows 3 from
    // before the group instead of 8, and LV counts although it is not committed yet, because the
    // group does not hold it.
    const std::vector<StoreEntry> durable = store->durableEntries();
    ASSERT_EQ(durable.size(), 2u) << "a cell the open group made is not in the file";
    EXPECT_EQ(durable[0].key, "LV");
    EXPECT_EQ(durable[1].key, "X40Y0");
    EXPECT_EQ(durable[1].value, StoreValue::ofInt(3));
    store->commitGroup();
    EXPECT_EQ(store->durableEntries().size(), 3u);
}

TEST_F(StoreTest, DropGroupRestoresValuesAndAbsence) {
    disk->rows = {{"X40Y0", StoreValue::ofInt(3)}};
    open();
    store->beginGroup(isCell);
    store->setInt("X40Y0", 0);
    store->setInt("X36Y0", 3);
    // A second write to the same key in one group: the drop must go back to 3, the value before
    // the group, and not to the 0 written in between.
    store->setInt("X40Y0", 8);
    store->dropGroup();

    EXPECT_EQ(store->getInt("X40Y0"), 3);
    EXPECT_FALSE(store->hasKey("X36Y0"));
    EXPECT_FALSE(store->pending());
    EXPECT_TRUE(store->commit());
    EXPECT_TRUE(disk->batches.empty());

    // The keys are forgotten: later writes commit normally.
    store->setInt("X36Y0", 1);
    ASSERT_TRUE(store->commit());
    EXPECT_EQ(disk->rows.at("X36Y0"), StoreValue::ofInt(1));
}

TEST_F(StoreTest, DropGroupKeepsAnUnsavedWriteMadeBeforeTheGroup) {
    disk->rows = {{"X40Y0", StoreValue::ofInt(3)}};
    open();
    store->setInt("X40Y0", 4);  // not committed yet when the group opens
    store->beginGroup(isCell);
    store->setInt("X40Y0", 9);
    store->dropGroup();
    // The drop returns to what memory held when the group opened, 4, not to the 3 on disk, and
    // that 4 must still be pending for the commit below.
    EXPECT_EQ(store->getInt("X40Y0"), 4);
    ASSERT_TRUE(store->commit());
    EXPECT_EQ(disk->rows.at("X40Y0"), StoreValue::ofInt(4));
}

TEST_F(StoreTest, BeginGroupWhileOpenCommitsTheOpenGroup) {
    store->beginGroup(isCell);
    store->setInt("X40Y0", 5);
    // Releases X40Y0 for the next commit and starts holding keys afresh, so only X36Y0 is held
    // back below.
    store->beginGroup(isCell);
    store->setInt("X36Y0", 6);
    ASSERT_TRUE(store->commit());
    EXPECT_EQ(disk->rows.at("X40Y0"), StoreValue::ofInt(5));
    EXPECT_EQ(disk->rows.count("X36Y0"), 0u);

    store->dropGroup();
    EXPECT_EQ(store->getInt("X40Y0"), 5) << "the first group is no longer droppable";
    EXPECT_FALSE(store->hasKey("X36Y0"));
}

TEST_F(StoreTest, GroupHeldAcrossAFailedCommitStillDrops) {
    disk->rows = {{"X40Y0", StoreValue::ofInt(3)}};
    open();
    store->beginGroup(isCell);
    store->setInt("X40Y0", 7);
    store->setInt("LV", 2);
    disk->failing = true;
    EXPECT_FALSE(store->commit());
    disk->failing = false;
    store->dropGroup();
    // The retry carries LV from the failed commit but must not carry the dropped 7.
    ASSERT_TRUE(store->commit());
    EXPECT_EQ(disk->rows.at("X40Y0"), StoreValue::ofInt(3));
    EXPECT_EQ(disk->rows.at("LV"), StoreValue::ofInt(2));
}

TEST_F(StoreTest, EntriesComeInKeyOrderAsKeysComeAndGo) {
    // Reads the keys through entries() and checks that forEachInOrder() visits the same ones in
    // the same order.
    auto keys = [&] {
        std::vector<std::string> out;
        for (const StoreEntry& e : store->entries()) out.push_back(e.key);
        std::vector<std::string> seen;
        store->forEachInOrder([&](const std::string& key, const StoreValue&) { seen.push_back(key); });
        EXPECT_EQ(seen, out);
        return out;
    };
    store->setInt("b", 1);
    store->setInt("X4Y0", 2);
    // Order is by character code, so capital X comes before the small letters.
    EXPECT_EQ(keys(), (std::vector<std::string>{"X4Y0", "b"}));
    store->setInt("a", 3);  // a new key after a read
    store->setInt("b", 4);  // a value alone keeps the order
    EXPECT_EQ(keys(), (std::vector<std::string>{"X4Y0", "a", "b"}));
    store->beginGroup(isCell);
    store->setInt("X0Y0", 5);
    EXPECT_EQ(keys(), (std::vector<std::string>{"X0Y0", "X4Y0", "a", "b"}));
    store->dropGroup();  // the group's new key goes again
    EXPECT_EQ(keys(), (std::vector<std::string>{"X4Y0", "a", "b"}));
    // Index 2 is "b": the later write of 4 must show although it did not move the key.
    EXPECT_EQ(store->entries()[2].value.i, 4);
}

TEST(MemoryStoreTest, CommitsWithoutAFile) {
    Store store;
    store.setInt("LV", 1);
    EXPECT_TRUE(store.commit());
    EXPECT_FALSE(store.pending());
    EXPECT_EQ(store.getInt("LV"), 1);
    EXPECT_EQ(store.commitCount(), 1);
}

// Reads under the other type than stored, as a hand-edited store may cause.
struct CrossRead {
    StoreValue stored;
    std::int32_t asInt;
    float asReal;  // NaN: expect NaN
};

class StoreCrossTypeTest : public ::testing::TestWithParam<CrossRead> {};

TEST_P(StoreCrossTypeTest, ReadsConvertWithoutSurprises) {
    const CrossRead& c = GetParam();
    Store store;
    if (c.stored.type == StoreValue::Type::Int) {
        store.setInt("k", c.stored.i);
    } else {
        store.setReal("k", c.stored.r);
    }
    EXPECT_EQ(store.getInt("k"), c.asInt);
    // NaN never equals itself, so EXPECT_EQ would fail on a correct result.
    if (std::isnan(c.asReal)) {
        EXPECT_TRUE(std::isnan(store.getReal("k")));
    } else {
        EXPECT_EQ(store.getReal("k"), c.asReal);
    }
}

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

// Real to int drops the fraction toward zero (-2.9 gives -2), clamps to the int32 limits (3e9
// gives 2147483647) and turns NaN into 0; a bare cast would be undefined for the out-of-range
// values and NaN. In the last row kMax reads as 2147483648.0f because a float's 24-bit significand
// cannot hold 2147483647 and rounds it up.
INSTANTIATE_TEST_SUITE_P(
    Values, StoreCrossTypeTest,
    ::testing::Values(CrossRead{StoreValue::ofReal(2.9f), 2, 2.9f}, CrossRead{StoreValue::ofReal(-2.9f), -2, -2.9f},
                      CrossRead{StoreValue::ofReal(0.999f), 0, 0.999f}, CrossRead{StoreValue::ofReal(3e9f), kMax, 3e9f},
                      CrossRead{StoreValue::ofReal(-3e9f), kMin, -3e9f},
                      CrossRead{StoreValue::ofReal(kInf), kMax, kInf},
                      CrossRead{StoreValue::ofReal(-kInf), kMin, -kInf}, CrossRead{StoreValue::ofReal(kNaN), 0, kNaN},
                      CrossRead{StoreValue::ofInt(-7), -7, -7.0f},
                      CrossRead{StoreValue::ofInt(kMax), kMax, 2147483648.0f}));

}  // namespace
}  // namespace salvo
