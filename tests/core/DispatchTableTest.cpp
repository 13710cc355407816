/*
 * Checks the automation dispatch table: its size, the uniqueness of its ids and names, and lookup
 * by name or by id, including the argument and result kinds of an entry.
 */
#include <gtest/gtest.h>

#include <set>

#include "stampwell/core/automation/DispatchTable.h"

namespace stampwell {
namespace {

TEST(DispatchTable, TwentySevenMethodsWithUniqueIdentifiers) {
    const auto table = stampwellDispatchTable();
    ASSERT_EQ(table.size(), 27u);
    std::set<int> ids;
    std::set<std::string_view> names;
    for (const auto& entry : table) {
        ids.insert(entry.dispId);
        names.insert(entry.name);
    }
    EXPECT_EQ(ids.size(), 27u);
    EXPECT_EQ(names.size(), 27u);
}

TEST(DispatchTable, LookupByNameAndId) {
    const DispatchEntry* info = findDispatchEntry("imageinfo");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->dispId, 14);
    ASSERT_EQ(info->arguments.size(), 11u);
    EXPECT_EQ(info->arguments[0], DispatchKind::Int);
    EXPECT_EQ(info->arguments[10], DispatchKind::IntOut);
    EXPECT_EQ(info->result, DispatchKind::Text);

    // -552 is the standard dispatch id for AboutBox.
    EXPECT_EQ(findDispatchEntry(-552)->name, "AboutBox");
    EXPECT_EQ(findDispatchEntry(16)->name, "GetLastError");
    EXPECT_EQ(findDispatchEntry(26)->result, DispatchKind::None);
    // Id 27 has no entry even though there are 27 entries, because one id is -552; unknown names
    // also give null.
    EXPECT_EQ(findDispatchEntry(27), nullptr);
    EXPECT_EQ(findDispatchEntry("noSuchMethod"), nullptr);
}

}  // namespace
}  // namespace stampwell
