// The registry of proc-table functions and the three static templates built
// from the slot list's columns through it.
#include <gtest/gtest.h>

#include "core/proc_tables.h"
#include "proc_registry.h"

#include <cstring>
#include <iostream>
#include <map>
#include <set>
#include <string>

namespace {

TEST(ProcRegistry, OneAddressAndOneNamePerFunction)
{
    std::set<const void*> addresses;
    std::set<std::string> names;
    for (const ProcRecord& r : kxProcRegistry()) {
        EXPECT_NE(r.address, nullptr) << r.name;
        EXPECT_TRUE(addresses.insert(r.address).second) << "address twice: " << r.name;
        EXPECT_TRUE(names.insert(r.name).second) << "name twice: " << r.name;
        EXPECT_EQ(kxFindProc(r.address), &r) << r.name;
    }
    EXPECT_EQ(kxFindProc(nullptr), nullptr);
    EXPECT_STREQ(kxProcName(reinterpret_cast<const void*>(&kxProcName)), "?");
}

struct TemplateCase {
    const char* name;
    const ProcTable* table;
    const char* SlotInfo::*column;
};

class StaticTemplate : public testing::TestWithParam<TemplateCase> {};

// Every slot holds the function its column names, through the registry:
// a list entry filed under another folder, a stand-in given a real
// function's address or a column naming the wrong stub all show here.
TEST_P(StaticTemplate, HoldsItsColumnInEverySlot)
{
    const TemplateCase& c = GetParam();
    void* const* entries = procTableEntries(c.table);
    for (int k = 0; k < kProcTableSlots; ++k) {
        const ProcRecord* r = kxFindProc(entries[k]);
        ASSERT_NE(r, nullptr) << c.name << " slot " << k << " " << kSlotInfo[k].name << ": unknown function";
        EXPECT_STREQ(r->name, kSlotInfo[k].*c.column) << c.name << " slot " << k << " " << kSlotInfo[k].name;
        EXPECT_FALSE(r->service) << r->name;
    }
}

INSTANTIATE_TEST_SUITE_P(Templates, StaticTemplate,
                         testing::Values(TemplateCase{"out", &_out_ProcTable, &SlotInfo::out},
                                         TemplateCase{"com", &_com_ProcTable, &SlotInfo::com},
                                         TemplateCase{"rout", &_rout_ProcTable, &SlotInfo::rout}),
                         [](const auto& info) { return std::string(info.param.name); });

std::string lastStandIn;
void noteStandIn(const char* name) { lastStandIn = name; }

// A generated stand-in of a slot without parameters runs, does nothing and
// says which it is.
TEST(ProcRegistry, AStandInRunsAndSaysWhichItIs)
{
    for (int k = 0; k < kProcTableSlots; ++k) {
        if (isApientrySlot(k) || kSlotInfo[k].signature[0] != '\0')
            continue;
        void* entry = procTableEntries(&_rout_ProcTable)[k];
        const ProcRecord* r = kxFindProc(entry);
        ASSERT_NE(r, nullptr);
        if (!r->standIn)
            continue;
        lastStandIn.clear();
        kxStandInHook = noteStandIn;
        reinterpret_cast<void (*)(GLContext*)>(entry)(nullptr);
        kxStandInHook = nullptr;
        EXPECT_EQ(lastStandIn, r->name);
        return;
    }
    GTEST_SKIP() << "no slot without parameters stands in any more";
}

// The query the later subsystems shrink: what each folder still owes.
TEST(ProcRegistry, ListsWhatStillStandsIn)
{
    std::map<std::string, std::pair<int, int>> perOwner;  // stand-ins, all
    for (const ProcRecord& r : kxProcRegistry()) {
        auto& [standIns, all] = perOwner[r.owner];
        standIns += r.standIn;
        ++all;
        // The stubs are the core's own and never stand in.
        if (std::strncmp(r.name, "Nop", 3) == 0 || std::strncmp(r.name, "InvalidOp", 9) == 0) {
            EXPECT_FALSE(r.standIn) << r.name;
        }
    }
    for (const auto& [owner, counts] : perOwner)
        std::cout << "  " << owner << ": " << counts.first << " of " << counts.second << " standing in\n";
}

}  // namespace
